// Texts that must not compile, evaluations that must fail, and the limits on length and nesting.
#include <gtest/gtest.h>

#include "expr_fixtures_test.h"

namespace {

using exprtest::caveMain;
using exprtest::Rec;

// Runs f, which must throw an ExprError at pos whose message holds `says` and `also`.
template <class F>
void expectExprError(F f, std::size_t pos, const std::string& says, const std::string& also) {
    // Only an ExprError is caught here. An exception of another type leaves the helper and fails
    // the test in the framework, so a wrong error class cannot pass unnoticed. ADD_FAILURE records
    // the failure without throwing, so it does not enter the handler.
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const xb::ExprError& e) {
        // These are EXPECT checks, so a wrong offset still lets both message checks run, and the
        // full message is printed for them.
        EXPECT_EQ(e.pos(), pos);
        std::string what = e.what();
        EXPECT_NE(what.find(says), std::string::npos) << what;
        EXPECT_NE(what.find(also), std::string::npos) << what;
    }
}

// The message names the token and the column; pos() is the 0-based offset.
TEST(ExprErrors, CompileErrorsSayWhere) {
    // Most offsets point at the offending token: in "Upper(CANAME) = FOO(1)" the call takes 13
    // characters and " = " three more, so FOO sits at 16. A type mismatch points at the operator,
    // a wrong argument at the argument, and a text that ends too early at its own length, as with
    // "CADEPTH > " at 10. Long tokens are cut in the message: the opening quote and 36 x's are
    // kept, then three dots follow.
    struct Case {
        std::string text;
        std::size_t pos;
        std::string says;
    } cases[] = {
        {"CANAMX = 'A'", 0, "unknown field 'CANAMX'"},
        {"Upper(CANAME) = FOO(1)", 16, "unknown function 'FOO'"},
        {"KelTxt(1415) +' : '+ Server:CAZONE", 0, "unknown function 'KelTxt'"},
        {"FOPEN(CANAMX)", 0, "unknown function 'FOPEN'"},
        {"CANAME = '" + std::string(100, 'x') + "' 'y'", 112, "unexpected string 'y'"},
        {"CANAME = 'y' '" + std::string(100, 'x') + "'", 13, "unexpected string '" + std::string(36, 'x') + "..."},
        {"Server:CAZONE", 6, "unexpected ':'"},
        {"(CADEPTH > 1", 12, "missing ')' for the '(' at column 1"},
        {"Upper(CANAME", 12, "missing ')' for the '(' at column 6"},
        {"CADEPTH > 1)", 11, "')' without '('"},
        {")", 0, "')' without '('"},
        {"CADEPTH = 'A'", 8, "type mismatch: numeric = character"},
        {"CANAME + 1", 7, "type mismatch: character + numeric"},
        {"CAMODDATE * 2", 10, "type mismatch: date * numeric"},
        {"'A' $ 1", 4, "type mismatch: character $ numeric"},
        {"CACONFID > 'T'", 9, "type mismatch: logical > character"},
        {"1 - CAMODDATE", 2, "type mismatch: numeric - date"},
        {"CADEPTH .AND. .T.", 0, "'.AND.' needs a logical value, not numeric"},
        {".T. .OR. CANAME", 9, "'.OR.' needs a logical value, not character"},
        {"!CADEPTH", 0, "'!' needs a logical value, not numeric"},
        {".not. CANAME", 0, "'.not.' needs a logical value, not character"},
        {"-CANAME", 0, "unary '-' needs a numeric value, not character"},
        {"'abc", 0, "string opened with ' is not closed"},
        {"CANAME = [abc", 9, "string opened with [ is not closed"},
        {"CADEPTH > ", 10, "expression ends where a value was expected"},
        {"", 0, "empty expression"},
        {"   ", 3, "empty expression"},
        {"&cFilter", 0, "macros ('&') are not allowed"},
        {"CANAME := 'x'", 7, "assignment (':=') is not allowed"},
        {"UPPER(CANAME, 1)", 0, "UPPER() takes 1 argument, not 2"},
        {"SUBSTR(CANAME)", 0, "SUBSTR() takes 2 to 3 arguments, not 1"},
        {"DELETED(1)", 0, "DELETED() takes 0 arguments, not 1"},
        {"UPPER(CADEPTH)", 6, "UPPER() argument 1 needs a character value, not numeric"},
        {"LEFT(CANAME, '3')", 13, "LEFT() argument 2 needs a numeric value, not character"},
        {"IIF(.T., 1, 'a')", 12, "IIF's branches have different types: numeric and character"},
        {"IIF(CADEPTH, 1, 2)", 4, "IIF's condition needs a logical value, not numeric"},
        {"IIF(.T., 1)", 10, "expected ',' in IIF, found ')'"},
        {".X. = 1", 0, "unknown operator '.X.'"},
        {"CADEPTH > 12abc", 12, "unexpected 'a' in number"},
        {"OTHER->CANAME = 'x'", 0, "unknown alias 'OTHER'"},
        {"M->CANAME", 0, "unknown alias 'M'"},
        {"FIELD->", 7, "expected a field name after '->'"},
        {"STR(CADEPTH, 300)", 13, "STR() width must be 1 to 255"},
        {"STR(CADEPTH, 0)", 13, "STR() width must be 1 to 255"},
        {"CANAME = 'a' 'b'", 13, "unexpected string 'b' after a complete expression"},
        {"CANAME CADEPTH", 7, "unexpected name 'CADEPTH' after a complete expression"},
        {"CANAME = , 'a'", 9, "unexpected ',' where a value was expected"},
        {"CANAME = \x01", 9, "unexpected character byte 1"},
        {"CADEPTH ** 2", 9, "unexpected '*' where a value was expected"},
        {"CADEPTH = . 5", 10, "unexpected '.'"},
    };
    // The column is derived from the offset instead of being stored in the table, so a case at
    // offset 16 must also say "at column 17". No alias is passed to compile(), which is why
    // OTHER-> and M-> are unknown in the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectExprError([&] { xb::Expr::compile(c.text, caveMain()); }, c.pos, c.says,
                        "at column " + std::to_string(c.pos + 1));
    }
}

