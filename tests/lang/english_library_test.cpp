// The English library must carry exactly the released table: 1003 texts, every byte as listed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <map>
#include <set>
#include <string>

#include "lang/textlib.h"
#include "xbase/codec.h"

namespace {

// Loads the language libraries as the built files they are and compares their text tables with the
// source list, with fixed counts and samples, and with each other. The constructor opens a library
// and sets table and count only if all three symbols are found and the magic string matches, so a
// test checks table before it goes on. texts() copies the entries into a map sorted by number,
// which the comparisons and the digest work on. The destructor unloads the library, after which
// pointers into the table are invalid, while the copied texts remain usable.
struct Library {
    void* handle = nullptr;
    const KvTextEntry* table = nullptr;
    unsigned count = 0;
    explicit Library(const std::string& path) {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
        // RTLD_LOCAL keeps the symbols of this library out of the lookups of others, which matters
        // as the libraries export the same names.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        auto* magic = static_cast<const char*>(dlsym(handle, KV_TEXTLIB_MAGIC_SYMBOL));
        auto* tab = static_cast<const KvTextEntry*>(dlsym(handle, KV_TEXTLIB_TABLE_SYMBOL));
        auto* cnt = static_cast<const unsigned*>(dlsym(handle, KV_TEXTLIB_COUNT_SYMBOL));
        if (magic && std::string(magic) == KV_TEXTLIB_MAGIC && tab && cnt) {
            table = tab;
            count = *cnt;
        }
    }
    ~Library() {
        if (handle) dlclose(handle);
    }
    std::map<unsigned, std::string> texts() const {
        std::map<unsigned, std::string> m;
        // A number listed twice would keep only its last text, so a duplicate cannot be seen in
        // the map.
        for (unsigned i = 0; i < count; ++i) m[table[i].number] = table[i].text;
        return m;
    }
};

const std::string kEnglish = std::string(KV_PROGRAM_DIR) + "/KVEnglish.DLL";

// The table as shipped, Windows-1252; parsed here independently of the build tool.
std::map<unsigned, std::string> englishSource() {
    QFile f(KV_SOURCE_DIR "/lang/texts/en.txt");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    std::map<unsigned, std::string> m;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        // Skips comment lines and the empty piece that follows the last newline.
        if (raw.isEmpty() || raw.startsWith('#')) continue;
        int tab = raw.indexOf('\t');
        std::string text;
        const QByteArray body = raw.mid(tab + 1);
        for (int i = 0; i < body.size(); ++i) {
            // A backslash takes the next character with it: n, r and t become control characters,
            // any other stands for itself, so a doubled backslash gives one. A backslash at the
            // very end of a line is kept as it is.
            if (body[i] == '\\' && i + 1 < body.size()) {
                char e = body[++i];
                text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            } else {
                text += body[i];
            }
        }
        // The list is read as UTF-8 and converted only after the escapes are resolved, so that it
        // compares with the bytes in the library.
        m[raw.left(tab).toUInt()] = xb::utf8ToCp1252(text);
    }
    return m;
}

TEST(EnglishLibrary, LoadsAndHoldsTheSourceTableByteForByte) {
    Library lib(kEnglish);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_NE(lib.table, nullptr);
    // Strictly rising numbers also rule out duplicates, which the map compared below would hide.
    // Starting at 1 lets i - 1 stay valid for an unsigned index.
    for (unsigned i = 1; i < lib.count; ++i) EXPECT_LT(lib.table[i - 1].number, lib.table[i].number) << i;
    EXPECT_EQ(lib.texts(), englishSource());
}

// Counts, ranges and free numbers of the released table.
TEST(EnglishLibrary, NumbersAreExactlyTheReleasedRanges) {
    Library lib(kEnglish);
    ASSERT_NE(lib.table, nullptr);
    const auto texts = lib.texts();
    EXPECT_EQ(texts.size(), 1003u);

    struct Range {
        unsigned lo, hi, count;
        std::set<unsigned> free;
    };
    // Both ends belong to the span: span(1362, 1363) gives two numbers.
    auto span = [](unsigned a, unsigned b) {
        std::set<unsigned> s;
        for (unsigned n = a; n <= b; ++n) s.insert(n);
        return s;
    };
    auto join = [](std::initializer_list<std::set<unsigned>> parts) {
        std::set<unsigned> s;
        for (const auto& p : parts) s.insert(p.begin(), p.end());
        return s;
    };
    // In each row count is the size of the range less its free numbers: 1000 to 1519 are 520
    // numbers, 32 of them free, which leaves 488. The six counts add up to 1003, so a change to
    // one row has to keep both sums right.
    const Range ranges[] = {
        {1000, 1519, 488,
         join({{1213}, span(1362, 1363), span(1435, 1439), span(1454, 1469), span(1496, 1500), {1511, 1513, 1517}})},
        {3501, 3560, 56, join({span(3502, 3503), span(3509, 3510)})},
        {4018, 4260, 236, join({span(4045, 4050), {4059}})},
        {6000, 6062, 63, {}},
        {7000, 7079, 80, {}},
        {8000, 8091, 80, span(8048, 8059)},
    };
    unsigned inRanges = 0;
    for (const Range& r : ranges) {
        unsigned have = 0;
        for (unsigned n = r.lo; n <= r.hi; ++n) {
            bool present = texts.count(n) != 0;
            // Checks both ways: a listed number must be there and a free one must not.
            EXPECT_EQ(present, r.free.count(n) == 0) << "number " << n;
            have += present;
        }
        EXPECT_EQ(have, r.count) << r.lo << "-" << r.hi;
        inRanges += have;
    }
    // The loop looks only inside the ranges, so a text with any other number shows up here as a
    // difference in the totals.
    EXPECT_EQ(inRanges, texts.size()) << "a text outside the six ranges";
}

