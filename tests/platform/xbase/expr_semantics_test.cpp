// What expressions evaluate to: operators, comparison rules, functions, dates, filters on records.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "expr_fixtures_test.h"
#include "xbase/settings.h"

namespace {

using exprtest::caveMain;
using exprtest::Rec;

// Compiles against the layout the view itself carries, so the field names in the text resolve to
// the record that is then read. The compiled expression lasts for this one call; tests about reuse
// or later setting changes keep their own Expr.
bool evalOn(const char* text, const xb::RecordView& r) { return xb::Expr::compile(text, *r.layout).evalBool(r); }

// Constant conditions on a blank record: precedence, SET EXACT OFF, every comparison operator.
TEST(ExprSemantics, ConditionTable) {
    // With EXACT OFF the right operand sets how many characters count. "ABCD" <= "ABC" compares
    // only "ABC" with "ABC" and holds, and = "" compares nothing and holds too. A left operand
    // that is shorter than the right one sorts below it, so "AB" # "ABCD" is true. == also
    // compares the lengths, which is why a single trailing blank makes it false.
    struct Case {
        const char* text;
        // Each precedence row has a value that the wrong grouping would change. 2 * 3 % 4 is 6 % 4
        // = 2 from left to right, but 2 * 3 = 6 if % bound tighter. ! 1 = 2 is true because !
        // takes the whole comparison, while !.F..AND..F. is false because ! takes only the first
        // .F.
        bool want;
    } cases[] = {
        // SET EXACT OFF, and == exact
        {"\"BELGIQUE  \" = \"BE\"", true},
        {"\"BE\" = \"BELGIQUE\"", false},
        {"\"ABC\" >= \"ABD\"", false},
        {"\"ABCD\" <= \"ABC\"", true},
        {"\"X\" = \"\"", true},
        {"\"\" = \"X\"", false},
        {"\"ABCD\" > \"ABC\"", false},
        {"\"ABC\" < \"ABCD\"", true},
        {"\"ABCD\" <> \"AB\"", false},
        {"\"AB\" # \"ABCD\"", true},
        {"\"AB\" != \"AB\"", false},
        {"\"AB\" == \"AB\"", true},
        {"\"AB\" == \"AB \"", false},
        {"\"ABC\" == \"AB\"", false},
        {"'abc' = 'ABC'", false},
        {"'b' > 'B'", true},
        {"'\xE9' > 'z'", true},  // bytes compare unsigned
        {"[x] = \"x\" .AND. 'x' = [x]", true},
        // $
        {"'SALA' $ 'CUEVA SALAS'", true},
        {"'sala' $ 'CUEVA SALAS'", false},
        {"'' $ 'ABC'", false},
        // numbers, dates, logicals
        {"2.5 = 2.50", true},
        {"-1 < 0", true},
        {".5 + .5 = 1", true},
        {"7 / 2 = 3.5", true},
        {"10 % 3 = 1", true},
        {"1 == 1.0", true},
        {".F. < .T.", true},
        {".Y. = .T. .AND. .n. = .F.", true},
        // precedence
        {"1 + 2 * 3 = 7", true},
        {"(1 + 2) * 3 = 9", true},
        {"-2 * -3 = 6", true},
        {"10 - 4 - 3 = 3", true},
        {"2 * 3 % 4 = 2", true},
        {".T. .OR. .F. .AND. .F.", true},
        {"(.T. .OR. .F.) .AND. .F.", false},
        {".NOT. .T. .OR. .T.", true},
        {"! 1 = 2", true},
        {"!.F..AND..F.", false},
        {"!!.T.", true},
        {"'BE'='BE'.AND.Upper('be')='BE'", true},
        {"1<2.and.2<3.Or..f.", true},
        // C + C keeps the blanks, C - C moves them to the end
        {"'AB  ' + 'CD' == 'AB  CD'", true},
        {"'AB  ' - 'CD' == 'ABCD  '", true},
        {"'AB' - 'CD  ' == 'ABCD  '", true},
    };
    // The rows hold literals only, so the record just supplies a layout to compile against and one
    // blank record serves them all.
    Rec blank(caveMain());
    for (const auto& c : cases) {
        // The rows have no names of their own, so a failure is identified by the expression text.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(evalOn(c.text, blank.view()), c.want);
    }
}

// Results of every function, as type and display text.
TEST(ExprSemantics, FunctionTable) {
    // Character positions are forgiving at the edges: SUBSTR treats start 0 as 1 and counts a
    // negative start from the end, and LEFT and RIGHT stop at the length of the text. Date
    // arithmetic runs in days, so 17 Feb 2015 + 12 is 1 March and - 48 is 31 Dec 2014. The empty
    // date stays empty when days are added, and a difference with it is 0.
    struct Case {
        const char* text;
        char type;
        // Numbers are compared as display text, which hides binary noise: 0.1 + 0.2 shows 0.3
        // although the sum of the doubles is slightly larger, and 1 / 3 stops after 15 digits.
        const char* want;
    } cases[] = {
        {"UPPER('grotte \xE9t\xE9 \x9C')", 'C', "GROTTE \xC9T\xC9 \x8C"},
        {"LOWER('GROTTE \xC9')", 'C', "grotte \xE9"},
        {"TRIM(UPPER(CANAME))", 'C', "GROTTE DE LA SALA"},
        {"LEN(UPPER(CANAME))", 'N', "50"},
        {"LEFT('ABCDEF', 2)", 'C', "AB"},
        {"LEFT('ABC', 10)", 'C', "ABC"},
        {"LEFT('ABC', -1)", 'C', ""},
        {"RIGHT('ABCDEF', 2)", 'C', "EF"},
        {"RIGHT('ABC', 9)", 'C', "ABC"},
        {"SUBSTR('ABCDEF', 2, 3)", 'C', "BCD"},
        {"SUBSTR('ABCDEF', 4)", 'C', "DEF"},
        {"SUBSTR('ABCDEF', 0, 2)", 'C', "AB"},
        {"SUBSTR('ABCDEF', -2)", 'C', "EF"},
        {"SUBSTR('ABCDEF', 9)", 'C', ""},
        {"SUBSTR('ABCDEF', 2, 0)", 'C', ""},
        {"TRIM('  AB  ')", 'C', "  AB"},
        {"RTRIM('  AB  ')", 'C', "  AB"},
        {"LTRIM('  AB  ')", 'C', "AB  "},
        {"ALLTRIM('  AB  ')", 'C', "AB"},
        {"TRIM(CANAME) + '|'", 'C', "Grotte de la Sala|"},
        {"AT('LA', 'SALA GRANDE')", 'N', "3"},
        {"AT('X', 'SALA')", 'N', "0"},
        {"AT('', 'SALA')", 'N', "0"},
        {"LEN(CANAME)", 'N', "50"},
        {"LEN(TRIM(CANAME))", 'N', "17"},
        {"LEN('')", 'N', "0"},
        {"VAL('  12.5abc')", 'N', "12.5"},
        {"VAL('-3')", 'N', "-3"},
        {"VAL('abc')", 'N', "0"},
        {"VAL('12,5')", 'N', "12"},
        {"EMPTY(CANUMBER)", 'L', ".T."},
        {"EMPTY(CANAME)", 'L', ".F."},
        {"EMPTY(CADEV)", 'L', ".T."},
        {"EMPTY(CADEPTH)", 'L', ".F."},
        {"EMPTY(CAENTDATE)", 'L', ".T."},
        {"EMPTY(CAMODDATE)", 'L', ".F."},
        {"EMPTY(CACONFID)", 'L', ".F."},
        {"EMPTY(.F.)", 'L', ".T."},
        {"IIF(CADEPTH > 100, 'deep', 'flat')", 'C', "deep"},
        {"IIF(CADEPTH > 1000, 1, 2) + 1", 'N', "3"},
        {"IIF(CACONFID, CAMODDATE, CAENTDATE) = CAMODDATE", 'L', ".T."},
        {"DELETED()", 'L', ".F."},
        {"RECNO()", 'N', "7"},
        {"RECNO() + 1", 'N', "8"},
        {"DTOS(CAMODDATE)", 'C', "20150217"},
        {"DTOS(CAENTDATE)", 'C', "        "},
        {"DTOS(CAMODDATE + 12)", 'C', "20150301"},
        {"DTOS(CAMODDATE - 48)", 'C', "20141231"},
        {"DTOS(1 + CAMODDATE)", 'C', "20150218"},
        {"DTOS(CAENTDATE + 5)", 'C', "        "},
        {"CAMODDATE - CTOD('01/01/2015')", 'N', "47"},
        {"CAMODDATE - CAENTDATE", 'N', "0"},
        {"DTOC(CAMODDATE)", 'C', "17/02/2015"},
        {"DTOC(CAENTDATE)", 'C', "          "},
        {"CADEPTH", 'N', "123.4"},
        {"-CADEPTH * 2", 'N', "-246.8"},
        {"CADEPTH + 0.06", 'N', "123.46"},
        {"0.1 + 0.2", 'N', "0.3"},
        {"1 / 3", 'N', "0.333333333333333"},
        {"-123456789012 * 1000", 'N', "-123456789012000"},
        {"CAINTKEY", 'N', "0"},
        {"FIELD->CANAME = 'Grotte'", 'L', ".T."},
        {"field->cadepth > 100", 'L', ".T."},
    };
    // DTOC writes the date in this order; 17/02/2015 is expected, so the day has to come first.
    xb::SettingGuard<xb::DateOrder> order(xb::settings().dateOrder, xb::DateOrder::DMY);
    // With the century on, the year takes four digits. DTOC therefore gives ten characters, and
    // ten blanks for the empty date.
    xb::SettingGuard<bool> century(xb::settings().century, true);
    Rec r(caveMain());
    // CANUMBER, CADEV, CAENTDATE and CAINTKEY stay blank here, and rows depend on that: EMPTY() is
    // true for the first three and CAINTKEY reads as 0. Filling one of them changes expected
    // results in the table.
    r.c("CANAME", "Grotte de la Sala").n("CADEPTH", 123.4).d("CAMODDATE", "20150217").l("CACONFID", true);
    r.recno(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xb::Expr e = xb::Expr::compile(c.text, caveMain());
        // The type is asked before a record is evaluated, so it has to follow from the text and
        // the layout alone.
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.eval(r.view()).toString(), c.want);
    }
}