// The alias is compared without regard to case: the text has it in lower case, the third argument
// in upper case. The comparison holds although the field contains "Grotte" and 44 blanks, because
// '=' accepts a right side that is only the beginning of the left.
TEST(ExprErrors, AliasesThatNameThisTable) {
    Rec r(caveMain());
    r.c("CANAME", "Grotte");
    EXPECT_TRUE(xb::Expr::compile("cavemain->caname = 'G'", caveMain(), "CAVEMAIN").evalBool(r.view()));
    // _FIELD stands for the current table by itself and needs no alias argument.
    EXPECT_TRUE(xb::Expr::compile("_FIELD->CANAME = 'G'", caveMain()).evalBool(r.view()));
    // The same text that compiled above fails once the alias is left out, and also when another
    // table's name is given.
    EXPECT_THROW(xb::Expr::compile("cavemain->caname = 'G'", caveMain()), xb::ExprError);
    EXPECT_THROW(xb::Expr::compile("cavemain->caname = 'G'", caveMain(), "CAVEIMAG"), xb::ExprError);
}

// Value-dependent failures name the operator's column and the record.
TEST(ExprErrors, EvaluationErrors) {
    // These texts pass compile() because their types fit; only the record's content makes them
    // fail. A width taken from a field is reported at the start of the STR call, offset 0, while
    // the constant widths in the compile table are reported at the argument, offset 13.
    struct Case {
        const char* text;
        std::size_t pos;
        const char* says;
    } cases[] = {
        {"CADEPTH / CADEV > 1", 8, "division by zero"},
        {"CADEPTH % CADEV = 0", 8, "division by zero"},
        {"STR(CADEPTH, CADEV)", 0, "STR() width must be 1 to 255"},
        {"DTOS(CAMODDATE + 3000000)", 15, "date outside the years 1 to 9999"},
        {"DTOS(CAMODDATE - 2500000)", 15, "date outside the years 1 to 9999"},
        {"'x' $ CADESCRIP", 6, "memo field CADESCRIP cannot be read here"},
    };
    Rec r(caveMain());
    // CADEV stays blank and counts as 0, which gives both the zero divisor and the zero width. 17
    // February 2015 is day 2457071: adding 3000000 days passes the year 9999, and taking off
    // 2500000 gives a negative day number. The memo field holds a block number, but no memo reader
    // is attached to the record.
    r.n("CADEPTH", 10).d("CAMODDATE", "20150217").raw("CADESCRIP", "        16").recno(17);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xb::Expr e = xb::Expr::compile(c.text, caveMain());  // compiles: the types are right
        expectExprError([&] { e.eval(r.view()); }, c.pos, c.says, "(record 17)");
    }
    // The failure leaves the expression usable for the next record.
    xb::Expr e = xb::Expr::compile("CADEPTH / CADEV > 1", caveMain());
    EXPECT_THROW(e.evalBool(r.view()), xb::ExprError);
    // With a divisor of 5 the same compiled expression gives 10 / 5 = 2, which is greater than 1.
    r.n("CADEV", 5);
    EXPECT_TRUE(e.evalBool(r.view()));
}

// The typed evaluation calls do not convert: a numeric result is refused as a logical, text or
// date, and a character result is refused as a number.
TEST(ExprErrors, WrongUse) {
    Rec r(caveMain());
    xb::Expr num = xb::Expr::compile("CADEPTH", caveMain());
    EXPECT_THROW(num.evalBool(r.view()), xb::ExprError);
    EXPECT_THROW(num.evalString(r.view()), xb::ExprError);
    EXPECT_THROW(num.evalDate(r.view()), xb::ExprError);
    EXPECT_THROW(xb::Expr::compile("CANAME", caveMain()).evalNumber(r.view()), xb::ExprError);
    xb::Expr none;
    EXPECT_TRUE(none.empty());
    EXPECT_THROW(none.eval(r.view()), xb::Error);
    // A record of a shorter layout is refused instead of being read past its end.
    Rec code(exprtest::countries());
    // CADEPTH has 608 bytes of other fields before it, while a countries record holds just 63
    // bytes of fields, so using the compiled offset would read far outside the buffer.
    EXPECT_THROW(num.eval(code.view()), xb::Error);
}

