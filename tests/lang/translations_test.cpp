// The French and Spanish libraries against the English one: same numbers, every text translated,
// and everything the program's code and layouts rely on kept (padding blanks, joins, type words).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "lang/textlib.h"
#include "xbase/codec.h"

namespace {

using Table = std::map<unsigned, std::string>;  // number -> Windows-1252 bytes

struct Loaded {
    std::string error;  // empty when the library was read
    Table texts;
    bool ascending = true;
    unsigned count = 0;
};

Loaded load(const char* file) {
    Loaded out;
    const std::string path = std::string(KV_PROGRAM_DIR) + "/" + file;
    std::unique_ptr<void, int (*)(void*)> lib(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), dlclose);
    if (!lib) {
        const char* why = dlerror();
        out.error = path + ": " + (why ? why : "cannot load");
        return out;
    }
    auto* magic = static_cast<const char*>(dlsym(lib.get(), KV_TEXTLIB_MAGIC_SYMBOL));
    auto* table = static_cast<const KvTextEntry*>(dlsym(lib.get(), KV_TEXTLIB_TABLE_SYMBOL));
    auto* count = static_cast<const unsigned*>(dlsym(lib.get(), KV_TEXTLIB_COUNT_SYMBOL));
    if (!magic || std::strcmp(magic, KV_TEXTLIB_MAGIC) != 0 || !table || !count) {
        out.error = path + ": not a text library";
        return out;
    }
    out.count = *count;
    for (unsigned i = 0; i < out.count; ++i) {
        if (i > 0 && table[i - 1].number >= table[i].number) out.ascending = false;
        out.texts[table[i].number] = table[i].text;  // copied: the library is closed on return
    }
    return out;
}

// Loaded once; every test reads the same three tables.
const Loaded& library(const char* file) {
    static std::map<std::string, Loaded> cache;
    auto it = cache.find(file);
    if (it == cache.end()) it = cache.emplace(file, load(file)).first;
    return it->second;
}

struct Language {
    const char* name;
    const char* file;
    const char* source;
    // Texts left as in English, each because the word or code is the same in this language.
    std::map<unsigned, const char*> sameAsEnglish;
};

const std::map<unsigned, const char*> kSameEverywhere = {
    {4080, "the restart request is French and English in every library"},
    {4085, "a single blank"},
    {1448, "URL"},
    {1441, "column header 'Cat', short for the category code"},
    {8061, "'ST' over the status symbol, as the cave grid's fixed status column"},
    {8076, "'Total'"},
    {8081, "'Total'"},
};

// Test names and failure lines name the language instead of dumping the struct.
void PrintTo(const Language& language, std::ostream* os) { *os << language.name; }

std::map<unsigned, const char*> with(std::map<unsigned, const char*> own) {
    own.insert(kSameEverywhere.begin(), kSameEverywhere.end());
    return own;
}

const std::vector<Language>& languages() {
    static const std::vector<Language> all = {
        {"French", "KVFrench.DLL", "fr.txt",
         with({
             {1080, "'Description'"},
             {1442, "'Description'"},
             {6001, "'Description'"},
             {6002, "'Description'"},
             {6007, "'Description'"},
             {8039, "'Description'"},
             {4177, "'DESCRIPTION'"},
             {8028, "'DESCRIPTION'"},
             {1081, "'Exploration'"},
             {8021, "'EXPLORATION'"},
             {1177, "'Configuration'"},
             {4079, "'Configuration'"},
             {7010, "'Configuration'"},
             {1157, "'Destination'"},
             {1272, "'Destination'"},
             {1368, "'Destination'"},
             {1192, "'Extension'"},
             {1256, "'Point' (decimal point)"},
             {1383, "'Comparaison'"},
             {1385, "'Date'"},
             {1445, "'Date'"},
             {8041, "'Date'"},
             {1446, "'Type'"},
             {4174, "'TYPE'"},
             {1413, "'Massif'"},
             {6056, "'Massif'"},
             {1476, "'ALFA: Massif'"},
             {1480, "'ALFA: Code zone'"},
             {6006, "'Code'"},
             {6004, "'Code_Convertisseur' names the French converter program"},
             {6039, "'Perspectives'"},
             {8070, "'Perspectives'"},
             {4100, "'Information'"},
             {4203, "'Confirmation'"},
             {7007, "'Maintenance'"},
             {8008, "'LOCALISATION'"},
             {8040, "'Auteur' is already French"},
             {8045, "'PROTECTION'"},
             {8064, "'Zone'"},
             {8078, "'Part.' (partielle)"},
             {8083, "'Part.' (partiel)"},
         })},
        {"Spanish", "KVSpanish.DLL", "es.txt",
         with({
             {1041, "unit 'km' and the label 'Y:'"},
             {1361, "'URL:'"},
             {4052, "'Error'"},
             {4176, "'DEC.' (decimales)"},
             {8012, "'Prov.:'"},
         })},
    };
    return all;
}