// STR(): a field's own width and decimals, width 10 otherwise, rounding half away from zero,
// asterisks on overflow.
TEST(ExprSemantics, StrTable) {
    // Overflow is judged after rounding: 99.95 with one decimal becomes 100.0 and just fits in 5,
    // while 999.95 becomes 1000.0, needs 6 and gives five asterisks. 2.675 must give 2.68 although
    // its double lies slightly below the half. A value that rounds to zero loses its sign, so
    // -0.004 gives 0.00. Parentheres around a field keep its width of 9, but -CAINTKEY is a
    // computed number and gets width 10.
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"STR(CAXCOORD)", "    -12.5000"},
        {"STR(CAYCOORD)", "      3.2500"},
        {"STR(CAZCOORD)", "1234.5000"},
        {"STR((CAZCOORD))", "1234.5000"},
        {"STR(CADEPTH)", "    0.0"},  // blank field
        {"STR(CAINTKEY)", "       42"},
        {"STR(-CAINTKEY)", "       -42"},
        {"STR(12.5)", "        13"},
        {"STR(-5)", "        -5"},
        {"STR(12.5, 6, 2)", " 12.50"},
        {"STR(12.5, 4)", "  13"},
        {"STR(2.675, 10, 2)", "      2.68"},
        {"STR(0.125, 5, 2)", " 0.13"},
        {"STR(-0.125, 5, 2)", "-0.13"},
        {"STR(-0.004, 6, 2)", "  0.00"},
        {"STR(99.95, 5, 1)", "100.0"},
        {"STR(999.95, 5, 1)", "*****"},
        {"STR(123456, 5)", "*****"},
        {"STR(-1234, 4)", "****"},
        {"STR(0.5, 1)", "1"},
        {"STR(1234567890123, 15)", "  1234567890123"},
        {"STR(CAXCOORD, 8, 1)", "   -12.5"},
        {"STR(CAXCOORD, 12, 20)", "************"},
    };
    Rec r(caveMain());
    // CADEPTH is left out: its blank field must still come out as 0.0 in the field's own width of
    // 7.
    r.n("CAXCOORD", -12.5).n("CAYCOORD", 3.25).n("CAZCOORD", 1234.5).n("CAINTKEY", 42);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xb::Expr::compile(c.text, caveMain()).evalString(r.view()), c.want);
    }
}

