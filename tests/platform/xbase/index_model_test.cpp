// Tags kept by the table through thousands of seeded appends, field changes, deletes and recalls,
// checked against a model after every batch; and two processes changing one table while each
// seeks the other's changes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "index_fixture.h"
#include "xbase/codec.h"

namespace {

using namespace xbtest;
using xb::OpenMode;
using xb::Table;

struct Rec {
    std::string name, code;
    int key = 0;
    int z16 = 0;  // Z in sixteenths: exact in binary
    bool deleted = false;
};

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

std::string asciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

std::string zText(int z16) {
    char b[32];
    std::snprintf(b, sizeof b, "%9.4f", z16 / 16.0);
    return b;
}

const std::vector<xb::TagSpec> kTags = {
    {"NAMECODE", "upper(name)+code", "!DELETED()", false},
    {"KEY", "key", "!DELETED()", false},
    {"ZDESC", "str(z)", "", true},
    {"BIGNAME", "name", "key > 500", false},
};

// Entries of each tag as the model gives them, in traversal order: (key text or number, recno).
std::vector<uint32_t> expected(const std::vector<Rec>& m, int tag) {
    std::vector<std::pair<std::string, uint32_t>> e;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const Rec& r = m[i];
        const uint32_t recno = uint32_t(i + 1);
        switch (tag) {
            case 0:
                if (!r.deleted) e.emplace_back(asciiUpper(pad(r.name, 12)) + pad(r.code, 4), recno);
                break;
            case 1: {
                char b[16];
                std::snprintf(b, sizeof b, "%010d", r.key + 1000000);  // keys are >= 0 here
                if (!r.deleted) e.emplace_back(b, recno);
                break;
            }
            case 2: e.emplace_back(zText(r.z16), recno); break;
            case 3:
                if (r.key > 500) e.emplace_back(pad(r.name, 12), recno);
                break;
        }
    }
    std::sort(e.begin(), e.end());
    if (kTags[std::size_t(tag)].descending) std::reverse(e.begin(), e.end());
    std::vector<uint32_t> out;
    for (auto& p : e) out.push_back(p.second);
    return out;
}

class IndexModel : public TableTest {
protected:
    void SetUp() override {
        Table::create("MODEL", {F("NAME", 'C', 12), F("CODE", 'C', 4), F("KEY", 'N', 7), F("Z", 'N', 9, 4)});
    }
};

