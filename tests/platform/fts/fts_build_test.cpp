// One-pass builds shared out over threads: whatever the number of threads, the file is the same and
// every search gives what a plain scan of the texts gives; a file of the earlier version is refused.
#include <random>

#include "fts_test_util.h"

namespace ftstest {
namespace {

using V = std::vector<int32_t>;

// Restores the build's thread count at the end of a test.
struct BuildThreads {
    explicit BuildThreads(int32_t n) : old(FtsSetBuildThreads(n)) {}
    ~BuildThreads() { FtsSetBuildThreads(old); }
    void set(int32_t n) { FtsSetBuildThreads(n); }
    int32_t old;
};

uint32_t crc32c(const std::string& b, std::size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= static_cast<unsigned char>(b[i]);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    }
    return ~c;
}

void put32(std::string& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = static_cast<char>(v >> (8 * i));
}

// Texts over a few letters, so that runs repeat inside one text and line up by chance elsewhere;
// with blanks, the separator, é/É, a control byte (in no gram) and now and then any byte at all.
class Texts {
public:
    explicit Texts(uint32_t seed) : rng_(seed) {}
    std::string text() {
        const int n = int(rng_() % 60) + (rng_() % 50 == 0 ? 3000 : 0);
        std::string t;
        const bool wild = rng_() % 8 == 0;
        for (int i = 0; i < n; ++i) t += wild ? char(0x01 + rng_() % 0xFE) : pick();
        return t;
    }
    // A piece of a text, a run of letters or a few words; sometimes with the control byte.
    std::string words(const std::vector<std::string>& texts) {
        std::string w;
        const int parts = 1 + int(rng_() % 3);
        for (int p = 0; p < parts; ++p) {
            if (p) w += ' ';
            const std::string& t = texts[rng_() % texts.size()];
            const std::size_t len = 1 + rng_() % 9;
            if (rng_() % 3 && t.size() >= len) {
                w += t.substr(rng_() % (t.size() - len + 1), len);
            } else {
                for (std::size_t i = 0; i < len; ++i) w += pick();
            }
        }
        return w;
    }

private:
    char pick() {
        static const char alphabet[] = "AABBAB aab~\xe9\xc9\x01";
        return alphabet[rng_() % (sizeof alphabet - 1)];
    }
    std::mt19937 rng_;
};

TEST(FtsBuild, EveryThreadCountWritesTheSameFileAndFindsWhatAScanFinds) {
    BuildThreads threads(1);
    for (uint32_t seed : {11u, 12u, 13u}) {
        TempDir dir;
        Texts gen(seed);
        Model model;
        std::mt19937 rng(seed);
        const int count = 200 + int(rng() % 1200);
        for (int i = 0; i < count; ++i) model.add(gen.text());
        for (int i = 0; i < count / 10; ++i) model.deleted[rng() % std::size_t(count)] = true;
        std::vector<std::string> queries;
        while (queries.size() < 150) {
            std::string q = gen.words(model.texts);
            if (q.find_first_not_of(' ') != std::string::npos) queries.push_back(q);
        }

        std::string first;
        for (int32_t n : {1, 2, 3, 5, 16}) {
            threads.set(n);
            const std::string path = dir.file("T" + std::to_string(n) + ".IA");
            int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
            ASSERT_GE(h, 0);
            for (std::size_t e = 0; e < model.texts.size(); ++e) {
                ASSERT_EQ(FtsAdd(h, model.texts[e].c_str()), int32_t(e + 1));
                if (model.deleted[e]) {
                    ASSERT_EQ(FtsDelete(h, int32_t(e + 1)), 1);
                }
            }
            ASSERT_EQ(FtsClose(h), 1);
            // Past the header (which carries the file's own identity) every byte is the same.
            const std::string bytes = readBytes(path).substr(128);
            if (first.empty()) first = bytes;
            EXPECT_TRUE(bytes == first) << "seed " << seed << ", " << n << " threads";

            h = FtsOpen(path.c_str(), 100, fts::kOpenReadOnly);
            ASSERT_GE(h, 0);
            ASSERT_EQ(FtsVerify(h), 1) << "seed " << seed << ", " << n << " threads";
            if (n == 3) {
                for (const std::string& q : queries)
                    ASSERT_EQ(search(h, q), model.search(q)) << "seed " << seed << " '" << q << "'";
            }
            ASSERT_EQ(FtsClose(h), 1);
        }
    }
}

// The file that a given input gives, past its header, summed: what earlier builds wrote for the same
// texts, for texts small enough for one pass and for ones the build reads in several rounds.
TEST(FtsBuild, TheSameTextsGiveTheFileEarlierBuildsGave) {
    struct Case {
        uint32_t seed;
        int entries, piecesPerText;  // each text made of that many generated pieces
        int32_t threads;
        uint32_t sum;
    };
    const Case cases[] = {
        {21, 900, 1, 1, 2267879989u},   {21, 900, 1, 7, 2267879989u},    {22, 6000, 16, 1, 3356117278u},
        {22, 6000, 16, 3, 3356117278u}, {22, 6000, 16, 16, 3356117278u},
    };
    BuildThreads threads(1);
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(c.threads) + " threads");
        threads.set(c.threads);
        TempDir dir;
        Texts gen(c.seed);
        std::mt19937 rng(c.seed);
        const std::string path = dir.file("G.IA");
        int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
        ASSERT_GE(h, 0);
        for (int e = 1; e <= c.entries; ++e) {
            std::string t;
            for (int p = 0; p < c.piecesPerText; ++p) t += gen.text() + ' ';
            ASSERT_EQ(FtsAdd(h, t.c_str()), e);
            if (rng() % 13 == 0) {
                ASSERT_EQ(FtsDelete(h, e), 1);
            }
        }
        ASSERT_EQ(FtsClose(h), 1);
        const std::string bytes = readBytes(path).substr(128);
        EXPECT_EQ(crc32c(bytes, bytes.size()), c.sum) << "size " << bytes.size();
        h = FtsOpen(path.c_str(), 100, fts::kOpenReadOnly);
        ASSERT_GE(h, 0);
        EXPECT_EQ(FtsVerify(h), 1);
        EXPECT_EQ(FtsClose(h), 1);
    }
}