TEST(EnglishLibrary, BlanksAndLengthsAsReleased) {
    Library lib(kEnglish);
    ASSERT_NE(lib.table, nullptr);
    unsigned trailing = 0;
    std::set<unsigned> leading;
    std::size_t longest = 0;
    for (const auto& [n, t] : lib.texts()) {
        // back() and front() below need at least one character.
        ASSERT_FALSE(t.empty()) << n;
        trailing += t.back() == ' ';
        if (t.front() == ' ') leading.insert(n);
        longest = std::max(longest, t.size());
    }
    EXPECT_EQ(trailing, 166u);
    // 4085 is a single blank, so it counts here and among the trailing blanks as well.
    EXPECT_EQ(leading, (std::set<unsigned>{3550, 3553, 4085, 4102, 4103, 4185, 4205, 4212}));
    EXPECT_EQ(longest, 220u);
}

TEST(EnglishLibrary, SampleTextsByteForByte) {
    Library lib(kEnglish);
    ASSERT_NE(lib.table, nullptr);
    const auto texts = lib.texts();
    // Trailing blanks, spellings such as "Intrests" and the French words are part of the released
    // texts; putting them right here would break the comparison. 4080 holds its "é" as the
    // Windows-1252 byte E9.
    const std::pair<unsigned, std::string> samples[] = {
        {1005, "Close "},
        {1008, "Save       "},
        {1020, "Close this window "},
        {1198, "Top of file"},
        {1201, "End of file"},
        {1303, "E.g. c:\\Korvella\\Images\\test.jpg  becomes  ..\\Images\\test.jpg"},
        {1449, "Found, not explored"},
        {1453, "Not known"},
        {1470, "ALFA: Name of cave"},
        {1493, "NUM: Z-coordinate"},
        {1495, "ALFA: Old Number 2"},
        {3529, "End Korvella"},
        {3530, "Do you really want to close Korvella?"},
        {4023, "Error description: "},
        {4024, "Can't open a file!"},
        {4080, "Il faut red\xE9marrer Korvella maintenant!  Please restart Korvella now!"},
        {4085, " "},
        {4192, "Access path must end with a backslash '\\'"},
        {4199, "Patience please"},
        {4252, "--> NO COORDINATES!"},
        {6000, "Code_coordinate_system"},
        {6004, "Code_Convertisseur"},
        {6060, "Intrests"},
        {6062, "Group"},
        {7007, "Maintenance"},
        {7078, "Import functions"},
        {8000, "Cave detail"},
        {8060, "LIST OF CAVES"},
        {8087, "CAVE METRICS"},
    };
    for (const auto& [n, text] : samples) {
        // at() throws for a missing number, so its presence is asserted first.
        ASSERT_EQ(texts.count(n), 1u) << n;
        EXPECT_EQ(texts.at(n), text) << n;
    }
}

// Digest of every "<number>\t<text>\n" line (Windows-1252) of the released table; any change of a
// single byte of any text shows here.
TEST(EnglishLibrary, WholeTableMatchesTheReleasedDigest) {
    Library lib(kEnglish);
    ASSERT_NE(lib.table, nullptr);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The map gives the texts in rising order of number, so the digest does not depend on the
    // order in the library. The first sample, for instance, goes in as "1005", a tab, "Close "
    // with its blank and a newline.
    for (const auto& [n, t] : lib.texts()) {
        hash.addData(QByteArray::number(n) + '\t');
        hash.addData(QByteArray::fromStdString(t) + '\n');
    }
    EXPECT_EQ(hash.result().toHex().toStdString(), "944385289c1916aa6d93eb7b824865ebde61f7420884c544ba663ede5337b572");
}

// Every library must hold the same numbers as the English one, so no fallback ever shows.
TEST(LanguageLibraries, CarryTheEnglishNumbers) {
    Library en(kEnglish);
    ASSERT_NE(en.table, nullptr);
    std::set<unsigned> numbers;
    for (const auto& [n, t] : en.texts()) numbers.insert(n);
    // Only the numbers are compared, not the wording. Comparing whole sets finds a missing number
    // as well as an extra one.
    for (const char* name : {"KVFrench.DLL", "KVSpanish.DLL"}) {
        Library lib(std::string(KV_PROGRAM_DIR) + "/" + name);
        ASSERT_NE(lib.table, nullptr) << name;
        std::set<unsigned> have;
        for (const auto& [n, t] : lib.texts()) have.insert(n);
        EXPECT_EQ(have, numbers) << name;
    }
}

}  // namespace
