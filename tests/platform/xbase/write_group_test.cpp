// Write groups: several records' key changes in one index write on a shared handle. Seeded
// appends, renames, deletes, recalls and replaces in groups of random bounds, with tiny table
// pages and long keys (deep trees); after every group a second handle of this process and a
// second process read every tag against a model and write between the groups.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "table_fixture.h"
#include "xbase/cdx.h"

namespace {

using xb::OpenMode;
using xb::Table;
using xbtest::F;

struct Rec {
    int key = 0;
    std::string name;
    bool deleted = false;
};

// NAME is long: interior pages hold a few keys and the trees grow deep from a few hundred records.
const std::vector<xb::TagSpec> kTags = {
    {"NAMEX", "NAME", "!DELETED()", false},
    {"KEYX", "KEY", "!DELETED()", false},
    {"ALLX", "UPPER(NAME)", "", true},
};

std::string pad(std::string s) {
    s.resize(150, ' ');
    return s;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// The records of each tag in traversal order, as the model has them.
std::vector<uint32_t> expected(const std::vector<Rec>& m, std::size_t tag) {
    std::vector<std::pair<std::string, uint32_t>> e;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const Rec& r = m[i];
        const uint32_t recno = uint32_t(i + 1);
        if (tag == 0 && !r.deleted) e.emplace_back(pad(r.name), recno);
        if (tag == 1 && !r.deleted) e.emplace_back(std::to_string(r.key + 1000000), recno);  // same digits: in order
        if (tag == 2) e.emplace_back(upper(pad(r.name)), recno);
    }
    std::sort(e.begin(), e.end());
    if (kTags[tag].descending) std::reverse(e.begin(), e.end());
    std::vector<uint32_t> out;
    for (const auto& p : e) out.push_back(p.second);
    return out;
}

std::vector<uint32_t> walk(Table& t, const std::string& tag) {
    std::vector<uint32_t> out;
    if (!t.setOrder(tag)) return {0};
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.recno());
    return out;
}

// Every tag of the handle against the model; a fault found by the check too.
::testing::AssertionResult matches(Table& t, const std::vector<Rec>& m) {
    for (std::size_t i = 0; i < kTags.size(); ++i)
        if (walk(t, kTags[i].name) != expected(m, i))
            return ::testing::AssertionFailure() << "tag " << kTags[i].name << " differs from the model";
    const std::vector<std::string> faults = t.checkIndexes();
    if (!faults.empty()) return ::testing::AssertionFailure() << faults.front();
    return ::testing::AssertionSuccess();
}

std::string nameFor(std::mt19937& rng) {
    static const char* const words[] = {"Grotte", "Gouffre", "Aven", "Cave", "Trou", "Puits"};
    return std::string(words[rng() % 6]) + " " + std::to_string(rng() % 400);
}

void append(Table& t, std::vector<Rec>& m, int key, const std::string& name) {
    ASSERT_TRUE(t.append(true)) << t.errorMessage();
    t.putNumber("KEY", key);
    t.putString("NAME", name);
    m.push_back({key, name, false});
}

class WriteGroup : public xbtest::TableTest {};

