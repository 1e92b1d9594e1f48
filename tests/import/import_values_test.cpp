// Values copied by name into fields of another type: what each conversion keeps, and what a field
// cannot hold (stored empty and named), tested over real tables.
#include "import_fixture.h"

#include "../../import/src/codeset.h"
#include "../../import/src/importvalues.h"

#include <cmath>
#include <random>
#include <set>

#include "xbase/dbf.h"

namespace importtest {
namespace {

// Tests field conversion from the small parts up: parsers for numbers and logicals, the decision
// whether a number fits its field, the set of codes, and last whole copies between two tables. The
// overflow sweep and the code set are held against a second answer, the formatted text and a
// std::set, with fixed random seeds so that a failure repeats. The copy test plans from two open
// tables, runs the plan and reads the target field back.
TEST(ImportValues, NumbersAreReadWithTheSeparatorGivenAndNothingElse) {
    struct Case {
        const char* text;
        char separator;
        std::optional<double> want;
    };
    // The whole text must be used up: "3,25" read with '.' gives nothing, not 3. Blanks around the
    // number are skipped and one side of the separator may lack digits, but an exponent is
    // refused, and an empty text is no number rather than 0.
    const Case cases[] = {
        {"12.5", '.', 12.5},     {" -3,25 ", ',', -3.25},    {"3,25", '.', std::nullopt}, {"1.2.3", '.', std::nullopt},
        {"", '.', std::nullopt}, {"+7", '.', 7.0},           {"1e5", '.', std::nullopt},  {"12.", '.', 12.0},
        {".5", '.', 0.5},        {"abc", '.', std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::import::parseNumber(c.text, c.separator), c.want) << c.text;
}

TEST(ImportValues, LogicalTokens) {
    for (const char* t : {"T", "y", ".T.", "true", "1", "J", "o"}) EXPECT_EQ(kv::import::parseLogical(t), true) << t;
    for (const char* t : {"F", "n", ".f.", "FALSE", "0"}) EXPECT_EQ(kv::import::parseLogical(t), false) << t;
    // Unknown text must give no value, distinct from false, so that a bad entry can be told from a
    // real F.
    for (const char* t : {"", "maybe", "2"}) EXPECT_EQ(kv::import::parseLogical(t), std::nullopt) << t;
}

TEST(ImportValues, OverflowIsDecidedOnTheStoredValue) {
    EXPECT_FALSE(kv::import::fitsNumeric(99999.96, 7, 1));  // rounds to 100000.0: eight characters
    EXPECT_TRUE(kv::import::fitsNumeric(99999.94, 7, 1));
    // The minus takes a place: this rounds to -10000.0, eight characters, while 9999.96 would make
    // seven and fit.
    EXPECT_FALSE(kv::import::fitsNumeric(-9999.96, 7, 1));
}

// The answer without formatting, for values well inside the field, against the stored text: at
// every width and count of decimals, around each power of ten and its rounding.
TEST(ImportValues, OverflowAgreesWithTheStoredTextAtEveryWidth) {
    std::mt19937_64 random(7);
    int checked = 0;
    for (int width = 1; width <= 20; ++width)
        for (int decimals = 0; decimals <= std::min(width - 1, 15); ++decimals)
            for (int power = -3; power <= 20; ++power) {
                const double edge = std::pow(10.0, power);
                // At power 3 in N 3.0, 999 fits while 999.51 rounds to 1000 and does not; 998.5
                // stays at three digits whichever way the half goes.
                for (double v : {edge, edge - 1, edge - 0.5, edge - 1.5, edge - 0.49, edge - 1e-9, edge + 1e-9}) {
                    const double jitter = 1 + (double(random() % 2001) - 1000) * 1e-12;
                    for (double x : {v, -v, v * jitter, -v * jitter}) {
                        SCOPED_TRACE(std::to_string(x) + " N " + std::to_string(width) + "." +
                                     std::to_string(decimals));
                        EXPECT_EQ(kv::import::fitsNumeric(x, width, decimals),
                                  xb::formatNumber(x, width, decimals).has_value());
                        ++checked;
                    }
                }
            }
    for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_FALSE(kv::import::fitsNumeric(x, 10, 2));
    // 200 pairs of width and decimals, 24 powers, 7 values and 4 variants make 134,400 checks; the
    // floor fails a sweep whose loops have shrunk.
    EXPECT_GT(checked, 40000);
}

// The settled codes against a model: short codes of a few letters, padded as stored, many alike,
// past several growths; every code asked before and after it goes in.
TEST(ImportValues, TheCodeSetHoldsWhatWentInAndNothingElse) {
    std::mt19937 random(3);
    kv::import::CodeSet set;
    std::set<std::string> model;
    auto code = [&] {
        std::string c;
        for (unsigned n = 1 + random() % 3; n > 0; --n) c += char('A' + random() % 4);
        // resize cuts as well as pads: "ABC" brought to 2 becomes "AB". At most 272 different
        // codes come out, so repeats are frequent.
        c.resize(2 + random() % 4, ' ');
        return c;
    };
    for (int step = 0; step < 20000; ++step) {
        // Every third step adds a number to the code; without it the set could not pass the 1000
        // codes wanted below.
        const std::string c = code() + (step % 3 ? std::string() : std::to_string(step % 3000));
        ASSERT_EQ(set.contains(c), model.count(c) == 1) << step << " '" << c << "'";
        if (random() % 2) {
            set.insert(c);
            model.insert(c);
        }
        ASSERT_EQ(set.size(), model.size());
    }
    EXPECT_GT(model.size(), 1000u);
    for (const std::string& c : model) EXPECT_TRUE(set.contains(c)) << c;
    EXPECT_FALSE(set.contains(""));
    EXPECT_FALSE(kv::import::CodeSet().contains("A"));
}

class ImportValuesTest : public ImportTest {};

TEST_F(ImportValuesTest, FieldsOfOtherTypesAreConvertedOrStoredEmptyAndNamed) {
    const std::string from = QFile::encodeName(folder.path() + "/from.dbf").toStdString();
    const std::string to = QFile::encodeName(folder.path() + "/to.dbf").toStdString();
    struct Case {
        xb::FieldDesc source, target;
        std::string value;  // putText form for the source
        std::string want;  // getText of the target
        bool ok;
    };
    // Blanks at the end do not count against the width, those in front do: "short   " fits C 5,
    // but " abcd" needs five places and C 4 refuses it. Numbers are rounded to the target's
    // decimals before the width is judged, so 123.456 becomes 123.5 and 99999.96 overflows N 7.1.
    const std::vector<Case> cases{
        {{"F", 'N', 8, 2, 0}, {"F", 'C', 10, 0, 0}, "12.5", "12.50", true},
        {{"F", 'L', 1, 0, 0}, {"F", 'C', 3, 0, 0}, "T", "T", true},
        {{"F", 'D', 8, 0, 0}, {"F", 'C', 8, 0, 0}, "20240115", "20240115", true},
        {{"F", 'C', 10, 0, 0}, {"F", 'N', 7, 1, 0}, "12.34", "12.3", true},
        {{"F", 'C', 10, 0, 0}, {"F", 'N', 7, 1, 0}, "99999.96", "", false},
        {{"F", 'C', 10, 0, 0}, {"F", 'N', 7, 1, 0}, "12,5", "", false},
        {{"F", 'C', 10, 0, 0}, {"F", 'L', 1, 0, 0}, "yes", "F", false},  // stored blank, read as F
        {{"F", 'C', 10, 0, 0}, {"F", 'L', 1, 0, 0}, "Y", "T", true},
        {{"F", 'C', 10, 0, 0}, {"F", 'D', 8, 0, 0}, "20240231", "", false},
        {{"F", 'C', 10, 0, 0}, {"F", 'D', 8, 0, 0}, "20240229", "20240229", true},
        {{"F", 'C', 20, 0, 0}, {"F", 'C', 5, 0, 0}, "too long text", "", false},
        {{"F", 'C', 20, 0, 0}, {"F", 'C', 5, 0, 0}, "short   ", "short", true},
        {{"F", 'C', 5, 0, 0}, {"F", 'C', 5, 0, 0}, " a b ", " a b", true},  // as stored, no wider
        {{"F", 'C', 3, 0, 0}, {"F", 'C', 8, 0, 0}, "ab", "ab", true},
        {{"F", 'C', 10, 0, 0}, {"F", 'C', 4, 0, 0}, " abcd    ", "", false},
        {{"F", 'N', 10, 3, 0}, {"F", 'N', 5, 1, 0}, "123.456", "123.5", true},
        {{"F", 'N', 10, 0, 0}, {"F", 'N', 3, 0, 0}, "12345", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value + " " + c.source.type + " -> " + c.target.type);
        xb::Table::create(from, {c.source});
        xb::Table::create(to, {c.target});
        xb::Table s(from, {xb::OpenMode::Exclusive});
        s.append();
        s.putText(1, c.value);
        xb::Table t(to, {xb::OpenMode::Exclusive});
        t.append();
        const QStringList bad = kv::import::copyFields(s, t, kv::import::planCopy(s, t));
        EXPECT_EQ(bad.isEmpty(), c.ok);
        EXPECT_EQ(t.getText(1), c.want);
        // Both tables are open exclusively, and the next case creates its own under the same two
        // paths, so they are closed first.
        t.close();
        s.close();
    }
}

}  // namespace
}  // namespace importtest