// STR(field) hands out well-formed field bytes unchanged; for any other content it must give exactly
// what formatting the field's value would.
TEST(ExprSemantics, StrOfFieldMatchesFormattingWhateverTheBytes) {
    xb::Expr fast = xb::Expr::compile("STR(CAXCOORD)", caveMain());
    // Naming 12 and 4, the field's own width and decimals, asks for the same text by way of the
    // number, which makes this the reference for the short form.
    xb::Expr slow = xb::Expr::compile("STR(CAXCOORD, 12, 4)", caveMain());
    // Each text fills the 12 bytes of the field. Several are readable numbers in the wrong shape:
    // "   12.5     " has the value 12.5 and must come out as "     12.5000", so passing its bytes
    // through would be wrong. Others test a negative zero, a missing leading zero, too many
    // decimals, letters and a field with no room left.
    for (const char* raw : {"    -12.5000", "     12.5000", "      0.0000", "     -0.0000", "     012.500",
                            "   12.5     ", "            ", "       -.500", "  1.23456789", "abc         ",
                            "9999999.9999", "-999999.9999", "  +3.0000   ", "1.5000000000"}) {
        SCOPED_TRACE(raw);
        Rec r(caveMain());
        r.raw("CAXCOORD", raw);
        EXPECT_EQ(fast.evalString(r.view()), slow.evalString(r.view()));
    }
}