std::string show(const std::string& cp1252) { return "\"" + xb::cp1252ToUtf8(cp1252) + "\""; }

std::size_t leadingBlanks(const std::string& s) {
    std::size_t n = s.find_first_not_of(' ');
    return n == std::string::npos ? s.size() : n;
}

std::size_t trailingBlanks(const std::string& s) {
    std::size_t n = s.find_last_not_of(' ');
    return n == std::string::npos ? s.size() : s.size() - 1 - n;
}

std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A menu or button caption marks its accelerator with '&' before a letter; "&&" is a literal '&'
// and "& " (as in "read & imported") underlines nothing.
unsigned accelerators(const std::string& s) {
    unsigned n = 0;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '&') continue;
        if (s[i + 1] == '&') {
            ++i;
        } else if (s[i + 1] != ' ') {
            ++n;
        }
    }
    return n;
}

class Translation : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        const Loaded& en = library("KVEnglish.DLL");
        const Loaded& lib = library(GetParam().file);
        ASSERT_TRUE(en.error.empty()) << en.error;
        ASSERT_TRUE(lib.error.empty()) << lib.error;
        english = &en.texts;
        texts = &lib.texts;
    }
    const Table* english = nullptr;
    const Table* texts = nullptr;
};

TEST_P(Translation, HoldsExactlyTheEnglishNumbers) {
    const Loaded& lib = library(GetParam().file);
    EXPECT_TRUE(lib.ascending) << "table not in ascending number order";
    EXPECT_EQ(lib.count, lib.texts.size()) << "a number listed twice";
    std::set<unsigned> want, have;
    for (const auto& [n, t] : *english) want.insert(n);
    for (const auto& [n, t] : *texts) have.insert(n);
    EXPECT_EQ(have, want);
    EXPECT_EQ(have.size(), 1003u);
}

TEST_P(Translation, EveryTextIsTranslatedButTheListedOnes) {
    const auto& same = GetParam().sameAsEnglish;
    for (const auto& [n, en] : *english) {
        auto it = texts->find(n);
        if (it == texts->end()) continue;  // reported by HoldsExactlyTheEnglishNumbers
        const bool listed = same.count(n) != 0;
        if (listed) {
            EXPECT_EQ(it->second, en) << n << " is listed as unchanged (" << same.at(n) << ") but differs";
        } else {
            EXPECT_NE(it->second, en) << n << " left in English: " << show(en);
        }
    }
    for (const auto& [n, why] : same) EXPECT_EQ(english->count(n), 1u) << n << " (" << why << ") is no text";
}

// Captions are padded with blanks and messages are joined with values, so the blank runs at both
// ends must stay exactly as long as in English.
TEST_P(Translation, KeepsTheEnglishBlankRunsAtBothEnds) {
    for (const auto& [n, en] : *english) {
        auto it = texts->find(n);
        if (it == texts->end()) continue;
        const std::string& t = it->second;
        EXPECT_EQ(leadingBlanks(t), leadingBlanks(en)) << n << ": " << show(t);
        EXPECT_EQ(trailingBlanks(t), trailingBlanks(en)) << n << ": " << show(t);
        EXPECT_FALSE(trimmed(t).empty() && !trimmed(en).empty()) << n << " is blank";
    }
    EXPECT_EQ(texts->at(4085), " ");
}

TEST_P(Translation, AcceleratorsMatchTheEnglish) {
    for (const auto& [n, en] : *english) {
        auto it = texts->find(n);
        if (it == texts->end()) continue;
        EXPECT_EQ(accelerators(it->second), accelerators(en)) << n << ": " << show(it->second);
    }
}

