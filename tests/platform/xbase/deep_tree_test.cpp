// The image link table's tags through twenty thousand appends by one exclusive handle. Its path
// key is 200 bytes long, so an interior page holds only two entries; with many links of one name
// (a run of equal keys, each new one inserted before the next name's run) the tree once grew a
// level with every interior split until it was refused as deeper than 64 levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include "index_fixture.h"
#include "xbase/settings.h"

namespace {

using namespace xbtest;
using xb::OpenMode;
using xb::Table;

struct Link {
    int cave = 0;
    std::string name, path;
    bool deleted = false;
};

std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// Record numbers of each tag in key order, as the model gives them (every tag skips deleted records).
std::vector<uint32_t> expected(const std::vector<Link>& m, int tag) {
    std::vector<std::pair<std::string, uint32_t>> e;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const Link& l = m[i];
        if (l.deleted) continue;
        char num[16];
        std::snprintf(num, sizeof num, "%09d", l.cave);
        const std::string key = tag == 0   ? std::string(num)
                                : tag == 1 ? padded(l.name, 100)
                                           : padded(l.path, 254).substr(0, 150) + padded(l.name, 50);
        e.emplace_back(key, uint32_t(i + 1));
    }
    std::sort(e.begin(), e.end());
    std::vector<uint32_t> out;
    for (const auto& p : e) out.push_back(p.second);
    return out;
}

uint32_t le(const std::string& f, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = v << 8 | uint8_t(f[at + std::size_t(b)]);
    return v;
}
uint32_t be32(const std::string& f, std::size_t at) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v = v << 8 | uint8_t(f[at + std::size_t(b)]);
    return v;
}

// Levels of every tag's tree, read from the file: the tag headers from the directory (one leaf
// for a few tags), then each tree's leftmost path (all leaves of a tree are on one level).
std::vector<int> heights(const std::string& cdx) {
    const std::string f = readFile(cdx);
    const std::size_t dir = le(f, 0, 4);
    EXPECT_EQ(le(f, dir, 2) & 2, 2u) << "the tag directory is one leaf";
    const int count = int(le(f, dir + 2, 2)), recBits = uint8_t(f[dir + 20]), req = uint8_t(f[dir + 23]);
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        uint64_t v = 0;
        for (int b = req - 1; b >= 0; --b) v = v << 8 | uint8_t(f[dir + 24 + std::size_t(i * req + b)]);
        const std::size_t header = std::size_t(v & ((uint64_t(1) << recBits) - 1));
        const std::size_t keyLen = le(f, header + 12, 2);
        std::size_t page = le(f, header, 4);
        int levels = 1;
        for (; !(le(f, page, 2) & 2) && levels <= 64; ++levels) page = be32(f, page + 12 + keyLen + 4);
        out.push_back(levels);
    }
    return out;
}

class DeepTree : public TableTest {
protected:
    void SetUp() override { Table::create("CAVEIMAG", structureNamed("CAVEIMAG").fields); }

    // Every tag walks in the model's order, seeks find the model's records, the file checks
    // clean from the outside, and no tree is deeper than twenty thousand keys need.
    void checkAgainst(Table& t, const std::vector<Link>& m) {
        for (int tag = 0; tag < 3; ++tag) {
            ASSERT_TRUE(t.setOrder(tag + 1));
            ASSERT_EQ(walk(t), expected(m, tag)) << "tag " << tag + 1;
        }
        ASSERT_TRUE(t.setOrder(2));
        for (std::size_t i = 0; i < m.size(); i += 997) {
            if (m[i].deleted) continue;
            const std::vector<uint32_t> order = expected(m, 1);
            const auto first =
                std::find_if(order.begin(), order.end(), [&](uint32_t r) { return m[r - 1].name == m[i].name; });
            EXPECT_TRUE(t.seek(C(m[i].name)));
            EXPECT_EQ(t.recno(), *first);
        }
        EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
        for (int h : heights(file("CAVEIMAG.CDX"))) EXPECT_LE(h, 16);
    }
};

// The old engine refused its tree at about 7,500 such links; under the sanitizers, which look for
// memory faults, half as many as in the plain build still pass that mark.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLinks = 10000;
#else
constexpr int kLinks = 20000;
#endif

