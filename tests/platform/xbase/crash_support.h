#pragma once
// What the crash-point walk and the kill test look at after a writer died: a small cave table with
// memos, deleted records and a two-tag index; the table opens writable, its index is sound or
// marked and rebuilt at the next whole-table lock, its records are one of the states allowed, and
// python3-dbfread reads what the engine reads.
#include <filesystem>
#include <map>
#include <set>

#include "table_fixture.h"
#include "xbase/cdx.h"

namespace xbtest {

using Rows = std::vector<std::string>;  // "flag|ID|NAME|memo" per record

inline Rows readRows(xb::Table& t) {
    Rows rows;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        rows.push_back(std::string(t.deleted() ? "*" : " ") + "|" + t.getText("ID") + "|" + t.getText("NAME") + "|" +
                       t.getMemo("TXT"));
    }
    return rows;
}

// Five caves, two deleted, every memo size from none to several blocks.
inline Rows caveRows() {
    return {" |1|Aven|" + std::string(40, 'a'), "*|2|Borne|" + std::string(120, 'b'), " |3|Creux|short",
            "*|4|Doline|" + std::string(300, 'd'), " |5|Embut|"};
}

inline Rows liveRows(const Rows& rows) {
    Rows out;
    for (const std::string& r : rows)
        if (r[0] != '*') out.push_back(r);
    return out;
}

inline void appendRow(xb::Table& t, const std::string& row) {
    auto a = row.find('|', 2), b = row.find('|', a + 1);
    if (!t.append()) throw xb::Error(t.errorMessage());
    t.putText("ID", row.substr(2, a - 2));
    t.putString("NAME", row.substr(a + 1, b - a - 1));
    t.putString("TXT", row.substr(b + 1));
    if (row[0] == '*') t.deleteRecord();
}

// C.DBF, C.FPT and C.CDX with the tags IDX (ID) and NAMEX (UPPER(NAME) FOR !DELETED()).
inline void makeCaves(const Rows& rows = caveRows()) {
    xb::Table::create("C", {F("ID", 'N', 5), F("NAME", 'C', 20), F("TXT", 'M')});
    xb::Table t("C", {xb::OpenMode::Exclusive});
    for (const std::string& row : rows) appendRow(t, row);
    t.commit();
    t.createTag("C", {"IDX", "ID", "", false});
    t.createTag("C", {"NAMEX", "UPPER(NAME)", "!DELETED()", false});
    t.setStructuralFlag(true);
    t.close();
}

// The folder's files, to put a fixture back before each run.
class Snapshot {
public:
    explicit Snapshot(const std::string& dir) : dir_(dir) {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) files_[e.path().filename().string()] = readFile(e.path().string());
    }
    void restore() const {
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (!e.is_directory()) std::filesystem::remove(e.path());
        for (const auto& [name, bytes] : files_) writeFile(dir_ + "/" + name, bytes);
    }

private:
    std::string dir_;
    std::map<std::string, std::string> files_;
};

enum class BagState { None, Sound, Marked };

inline bool bagMarked(const std::string& cdx) {
    xb::CdxBag b = xb::CdxBag::open(cdx, true);
    return !b.suspectReason().empty();
}