// The library holds Windows-1252 bytes: nothing undefined in that code page, no control characters,
// and decoding them gives back the UTF-8 source text.
TEST_P(Translation, StoresItsSourceAsWindows1252) {
    const std::set<unsigned char> undefined = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (const auto& [n, t] : *texts) {
        for (unsigned char c : t) {
            EXPECT_EQ(undefined.count(c), 0u) << n << ": byte " << int(c) << " is not Windows-1252";
            EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\r' || c == '\t') << n << ": control byte " << int(c);
        }
    }

    std::ifstream in(std::string(KV_SOURCE_DIR) + "/lang/texts/" + GetParam().source, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().source;
    std::string line;
    unsigned compared = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string utf8;
        for (std::size_t i = tab + 1; i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {
                c = line[++i];
                c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            }
            utf8 += c;
        }
        const unsigned n = static_cast<unsigned>(std::stoul(line.substr(0, tab)));
        auto it = texts->find(n);
        ASSERT_NE(it, texts->end()) << n;
        EXPECT_EQ(xb::cp1252ToUtf8(it->second), utf8) << n;
        ++compared;
    }
    EXPECT_EQ(compared, texts->size());
}

// The filter window tells a field's kind from the first characters of its label ("DAT", "LOG",
// "NUM", "AL"), and shows the labels sorted, so each keeps the English type word and stays unique.
TEST_P(Translation, FilterFieldChoicesKeepTheirTypeWord) {
    std::set<std::string> seen;
    for (unsigned n = 1470; n <= 1495; ++n) {
        const std::string& en = english->at(n);
        const std::string word = en.substr(0, en.find(' ') + 1);  // "ALFA: ", "NUM: " ...
        const std::string& t = texts->at(n);
        EXPECT_EQ(t.compare(0, word.size(), word), 0) << n << ": " << show(t) << " must begin with " << word;
        EXPECT_GT(t.size(), word.size()) << n;
        EXPECT_TRUE(seen.insert(t).second) << n << " repeats " << show(t);
    }
}

// Choice lists where two equal entries could not be told apart.
TEST_P(Translation, ChoiceListsHaveDistinctEntries) {
    const std::vector<std::vector<unsigned>> lists = {
        {1449, 1450, 1451, 1452, 1453},  // exploration statuses
        {1230, 1232, 1233},  // how the import treats an existing cave
        {1255, 1256},  // decimal symbol
        {1258, 1259},  // delimiter
        {1387, 1388},  // true / false
        {1139, 1140, 1141},  // image category
        {1358, 1359},  // file link or web link
        {1512, 1514, 1518},  // move, copy or only update links
    };
    for (const auto& list : lists) {
        std::set<std::string> seen;
        for (unsigned n : list) EXPECT_TRUE(seen.insert(texts->at(n)).second) << n << ": " << show(texts->at(n));
    }
}

// Pieces of messages that code joins with values keep their edge: a label before a value still ends
// in ':' (4023, 4117, 4166 ...), the "(" ... ")" frame of 4127-4129 around the two counts stays, and the
// remarks 4132-4135 still follow a field name with ':'.
TEST_P(Translation, JoinedPiecesKeepTheirEdges) {
    for (const auto& [n, en] : *english) {
        const std::string e = trimmed(en), t = trimmed(texts->at(n));
        if (e.empty()) continue;
        for (char c : {':', '('})
            EXPECT_EQ(e.back() == c, t.back() == c) << n << ": " << show(texts->at(n)) << " vs " << show(en);
        for (char c : {':', ')', '-'})
            EXPECT_EQ(e.front() == c, t.front() == c) << n << ": " << show(texts->at(n)) << " vs " << show(en);
    }
}

// Field captions are shown as one word (the text conversion removes their blanks), so none has one.
TEST_P(Translation, FieldCaptionsAreSingleWords) {
    for (unsigned n = 6000; n <= 6062; ++n)
        EXPECT_EQ(texts->at(n).find(' '), std::string::npos) << n << ": " << show(texts->at(n));
}

INSTANTIATE_TEST_SUITE_P(Languages, Translation, ::testing::ValuesIn(languages()),
                         [](const auto& info) { return std::string(info.param.name); });