// Numeric fields read the way the DBF holds them: leading blanks, sign, '.'; blanks are 0.
TEST(ExprSemantics, NumericFieldsAndLiteralsAgree) {
    xb::Expr e = xb::Expr::compile("CAXCOORD", caveMain());
    struct Case {
        const char* raw;
        // Compared as doubles without a tolerance, so reading the field must give the very double
        // the C++ literal has. A field of asterisks, the pattern STR gives on overflow, reads as
        // 0.
        double want;
    } cases[] = {{"     12.5000", 12.5}, {"    -12.5000", -12.5},        {"            ", 0},
                 {"  0.1000    ", 0.1},  {"1234567.8901", 1234567.8901}, {"*******.****", 0}};
    for (const auto& c : cases) {
        Rec r(caveMain());
        r.raw("CAXCOORD", c.raw);
        EXPECT_EQ(e.evalNumber(r.view()), c.want) << c.raw;
    }
    // The same digits in a field and in a literal compare equal.
    Rec r(caveMain());
    // 0.3 has no exact binary form. The three comparisons hold together only if the field bytes
    // and the literals 0.3 and .3 are turned into the same double.
    r.raw("CAXCOORD", "      0.3000");
    EXPECT_TRUE(evalOn("CAXCOORD = 0.3 .AND. CAXCOORD <= 0.3 .AND. CAXCOORD >= .3", r.view()));
}