// Copies of tables with what the engine read in them, for one python3-dbfread run at the end.
class PeerBatch {
public:
    explicit PeerBatch(std::string dir) : dir_(std::move(dir)) { std::filesystem::create_directories(dir_); }
    void add(const std::string& from, const Rows& rows, const std::string& label) {
        std::string sub = dir_ + "/" + std::to_string(++n_);
        std::filesystem::create_directories(sub);
        for (const char* f : {"C.DBF", "C.FPT"})
            if (std::filesystem::exists(from + "/" + f)) std::filesystem::copy_file(from + "/" + f, sub + "/" + f);
        std::string want;
        for (bool del : {false, true})
            for (const std::string& r : rows) {
                if ((r[0] == '*') != del) continue;
                auto a = r.find('|', 2), b = r.find('|', a + 1);
                want += r.substr(0, 1) + "\t" + r.substr(2, a - 2) + "\t" + r.substr(a + 1, b - a - 1) + "\t" +
                        r.substr(b + 1) + "\n";
            }
        expected_[sub + "/C.DBF"] = {want, label};
    }
    // One interpreter for every table; a missing peer fails.
    void check() {
        if (expected_.empty()) return;
        std::string cmd =
            "/usr/bin/python3 " + std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/dump_dbfread_many.py";
        for (const auto& [p, w] : expected_) cmd += " " + shellQuote(p);
        CommandResult r = run(cmd);
        ASSERT_EQ(r.status, 0) << "python3-dbfread failed or is missing";
        std::map<std::string, std::string> got;
        std::string* cur = nullptr;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("== ", 0) == 0) cur = &got[line.substr(3)];
            else if (cur) *cur += line + "\n";
        }
        // A record appended blank past the count (the writer died before the count) the engine
        // does not show until a header repair; dbfread reads on to the end mark.
        auto noBlank = [](std::string s) {
            for (std::size_t at; (at = s.find(" \t\t\t\n")) != std::string::npos;) s.erase(at, 5);
            return s;
        };
        for (const auto& [p, w] : expected_)
            EXPECT_EQ(noBlank(got[p]), noBlank(w.first)) << "python3-dbfread, " << w.second;
        expected_.clear();
    }

private:
    std::string dir_;
    int n_ = 0;
    std::map<std::string, std::pair<std::string, std::string>> expected_;
};

// The checks after a writer died (or failed). allowed: the record states the table may be in.
// Returns what the index was like before the whole-table lock put it right.
inline BagState verifyAfterCrash(const std::string& dir, const std::vector<Rows>& allowed, PeerBatch* peers,
                                 const std::string& label) {
    SCOPED_TRACE(label);
    const std::string cdx = dir + "/C.CDX";
    BagState state = BagState::None;
    if (std::filesystem::exists(cdx)) {
        try {
            state = bagMarked(cdx) ? BagState::Marked : BagState::Sound;
        } catch (const xb::Error& e) {
            ADD_FAILURE() << "the index file is damaged, not marked: " << e.what();
            return BagState::None;
        }
    }
    // A reader first: it reads a consistent pair (the open repairs nothing) or refuses clearly.
    {
        xb::Table ro("C", {xb::OpenMode::Shared, true});
        if (ro.used()) {
            Rows got = readRows(ro);
            EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), got) != allowed.end())
                << "a read-only handle reads " << got.size() << " records that are no state allowed";
        } else {
            EXPECT_NE(ro.errorMessage().find("C.DBF"), std::string::npos) << ro.errorMessage();
        }
    }
    xb::SettingGuard<bool> attach(xb::settings().autoOpenStructural, true);
    xb::Table t("C", {xb::OpenMode::Exclusive});
    EXPECT_TRUE(t.used()) << t.errorMessage();
    if (!t.used()) return state;
    Rows got = readRows(t);
    EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), got) != allowed.end())
        << "records: " << got.size() << (got.empty() ? std::string() : ", the first " + got[0].substr(0, 40));
    xb::MemoCheck mc = t.checkMemo();
    EXPECT_FALSE(mc.damaged) << (mc.problems.empty() ? "" : mc.problems[0]);
    if (state != BagState::None) {
        EXPECT_EQ(t.indexBags().size(), 1u) << "the index file was not attached: " << t.errorMessage();
        std::vector<std::string> faults = t.checkIndexes();
        EXPECT_TRUE(faults.empty()) << faults[0];
        // Every key finds its own record (the fixture's keys are unique).
        for (int o = 1; o <= t.orderCount(); ++o) {
            t.setOrder(o);
            std::vector<uint32_t> in;
            for (bool on = t.goTop(); on; on = t.skip()) in.push_back(t.recno());
            for (uint32_t r : in) {
                t.goTo(r);
                xb::Value v = t.orderKeyValue();
                EXPECT_TRUE(t.seek(v) && t.recno() == r) << "order " << o << ": the key of record " << r;
            }
        }
    }
    t.close();
    if (state != BagState::None) {
        EXPECT_FALSE(bagMarked(cdx)) << "still marked after a whole-table lock";
    }
    if (peers) peers->add(dir, got, label);
    return state;
}

}  // namespace xbtest
