// The write-back page cache of exclusive handles: against a byte model with tiny pages, and the
// tables at the scale where the default cache fills (10,000 records, pack).
#include <optional>
#include <random>
#include <thread>

#include "table_fixture.h"
#include "xbase/cdx.h"
#include "xbase/codec.h"
#include "xbase/dbf.h"
#include "xbase/fileio.h"

namespace {

using xbtest::F;

const std::string kPeers = std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/";

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The writes of one file between two marks, as the write points see them.
struct Writes {
    static inline std::string path;
    static inline std::vector<std::pair<uint64_t, std::size_t>> seen;
    static void hook(xb::WritePoint kind, const char* p, uint64_t offset, std::size_t length) {
        if (kind == xb::WritePoint::Write && path == p) seen.emplace_back(offset, length);
    }
};

class PageCache : public xbtest::TableTest {};

struct Geometry {
    std::size_t pageSize, pages;
};

// The body once per cache geometry and seed, with the cache of that geometry.
template <class Body>
void eachGeometry(std::initializer_list<Geometry> geometries, uint32_t seeds, Body body) {
    for (Geometry g : geometries)
        for (uint32_t seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE("page " + std::to_string(g.pageSize) + " x " + std::to_string(g.pages) + ", seed " +
                         std::to_string(seed));
            xb::SettingGuard<std::size_t> ps(xb::settings().cachePageSize, g.pageSize);
            xb::SettingGuard<std::size_t> pc(xb::settings().cachePages, g.pages);
            std::mt19937 rng(seed);
            body(g, rng);
        }
}

// Two files cached side by side, each flushing both when full (as a table flushes its memo file
// and its table file), so one file's flush runs in the middle of the other's write. Random writes
// (across pages, past the end, empty), reads, truncations both ways, flushes, syncs and
// invalidations; every read equals the model and after every flush the file does too.
TEST_F(PageCache, StorageKeepsEveryByteOfTheModel) {
    eachGeometry({{512, 2}, {100, 3}, {4096, 2}, {777, 4}}, 4, [&](Geometry g, std::mt19937& rng) {
        auto pick = [&](uint64_t n) { return n ? rng() % n : 0; };
        xb::File files[2];
        std::unique_ptr<xb::CachedStorage> st[2];
        std::string model[2];
        for (int k = 0; k < 2; ++k) {
            std::string err;
            std::string p = file("S" + std::to_string(k));
            xbtest::writeFile(p, std::string(pick(3 * g.pageSize), 'i'));
            model[k] = xbtest::readFile(p);
            ASSERT_TRUE(files[k].open(p, true, false, &err)) << err;
            st[k] = std::make_unique<xb::CachedStorage>(files[k]);
        }
        auto both = [](void* ctx) {
            auto* s = static_cast<std::unique_ptr<xb::CachedStorage>*>(ctx);
            s[1]->flush();
            s[0]->flush();
        };
        st[0]->setFullFlush(both, st);
        st[1]->setFullFlush(both, st);
        auto fileEqualsModel = [&](int k, const char* after) {
            ASSERT_EQ(files[k].size(), model[k].size()) << "file " << k << " after " << after;
            ASSERT_TRUE(xbtest::readFile(files[k].path()) == model[k]) << "file " << k << " after " << after;
        };
        for (int step = 0; step < 400; ++step) {
            const int k = int(pick(2));
            xb::CachedStorage& s = *st[k];
            std::string& m = model[k];
            const uint64_t size = m.size();
            uint32_t op = uint32_t(pick(100));
            SCOPED_TRACE("step " + std::to_string(step) + ", op " + std::to_string(op));
            if (op < 50) {
                uint64_t at = pick(size + g.pageSize);
                std::size_t n = pick(3 * g.pageSize + 2);
                std::string bytes(n, '\0');
                for (char& ch : bytes) ch = char('A' + pick(26));
                s.write(at, bytes.data(), n);
                if (n > 0) {
                    if (at + n > m.size()) m.resize(at + n, '\0');
                    m.replace(at, n, bytes);
                }
            } else if (op < 75) {
                uint64_t at = pick(size + 10);
                std::size_t n = pick(3 * g.pageSize);
                std::string got(n, '?');
                got.resize(s.read(at, got.data(), n));
                std::string want = at < size ? m.substr(at, n) : std::string();
                ASSERT_TRUE(got == want) << "read of " << n << " at " << at;
            } else if (op < 83) {
                uint64_t to = pick(2) ? pick(size + 1) : size + pick(2 * g.pageSize);
                s.truncate(to);
                m.resize(to, '\0');
                fileEqualsModel(k, "truncate");
            } else if (op < 93) {
                Writes::path = files[k].path();
                Writes::seen.clear();
                xb::setWritePointKindHook(&Writes::hook);
                s.flush();
                xb::setWritePointKindHook(nullptr);
                fileEqualsModel(k, "flush");
                // Ascending, the page holding the header last.
                for (std::size_t i = 1; i < Writes::seen.size(); ++i) {
                    if (i + 1 == Writes::seen.size() && Writes::seen[i].first == 0) continue;
                    EXPECT_LT(Writes::seen[i - 1].first, Writes::seen[i].first);
                }
            } else if (op < 96) {
                s.sync();
                fileEqualsModel(k, "sync");
            } else {
                s.invalidate();
                fileEqualsModel(k, "invalidate");
            }
            ASSERT_EQ(s.size(), m.size());
        }
        for (int k = 0; k < 2; ++k) {
            st[k]->flush();
            fileEqualsModel(k, "the last flush");
        }
    });
}

// A flush stopped after any of its system calls: each write since the last flush is in the file
// whole or not at all (its bytes that later writes left standing), and the header's piece is the
// last. Writes of records across pages, with end marks the next record covers, as an append
// makes them; others at random over each other; a count at the start of page 0.
TEST_F(PageCache, AFlushStoppedAnywhereLeavesNoWriteHalfDone) {
    eachGeometry({{64, 8}, {512, 8}, {100, 16}}, 6, [&](Geometry g, std::mt19937& rng) {
        auto pick = [&](uint64_t n) { return n ? rng() % n : 0; };
        const std::string p = file("S");
        const uint64_t room = g.pageSize * g.pages;
        xbtest::writeFile(p, std::string(room, '\0'));
        xb::File f;
        std::string err;
        ASSERT_TRUE(f.open(p, true, false, &err)) << err;
        xb::CachedStorage s(f);
        // Each write fills its bytes with its own tag, so what stands of it can be found.
        std::string image(room, '\0');
        int tag = 0;
        auto put = [&](uint64_t at, std::size_t n) {
            ++tag;
            const std::string bytes(n, char(tag));
            s.write(at, bytes.data(), n);
            image.replace(at, n, bytes);
        };
        const std::size_t record = 7 + pick(g.pageSize / 2);
        for (uint64_t next = 8; next + record + 1 < room && tag < 250;) {
            const uint32_t op = uint32_t(pick(10));
            if (op < 8) {
                put(next, record + 1);  // the record and its end mark
                put(next, record);  // the record's values
                next += record;
            } else if (op < 9) {
                put(0, 4);  // the count
            } else {
                const uint64_t at = pick(room - 1);
                put(at, 1 + pick(std::min<uint64_t>(room - at - 1, g.pageSize / 2)));
            }
        }
        Writes::path = p;
        Writes::seen.clear();
        xb::setWritePointKindHook(&Writes::hook);
        s.flush();
        xb::setWritePointKindHook(nullptr);
        ASSERT_TRUE(xbtest::readFile(p) == image);
        for (std::size_t i = 0; i + 1 < Writes::seen.size(); ++i) EXPECT_NE(Writes::seen[i].first, 0u);
        // The file after the first k calls: zeros, with those calls' ranges of the image.
        std::string state(room, '\0');
        for (std::size_t k = 0; k <= Writes::seen.size(); ++k) {
            if (k > 0) {
                const auto [at, n] = Writes::seen[k - 1];
                state.replace(at, n, image.substr(at, n));
            }
            for (int t = 1; t <= tag; ++t) {
                std::size_t standing = 0, landed = 0;
                for (std::size_t b = 0; b < room; ++b)
                    if (image[b] == char(t)) {
                        ++standing;
                        landed += state[b] == char(t);
                    }
                ASSERT_TRUE(landed == 0 || landed == standing)
                    << "write " << t << " half done after " << k << " of " << Writes::seen.size() << " calls";
            }
        }
        EXPECT_GE(Writes::seen.size(), std::size_t(3));
    });
}

// A write that crosses into a page the full cache has to make room for.
TEST_F(PageCache, WriteAcrossPagesIntoAFullCache) {
    xb::SettingGuard<std::size_t> ps(xb::settings().cachePageSize, 512);
    xb::SettingGuard<std::size_t> pc(xb::settings().cachePages, 2);
    xbtest::writeFile(file("S"), std::string(1000, 'o'));  // pages 0 and 1, the second one short
    xb::File f;
    std::string err;
    ASSERT_TRUE(f.open(file("S"), true, false, &err)) << err;
    xb::CachedStorage s(f);
    s.write(0, "H", 1);  // page 0 dirty
    s.write(900, "xx", 2);  // page 1 dirty: the cache is full
    std::string tail(200, 't');
    s.write(1000, tail.data(), 200);  // from page 1 into page 2
    s.flush();
    std::string want = "H" + std::string(899, 'o') + "xx" + std::string(98, 'o') + tail;
    EXPECT_EQ(xbtest::readFile(file("S")), want);
}

// The xbtool pipeline: 10,000 records with a 1,020-byte memo each, one deleted, packed; every
// memo comes back as it went in.
TEST_F(PageCache, XbtoolPackOfTenThousandMemos) {
    auto tool = [&](const std::string& args, const std::string& input) {
        std::string cmd = "cd " + xbtest::shellQuote(dir.path()) + " && " + KV_TOOLS_DIR + "/xbtool " + args;
        if (!input.empty()) {
            xbtest::writeFile(file("input.tsv"), input);
            cmd += " < input.tsv";
        }
        return xbtest::run(cmd + " 2>>stderr.txt");
    };
    auto memoOf = [](int i) {
        char b[8];
        std::snprintf(b, sizeof b, "x%05d", i);
        std::string s;
        for (int k = 0; k < 170; ++k) s += b;
        return s;
    };
    std::string input;
    for (int i = 1; i <= 10000; ++i) input += "n" + std::to_string(i) + "\t" + memoOf(i) + "\n";
    ASSERT_EQ(tool("create T.DBF \"NAME:C:20,TEXT:M\"", "").status, 0) << xbtest::readFile(file("stderr.txt"));
    ASSERT_EQ(tool("append T.DBF", input).status, 0) << xbtest::readFile(file("stderr.txt"));
    ASSERT_EQ(tool("delete T.DBF 1", "").status, 0) << xbtest::readFile(file("stderr.txt"));
    ASSERT_EQ(tool("pack T.DBF", "").status, 0) << xbtest::readFile(file("stderr.txt"));
    xbtest::CommandResult dump = tool("dump T.DBF", "");
    ASSERT_EQ(dump.status, 0) << xbtest::readFile(file("stderr.txt"));
    std::vector<std::string> got = lines(dump.out);
    ASSERT_EQ(got.size(), 1 + 9999u);
    int wrong = 0;
    std::string first;
    for (int i = 2; i <= 10000; ++i) {
        std::string want = std::to_string(i - 1) + "\t \tn" + std::to_string(i) + "\t" + memoOf(i);
        if (got[i - 1] != want && wrong++ == 0)
            first = "record " + std::to_string(i - 1) + ": " + got[i - 1].substr(0, 60);
    }
    EXPECT_EQ(wrong, 0) << "first: " << first;
}

// 10,000 records of four 254-character fields (1,017 bytes, records cross the cache's pages),
// appended and packed through an exclusive handle with the default cache; python3-dbfread reads
// every one intact.
TEST_F(PageCache, PackOfWideRecordsReadsIntactInDbfread) {
    xb::Table::create("W", {F("A", 'C', 254), F("B", 'C', 254), F("C", 'C', 254), F("D", 'C', 254)});
    auto value = [](int row, char field) {
        std::string s = std::string(1, field) + std::to_string(row) + ":";
        while (s.size() < 254) s += char('a' + (row + s.size()) % 26);
        return s;
    };
    std::vector<std::string> want;
    {
        xb::Table t("W", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        for (int row = 1; row <= 10000; ++row) {
            ASSERT_TRUE(t.append());
            std::string line = " ";
            for (char f : {'A', 'B', 'C', 'D'}) {
                t.putString(std::string_view(&f, 1), value(row, f));
                line += "\t" + value(row, f);
            }
            want.push_back(line);
        }
        t.commit();
        t.pack();
    }
    xbtest::CommandResult r =
        xbtest::run("/usr/bin/python3 " + kPeers + "dump_dbfread.py " + xbtest::shellQuote(file("W.DBF")));
    ASSERT_EQ(r.status, 0) << "python3-dbfread";
    std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), want.size());
    int wrong = 0;
    std::string first;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && wrong++ == 0) first = "row " + std::to_string(i + 1) + ": " + got[i].substr(0, 60);
    EXPECT_EQ(wrong, 0) << "first: " << first;
}