// The filter forms the filter window composes, and hand-written ones, on a few caves.
TEST(ExprSemantics, FilterForms) {
    const xb::RecordLayout& L = caveMain();
    // The five records start out blank. caves[3] is never filled and stands for an empty record,
    // so the fourth digit of each expected string is its result.
    std::vector<Rec> caves(5, Rec(L));
    caves[0]
        .c("CANAME", "Grotte de la Sala")
        .c("CACYCODE", "BE")
        .c("CAPERSPECT", "X")
        .c("CASTATUS", "O")
        .c("CATYPEENTR", "DOLINE")
        .n("CADEPTH", 150)
        .n("CAXCOORD", 12.5)
        .d("CAMODDATE", "20150217")
        .l("CACONFID", true)
        .c("CACORSYS", "UTM31");
    // This cave lies just across the limits the filters use: depth 99.9 against 100, X 12.5001
    // against 12.5 and a date one day before 17 Feb 2015. UTM31N matches = 'UTM31' but not the ==
    // form.
    caves[1]
        .c("CANAME", "grotte 1")
        .c("CACYCODE", "FR")
        .c("CAPERSPECT", "XYZ")
        .c("CASTATUS", "X")
        .n("CADEPTH", 99.9)
        .n("CAXCOORD", 12.5001)
        .d("CAMODDATE", "20150216")
        .c("CACORSYS", "UTM31N");
    // The name begins with a blank, so it sorts before the letters and passes the = ' ' filter.
    // The depth is exactly 100, which >= must include and < must exclude.
    caves[2].c("CANAME", " leading blank").c("CACYCODE", "BE").n("CADEPTH", 100).n("CAXCOORD", -3);
    // Country code B is the row that separates ='B', which also takes BE, from ='BE', which leaves
    // B out.
    caves[4].c("CANAME", "Aven").c("CACYCODE", "B").n("CADEPTH", 2000).d("CAMODDATE", "20990101");
    struct Case {
        const char* text;
        // In the last row cave 0 passes by its CACONFID, cave 1 by 99.9 < 100 and cave 3 by its
        // empty name, while depths 100 and 2000 fail: 11010. An empty date counts as earlier than
        // a real one, so caves 2 and 3 pass CAMODDATE<CTOD('17/02/2015').
        const char* want;
    } cases[] = {
        // want: one 0/1 per cave
        {"CaCyCode='BE'", "10100"},
        {"CaCyCode='B'", "10101"},
        {"CaCyCode='BE' .AND. CaPerspect='X' .AND.CaStatus='O' .AND. CaTypeEntr='DOLINE'", "10000"},
        {"CaPerspect='X'", "11000"},  // 'X' also matches 'XYZ' under SET EXACT OFF
        {"Upper(CANAME)='GROTTE'", "11000"},
        {"Upper(CANAME)>='GROTTE'", "11000"},
        {"Upper(CANAME)<='GROTTE'", "11111"},
        {"Upper(CANAME)<>'GROTTE'", "00111"},
        {"Upper(CANAME)=' '", "00110"},
        {"CADEPTH>=100", "10101"},
        {"CAXCOORD<=12.5", "10111"},
        {"CAMODDATE>=CTOD('17/02/2015')", "10001"},
        {"CAMODDATE<CTOD('17/02/2015')", "01110"},
        {"CAMODDATE=CTOD('          ')", "00110"},
        {"CAMODDATE>=CTOD('          ')", "11111"},
        {"CACONFID", "10000"},
        {"!CACONFID", "01111"},
        {"CaCyCode='BE'.AND.CADEPTH>=100 .AND. Upper(CANAME)=' '", "00100"},
        {"CACORSYS == 'UTM31          '", "10000"},
        {"CACORSYS = 'UTM31'", "11000"},
        {"'SALA' $ UPPER(CANAME) .or. cadepth > 1000", "10001"},
        {"!DELETED()", "11111"},
        {"!Deleted() .AND. !DEleted()", "11111"},
        {"EMPTY(CANAME) .OR. IIF(CACONFID, .T., CADEPTH < 100)", "11010"},
    };
    // The rows write dates as 17/02/2015; read month first, that is no date and the date filters
    // would compare with the empty date.
    xb::SettingGuard<xb::DateOrder> order(xb::settings().dateOrder, xb::DateOrder::DMY);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xb::Expr e = xb::Expr::compile(c.text, L);
        std::string got;
        // Digits are added in the order of the vector, so position k in the expected string
        // belongs to caves[k]. The same compiled filter runs over the five records.
        for (const Rec& r : caves) got += e.evalBool(r.view()) ? '1' : '0';
        EXPECT_EQ(got, c.want);
    }
    // A deleted record is seen as deleted by the condition of every tag.
    Rec del(L);
    del.deleted();
    EXPECT_FALSE(evalOn("!DELETED()", del.view()));
}