TEST_F(WriteGroup, EveryTagMatchesTheModelAfterEachGroupForOtherHandlesAndProcesses) {
    // Tiny table pages: the table's writes and reads go past its cache all the time.
    xb::SettingGuard<std::size_t> ps(xb::settings().cachePageSize, 512);
    xb::SettingGuard<std::size_t> pc(xb::settings().cachePages, 2);
    // And a cache of a few decoded index pages, trimmed during the groups.
    xb::SettingGuard<std::size_t> ic(xb::settings().indexCacheBytes, 16384);
    Table::create(file("G.DBF"), {F("KEY", 'N', 6), F("NAME", 'C', 150)});
    std::vector<Rec> model;
    std::mt19937 rng(7);
    {
        Table t(file("G.DBF"), {OpenMode::Exclusive});
        for (int i = 0; i < 150; ++i) append(t, model, int(model.size()) + 1, nameFor(rng));
        t.createTags("G", kTags);
    }
    Table a(file("G.DBF"), {OpenMode::Shared});
    Table b(file("G.DBF"), {OpenMode::Shared});
    ASSERT_TRUE(a.used() && a.setIndex("G")) << a.errorMessage();
    ASSERT_TRUE(b.used() && b.setIndex("G")) << b.errorMessage();
    ASSERT_TRUE(matches(b, model));  // b's cache holds every page from here on
    int nextKey = 1000, children = 0;
    for (int group = 0; group < 60; ++group) {
        SCOPED_TRACE("group " + std::to_string(group));
        const unsigned bound = 1 + rng() % 12;
        {
            Table::WriteGroup g(a, bound);
            const int ops = 1 + int(rng() % 20);
            for (int op = 0; op < ops; ++op) {
                const uint32_t r = 1 + rng() % uint32_t(model.size());
                switch (rng() % 7) {
                    case 0:
                    case 1: {
                        // Appended, then sought through the same handle: the pending keys are found.
                        const std::string name = nameFor(rng) + " n" + std::to_string(nextKey);
                        append(a, model, nextKey++, name);
                        ASSERT_TRUE(a.setOrder("NAMEX"));
                        ASSERT_TRUE(a.seek(xb::Value::character(name)));
                        EXPECT_EQ(a.recno(), model.size());
                        break;
                    }
                    case 2:
                        a.goTo(r);
                        model[r - 1].name = nameFor(rng);
                        a.putString("NAME", model[r - 1].name);
                        break;
                    case 3:
                        a.goTo(r);
                        a.deleteRecord();
                        model[r - 1].deleted = true;
                        break;
                    case 4:
                        a.goTo(r);
                        a.recall();
                        model[r - 1].deleted = false;
                        break;
                    case 5: {
                        // A replace as the import makes it: the new record in, the old one deleted.
                        if (model[r - 1].deleted) break;
                        const Rec old = model[r - 1];
                        append(a, model, nextKey++, old.name);
                        a.goTo(r);
                        a.deleteRecord();
                        model[r - 1].deleted = true;
                        ASSERT_TRUE(a.setOrder("KEYX"));
                        EXPECT_FALSE(a.seek(xb::Value::number(old.key)));
                        break;
                    }
                    case 6: {
                        // Renamed where a seek placed it, then a skip: it goes on from the old
                        // key, held in a page the group changes meanwhile.
                        if (model[r - 1].deleted) break;
                        ASSERT_TRUE(a.setOrder("NAMEX"));
                        ASSERT_TRUE(a.seek(xb::Value::character(model[r - 1].name)));
                        const uint32_t at = a.recno();
                        const std::string old = pad(model[at - 1].name);
                        model[at - 1].name = nameFor(rng);
                        a.putString("NAME", model[at - 1].name);
                        const std::vector<uint32_t> order = expected(model, 0);
                        uint32_t want = 0;
                        for (uint32_t e : order) {
                            const std::string k = pad(model[e - 1].name);
                            if (k > old || (k == old && e > at)) {
                                want = e;
                                break;
                            }
                        }
                        a.skip(1);
                        EXPECT_EQ(a.eof() ? 0u : a.recno(), want);
                        break;
                    }
                }
                if (rng() % 8 == 0) {
                    // Another handle of this thread reads meanwhile: the group is written for it
                    // (never a wait for a lock this thread holds) and goes on.
                    ASSERT_TRUE(b.setOrder("KEYX"));
                    a.goTo(a.recno());  // the pending change written
                    EXPECT_TRUE(b.seek(xb::Value::number(model.back().key)) || model.back().deleted);
                }
            }
            if (rng() % 3 == 0) a.commit();
        }
        a.goTo(a.recno());  // a pending field change written
        a.flushWriteGroup();
        ASSERT_TRUE(matches(b, model));
        ASSERT_TRUE(matches(a, model));
        // Between groups the other handle writes too.
        const uint32_t r = 1 + rng() % uint32_t(model.size());
        b.goTo(r);
        model[r - 1].name = nameFor(rng);
        b.putString("NAME", model[r - 1].name);
        append(b, model, nextKey++, nameFor(rng));
        b.commit();
        if (group % 6 == 5) {
            // And another process: it reads every tag against the model as it was forked, then
            // appends a record of its own.
            const pid_t pid = ::fork();
            if (pid == 0) {
                Table c(file("G.DBF"), {OpenMode::Shared});
                if (!c.used() || !c.setIndex("G") || !matches(c, model)) ::_exit(1);
                std::vector<Rec> own = model;
                append(c, own, 90000 + group, "Child " + std::to_string(group));
                c.close();
                ::_exit(c.errorMessage().empty() ? 0 : 2);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process saw the tags wrong";
            model.push_back({90000 + group, "Child " + std::to_string(group), false});
            ++children;
        }
        ASSERT_TRUE(matches(a, model));
    }
    EXPECT_GT(children, 5);
    a.close();
    EXPECT_TRUE(a.errorMessage().empty()) << a.errorMessage();
    EXPECT_TRUE(xb::CdxBag::open(file("G.CDX"), true).suspectReason().empty());
}

TEST_F(WriteGroup, ACommitLetsTheAppendLockGoAlsoWhenTheGroupsRecordsMoveNoKey) {
    Table::create(file("H.DBF"), {F("KEY", 'N', 6)});
    {
        Table t(file("H.DBF"), {OpenMode::Exclusive});
        t.createTags("H", {{"BIGX", "KEY", "KEY > 1000", false}});
    }
    Table a(file("H.DBF"), {OpenMode::Shared});
    ASSERT_TRUE(a.used() && a.setIndex("H")) << a.errorMessage();
    Table::WriteGroup g(a);
    ASSERT_TRUE(a.append());
    a.putNumber("KEY", 5);  // outside the tag's condition: the group holds no key
    a.commit();
    // Another program appends while the group is still open: the commit let the lock go.
    const auto other = xbtest::xbtool(dir.path(), "append H.DBF", "2000\n");
    EXPECT_EQ(other.status, 0) << other.out;
    g.end();
    EXPECT_EQ(a.recCount(), 2u);
}

}  // namespace
