// Index keys: the key texts of every tag with their types and lengths, key bytes, seek values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "expr_fixtures_test.h"
#include "xbase/codec.h"

namespace {

using exprtest::caveMain;
using exprtest::Rec;

// The loop variable is unsigned so that both halves of a byte index the digit table within 0 to
// 15. A signed char holding BF would be negative and so would its shifted value.
std::string hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Every key and condition the tables are indexed on, with the type and key length it must give.
TEST(ExprKeys, EveryTagKeyCompilesWithItsLength) {
    // The expected length of a text key is the sum of its parts: upper(canumber)+Upper(caname)
    // gives 10 + 50 = 60. STR() without a width takes the width of the field, so two coordinates
    // give 12 + 12 = 24. Numeric and date keys take 8 bytes whatever the field width, and logical
    // keys take 1.
    struct Case {
        const xb::RecordLayout& layout;
        const char* text;
        char type;
        std::size_t len;
    } cases[] = {
        {caveMain(), "upper(canumber)+Upper(caname)", 'C', 60},
        {caveMain(), "caintkey", 'N', 8},
        {caveMain(), "Upper(cazone)+ Upper(caname)+upper(canumber)", 'C', 70},
        {caveMain(), "upper(caname)", 'C', 50},
        {caveMain(), "Upper(Casystem)+ Upper(caname)+Upper(CaNumber)", 'C', 110},
        {caveMain(), "CaDepth", 'N', 8},
        {caveMain(), "Cadev", 'N', 8},
        {caveMain(), "Upper(CaLocal)+ Upper(caname)+Upper(CaNumber)", 'C', 110},
        {caveMain(), "CAOldNr1", 'C', 10},
        {caveMain(), "CaProvDep+ caname+Upper(CaNumber)", 'C', 90},
        {caveMain(), "Upper(CaArea)+ Upper(caname)+Upper(CaNumber)", 'C', 100},
        {caveMain(), "Upper(cacycode)+ Upper(caname)+upper(canumber)", 'C', 62},
        {caveMain(), "Upper(caPerspect)+ Upper(caname)+upper(canumber)", 'C', 70},
        {caveMain(), "str(caXcoord)+str(caYcoord)", 'C', 24},
        {caveMain(), "str(caYcoord)+str(caXcoord)", 'C', 24},
        {caveMain(), "Upper(CaCorSys)+ Upper(caname)+Upper(CaNumber)", 'C', 75},
        {caveMain(), "Upper(CaExplName)+ Upper(caname)+Upper(CaNumber)", 'C', 110},
        {caveMain(), "Upper(CaMassif)+ Upper(caname)+Upper(CaNumber)", 'C', 100},
        {caveMain(), "Upper(CaTypeEntr)+ Upper(caname)+Upper(CaNumber)", 'C', 85},
        {caveMain(), "str(caZcoord)", 'C', 9},
        {caveMain(), "Upper(CaAuthor)+ Upper(caname)+Upper(CaNumber)", 'C', 100},
        {caveMain(), "upper(camap)", 'C', 15},
        {caveMain(), "DTOS(caentdate)", 'C', 8},
        {caveMain(), "DTOS(CAMODdate)", 'C', 8},
        {exprtest::caveImag(), "IMINTKEY", 'N', 8},
        {exprtest::caveImag(), "IMNAME", 'C', 100},
        {exprtest::caveImag(), " LEFT(IMPATH,150)+ LEFT(IMNAME,50)  ", 'C', 200},
        {exprtest::caveTopo(), "TPINTKEY", 'N', 8},
        {exprtest::caveTopo(), "TPNAME", 'C', 100},
        {exprtest::caveTopo(), " LEFT(TPPATH,150)+ LEFT(TPNAME,50)  ", 'C', 200},
        {exprtest::caveDocs(), "DCINTKEY", 'N', 8},
        {exprtest::caveDocs(), "DCNAME", 'C', 100},
        {exprtest::caveDocs(), " LEFT(DCPATH,150)+ LEFT(DCNAME,50)  ", 'C', 200},
        {exprtest::countries(), "CYCODE", 'C', 2},
        {exprtest::perspect(), "PPCODE", 'C', 10},
        {exprtest::typeEntr(), "TECODE", 'C', 25},
        {exprtest::corSys(), "CSCODE", 'C', 15},
        {exprtest::editStr(), "upper(fwindow)+upper(fcontrol)+upper(fstring)", 'C', 210},
        // the temporary "Order1" tags
        {exprtest::caveImag(), "ImIntkey", 'N', 8},
        {exprtest::caveTopo(), "TPIntkey", 'N', 8},
        {exprtest::caveDocs(), "DCIntkey", 'N', 8},
        {exprtest::countries(), "Cycode", 'C', 2},
        {exprtest::corSys(), "CScode", 'C', 15},
        {exprtest::perspect(), "PPcode", 'C', 10},
        {exprtest::typeEntr(), "TEcode", 'C', 25},
        // conditions
        {caveMain(), "!DELETED()", 'L', 1},
        {caveMain(), "!Deleted()", 'L', 1},
        {exprtest::editStr(), "!DEleted()", 'L', 1},
        {caveMain(), "CACONFID", 'L', 1},
        {caveMain(), "CAMODDATE", 'D', 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xb::Expr e = xb::Expr::compile(c.text, c.layout);
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.length(), c.len);
        EXPECT_EQ(e.text(), c.text);  // kept verbatim, blanks and case included
        // A blank record has no useful values, yet its key must already have the full length
        // announced by length().
        Rec blank(c.layout);
        std::string key;
        e.evalKey(blank.view(), key);
        EXPECT_EQ(key.size(), c.len);
    }
}

TEST(ExprKeys, CharacterKeyBytes) {
    // CAMODDATE and CAMAP are left unset on purpose, so that the blank results of DTOS() and
    // upper() are covered as well.
    Rec r(caveMain());
    r.c("CANUMBER", "b-12")
        .c("CANAME", "Grotte \xE9t\xE9")
        .c("CAOLDNR1", "ab1")
        .c("CAPROVDEP", "Li\xE8ge")
        .n("CAXCOORD", -12.5)
        .n("CAYCOORD", 3.25)
        .n("CAZCOORD", -7.125)
        .d("CAENTDATE", "20240229");
    // The name has 10 bytes, which leaves 40 blanks in its field of 50. Upper-casing turns byte E9
    // into C9, while fields used without upper() keep their case, as "ab1" does. Each number is
    // right-aligned in its own field's width, so -7.125 becomes "  -7.1250" with 9 characters. An
    // empty date gives 8 blanks, which keeps the key length steady.
    struct Case {
        const char* text;
        std::string want;
    } cases[] = {
        {"upper(canumber)+Upper(caname)", "B-12      " + std::string("GROTTE \xC9T\xC9") + std::string(40, ' ')},
        {"CAOldNr1", "ab1       "},
        {"CaProvDep+ caname+Upper(CaNumber)",
         "Li\xE8ge" + std::string(25, ' ') + "Grotte \xE9t\xE9" + std::string(40, ' ') + "B-12      "},
        {"str(caXcoord)+str(caYcoord)", "    -12.5000      3.2500"},
        {"str(caYcoord)+str(caXcoord)", "      3.2500    -12.5000"},
        {"str(caZcoord)", "  -7.1250"},
        {"DTOS(caentdate)", "20240229"},
        {"DTOS(CAMODdate)", "        "},
        {"upper(camap)", std::string(15, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xb::Expr e = xb::Expr::compile(c.text, caveMain());
        std::string key;
        e.evalKey(r.view(), key);
        EXPECT_EQ(key, c.want);
        // This compares with the length fixed by compile(), which also catches an expected text
        // that was counted wrongly in the table.
        EXPECT_EQ(key.size(), e.length());
    }
}

TEST(ExprKeys, LinkAndInputHistoryKeys) {
    Rec img(exprtest::caveImag());
    // Both texts are ten characters longer than the key takes from them, so the key shows that
    // LEFT() cuts at 150 and 50 instead of using the whole fields.
    img.c("IMPATH", std::string(160, 'p')).c("IMNAME", std::string(60, 'n'));
    xb::Expr e = xb::Expr::compile(" LEFT(IMPATH,150)+ LEFT(IMNAME,50)  ", exprtest::caveImag());
    std::string key;
    e.evalKey(img.view(), key);
    EXPECT_EQ(key, std::string(150, 'p') + std::string(50, 'n'));

    Rec h(exprtest::editStr());
    h.c("FWINDOW", "CaveDetailWin").c("FCONTROL", "oDCName").c("FSTRING", "Grotte \xE0 Sala");
    xb::Expr k = xb::Expr::compile("upper(fwindow)+upper(fcontrol)+upper(fstring)", exprtest::editStr());
    // The same string is used again: evalKey() replaces the earlier 200-byte key and does not
    // append to it.
    k.evalKey(h.view(), key);
    ASSERT_EQ(key.size(), 210u);
    // Each of the first two parts is padded to its 30 bytes, 13 + 17 and 7 + 23, so the entered
    // text starts at byte 60 of the key whatever the names are.
    EXPECT_EQ(key.substr(0, 60), "CAVEDETAILWIN" + std::string(17, ' ') + "ODCNAME" + std::string(23, ' '));
    EXPECT_EQ(key.substr(60, 14), "GROTTE \xC0 SALA ");
    // A lookup seeks the upper-cased prefix without padding.
    std::string seek = xb::encodeSeekKey(xb::Value::character(key.substr(0, 60) + "GROTTE"), 'C', 210);
    // The 60 bytes of window and control names plus the six of GROTTE give 66, although the key
    // length passed is 210.
    EXPECT_EQ(seek.size(), 66u);
    // Because the seek value is not padded, it equals the first 66 bytes of the stored key.
    // Padding it to 210 would make it differ at the byte after "GROTTE ", where the key has more
    // text.
    EXPECT_EQ(key.compare(0, seek.size(), seek), 0);
}

// Verified bytes of numeric keys, and that encoded keys sort like the numbers.
TEST(ExprKeys, NumericKeyEncoding) {
    // The bytes are those of an IEEE double, highest byte first. For zero and positive numbers the
    // sign bit is set: 1.0 is 3F F0 and becomes BF F0. For negative numbers all bits are inverted:
    // -5.0 is C0 14 followed by zeros and becomes 3F EB followed by FF. This makes plain byte
    // order agree with numeric order.
    EXPECT_EQ(hex(xb::encodeNumericKey(1.0)), "BF F0 00 00 00 00 00 00");
    EXPECT_EQ(hex(xb::encodeNumericKey(0.0)), "80 00 00 00 00 00 00 00");
    // Negative zero must give the same key as zero. Inverting its bits like those of other
    // negative numbers would give 7F FF and so on, a second key for an equal value.
    EXPECT_EQ(hex(xb::encodeNumericKey(-0.0)), "80 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(xb::encodeNumericKey(-5.0)), "3F EB FF FF FF FF FF FF");
    const double inf = std::numeric_limits<double>::infinity();
    // The list must be strictly ascending, since each key is required to be less than the next
    // one.
    std::vector<double> sorted = {-inf,   -1e300, -123456.789, -5, -1,         -1e-300, 0,
                                  1e-300, 0.1,    1,           5,  99999999.9, 1e300,   inf};
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        std::string a = xb::encodeNumericKey(sorted[k]);
        EXPECT_EQ(xb::decodeNumericKey(a), sorted[k]);
        if (k > 0) {
            // std::string compares its characters as unsigned bytes, so a key starting with 80 or
            // more sorts after one starting with 3F, as it would in a byte-wise comparison of the
            // index.
            EXPECT_LT(xb::encodeNumericKey(sorted[k - 1]), a) << sorted[k];
        }
    }
    // Seven bytes are refused, because a numeric key has exactly eight.
    EXPECT_THROW(xb::decodeNumericKey("1234567"), xb::Error);
    // Infinity can be encoded as a key but has no digits to print, so its text is ten asterisks.
    EXPECT_EQ(xb::Value::number(inf).toString(), "**********");
}

// One key string serves all the calls, so each evaluation must replace both content and length,
// here from 8 bytes down to 1 at the logical keys.
TEST(ExprKeys, NumericDateAndLogicalKeysOfRecords) {
    Rec r(caveMain());
    r.n("CAINTKEY", 4711).n("CADEPTH", -12.5).d("CAMODDATE", "20150217").l("CACONFID", true);
    std::string key;
    xb::Expr::compile("caintkey", caveMain()).evalKey(r.view(), key);
    EXPECT_EQ(key, xb::encodeNumericKey(4711));
    xb::Expr::compile("CaDepth", caveMain()).evalKey(r.view(), key);
    EXPECT_EQ(key, xb::encodeNumericKey(-12.5));
    xb::Expr::compile("CAMODDATE", caveMain()).evalKey(r.view(), key);
    // A date key is the day number encoded like any other number, which makes dates sort by day.
    EXPECT_EQ(key, xb::encodeNumericKey(xb::julianFromYmd(2015, 2, 17)));
    xb::Expr::compile("CAENTDATE", caveMain()).evalKey(r.view(), key);
    EXPECT_EQ(key, xb::encodeNumericKey(0));  // the empty date sorts first
    xb::Expr::compile("CACONFID", caveMain()).evalKey(r.view(), key);
    // Logical keys are a single letter. F comes before T in byte order, so false sorts before
    // true.
    EXPECT_EQ(key, "T");
    xb::Expr::compile("!CACONFID", caveMain()).evalKey(r.view(), key);
    EXPECT_EQ(key, "F");
}

// A character key always has the length fixed at compile time: shorter values are padded, longer cut.
TEST(ExprKeys, VariableTextsKeepTheBlankRecordLength) {
    xb::Expr e = xb::Expr::compile("IIF(DELETED(), CANUMBER, TRIM(CANAME) + CAZONE)", caveMain());
    EXPECT_EQ(e.length(), 10u);  // blank record: not deleted, blank name trimmed to nothing
    Rec r(caveMain());
    r.c("CANAME", "Grotte").c("CAZONE", "Z1");
    std::string key;
    e.evalKey(r.view(), key);
    EXPECT_EQ(key, "GrotteZ1  ");  // "GrotteZ1" + 8 blanks of the zone, cut to 10
    // Setting the deletion flag makes IIF() take the other branch. CAOLDNR1 plays no part; the
    // result is CANUMBER, whose 10 bytes fill the fixed length exactly, and the name still stored
    // in the record is ignored.
    r.deleted().c("CANUMBER", "N7");
    e.evalKey(r.view(), key);
    EXPECT_EQ(key, "N7        ");
    // A blank record dividing by zero: the longest possible length instead.
    xb::Expr d = xb::Expr::compile("STR(CADEPTH / CADEV, 6, 2) + CAZONE", caveMain());
    // The six characters asked for in STR() and the ten of CAZONE give 16. The blank CADEV makes
    // the trial evaluation fail, so this length has to come from the parts.
    EXPECT_EQ(d.length(), 16u);
}

// A text value may be shorter than the key, for a search by prefix, but a longer one is cut to the
// key length. Numbers, dates and logicals are encoded exactly as evalKey() writes them.
TEST(ExprKeys, SeekValues) {
    EXPECT_EQ(xb::encodeSeekKey(xb::Value::character("BE"), 'C', 2), "BE");
    EXPECT_EQ(xb::encodeSeekKey(xb::Value::character("B"), 'C', 2), "B");  // prefix: no padding
    EXPECT_EQ(xb::encodeSeekKey(xb::Value::character("BELGIQUE"), 'C', 2), "BE");
    EXPECT_EQ(xb::encodeSeekKey(xb::Value::number(4711), 'N', 8), xb::encodeNumericKey(4711));
    EXPECT_EQ(xb::encodeSeekKey(xb::Value::ofDate(2457071), 'D', 8), xb::encodeNumericKey(2457071));
    EXPECT_EQ(xb::encodeSeekKey(xb::Value::logical(false), 'L', 1), "F");
    // The value's type must match the type of the key; nothing is converted. A date is refused for
    // a numeric key even though both are stored as eight bytes in the same form.
    EXPECT_THROW(xb::encodeSeekKey(xb::Value::number(1), 'C', 10), xb::Error);
    EXPECT_THROW(xb::encodeSeekKey(xb::Value::character("1"), 'N', 8), xb::Error);
    EXPECT_THROW(xb::encodeSeekKey(xb::Value::ofDate(1), 'N', 8), xb::Error);
}

// Keys made of fields side by side take a shortcut past the stack machine; wrapping the same text in
// IIF() forces the machine. Both must give the same bytes on any content.
TEST(ExprKeys, ShortcutAndMachineAgree) {
    // The list mixes fields, literals and nested calls, and has LEFT() with the limits 0 and 99:
    // the first gives nothing, the second asks for more than the 10 characters of CANUMBER.
    const char* texts[] = {"upper(canumber)+Upper(caname)",
                           "CaProvDep+ caname+Upper(CaNumber)",
                           "str(caXcoord)+str(caYcoord)",
                           "str(caZcoord)",
                           "DTOS(caentdate)+CAOLDNR1",
                           "LEFT(CANAME, 12) + LEFT(UPPER(CANUMBER + CAZONE), 15) + 'x\xE9y'",
                           "UPPER('abc\xE9' + CANAME)",
                           "LEFT(CANAME, 0) + LEFT(CANUMBER, 99)",
                           "CANAME"};
    std::string all;
    // Holds the bytes 1 to 255, so the byte at index i is i + 1. The counter is an int because an
    // 8-bit one could not reach 256 to end the loop.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    // Four copies of a blank record. Three are filled below and the last stays blank, so empty
    // fields are compared too.
    std::vector<Rec> recs(4, Rec(caveMain()));
    // CAYCOORD is written left of its usual place with a leading zero, "  012.50    ". STR() has
    // to read and format the number; a shortcut that merely copied the field would give different
    // bytes.
    recs[0]
        .c("CANAME", "grotte \xE9t\xE9 \x9A\x9C\x9E\xFF \xDF\xB5 abcdefghijklmnopqrstuvwxyz{|}~`@[")
        .c("CANUMBER", "ab-12")
        .n("CAXCOORD", -12.5)
        .raw("CAYCOORD", "  012.50    ")
        .d("CAENTDATE", "20240229");
    // The number is a negative zero and the date has letters in it, two contents where separate
    // code paths could easily disagree.
    recs[1]
        .c("CANAME", all.substr(0, 50))
        .c("CANUMBER", all.substr(97, 10))
        .raw("CAXCOORD", "-0.0000     ")
        .d("CAENTDATE", "2024AB29")
        .raw("CAZCOORD", "  -7.1250");
    // CAZCOORD has seven decimals here although its field declares four, so stored text and
    // formatted text are not the same.
    recs[2].c("CANAME", all.substr(150, 50)).c("CAZONE", all.substr(200, 10)).raw("CAZCOORD", "1.2345678");
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        xb::Expr shortcut = xb::Expr::compile(text, caveMain());
        // The condition is constant and the other branch is empty, so the wrapper changes neither
        // the value nor, as the next check demands, the length.
        xb::Expr machine = xb::Expr::compile(std::string("IIF(.T., ") + text + ", '')", caveMain());
        EXPECT_EQ(shortcut.length(), machine.length());
        // Keys and plain string results are compared separately, because evalKey() also fits the
        // value to the key length.
        for (const Rec& r : recs) {
            std::string a, b;
            shortcut.evalKey(r.view(), a);
            machine.evalKey(r.view(), b);
            EXPECT_EQ(a, b);
            EXPECT_EQ(shortcut.evalString(r.view()), machine.evalString(r.view()));
        }
    }
}

// UPPER and LOWER map every byte by the codec's table, wherever it sits in the text.
TEST(ExprKeys, CaseMappingFollowsTheCodecTable) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    // The leading q's push the following bytes through nine different offsets while the text stays
    // 50 long, so the field is filled and needs no padding in the expected value.
    for (std::size_t shift = 0; shift < 9; ++shift) {
        std::string text = std::string(shift, 'q') + all.substr(0, 50 - shift);
        Rec r(caveMain());
        r.c("CANAME", text);
        // The three forms reach the mapping with a plain field, a field inside IIF() and a text
        // put together during evaluation.
        for (const char* fn : {"UPPER(CANAME)", "IIF(.T., UPPER(CANAME), '')", "UPPER(TRIM(CANAME) + 'x')"}) {
            std::string got = xb::Expr::compile(fn, caveMain()).evalString(r.view());
            // Only the third form contains 'x' in its text, so the search picks the expected
            // value. TRIM() drops trailing blanks, which is repeated here by hand; since these
            // texts do not end in a blank, all 50 bytes stay and the x makes 51.
            std::string want = xb::upper(std::string(fn).find("'x'") != std::string::npos
                                             ? text.substr(0, text.find_last_not_of(' ') + 1) + "x"
                                             : text);
            EXPECT_EQ(got, want) << fn << " shift " << shift;
        }
        EXPECT_EQ(xb::Expr::compile("LOWER(CANAME)", caveMain()).evalString(r.view()), xb::lower(text));
    }
    Rec r(caveMain());
    // Steps of 50 fill the name field six times and cover all 255 bytes. The last slice starts at
    // 250 and holds only five.
    for (std::size_t from = 0; from < all.size(); from += 50) {
        r.c("CANAME", all.substr(from, 50));
        std::string v = all.substr(from, 50);
        // The field is padded with blanks, so the expected text must be too; without this the
        // five-byte slice would not match.
        v.resize(50, ' ');
        EXPECT_EQ(xb::Expr::compile("UPPER(CANAME)", caveMain()).evalString(r.view()), xb::upper(v));
        EXPECT_EQ(xb::Expr::compile("LOWER(CANAME)", caveMain()).evalString(r.view()), xb::lower(v));
    }
}

// Sorting a numeric tag's keys orders the records by their numbers; an STR() tag's keys do so among
// numbers of one sign, which is what the coordinate tags rely on.
TEST(ExprKeys, KeysSortLikeTheirValues) {
    // Each value fits both fields: 99999.9 takes all 7 characters of CADEPTH. That field keeps one
    // decimal, so 0.05 is stored there as 0.1, which still lies between 0 and 3.25.
    const std::vector<double> values = {-12.5, 0, 3.25, -1000, 99999.9, -0.1, 12.5, 7, 1000, 0.05};
    xb::Expr num = xb::Expr::compile("CaDepth", caveMain());
    xb::Expr str = xb::Expr::compile("str(caXcoord)", caveMain());
    std::vector<std::pair<std::string, double>> numKeys, strKeys;
    for (double v : values) {
        Rec r(caveMain());
        r.n("CADEPTH", v).n("CAXCOORD", v);
        std::string k;
        num.evalKey(r.view(), k);
        numKeys.emplace_back(k, v);
        str.evalKey(r.view(), k);
        // Negative numbers are left out because their texts sort wrongly: -1000 has two leading
        // blanks and -12.5 has four, and a blank comes before '-', so -12.5 would sort ahead of
        // -1000.
        if (v >= 0) strKeys.emplace_back(k, v);
    }
    // Looks only at the numbers. After the pairs are sorted by key, the numbers must already be in
    // order.
    auto byValue = [](const auto& a, const auto& b) { return a.second < b.second; };
    // Pairs with equal keys would be ordered by their number and so could not fail the check. New
    // values should therefore differ after rounding to the field's decimals.
    std::sort(numKeys.begin(), numKeys.end());
    EXPECT_TRUE(std::is_sorted(numKeys.begin(), numKeys.end(), byValue));
    std::sort(strKeys.begin(), strKeys.end());
    EXPECT_TRUE(std::is_sorted(strKeys.begin(), strKeys.end(), byValue));
}

}  // namespace