// A logical field alone serves as a condition, and its name is found whatever the case of its
// letters. T and Y in either case count as true; the other bytes tried, the blank and ? among
// them, count as false, so a record whose flag was never set passes !DCWeblink.
TEST(ExprSemantics, LinkFilter) {
    xb::Expr e = xb::Expr::compile("!DCWeblink", exprtest::caveDocs());
    Rec link(exprtest::caveDocs()), file(exprtest::caveDocs()), blank(exprtest::caveDocs());
    link.l("DCWEBLINK", true);
    file.l("DCWEBLINK", false);
    EXPECT_FALSE(e.evalBool(link.view()));
    EXPECT_TRUE(e.evalBool(file.view()));
    EXPECT_TRUE(e.evalBool(blank.view()));
    // The same record is overwritten on each pass, which also shows that the result follows the
    // current bytes and not an earlier evaluation.
    for (const char* yes : {"T", "t", "Y", "y"}) {
        link.raw("DCWEBLINK", yes);
        EXPECT_FALSE(e.evalBool(link.view())) << yes;
    }
    for (const char* no : {"F", "f", "N", "n", "?", " "}) {
        link.raw("DCWEBLINK", no);
        EXPECT_TRUE(e.evalBool(link.view())) << no;
    }
}

// CTOD follows the date order in force when it is evaluated, also for a filter compiled earlier.
TEST(ExprSemantics, CtodFollowsTheDateSettings) {
    // A reference to the live settings: the assignments further down must reach expressions that
    // are already compiled.
    auto& st = xb::settings();
    xb::SettingGuard<xb::DateOrder> order(st.dateOrder, xb::DateOrder::DMY);
    xb::SettingGuard<int> epoch(st.epoch, 1950);
    // The argument of CTOD is a constant, yet its date may not be fixed at compile time:
    // 01/02/2015 is 1 February under DMY and 2 January under MDY, and the record's 15 January lies
    // between the two.
    xb::Expr e = xb::Expr::compile("CAMODDATE >= CTOD('01/02/2015')", caveMain());
    xb::Expr d = xb::Expr::compile("DTOS(CTOD('17/02/2015'))", caveMain());
    Rec r(caveMain());
    r.d("CAMODDATE", "20150115");
    EXPECT_FALSE(e.evalBool(r.view()));  // 15 Jan < 1 Feb
    EXPECT_EQ(d.evalString(r.view()), "20150217");
    st.dateOrder = xb::DateOrder::MDY;
    EXPECT_TRUE(e.evalBool(r.view()));  // 15 Jan >= 2 Jan
    EXPECT_EQ(d.evalString(r.view()), "        ");  // month 17: no date
    // Going back to DMY must bring back the first answer, so a date worked out under MDY may not
    // be kept either.
    st.dateOrder = xb::DateOrder::DMY;
    EXPECT_FALSE(e.evalBool(r.view()));
    // Two-digit years go by the epoch; a computed text is parsed as well.
    EXPECT_EQ(xb::Expr::compile("DTOS(CTOD('17/02/' + '49'))", caveMain()).evalString(r.view()), "20490217");
    // The epoch is the first of the hundred years a two-digit year can mean. From 1950 the range
    // ends in 2049, so 49 is 2049; from 1900 it ends in 1999, so 49 is 1949.
    st.epoch = 1900;
    EXPECT_EQ(xb::Expr::compile("DTOS(CTOD('17/02/' + '49'))", caveMain()).evalString(r.view()), "19490217");
    EXPECT_EQ(xb::Expr::compile("DTOS(CTOD('garbage'))", caveMain()).evalString(r.view()), "        ");
}