TEST_F(IndexModel, SeededChangesThroughTheTableKeepEveryTagRight) {
    // Two small pages: the exclusive handle's table writes evict all the time.
    xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize, 512);
    xb::SettingGuard<std::size_t> pages(xb::settings().cachePages, 2);
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
        {
            Table z("MODEL", {OpenMode::Exclusive});
            z.zap();
        }
        std::filesystem::remove(file("MODEL.CDX"));
        std::mt19937 rng(mode == OpenMode::Shared ? 20260221 : 77);
        const char* names[] = {"abc", "ABC", "Abd", "x", "grotte", "Grotte", "zz", "", "puits 2", "Puits 10"};
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        std::vector<Rec> m;
        if (mode == OpenMode::Shared) {  // the table's own index file comes from an exclusive handle
            Table x("MODEL", {OpenMode::Exclusive});
            x.createTags("MODEL", kTags);
        }
        Table t("MODEL", {mode});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        t.createTags("MODEL", kTags);
        auto putAll = [&](const Rec& r) {
            t.putString("NAME", r.name);
            t.putString("CODE", r.code);
            t.putNumber("KEY", r.key);
            t.putNumber("Z", r.z16 / 16.0);
        };
        for (int batch = 0; batch < 12; ++batch) {
            // Every third round runs as one batch of commits, ended after its checks.
            const bool commitBatch = batch % 3 == 1;
            if (commitBatch) t.beginBatch();
            for (int op = 0; op < 300; ++op) {
                const int what = m.size() < 20 ? 0 : pick(10);
                if (what <= 3) {
                    Rec r{names[pick(10)], std::to_string(pick(30)), pick(1000), pick(110000) - 10000, false};
                    ASSERT_TRUE(t.append());
                    putAll(r);
                    m.push_back(r);
                } else {
                    const uint32_t recno = uint32_t(pick(int(m.size())) + 1);
                    Rec& r = m[recno - 1];
                    // Through navigation in the current order or straight to the record.
                    if (pick(2)) {
                        ASSERT_TRUE(t.goTo(recno));
                    } else {
                        ASSERT_TRUE(t.setOrder(pick(5)));
                        ASSERT_TRUE(t.goTo(recno));
                        t.skip(0);
                    }
                    if (what <= 6) {
                        if (pick(2)) r.name = names[pick(10)];
                        if (pick(2)) r.key = pick(1000);
                        if (pick(2)) r.z16 = pick(110000) - 10000;
                        if (pick(3) == 0) r.code = std::to_string(pick(30));
                        putAll(r);
                    } else if (what <= 8) {
                        t.deleteRecord();
                        r.deleted = true;
                    } else {
                        t.recall();
                        r.deleted = false;
                    }
                }
                if (pick(50) == 0) t.commit();
            }
            for (int tag = 0; tag < 4; ++tag) {
                ASSERT_TRUE(t.setOrder(tag + 1));
                ASSERT_EQ(walk(t), expected(m, tag))
                    << "tag " << kTags[std::size_t(tag)].name << " after batch " << batch;
            }
            ASSERT_EQ(t.checkIndexes(), std::vector<std::string>{}) << "batch " << batch;
            // Seeks find the first record (in key order) of a model record's key.
            ASSERT_TRUE(t.setOrder("NAMECODE"));
            for (int s = 0; s < 20; ++s) {
                const Rec& r = m[std::size_t(pick(int(m.size())))];
                const std::string key = asciiUpper(pad(r.name, 12)) + pad(r.code, 4);
                std::vector<uint32_t> want = expected(m, 0);
                uint32_t first = 0;
                for (uint32_t rn : want)
                    if (asciiUpper(pad(m[rn - 1].name, 12)) + pad(m[rn - 1].code, 4) == key) {
                        first = rn;
                        break;
                    }
                EXPECT_EQ(t.seek(C(key)), first != 0);
                EXPECT_EQ(t.eof() ? 0u : t.recno(), first);
            }
            if (commitBatch) {
                EXPECT_TRUE(t.inBatch());
                t.endBatch();
                ASSERT_EQ(t.checkIndexes(), std::vector<std::string>{}) << "after the batch of round " << batch;
            }
        }
        t.close();
        // Another handle reading the files from scratch agrees.
        Table again("MODEL", {OpenMode::Shared, true});
        ASSERT_TRUE(again.setIndex("MODEL"));
        EXPECT_EQ(again.checkIndexes(), std::vector<std::string>{});
    }
}