// The decoded pages of two long-key tags fill more than one of the page memory's 16 MB blocks; once
// the handle is closed the blocks go back to the system but for the one being carved (they were
// kept for the next pages, and an import held hundreds of megabytes to its end). A second walk
// through a new handle finds its pages again.
TEST_F(PageCache, ClosedHandlesGiveTheirDecodedPagesBack) {
    constexpr std::size_t kBlock = std::size_t(16) << 20;
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kPooled = false;  // the address sanitizer sees each page on its own
#else
    constexpr bool kPooled = true;
#endif
    const std::size_t before = xb::decodedPageMemoryHeld();
    xb::Table::create("K", {F("A", 'C', 240), F("B", 'C', 240)});
    std::mt19937 rng(20261228);
    auto text = [&] {
        std::string v(240, ' ');
        for (char& c : v) c = char('a' + rng() % 26);
        return v;
    };
    constexpr int kRows = 40000;
    {
        xb::Table t("K", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        for (int row = 0; row < kRows; ++row) {
            ASSERT_TRUE(t.append());
            t.putString("A", text());
            t.putString("B", text());
        }
        t.commit();
        t.createTags("K", {{"KA", "A"}, {"KB", "B"}});
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        xb::Table t("K", {xb::OpenMode::Shared});
        ASSERT_TRUE(t.used() && t.setIndex("K")) << t.errorMessage();
        for (const char* tag : {"KA", "KB"}) {
            ASSERT_TRUE(t.setOrder(tag));
            int seen = 0;
            std::string last;
            for (t.goTop(); !t.eof(); t.skip()) {
                const std::string key = t.getString(std::string_view(tag + 1, 1));
                EXPECT_LE(last, key);
                last = key;
                ++seen;
            }
            EXPECT_EQ(seen, kRows);
        }
        if (kPooled) {
            EXPECT_GT(xb::decodedPageMemoryHeld(), before + kBlock);
        }
        t.close();
        EXPECT_LE(xb::decodedPageMemoryHeld(), std::max(before, kBlock));
    }
    // Pages another thread let go while its handle stayed open go back too, once that thread
    // has ended and the handle is closed: its first walk fills blocks, its second, under a small
    // cache, drops those pages again.
    {
        xb::Table t("K", {xb::OpenMode::Shared});
        ASSERT_TRUE(t.used() && t.setIndex("K")) << t.errorMessage();
        int seen = 0;
        std::thread walker([&] {
            for (const char* tag : {"KA", "KB"}) {
                std::optional<xb::SettingGuard<std::size_t>> small;
                if (tag[1] == 'B') small.emplace(xb::settings().indexCacheBytes, std::size_t(256) << 10);
                if (!t.setOrder(tag)) return;
                for (t.goTop(); !t.eof(); t.skip()) ++seen;
            }
        });
        walker.join();
        EXPECT_EQ(seen, 2 * kRows);
        t.close();
        EXPECT_LE(xb::decodedPageMemoryHeld(), std::max(before, kBlock));
    }
}

}  // namespace