// The empty date sorts before every date; invalid date bytes read as the empty date.
TEST(ExprSemantics, DateFieldComparisons) {
    Rec r(caveMain());
    r.d("CAMODDATE", "20150217");
    EXPECT_TRUE(evalOn("CAENTDATE < CAMODDATE .AND. CAMODDATE > CAENTDATE", r.view()));
    EXPECT_TRUE(evalOn("CAENTDATE = CTOD('') .AND. EMPTY(CAENTDATE)", r.view()));
    // Letters in the month: eight bytes are present but they form no date. CAENTDATE was blank up
    // to here.
    r.d("CAENTDATE", "2015AB17");
    EXPECT_TRUE(evalOn("EMPTY(CAENTDATE) .AND. DTOS(CAENTDATE) == '        '", r.view()));
    // Only digits this time, but February has no day 30, so the calendar is checked and not just
    // the characters.
    r.d("CAENTDATE", "20150230");
    EXPECT_TRUE(evalOn("EMPTY(CAENTDATE)", r.view()));
    // A real date again, one day after CAMODDATE, so the difference is 1.
    r.d("CAENTDATE", "20150218");
    EXPECT_TRUE(evalOn("CAENTDATE > CAMODDATE .AND. CAENTDATE - CAMODDATE = 1", r.view()));
}