TEST(FtsBuild, WordsThatLineUpOnlyInPartAreNoHits) {
    // Every triple of the word is in each text, but only the first text holds the word itself;
    // the places, not the lists, tell them apart.
    TempDir dir;
    const std::string path = dir.file("P.IA");
    build(path, {"XSALAX", "SAL ALA", "ALASAL", "SALSALA", "SALASALA", "SAL~ALA", "AAAA", "AAA AAA"});
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    const struct {
        const char* words;
        V hits;
    } cases[] = {
        {"SALA", {1, 4, 5}}, {"ALAS", {3, 5}}, {"SALASALA", {5}}, {"LASA", {3, 5}}, {"AAAA", {7}},      {"AAA", {7, 8}},
        {"AA A", {7, 8}},    {"A~A", {}},      {"L~AL", {6}},     {"L~A", {6}},     {"SALA ALAS", {5}}, {"XSALAXX", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(search(h, c.words), c.hits) << c.words;
    EXPECT_EQ(FtsClose(h), 1);
}

TEST(FtsBuild, AFileOfTheEarlierVersionIsRefusedUntilItIsRebuilt) {
    TempDir dir;
    const std::string path = dir.file("OLD.IA");
    build(path, {"CUEVA DE LA SALA", "SIMA DEL VIENTO"});
    std::string bytes = readBytes(path);
    put32(bytes, 8, 1);  // the version of the triple-only lists
    put32(bytes, 124, crc32c(bytes, 124));
    writeBytes(path, bytes);
    EXPECT_EQ(FtsOpen(path.c_str(), 100, 0), fts::kErrBadFile);
    EXPECT_EQ(FtsOpen(path.c_str(), 100, fts::kOpenReadOnly), fts::kErrBadFile);

    int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsAdd(h, "GROTTE DU LOUP"), 1);
    ASSERT_EQ(FtsClose(h), 1);
    h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(search(h, "LOUP"), V{1});
    EXPECT_EQ(search(h, "SALA"), V{});
    EXPECT_EQ(FtsClose(h), 1);
}

}  // namespace
}  // namespace ftstest