// Returns an empty string when n is zero or negative.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

TEST(ExprErrors, LengthLimit) {
    Rec r(caveMain());
    // The 11 characters taken off are the ten of "CANAME = '" and the closing quote, which leaves
    // 4085 x's and a text of exactly 4096.
    std::string ok = "CANAME = '" + std::string(xb::Expr::kMaxTextLength - 11, 'x') + "'";
    ASSERT_EQ(ok.size(), xb::Expr::kMaxTextLength);
    // The literal is far longer than the 50-byte name, which is blank here, so the comparison is
    // false. What matters is that a text at the limit compiles and evaluates.
    EXPECT_FALSE(xb::Expr::compile(ok, caveMain()).evalBool(r.view()));
    // One trailing blank is enough to break the limit, so blanks count too. The offset is that of
    // the first character too many. The message holds the limit as a literal, so it must be
    // changed together with kMaxTextLength.
    expectExprError([&] { xb::Expr::compile(ok + " ", caveMain()); }, xb::Expr::kMaxTextLength,
                    "longer than 4096 characters", "at column 4097");
}

TEST(ExprErrors, NestingLimit) {
    Rec r(caveMain());
    const int max = xb::Expr::kMaxDepth;
    // The closing " = 1" makes the result logical, so evalBool() can be used on it.
    auto parens = [](int n) { return repeat("(", n) + "1" + repeat(")", n) + " = 1"; };
    EXPECT_TRUE(xb::Expr::compile(parens(max), caveMain()).evalBool(r.view()));
    auto expectTooDeep = [](const std::string& text, std::size_t pos) {
        // Only the first 40 characters go into the trace, since the texts here can be thousands of
        // characters long.
        SCOPED_TRACE(text.substr(0, 40));
        expectExprError([&] { xb::Expr::compile(text, caveMain()); }, pos, "nested deeper than 64 levels",
                        "at column " + std::to_string(pos + 1));
    };
    // The error points at the level that goes too far: the 65th parenthesis is at offset 64,
    // column 65.
    expectTooDeep(parens(max + 1), static_cast<std::size_t>(max));
    // 4000 parentheses stay below the length limit of 4096, so it is the nesting check that must
    // stop them.
    expectTooDeep(repeat("(", 4000), static_cast<std::size_t>(max));  // fails early, no deep recursion
    // Each "UPPER(" takes six characters. The 65th call starts at 64 * 6 = 384, and its
    // parenthesis, five further on, is at 389.
    expectTooDeep(repeat("UPPER(", 65) + "CANAME" + repeat(")", 65) + " = 'A'", 64 * 6 + 5);
    expectTooDeep(repeat("!", 65) + ".T.", 64);
    expectTooDeep(repeat("-", 65) + "1 = 1", 64);
    // Exactly 64 prefix operators are still allowed. Their number is even, so they cancel out and
    // leave .T. here and 1 = 1 below.
    EXPECT_TRUE(xb::Expr::compile(repeat("!", 64) + ".T.", caveMain()).evalBool(r.view()));
    EXPECT_TRUE(xb::Expr::compile(repeat("-", 64) + "1 = 1", caveMain()).evalBool(r.view()));
}

// Long chains of operators are no nesting: they compile and evaluate in one pass.
TEST(ExprErrors, LongChainsAreNotNesting) {
    Rec r(caveMain());
    r.c("CACYCODE", "BE");
    // The text has 1 + 4000 + 7 = 4008 characters, close to the length limit but inside it.
    std::string sum = "1" + repeat("+1", 2000) + " = 2001";
    EXPECT_TRUE(xb::Expr::compile(sum, caveMain()).evalBool(r.view()));
    std::string ands = "CACYCODE='BE'" + repeat(" .AND. CACYCODE='BE'", 180);
    // 13 + 180 * 20 = 3613 characters. The assertion stops the test here if longer pieces or more
    // repeats would make it fail on length instead.
    ASSERT_LT(ands.size(), xb::Expr::kMaxTextLength);
    EXPECT_TRUE(xb::Expr::compile(ands, caveMain()).evalBool(r.view()));
    std::string cat = "CACYCODE" + repeat("+CACYCODE", 400);
    xb::Expr e = xb::Expr::compile(cat, caveMain());
    // 401 fields of two characters each give 802.
    EXPECT_EQ(e.length(), 802u);
    EXPECT_EQ(e.evalString(r.view()), repeat("BE", 401));
}

}  // namespace