// Neither the process's decimal separator nor the C locale changes a result.
TEST(ExprSemantics, DecimalSeparatorDoesNotMatter) {
    // The texts use a decimal point in a literal, in VAL and in STR output. VAL('1,5') = 1 would
    // fail if a comma were taken as the decimal separator.
    const char* texts[] = {"STR(CAXCOORD)+STR(CADEPTH, 10, 3)+STR(VAL('2.5'), 6, 2)",
                           "IIF(CAXCOORD <= 12.5 .AND. VAL('1,5') = 1, 'yes', 'no')"};
    Rec r(caveMain());
    r.n("CAXCOORD", -12.5).n("CADEPTH", 3.5);
    std::vector<std::string> plain;
    // Taken before the separator and the locale change, these results are what the later ones must
    // equal. The first is 12 + 10 + 6 characters long.
    for (const char* t : texts) plain.push_back(xb::Expr::compile(t, caveMain()).evalString(r.view()));
    EXPECT_EQ(plain[0], "    -12.5000     3.500  2.50");
    EXPECT_EQ(plain[1], "yes");

    xb::SettingGuard<char> sep(xb::settings().decimalSeparator, ',');
    // Copied into a string because a later setlocale call may overwrite the text the pointer leads
    // to.
    std::string oldLocale = std::setlocale(LC_NUMERIC, nullptr);
    bool commaLocale = false;
    // Which locales exist depends on the machine, so the first one that can be set is used.
    for (const char* loc : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR", "nl_BE.UTF-8"})
        if (std::setlocale(LC_NUMERIC, loc)) {
            commaLocale = true;
            break;
        }
    // Compiled anew under the changed settings, so that reading the literals is tested as well as
    // evaluating them.
    for (std::size_t k = 0; k < plain.size(); ++k)
        EXPECT_EQ(xb::Expr::compile(texts[k], caveMain()).evalString(r.view()), plain[k]);
    xb::Expr key = xb::Expr::compile("CAXCOORD", caveMain());
    std::string k1;
    // Index keys have to match whatever the locale, or a key built under one could not be found
    // under another.
    key.evalKey(r.view(), k1);
    EXPECT_EQ(k1, xb::encodeNumericKey(-12.5));
    EXPECT_EQ(xb::Value::number(-12.5, 12, 4).toString(), "-12.5000");
    // The locale belongs to the whole process and would carry over into later tests. The checks
    // above are EXPECTs, which do not leave the function, so a failed one still gets here.
    std::setlocale(LC_NUMERIC, oldLocale.c_str());
    if (!commaLocale) GTEST_LOG_(INFO) << "no locale with a decimal comma installed; checked the setting only";
}

class FakeMemo : public xb::MemoReader {
public:
    // Returns the pointer bytes as received behind a fixed text, so the result shows what the
    // expression passed in: 7 characters plus the 10 of the field make the 17 that LEN expects.
    std::string readMemo(std::string_view pointer) const override {
        ++reads;
        return "memo at" + std::string(pointer);
    }
    // Mutable because readMemo is const and still has to count its calls.
    mutable int reads = 0;
};

TEST(ExprSemantics, MemoFieldsReadThroughTheReader) {
    FakeMemo memo;
    Rec r(caveMain());
    r.raw("CADESCRIP", "        16").memo(&memo);
    EXPECT_TRUE(evalOn("'AT ' $ UPPER(CADESCRIP) .AND. LEN(CADESCRIP) = 17", r.view()));
    EXPECT_TRUE(evalOn("EMPTY(CAHISTORY) .AND. CAHISTORY == ''", r.view()));  // blank pointer
    // The two reads come from the first condition, which names CADESCRIP twice, once in UPPER and
    // once in LEN.
    EXPECT_EQ(memo.reads, 2);  // the blank pointer was not read
    xb::Expr e = xb::Expr::compile("CADESCRIP", caveMain());
    EXPECT_EQ(e.type(), 'C');
    EXPECT_EQ(e.evalString(r.view()), "memo at        16");
}

// One compiled expression serves record after record (its scratch is reused); copies are independent.
TEST(ExprSemantics, ReusedAndCopiedExpressions) {
    // The parts are 30, 50, 10 and 6 characters wide, 96 in all. The field blanks are kept, so
    // CANUMBER starts at 80 whatever the lengths of the names before it.
    xb::Expr e = xb::Expr::compile("Upper(CaProvDep)+ caname+Upper(CaNumber) + STR(CADEPTH, 6, 1)", caveMain());
    Rec a(caveMain()), b(caveMain());
    a.c("CAPROVDEP", "Namur").c("CANAME", "Trou").c("CANUMBER", "n1").n("CADEPTH", 5);
    b.c("CAPROVDEP", "Li\xE8ge").c("CANAME", "Abime").c("CANUMBER", "x2");
    std::string ka = e.evalString(a.view()), kb = e.evalString(b.view());
    EXPECT_EQ(ka.substr(0, 36), "NAMUR" + std::string(25, ' ') + "Trou  ");
    EXPECT_EQ(kb.substr(0, 5), "LI\xC8GE");
    EXPECT_EQ(ka.size(), 96u);
    // The 11 blanks are the 8 that fill CANUMBER after N1 and the 3 that STR puts before 5.0 to
    // reach width 6.
    EXPECT_EQ(ka.substr(80), "N1" + std::string(11, ' ') + "5.0");
    // Switching between two records would show text left in the scratch by the one before.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(e.evalString(a.view()), ka);
        EXPECT_EQ(e.evalString(b.view()), kb);
    }
    xb::Expr copy = e;
    // The move empties only the copy. Both moved and e must go on giving the earlier results, so
    // neither may depend on buffers of the other.
    xb::Expr moved = std::move(copy);
    EXPECT_EQ(moved.evalString(b.view()), kb);
    EXPECT_EQ(e.evalString(a.view()), ka);
    EXPECT_EQ(moved.text(), e.text());
    // The record itself is never written to.
    Rec c = a;
    e.evalString(a.view());
    EXPECT_EQ(std::string(a.view().data, caveMain().recordLength()),
              std::string(c.view().data, caveMain().recordLength()));
}

}  // namespace
