// The filter texts: how they are composed, read back, cut and joined, and what each generated form
// selects when the engine runs it on a small cave table.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cavetable/filtercompose.h"
#include "common/appobject.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tests/support/app_test.h"
#include "tests/support/cavefolder.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using namespace kv::filter;

// Checks the filter functions at two levels. The FilterCompose tests compare the generated text
// character for character, blanks around the joiners included, without opening a table.
// FilterConformance then writes eleven caves to a temporary folder, composes filters with the same
// functions and compares the record numbers the server lets through. Tables of cases drive both
// levels, and an empty optional stands for input that cannot be written as a filter. The date
// order is a program-wide setting that matters both when a date is composed and when it is
// evaluated, so it is set before either.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
// A null pointer becomes an empty optional, the mark of a refusal, while "" becomes a present but
// empty text. The case tables depend on the two staying apart.
std::optional<QString> oq(const char* utf8) { return utf8 ? std::optional<QString>(q(utf8)) : std::nullopt; }

TEST(FilterCompose, Literals) {
    struct Case {
        const char* text;
        const char* literal;  // nullptr: refused
    };
    // Apostrophes are tried first, then double quotes, then square brackets, and the first pair
    // whose closing mark is absent from the text is used. A"B'C rules out both kinds of quote and
    // gets brackets; '"] contains all three closing marks and is refused. An opening bracket
    // inside the text does no harm, so '[" still fits between brackets.
    const Case cases[] = {
        {"GROTTE", "'GROTTE'"},
        {"", "''"},
        {"X' .OR. 'A'='A", "\"X' .OR. 'A'='A\""},
        {"A\"B'C", "[A\"B'C]"},
        {"]", "']'"},
        {"[", "'['"},
        {"'[\"", "['[\"]"},
        {".AND.", "'.AND.'"},
        {"&", "'&'"},
        {"'\"]", nullptr},
        {"A'B\"C]D", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(literal(q(c.text)), oq(c.literal));
    }
    EXPECT_FALSE(unquotableText().isEmpty());
}

TEST(FilterCompose, BasicCombinations) {
    struct Case {
        Codes codes;  // country, perspective, status, entrance type
        const char* basic;  // nullptr: refused
    };
    // A code of # or blanks means no restriction and adds nothing, and other codes are trimmed, so
    // " BE " gives 'BE'. The joiner is " .AND. " except after CaPerspect, where it is " .AND."
    // with no blank behind it; the expected texts keep that difference. One code that cannot be
    // quoted refuses the whole filter, not just its own part.
    const Case cases[] = {
        {{"#", "#", "#", "#"}, ""},
        {{"", "", "", ""}, ""},
        {{"BE", "#", "#", "#"}, "CaCyCode='BE'"},
        {{" BE ", "", "X", ""}, "CaCyCode='BE' .AND. CaStatus='X'"},
        {{"BE", "P", "X", "#"}, "CaCyCode='BE' .AND. CaPerspect='P' .AND.CaStatus='X'"},
        {{"BE", "P", "X", "DOLINE"}, "CaCyCode='BE' .AND. CaPerspect='P' .AND.CaStatus='X' .AND. CaTypeEntr='DOLINE'"},
        {{"#", "P", "#", "DOLINE"}, "CaPerspect='P' .AND.CaTypeEntr='DOLINE'"},
        {{"#", "#", "O", "DOLINE"}, "CaStatus='O' .AND. CaTypeEntr='DOLINE'"},
        {{"BE", "#", "#", "DOLINE"}, "CaCyCode='BE' .AND. CaTypeEntr='DOLINE'"},
        {{"#", "P", "#", "#"}, "CaPerspect='P'"},
        {{"#", "#", "#", "L'AVEN"}, "CaTypeEntr=\"L'AVEN\""},
        {{"#", "#", "#", "A'\"B"}, "CaTypeEntr=[A'\"B]"},
        {{"#", "#", "#", "A'\"]"}, nullptr},
        {{"  ", "#", "?", "#"}, "CaStatus='?'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.basic ? c.basic : "(refused)");
        EXPECT_EQ(composeBasic(c.codes), oq(c.basic));
    }
}

// Type x operator x input.
TEST(FilterCompose, Conditions) {
    // The loop below overwrites the program-wide date order for each case, so the guard is taken
    // before the first change.
    xb::SettingGuard<xb::DateOrder> order(xb::settings().dateOrder);
    using T = FieldType;
    struct Case {
        T type;
        const char* field;
        const char* op;
        const char* text;
        QDate date;
        bool isTrue;
        xb::DateOrder dates;
        const char* condition;  // nullptr: refused
    };
    const auto dmy = xb::DateOrder::DMY, mdy = xb::DateOrder::MDY, ymd = xb::DateOrder::YMD;
    const QDate none, feb17(2015, 2, 17);
    // Text is trimmed at both ends but keeps inner blanks, and an empty text is compared with one
    // blank, not with ''. A number is the longest numeric start of the input: 12,5 gives 12, 1.2.3
    // gives 1.2 and abc gives 0. Its sign and zeros are tidied, so +7 gives 7 and 0070 gives 70,
    // yet 12.50 keeps its decimals. Dates ignore the text, logicals ignore the operator, and an
    // unknown type gives an empty condition, which is not a refusal.
    const Case cases[] = {
        {T::Text, "CANAME", "=", "GROTTE", none, true, dmy, "Upper(CANAME)='GROTTE'"},
        {T::Text, "CANAME", "=", "", none, true, dmy, "Upper(CANAME)=' '"},
        {T::Text, "CANAME", "<>", "   ", none, true, dmy, "Upper(CANAME)<>' '"},
        {T::Text, "CANUMBER", ">=", "  12 A  ", none, true, dmy, "Upper(CANUMBER)>='12 A'"},
        {T::Text, "CANAME", "<=", "X' .OR. 'A'='A", none, true, dmy, "Upper(CANAME)<=\"X' .OR. 'A'='A\""},
        {T::Text, "CANAME", "=", "A\"B'C", none, true, dmy, "Upper(CANAME)=[A\"B'C]"},
        {T::Text, "CANAME", "=", "'\"]", none, true, dmy, nullptr},
        {T::Number, "CADEPTH", ">=", " 100 ", none, true, dmy, "CADEPTH>=100"},
        {T::Number, "CADEPTH", "=", "abc", none, true, dmy, "CADEPTH=0"},
        {T::Number, "CADEPTH", "=", "", none, true, dmy, "CADEPTH=0"},
        {T::Number, "CAXCOORD", "<=", "12.50", none, true, dmy, "CAXCOORD<=12.50"},
        {T::Number, "CAXCOORD", "<>", "-3.5", none, true, dmy, "CAXCOORD<>-3.5"},
        {T::Number, "CAXCOORD", "=", "+7", none, true, dmy, "CAXCOORD=7"},
        {T::Number, "CADEV", ">=", ".5", none, true, dmy, "CADEV>=0.5"},
        {T::Number, "CADEV", ">=", "0070", none, true, dmy, "CADEV>=70"},
        {T::Number, "CADEV", ">=", "12m", none, true, dmy, "CADEV>=12"},
        {T::Number, "CADEV", ">=", "1.2.3", none, true, dmy, "CADEV>=1.2"},
        {T::Number, "CADEV", ">=", "12.", none, true, dmy, "CADEV>=12"},
        {T::Number, "CADEV", ">=", "12,5", none, true, dmy, "CADEV>=12"},
        {T::Number, "CADEV", ">=", "-", none, true, dmy, "CADEV>=0"},
        {T::Number, "CADEV", ">=", "-0.0", none, true, dmy, "CADEV>=0.0"},
        {T::Date, "CAMODDATE", ">=", "", feb17, true, dmy, "CAMODDATE>=CTOD('17/02/2015')"},
        {T::Date, "CAMODDATE", ">=", "", feb17, true, mdy, "CAMODDATE>=CTOD('02/17/2015')"},
        {T::Date, "CAENTDATE", "<", "", QDate(987, 6, 5), true, ymd, "CAENTDATE<CTOD('0987/06/05')"},
        {T::Date, "CAENTDATE", "=", "ignored", none, true, dmy, "CAENTDATE=CTOD('          ')"},
        {T::Logical, "CACONFID", "=", "", none, true, dmy, "CACONFID"},
        {T::Logical, "CACONFID", "=", "", none, false, dmy, "!CACONFID"},
        {T::Unknown, "CANAME", "=", "X", none, true, dmy, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition ? c.condition : "(refused)");
        // Must come before composing: the date is written as text in the order in force, so 17
        // February is 17/02/2015 under DMY and 02/17/2015 under MDY.
        xb::settings().dateOrder = c.dates;
        EXPECT_EQ(composeCondition({c.type, q(c.field), q(c.op), q(c.text), c.date, c.isTrue}), oq(c.condition));
    }
}

TEST(FilterCompose, OperatorsAndTypes) {
    // The first pressed in the order =, <>, >=, <=.
    struct Op {
        bool eq, ne, ge, le;
        const char* op;
    };
    // Each row clears one more flag from the front, so the answer has to move on to the next
    // operator: with only eq cleared it is <>, although ge and le are still set. With no flag set
    // the operator is empty.
    for (const Op& o :
         {Op{true, true, true, true, "="}, Op{false, true, true, true, "<>"}, Op{false, false, true, true, ">="},
          Op{false, false, false, true, "<="}, Op{false, false, false, false, ""}})
        EXPECT_EQ(operatorOf(o.eq, o.ne, o.ge, o.le), q(o.op));

    struct Label {
        const char* label;
        FieldType type;
    };
    // The type is told by the first letters in capitals; the colon and the rest of the label are
    // not needed. DAT and AL are enough for a date and a text, while DA is too short and alfa in
    // small letters is unknown.
    for (const Label& l :
         {Label{"DATE: Date created", FieldType::Date}, Label{"DAT", FieldType::Date},
          Label{"LOGIC: Confidential cave", FieldType::Logical}, Label{"NUM: Cave depth", FieldType::Number},
          Label{"ALFA: Name of cave", FieldType::Text}, Label{"AL", FieldType::Text},
          Label{"alfa: Name", FieldType::Unknown}, Label{"DA: x", FieldType::Unknown},
          Label{"NOM: x", FieldType::Unknown}, Label{"", FieldType::Unknown}}) {
        SCOPED_TRACE(l.label);
        EXPECT_EQ(fieldTypeOf(q(l.label)), l.type);
    }
}

// Every label the program offers tells its field's type; the number of each kind is the cave
// table's: 16 texts, 1 logical, 2 dates, 7 numbers.
using FilterComposeLabels = kvtest::AppObjectTest;

// The labels come from the loaded language, so a translation that changed their first letters
// would show up here as unknown types.
TEST_F(FilterComposeLabels, EveryCompareFieldHasAType) {
    kvtest::UsingLanguage english("KVEnglish.DLL");
    ASSERT_TRUE(english.loaded());
    // Indexed by the numeric value of FieldType, so the array needs a slot for each enumerator; a
    // new type means a larger array.
    int counts[5] = {};
    for (const auto& [label, field] : KELAPPOBJ()->FILLCBCOMPAREFIELD()) ++counts[static_cast<int>(fieldTypeOf(label))];
    // With no unknown label, the four counts below also fix the number of offered fields: 16 + 1 +
    // 2 + 7 = 26.
    EXPECT_EQ(counts[static_cast<int>(FieldType::Unknown)], 0);
    EXPECT_EQ(counts[static_cast<int>(FieldType::Text)], 16);
    EXPECT_EQ(counts[static_cast<int>(FieldType::Logical)], 1);
    EXPECT_EQ(counts[static_cast<int>(FieldType::Date)], 2);
    EXPECT_EQ(counts[static_cast<int>(FieldType::Number)], 7);
}

TEST(FilterCompose, AddAndRemoveLast) {
    struct Add {
        const char* extra;
        const char* condition;
        const char* result;
    };
    // An extra part of blanks and tabs counts as empty: the condition replaces it and no joiner is
    // written. Otherwise the old text is kept exactly as it stands.
    for (const Add& a : {Add{"", "CACONFID", "CACONFID"}, Add{" \t ", "CACONFID", "CACONFID"},
                         Add{"CADEPTH>=100", "!CACONFID", "CADEPTH>=100 .AND. !CACONFID"},
                         // what Remove last leaves keeps its blank: the next joiner comes after it
                         Add{"CADEPTH>=100 ", "CACONFID", "CADEPTH>=100  .AND. CACONFID"}}) {
        SCOPED_TRACE(a.result);
        EXPECT_EQ(appendCondition(q(a.extra), q(a.condition)), q(a.result));
    }
    struct Remove {
        const char* extra;
        const char* result;
    };
    // The cut is made at the last .AND. in the text, whether or not it stands between quotes, and
    // the joiner goes with what follows it. The outer blanks are trimmed but the one before the
    // joiner stays, so "  A .AND. B  " leaves "A ". With no joiner the result is empty, except
    // that a text of blanks alone comes back unchanged.
    const Remove removes[] = {
        {"CADEPTH>=100 .AND. !CACONFID", "CADEPTH>=100 "},
        {"A .AND. B .AND. C", "A .AND. B "},
        {"  A .AND. B  ", "A "},
        {"CACONFID", ""},
        {"", ""},
        {"   ", "   "},
        {"Upper(CANAME)='A .AND. B'", "Upper(CANAME)='A "},
        {"CADEPTH>=1 .AND. Upper(CANAME)='X.AND.Y'", "CADEPTH>=1 .AND. Upper(CANAME)='X"},
        {"A .and. B", ""},  // looked for as written
        {"A.AND.B", "A"},
    };
    for (const Remove& r : removes) {
        SCOPED_TRACE(r.extra);
        EXPECT_EQ(removeLastCondition(q(r.extra)), q(r.result));
    }
}

TEST(FilterCompose, CodesReadBack) {
    using K = CodeRead::Kind;
    // First is the answer when the field's name does not occur in the text, None when the name is
    // there but no usable quoted value follows it.
    const CodeRead all{K::First, {}}, none{K::None, {}};
    auto code = [](const char* c) { return CodeRead{K::Code, q(c)}; };
    struct Case {
        const char* basic;
        std::array<CodeRead, kCodeFields> read;
    };
    // Each field is looked up by its own name, so the order of the parts does not matter. The
    // value is the next delimited text after the name, even if it belongs to a later part: in
    // CaCyCode=BE .AND. CaStatus='X' the country reads as X, and so does the status. The opening
    // mark decides which closing mark ends the value, which lets [A'"B] hold both quotes. An empty
    // pair of delimiters reads as None.
    const Case cases[] = {
        {"", {all, all, all, all}},
        {" \r\n ", {all, all, all, all}},
        {"CaCyCode='BE' .AND. CaStatus='X'", {code("BE"), all, code("X"), all}},
        {"CaCyCode='BE' .AND. CaPerspect='P' .AND.CaStatus='/' .AND. CaTypeEntr='DOLINE'",
         {code("BE"), code("P"), code("/"), code("DOLINE")}},
        // capitals are another name
        {"CACYCODE='BE' .AND. CaStatus='X'", {all, all, code("X"), all}},
        {"cacycode='BE'", {all, all, all, all}},
        // broken apostrophes
        {"CaCyCode='BE", {none, all, all, all}},
        {"CaCyCode=BE", {none, all, all, all}},
        {"CaCyCode=''", {none, all, all, all}},
        {"CaCyCode=BE .AND. CaStatus='X'", {code("X"), all, code("X"), all}},
        // the three delimiters
        {"CaTypeEntr=\"L'AVEN\"", {all, all, all, code("L'AVEN")}},
        {"CaTypeEntr=[A'\"B] .AND. CaCyCode=\"B'E\"", {code("B'E"), all, all, code("A'\"B")}},
        {"CaPerspect=[] .AND. CaStatus=\"\"", {all, none, none, all}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.basic);
        EXPECT_EQ(readBasic(q(c.basic)), c.read);
    }
    // What composeBasic writes reads back as it was chosen.
    const Codes chosen[] = {{"BE", "P", "X", "DOLINE"}, {"#", "O'K", "#", "A'\"B"}, {"FR", "#", "*", "#"}};
    // These codes carry no outer blanks, because composeBasic trims and a padded code would not
    // read back equal. Between them they need all three kinds of delimiter.
    for (const Codes& codes : chosen) {
        const std::optional<QString> basic = composeBasic(codes);
        ASSERT_TRUE(basic);
        const auto read = readBasic(*basic);
        for (int i = 0; i < kCodeFields; ++i) {
            SCOPED_TRACE(basic->toStdString() + " #" + std::to_string(i));
            const QString& c = codes[static_cast<std::size_t>(i)];
            // A code of # is never written into the filter, so its field is missing from the text
            // and reads back as First, not as a code.
            const CodeRead expected = c == kAllCodes ? all : CodeRead{K::Code, c};
            EXPECT_EQ(read[static_cast<std::size_t>(i)], expected);
        }
    }
}

TEST(FilterCompose, LengthRuleAndJoin) {
    struct Length {
        int basic, extra, blanks;
        bool fits;
    };
    // The limit is 254 characters for the two trimmed parts together: 100 + 154 fits and 100 + 155
    // does not. The five characters of .AND. are not counted. In the last case the parts carry
    // twenty blanks in all and still fit.
    for (const Length& l : {Length{254, 0, 0, true}, Length{0, 254, 0, true}, Length{100, 154, 0, true},
                            Length{100, 155, 0, false}, Length{255, 0, 0, false}, Length{100, 154, 5, true}}) {
        SCOPED_TRACE(std::to_string(l.basic) + "+" + std::to_string(l.extra));
        const QString pad(l.blanks, u' ');
        EXPECT_EQ(fitsLength(pad + QString(l.basic, u'B') + pad, pad + QString(l.extra, u'E') + pad), l.fits);
    }
    struct Join {
        const char* basic;
        const char* extra;
        const char* joined;
    };
    // The two parts are joined by .AND. with no blanks around it, unlike the joiner
    // appendCondition writes. A part made only of white space is dropped together with the joiner,
    // so two blank parts give an empty filter.
    for (const Join& j : {Join{"CaCyCode='BE'", "CADEPTH>=100", "CaCyCode='BE'.AND.CADEPTH>=100"},
                          Join{"CaCyCode='BE'", " \t\r\n", "CaCyCode='BE'"},
                          Join{"\r\n", "CADEPTH>=100", "CADEPTH>=100"}, Join{" ", "\t", ""}, Join{"", "", ""}}) {
        SCOPED_TRACE(j.joined);
        EXPECT_EQ(joinFilters(q(j.basic), q(j.extra)), q(j.joined));
        EXPECT_EQ(isBlankExpression(q(j.basic)), QString::fromUtf8(j.basic).trimmed().isEmpty());
    }
}

// ---- conformance: the forms run through the engine

struct Row {
    const char* name;
    const char* country;
    const char* perspective;
    const char* status;
    const char* entrance;
    double depth, x;
    int modified;  // YYYYMMDD, 0 for none
    bool confidential;
};

// Record n is kRows[n - 1]. Names 6 to 10 begin with the hostile texts; 11 begins like 6.
const Row kRows[] = {
    {"GROTTE DE HAN", "BE", "A", "X", "DOLINE", 120, 5.25, 20150217, false},
    {"GROTTE", "BE", "AB", "O", "DOLINE", 100, 12.5, 20150218, true},
    {"GRO", "FR", "B", "X", "DOL", 99.9, 12.49, 20150216, false},
    {"", "FR", "", "/", "DOLINE", 0, -3.5, 0, false},
    {"ABIME", "ES", "A", "X", "PUITS", 250.5, 100, 20150304, true},
    {"X' .OR. 'A'='A CAVE", "ES", "", "O", "PUITS", 0, 1000, 20150403, false},
    {"A\"B'C CAVE", "", "", "O", "", 0, 1000, 0, false},
    {"] CAVE", "", "", "O", "L'AVEN", 0, 1000, 0, false},
    {".AND. CAVE", "", "", "O", "A'\"B", 0, 1000, 0, false},
    {"& CAVE", "", "", "O", "", 0, 1000, 0, false},
    {"XYZ", "", "", "O", "", 0, 1000, 0, false},
};

// Member order matters here: the folder setting is built from dir's path, so dir has to be
// declared before it. The added slash makes the setting a folder prefix.
class FilterConformance : public kvtest::AppObjectTest {
protected:
    QTemporaryDir dir;
    xb::SettingGuard<std::string> tableFolder{xb::settings().defaultFolder, dir.path().toStdString() + "/"};
    xb::SettingGuard<xb::DateOrder> dateOrder{xb::settings().dateOrder};
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    std::unique_ptr<CAVEMAINSRV> server;

    void SetUp() override {
        AppObjectTest::SetUp();
        ASSERT_TRUE(english.loaded());
        std::vector<kvtest::Cave> caves;
        for (const Row& r : kRows) {
            // The number is taken before the cave is appended, so cave numbers start at 1 and
            // match the record numbers the cases expect.
            kvtest::Cave c{.number = std::to_string(caves.size() + 1),
                           .name = r.name,
                           .status = r.status,
                           .confidential = r.confidential,
                           .country = r.country,
                           .typeEntr = r.entrance,
                           .x = r.x,
                           .texts = {{"CAPERSPECT", r.perspective}},
                           .numbers = {{"CADEPTH", r.depth}}};
            // A cave without a date gets no CAMODDATE entry, which leaves the field empty for the
            // empty-date cases.
            if (r.modified) c.dates["CAMODDATE"] = std::to_string(r.modified);
            caves.push_back(std::move(c));
        }
        // Installed before the tables are written and opened; TearDown replaces it with an empty
        // function once the server is gone.
        kv::setFullTextRebuild([] { return true; });
        ASSERT_EQ(kvtest::writeCaveFolder(dir.path() + u'/', {caves, false, {}}), "");
        server = std::make_unique<CAVEMAINSRV>();
        ASSERT_TRUE(server->USED());
        // Order 0 is the natural order, so records are visited by number and the results can be
        // compared with plain ascending lists.
        server->SETORDER(0);
    }
    void TearDown() override {
        // The server goes first, while the folder and the program object it was opened under still
        // exist.
        server.reset();
        kv::setFullTextRebuild({});
        AppObjectTest::TearDown();
    }
    // The records the filter lets through, in record order.
    std::vector<int> selected(const QString& filter) {
        // A filter the engine rejects fails the test but does not stop it, so the remaining cases
        // still run.
        EXPECT_TRUE(server->SETFILTER(filter)) << filter.toStdString();
        std::vector<int> rows = server->recordNumbers();
        // Cleared only after the numbers are read, so that the next case starts from the whole
        // table.
        server->CLEARFILTER();
        return rows;
    }
};

// Composes a condition that is expected to succeed. A refusal is reported with EXPECT, since the
// ASSERT macros cannot be used in a function that returns a value, and an empty text is handed on.
QString cond(FieldType type, const char* field, const char* op, const char* text, QDate date = {}, bool isTrue = true) {
    const std::optional<QString> c = composeCondition({type, q(field), q(op), q(text), date, isTrue});
    EXPECT_TRUE(c) << text;
    return c.value_or(QString());
}
// The counterpart of cond for the four codes, with the same handling of a refusal.
QString basic(const Codes& codes) {
    const std::optional<QString> b = composeBasic(codes);
    EXPECT_TRUE(b);
    return b.value_or(QString());
}

TEST_F(FilterConformance, EveryFormSelectsWhatItSays) {
    using T = FieldType;
    const std::vector<int> every{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const QDate feb17(2015, 2, 17), mar4(2015, 3, 4), noDate;
    struct Case {
        const char* what;
        // A function, not a finished text, because a date condition must be composed after the
        // case's own date order has been set.
        std::function<QString()> filter;
        std::vector<int> rows;
        xb::DateOrder dates = xb::DateOrder::DMY;
    };
    // With exact comparison off, = compares only as many characters as the right side has, so GRO
    // finds records 1, 2 and 3, and these also satisfy <= and >=. Letters and signs sort by
    // character code: ] comes after G, while . and & come before it. Empty dates sort before real
    // ones, which is why records 4 and 7 to 11 pass <= 17 Feb. The input abc becomes 0, and no
    // depth is below that.
    const Case cases[] = {
        // exact comparison off
        {"= prefix", [] { return cond(T::Text, "CANAME", "=", "GRO"); }, {1, 2, 3}},
        {"= blank", [] { return cond(T::Text, "CANAME", "=", ""); }, {4}},
        {"<=", [] { return cond(T::Text, "CANAME", "<=", "GRO"); }, {1, 2, 3, 4, 5, 7, 9, 10}},
        {">=", [] { return cond(T::Text, "CANAME", ">=", "GRO"); }, {1, 2, 3, 6, 8, 11}},
        {"<>", [] { return cond(T::Text, "CANAME", "<>", "GRO"); }, {4, 5, 6, 7, 8, 9, 10, 11}},
        // numbers
        {"depth >= 100", [] { return cond(T::Number, "CADEPTH", ">=", " 100 "); }, {1, 2, 5}},
        {"depth >= 99.9", [] { return cond(T::Number, "CADEPTH", ">=", "99.9"); }, {1, 2, 3, 5}},
        {"x <= 12.50", [] { return cond(T::Number, "CAXCOORD", "<=", "12.50"); }, {1, 2, 3, 4}},
        {"x = -3.5", [] { return cond(T::Number, "CAXCOORD", "=", "-3.5"); }, {4}},
        {"depth <> 0", [] { return cond(T::Number, "CADEPTH", "<>", "0"); }, {1, 2, 3, 5}},
        {"depth >= abc", [] { return cond(T::Number, "CADEPTH", ">=", "abc"); }, every},
        // dates, in both orders of the day and the month
        {"= 4 March d/m", [=] { return cond(T::Date, "CAMODDATE", "=", "", mar4); }, {5}},
        {"= 4 March m/d", [=] { return cond(T::Date, "CAMODDATE", "=", "", mar4); }, {5}, xb::DateOrder::MDY},
        {">= 17 Feb d/m", [=] { return cond(T::Date, "CAMODDATE", ">=", "", feb17); }, {1, 2, 5, 6}},
        {">= 17 Feb m/d",
         [=] { return cond(T::Date, "CAMODDATE", ">=", "", feb17); },
         {1, 2, 5, 6},
         xb::DateOrder::MDY},
        {"<= 17 Feb", [=] { return cond(T::Date, "CAMODDATE", "<=", "", feb17); }, {1, 3, 4, 7, 8, 9, 10, 11}},
        {"= empty date", [=] { return cond(T::Date, "CAMODDATE", "=", "", noDate); }, {4, 7, 8, 9, 10, 11}},
        {"<> empty date", [=] { return cond(T::Date, "CAMODDATE", "<>", "", noDate); }, {1, 2, 3, 5, 6}},
        // logicals
        {"CACONFID", [] { return cond(T::Logical, "CACONFID", "=", ""); }, {2, 5}},
        {"!CACONFID", [] { return cond(T::Logical, "CACONFID", "=", "", {}, false); }, {1, 3, 4, 6, 7, 8, 9, 10, 11}},
        // basic parts: " .AND. " and " .AND." between them; a code selects the codes it begins
        {"BE",
         [] {
             return basic({"BE", "#", "#", "#"});
         },
         {1, 2}},
        {"BE A",
         [] {
             // Record 2 has perspective AB and is still selected, since A is its beginning.
             return basic({"BE", "A", "#", "#"});
         },
         {1, 2}},
        {"BE A X",
         [] {
             // The status leaves out record 2, which is O. This is the form with no blank after
             // the joiner, so it also shows that the engine accepts it.
             return basic({"BE", "A", "X", "#"});
         },
         {1}},
        {"A PUITS",
         [] {
             return basic({"#", "A", "#", "PUITS"});
         },
         {5}},
        {"O PUITS",
         [] {
             // Records 5 and 6 are both PUITS; only the status tells them apart.
             return basic({"#", "#", "O", "PUITS"});
         },
         {6}},
        {"FR /",
         [] {
             return basic({"FR", "#", "/", "#"});
         },
         {4}},
        {"DOL",
         [] {
             // DOL finds the DOLINE of records 1, 2 and 4 as well as the exact DOL of record 3.
             return basic({"#", "#", "#", "DOL"});
         },
         {1, 2, 3, 4}},
        {"L'AVEN",
         [] {
             return basic({"#", "#", "#", "L'AVEN"});
         },
         {8}},
        {"A'\"B",
         [] {
             // Both quotes occur in the code, so this runs the bracket form through the engine.
             return basic({"#", "#", "#", "A'\"B"});
         },
         {9}},
        // joined, added, removed
        {"basic.AND.additional",
         [] {
             return joinFilters(basic({"BE", "#", "#", "#"}), cond(T::Text, "CANAME", "=", "GROTTE"));
         },
         {1, 2}},
        {"two additional",
         [] {
             // Status X leaves 1, 3 and 5, the depth takes away 3 with its 99.9, and the
             // confidential mark takes away 5.
             return joinFilters(basic({"#", "#", "X", "#"}),
                                appendCondition(cond(T::Number, "CADEPTH", ">=", "100"),
                                                cond(T::Logical, "CACONFID", "=", "", {}, false)));
         },
         {1}},
        {"after remove last",
         [] {
             // With both conditions in force only 2 and 5 would pass; record 1 in the result shows
             // that the last one is gone. The blank left at the end does not disturb the engine.
             return removeLastCondition(
                 appendCondition(cond(T::Number, "CADEPTH", ">=", "100"), cond(T::Logical, "CACONFID", "=", "")));
         },
         {1, 2, 5}},
        // hostile texts select only the names that begin with them
        {"X' .OR. 'A'='A", [] { return cond(T::Text, "CANAME", "=", "X' .OR. 'A'='A"); }, {6}},
        {"A\"B'C", [] { return cond(T::Text, "CANAME", "=", "A\"B'C"); }, {7}},
        {"]", [] { return cond(T::Text, "CANAME", "=", "]"); }, {8}},
        {".AND.", [] { return cond(T::Text, "CANAME", "=", ".AND."); }, {9}},
        {"&", [] { return cond(T::Text, "CANAME", "=", "&"); }, {10}},
        {"X", [] { return cond(T::Text, "CANAME", "=", "X"); }, {6, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the filter is composed and left alone until it has run, so CTOD reads the
        // date in the order it was written in.
        xb::settings().dateOrder = c.dates;
        const QString filter = c.filter();
        SCOPED_TRACE(filter.toStdString());
        EXPECT_EQ(selected(filter), c.rows);
    }
    // The date text follows the order in force: one written day first, read month first, is
    // another day (3 April).
    xb::settings().dateOrder = xb::DateOrder::DMY;
    // Gives the text 04/03/2015. Read month first it is 3 April, the date of record 6, so record 5
    // with its 4 March is no longer found.
    const QString dayFirst = cond(T::Date, "CAMODDATE", "=", "", mar4);
    xb::settings().dateOrder = xb::DateOrder::MDY;
    EXPECT_EQ(selected(dayFirst), std::vector<int>{6});
}

}  // namespace