// A few texts byte for byte in Windows-1252, the cave words included, written here by hand so that
// a wrong code page or a lost accent shows whatever the build tool does.
TEST(TranslationSamples, ByteForByte) {
    const struct {
        const char* file;
        unsigned number;
        std::string text;
    } samples[] = {
        {"KVFrench.DLL", 1005, "Fermer "},
        {"KVFrench.DLL", 1008, "Enregistrer       "},
        {"KVFrench.DLL", 1006, "Table des cavit\xE9s         "},
        {"KVFrench.DLL", 1027, "R\xE9seau : "},
        {"KVFrench.DLL", 1097, "\xC9quipement   "},
        {"KVFrench.DLL", 1099,
         "Siphons/plong\xE9"
         "e"},
        {"KVFrench.DLL", 1100, "Topographie"},
        {"KVFrench.DLL", 1089,
         "Type d'entr\xE9"
         "e :"},
        {"KVFrench.DLL", 1449,
         "Rep\xE9r\xE9"
         "e, non explor\xE9"
         "e"},
        {"KVFrench.DLL", 1452,
         "Bouch\xE9"
         "e par la neige"},
        {"KVFrench.DLL", 1487, "NUM: D\xE9veloppement"},
        {"KVFrench.DLL", 1303, "P. ex. c:\\Korvella\\Images\\test.jpg  devient  ..\\Images\\test.jpg"},
        {"KVFrench.DLL", 4080, "Il faut red\xE9marrer Korvella maintenant!  Please restart Korvella now!"},
        {"KVFrench.DLL", 4102,
         " Cavit\xE9 ajout\xE9"
         "e   "},
        {"KVFrench.DLL", 8033,
         "PLONG\xC9"
         "ES & SIPHONS"},
        {"KVSpanish.DLL", 1005, "Cerrar "},
        {"KVSpanish.DLL", 1006, "Tabla de cavidades         "},
        {"KVSpanish.DLL", 1031, "Desnivel total:  "},
        {"KVSpanish.DLL", 1059, "Desarrollo total del sistema"},
        {"KVSpanish.DLL", 1097, "Instalaci\xF3n   "},
        {"KVSpanish.DLL", 1099, "Sifones/buceo"},
        {"KVSpanish.DLL", 1100,
         "Topograf\xED"
         "a"},
        {"KVSpanish.DLL", 1089, "Tipo de boca:"},
        {"KVSpanish.DLL", 1452, "Obstruida por la nieve"},
        {"KVSpanish.DLL", 1237, "\xBFQu\xE9 desea hacer?"},
        {"KVSpanish.DLL", 1346, "\xBFSeguro que desea descartar los cambios?"},
        {"KVSpanish.DLL", 4024, "\xA1No se puede abrir un archivo!"},
        {"KVSpanish.DLL", 4080, "Il faut red\xE9marrer Korvella maintenant!  Please restart Korvella now!"},
        {"KVSpanish.DLL", 4192, "La ruta de acceso debe terminar con una barra invertida '\\'"},
        {"KVSpanish.DLL", 6048, "Info_sifones_buceo"},
        {"KVSpanish.DLL", 7014, "Tipos de boca"},
    };
    for (const auto& s : samples) {
        const Loaded& lib = library(s.file);
        ASSERT_TRUE(lib.error.empty()) << lib.error;
        auto it = lib.texts.find(s.number);
        ASSERT_NE(it, lib.texts.end()) << s.file << " " << s.number;
        EXPECT_EQ(it->second, s.text) << s.file << " " << s.number << ": " << show(it->second);
    }
}

// The restart request is read by someone who just chose another language: the same bilingual text
// in all three libraries.
TEST(TranslationSamples, RestartRequestIsTheSameEverywhere) {
    const Loaded& en = library("KVEnglish.DLL");
    ASSERT_TRUE(en.error.empty()) << en.error;
    for (const char* file : {"KVFrench.DLL", "KVSpanish.DLL"}) {
        const Loaded& lib = library(file);
        ASSERT_TRUE(lib.error.empty()) << lib.error;
        EXPECT_EQ(lib.texts.at(4080), en.texts.at(4080)) << file;
    }
}

}  // namespace