// Seeded appends (with some, all or none of their fields written), changes, seeks, skips and
// commits on one handle while a second handle of the table changes, appends and walks: each
// handle's seek finds what the first handle appended, and the second handle's orders hold every
// record except one the first handle appended and has not moved from yet.
TEST_F(IndexModel, AppendsSeeksAndSkipsBesideASecondHandle) {
    xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize, 512);
    xb::SettingGuard<std::size_t> pages(xb::settings().cachePages, 2);
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared, with a second handle" : "exclusive");
        const bool second = mode == OpenMode::Shared;
        {
            Table z("MODEL", {OpenMode::Exclusive});
            z.zap();
            std::filesystem::remove(file("MODEL.CDX"));
            z.createTags("MODEL", kTags);
        }
        std::mt19937 rng(second ? 4242 : 99);
        const char* names[] = {"abc", "ABC", "Abd", "x", "grotte", "zz", "", "puits 2"};
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        std::vector<Rec> m;
        Table a("MODEL", {mode});
        ASSERT_TRUE(a.used() && a.setIndex("MODEL")) << a.errorMessage();
        Table b;
        if (second) {
            ASSERT_TRUE(b.open("MODEL", {OpenMode::Shared}) && b.setIndex("MODEL")) << b.errorMessage();
        }
        uint32_t waiting = 0;  // appended by a, not left yet
        auto put = [&](Table& t, Rec& r, bool all) {
            if (all || pick(2)) t.putString("NAME", r.name = names[pick(8)]);
            if (all || pick(2)) t.putString("CODE", r.code = std::to_string(pick(30)));
            if (all || pick(2)) t.putNumber("KEY", r.key = pick(1000));
            if (all || pick(2)) t.putNumber("Z", (r.z16 = pick(110000) - 10000) / 16.0);
        };
        auto nameKey = [](const Rec& r) { return asciiUpper(pad(r.name, 12)) + pad(r.code, 4); };
        // Fields the first handle changed and has not written yet, as the record was before.
        std::optional<std::pair<uint32_t, Rec>> unwritten;
        auto left = [&] {  // the first handle wrote what it had
            waiting = 0;
            unwritten.reset();
        };
        auto expectOrders = [&](Table& t, uint32_t without, const std::string& when) {
            std::vector<Rec> seen = m;
            if (unwritten) seen[unwritten->first - 1] = unwritten->second;
            for (int tag = 0; tag < 4; ++tag) {
                ASSERT_TRUE(t.setOrder(tag + 1));
                std::vector<uint32_t> want = expected(seen, tag);
                std::erase(want, without);
                const std::vector<uint32_t> got = walk(t);
                ASSERT_EQ(got, want) << "tag " << kTags[std::size_t(tag)].name << ", " << when;
            }
        };
        for (int op = 0; op < 1500; ++op) {
            const std::string when = "step " + std::to_string(op);
            const int what = m.size() < 10 ? 0 : pick(12);
            if (what <= 2) {
                ASSERT_TRUE(a.append()) << a.errorMessage();
                left();
                m.emplace_back();
                const int how = pick(3);  // nothing written, some fields, all fields
                if (how) put(a, m.back(), how == 2);
                waiting = a.recno();
            } else if (what == 3 && !a.eof()) {
                if (a.recno() != waiting && !unwritten) unwritten.emplace(a.recno(), m[a.recno() - 1]);
                put(a, m[a.recno() - 1], false);
            } else if (what <= 5) {
                // A seek finds the first record of the key among those not deleted, appended
                // ones included; the skip after it goes on in key order.
                ASSERT_TRUE(a.setOrder("NAMECODE"));
                const Rec& r = m[std::size_t(pick(int(m.size())))];
                const std::vector<uint32_t> want = expected(m, 0);
                auto at = std::find_if(want.begin(), want.end(),
                                       [&](uint32_t rn) { return nameKey(m[rn - 1]) == nameKey(r); });
                EXPECT_EQ(a.seek(C(nameKey(r))), at != want.end()) << when;
                EXPECT_EQ(a.eof() ? 0u : a.recno(), at == want.end() ? 0u : *at) << when;
                left();
                if (at != want.end()) {
                    a.skip();
                    EXPECT_EQ(a.eof() ? 0u : a.recno(), at + 1 == want.end() ? 0u : *(at + 1)) << when;
                }
            } else if (what == 6) {
                ASSERT_TRUE(a.setOrder(pick(5)));
                a.skip(pick(2) ? 1 : -1);
                left();
            } else if (what == 7) {
                a.commit();
                left();
            } else if (what == 8 && !a.eof()) {
                a.deleteRecord();
                m[a.recno() - 1].deleted = true;
                left();
            } else if (what <= 10 && second) {
                // The second handle changes a record the first is not on, or appends one.
                if (pick(3) == 0) {
                    ASSERT_TRUE(b.append()) << b.errorMessage();
                    m.emplace_back();
                    put(b, m.back(), true);
                } else {
                    const uint32_t r = uint32_t(pick(int(m.size())) + 1);
                    if (r == a.recno()) continue;
                    ASSERT_TRUE(b.goTo(r));
                    put(b, m[r - 1], false);
                }
                b.commit();
                expectOrders(b, waiting, when + ", second handle");
            } else {
                ASSERT_TRUE(a.goTo(uint32_t(pick(int(m.size())) + 1)));
                left();
            }
            if (HasFatalFailure()) return;
        }
        a.commit();
        expectOrders(a, 0, "at the end");
        EXPECT_EQ(a.checkIndexes(), std::vector<std::string>{});
        if (second) {
            expectOrders(b, 0, "at the end, second handle");
            EXPECT_EQ(b.checkIndexes(), std::vector<std::string>{});
        }
    }
}