// The import's way (a blank record, then its fields) and whole records copied in; links of a
// few names each, committed never or every so often, with the table's usual and a tiny cache.
TEST_F(DeepTree, TwentyThousandLinksKeepEveryTagShallowAndRight) {
    struct Case {
        const char* what;
        int names;  // distinct link names, repeating
        int linksPerCave;
        int commitEvery;  // 0: one commit at the end
        bool tinyCache, copied, randomCaves;
    };
    const Case cases[] = {
        {"three names, no commit", 3, 3, 0, false, false, false},
        {"two names, a commit every 200, tiny cache", 2, 2, 200, true, false, false},
        {"four names, a commit every 1000", 4, 1, 1000, false, false, true},
        {"one name, no commit, tiny cache", 1, 5, 0, true, false, false},
        {"three names copied in whole", 3, 3, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize,
                                               c.tinyCache ? 512 : xb::settings().cachePageSize);
        xb::SettingGuard<std::size_t> pages(xb::settings().cachePages, c.tinyCache ? 2 : xb::settings().cachePages);
        {
            Table z("CAVEIMAG", {OpenMode::Exclusive});
            z.zap();
        }
        std::filesystem::remove(file("CAVEIMAG.CDX"));
        std::mt19937 rng(unsigned(c.names * 31 + c.commitEvery));
        std::vector<Link> m;
        for (int i = 0; i < kLinks; ++i) {
            const int cave = c.randomCaves ? int(rng() % 700) + 1 : i / c.linksPerCave + 1;
            m.push_back({cave, "link" + std::to_string(i % c.names + 1) + ".txt", cave % 2 ? "..\\IMAGES\\" : ""});
        }
        auto fill = [&](Table& t, int commitEvery) {
            for (std::size_t i = 0; i < m.size(); ++i) {
                ASSERT_TRUE(t.append(true)) << t.errorMessage();
                t.putString("IMCATEG", "PH");
                t.putString("IMNAME", m[i].name);
                t.putString("IMPATH", m[i].path);
                t.putString("IMAUTHOR", "J. Martel");
                t.putNumber("IMINTKEY", m[i].cave);
                if (commitEvery && (i + 1) % std::size_t(commitEvery) == 0) t.commit();
            }
            t.commit();
        };
        Table t("CAVEIMAG", {OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        t.createTags("CAVEIMAG", programTags("CAVEIMAG"));
        if (c.copied) {
            Table::create("SOURCE", structureNamed("CAVEIMAG").fields);
            {
                Table s("SOURCE", {OpenMode::Exclusive});
                fill(s, 0);
            }
            ASSERT_EQ(t.appendFrom("SOURCE"), uint32_t(m.size()));
            t.commit();
        } else {
            fill(t, c.commitEvery);
        }
        checkAgainst(t, m);
        t.close();
        const CommandResult r = xbtool(dir.path(), "checkcdx CAVEIMAG.DBF");
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

// Seeded appends, renames, moves to other caves, deletes and recalls at a tiny cache, checked
// against the model after every round.
TEST_F(DeepTree, SeededChangesAtATinyCacheMatchTheModel) {
    xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize, 512);
    xb::SettingGuard<std::size_t> pages(xb::settings().cachePages, 2);
    std::mt19937 rng(20261227);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* names[] = {"link1.txt", "link2.txt", "plan.pdf", "", "entrance.jpg"};
    const char* paths[] = {"", "..\\IMAGES\\", "/srv/caves/images/"};
    std::vector<Link> m;
    Table t("CAVEIMAG", {OpenMode::Exclusive});
    ASSERT_TRUE(t.used()) << t.errorMessage();
    t.createTags("CAVEIMAG", programTags("CAVEIMAG"));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        for (int op = 0; op < 3000; ++op) {
            const int what = m.size() < 50 ? 0 : pick(10);
            if (what < 6) {
                Link l{pick(400) + 1, names[pick(5)], paths[pick(3)]};
                ASSERT_TRUE(t.append());
                t.putNumber("IMINTKEY", l.cave);
                t.putString("IMNAME", l.name);
                t.putString("IMPATH", l.path);
                m.push_back(l);
                continue;
            }
            const uint32_t recno = uint32_t(pick(int(m.size())) + 1);
            Link& l = m[recno - 1];
            ASSERT_TRUE(t.goTo(recno));
            if (what == 6) {
                l.name = names[pick(5)];
                t.putString("IMNAME", l.name);
            } else if (what == 7) {
                l.cave = pick(400) + 1;
                t.putNumber("IMINTKEY", l.cave);
            } else if (what == 8) {
                t.deleteRecord();
                l.deleted = true;
            } else {
                t.recall();
                l.deleted = false;
            }
            if (pick(300) == 0) t.commit();
        }
        t.commit();
        checkAgainst(t, m);
    }
}

}  // namespace