// Writes a byte, or reads one: a step of the exchange between the two processes.
bool say(int fd) { return ::write(fd, "x", 1) == 1; }
bool hear(int fd) {
    char c;
    return ::read(fd, &c, 1) == 1;
}

// One side of the exchange: after each step of the other side, the other's new record is found
// by a seek, the other's renamed record under its new name only; then this side makes its own.
int exchange(const std::string& me, const std::string& other, int in, int out, bool first, int rounds) {
    Table t("MODEL");
    if (!t.used() || !t.setIndex("MODEL") || !t.setOrder("NAMECODE")) return 10;
    auto key = [](const std::string& name) { return pad(asciiUpper(name), 12); };
    try {
        for (int i = 0; i < rounds; ++i) {
            if (!first || i > 0) {
                if (!hear(in)) return 11;
                const int j = first ? i - 1 : i;
                if (!t.seek(C(key(other + "N" + std::to_string(j))))) return 12;
                if (j > 0 && !t.seek(C(key(other + "R" + std::to_string(j - 1))))) return 13;
                if (j > 0 && t.seek(C(key(other + "N" + std::to_string(j - 1))))) return 14;
            }
            if (!t.append(true)) return 15;
            t.putString("NAME", me + "N" + std::to_string(i));
            t.putNumber("KEY", i);
            t.commit();
            if (i > 0) {
                if (!t.seek(C(key(me + "N" + std::to_string(i - 1))))) return 16;
                t.putString("NAME", me + "R" + std::to_string(i - 1));
                t.commit();
            }
            if (!say(out)) return 17;
        }
        if (first && !hear(in)) return 18;
        t.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", me.c_str(), e.what());
        return 19;
    }
    return 0;
}

TEST_F(IndexModel, TwoProcessesSeekEachOthersChanges) {
    {
        Table t("MODEL", {OpenMode::Exclusive});
        t.createTags("MODEL", kTags);
    }
    int ab[2], ba[2];
    ASSERT_EQ(::pipe(ab), 0);
    ASSERT_EQ(::pipe(ba), 0);
    constexpr int kRounds = 60;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ab[1]);
        ::close(ba[0]);
        ::_exit(exchange("B", "A", ab[0], ba[1], false, kRounds));
    }
    ::close(ab[0]);
    ::close(ba[1]);
    const int mine = exchange("A", "B", ba[0], ab[1], true, kRounds);
    ::close(ab[1]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_EQ(mine, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << WEXITSTATUS(st);
    Table t("MODEL");
    ASSERT_TRUE(t.setIndex("MODEL"));
    EXPECT_EQ(t.recCount(), 2u * kRounds);
    EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
}

// Another process deletes the next record of a leaf page this handle stands in, and moves the
// one after it to the end: the skip sees both at once, not the page as it was.
TEST_F(IndexModel, ASkipSeesAnotherProcessesChangeInTheSamePage) {
    {
        Table t("MODEL", {OpenMode::Exclusive});
        for (const char* n : {"a", "b", "c", "d", "e", "f"}) {
            ASSERT_TRUE(t.append());
            t.putString("NAME", n);
        }
        t.createTags("MODEL", kTags);
    }
    Table t("MODEL");
    ASSERT_TRUE(t.setIndex("MODEL") && t.setOrder("NAMECODE"));
    ASSERT_TRUE(t.goTop());
    ASSERT_EQ(t.recno(), 1u);
    pid_t pid = ::fork();
    if (pid == 0) {
        Table o("MODEL");
        if (!o.setIndex("MODEL") || !o.goTo(2)) ::_exit(2);
        o.deleteRecord();
        o.goTo(3);
        o.putString("NAME", "zz");
        o.commit();
        o.close();
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_TRUE(t.skip());
    EXPECT_EQ(t.recno(), 4u);
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{1, 4, 5, 6, 3}));
}

}  // namespace
