// The engine against an in-memory model of the table: seeded appends, field and memo rewrites,
// deletes, recalls, commits, packs, zaps and re-opens through exclusive and shared handles, with
// pages and caches so small that every run evicts, writes across pages and fills the cache. The
// table is compared with the model after every step, and with python3-dbfread after every seed.
#include <random>

#include "table_fixture.h"
#include "xbase/codec.h"
#include "xbase/dbf.h"

namespace {

using xbtest::F;

// Ends with a slash, so a script name can be appended directly.
const std::string kPeers = std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/";

// One record as it must read: the stored bytes of every field, the text for memo fields.
struct Row {
    bool deleted = false;
    // Runs parallel to the fields of the case. Fixed fields are kept at full width with their
    // padding blanks, memo texts at their true length.
    std::vector<std::string> v;
};

struct Case {
    const char* name;
    std::size_t pageSize, pages;  // of the page cache
    // In bytes; it also drives the choice of memo lengths, which aim at the edges of blocks.
    uint16_t memoBlock;
    std::vector<xb::FieldDesc> fields;
};

// Record lengths 76 and 1027: neither divides a page, and the wide record is longer than some pages.
std::vector<xb::FieldDesc> narrow() {
    // The widths sum to 75, plus the deletion flag. Two memo fields per record make their texts
    // interleave in one memo file.
    return {F("NAME", 'C', 37), F("NUM", 'N', 9, 2), F("WHEN", 'D', 8),
            F("OK", 'L', 1),    F("TEXT", 'M', 10),  F("NOTE", 'M', 10)};
}
// Four fields of 254 bytes, a memo reference of 10 and the deletion flag make 1027 bytes, so on
// pages of 700 bytes every record crosses a page boundary.
std::vector<xb::FieldDesc> wide() {
    return {F("A", 'C', 254), F("B", 'C', 254), F("C", 'C', 254), F("D", 'C', 254), F("TEXT", 'M', 10)};
}

// Each entry gives page size, page count and memo block size. The smallest cache holds 2 x 512 =
// 1024 bytes, about thirteen narrow records, far fewer than the tables grow to.
const Case kCases[] = {
    {"narrow 512 B x 2", 512, 2, 33, narrow()},   {"narrow 1000 B x 3", 1000, 3, 64, narrow()},
    {"narrow 2 KiB x 2", 2048, 2, 512, narrow()}, {"wide 700 B x 2", 700, 2, 33, wide()},
    {"wide 4 KiB x 4", 4096, 4, 33, wide()},
};

// Writes of the table and memo file while an exclusive handle neither commits nor closes: pages
// the full cache wrote back to make room.
struct Evictions {
    // Static because the hook is a plain function pointer and gets no object. The test raises it
    // only over stretches in which a write can have no other cause than a full cache.
    static inline bool counting = false;
    static inline int dbf = 0, fpt = 0;
    static void hook(xb::WritePoint kind, const char* path, uint64_t, std::size_t) {
        if (!counting || kind != xb::WritePoint::Write) return;
        std::string_view p(path);
        if (p.find("T.DBF") != std::string_view::npos) ++dbf;
        if (p.find("T.FPT") != std::string_view::npos) ++fpt;
    }
};
// Per case: five cases with three seeds of 160 steps each come to 2400 steps, with a full
// comparison after every one.
constexpr int kSeeds = 3;
constexpr int kSteps = 160;
// A soft limit, tested before a step: a table of 119 rows may still get 8 more and reach 127.
constexpr std::size_t kMaxRows = 120;

// Holds the table under test and its model side by side. Every random operation is applied to
// both, then difference() reads the whole table back. The members outlive a single seed, so
// runSeed has to reset them before it uses the helpers, which rely on the case pointer being set.
class TableModel : public xbtest::TableTest {
protected:
    std::mt19937 rng;
    const Case* c = nullptr;
    std::vector<Row> model;
    xb::Table t;
    // Mode of the latest reopen(). Pack and zap consult it to see whether they must switch to
    // exclusive, and evictions are counted only while it is false.
    bool shared = false;

    // A number from 0 to n - 1. For n = 0 it returns 0 without drawing, which avoids a division by
    // zero.
    uint32_t pick(uint32_t n) { return n ? uint32_t(rng() % n) : 0; }

    // Returns exactly len bytes. The bytes above 0x7F make the later conversion to UTF-8 matter.
    // Line breaks overwrite two characters instead of being inserted, and the loop stops while
    // both still fit, so a text needs 42 bytes to get its first one.
    std::string text(std::size_t len) {
        static const std::string alphabet = "abcdefghij KLMNOP 0123456789 .,;'-\xE9\xE8\xB0\x80";
        std::string s(len, ' ');
        for (char& ch : s) ch = alphabet[pick(uint32_t(alphabet.size()))];
        // Line breaks inside longer texts, as memos have them.
        for (std::size_t i = 40; i + 1 < len; i += 40 + pick(60)) s.replace(i, 2, "\r\n");
        return s;
    }

    // An 8-byte block header is stored ahead of the text, and the sum is rounded up. With blocks
    // of 33 bytes, 25 bytes of text fill one block exactly (8 + 25 = 33) and 26 bytes need two.
    std::size_t blocks(std::size_t len) const { return (8 + len + c->memoBlock - 1) / c->memoBlock; }

    // A new length for a memo that holds `len` bytes: every kind of rewrite.
    std::size_t memoLength(std::size_t len) {
        const std::size_t bs = c->memoBlock;
        switch (pick(6)) {
            case 0: return 0;
            // pick(len) stays below len, so the new text is strictly shorter and may be empty. An
            // empty memo cannot shrink and gets 1 to 20 bytes instead.
            case 1: return len ? pick(uint32_t(len)) : 1 + pick(20);  // shorter
            case 2: {  // the same block count
                if (len == 0) return 1 + pick(20);
                // lo and hi are the shortest and longest texts that need n blocks. With 33-byte
                // blocks and 30 bytes of text, n is 2, lo is 33 - 8 + 1 = 26 and hi is 66 - 8 =
                // 58. A single block is handled apart because the subtraction would wrap below
                // zero in unsigned arithmetic.
                std::size_t n = blocks(len), lo = n == 1 ? 1 : (n - 1) * bs - 8 + 1, hi = n * bs - 8;
                return lo + pick(uint32_t(hi - lo + 1));
            }
            // Adds at least two whole blocks, so the text can never fit the blocks it had. With
            // 33-byte blocks it grows by 66 to 461 bytes.
            case 3: return len + bs * (2 + pick(12)) + pick(uint32_t(bs));  // grows across many blocks
            case 4: return 1000 + pick(5000);  // kilobytes
            default: return 1 + pick(uint32_t(2 * bs));
        }
    }

    // Puts a random value into field i (0-based) of the current record, and into the model row.
    void putRandom(std::size_t i, Row& row) {
        const xb::FieldDesc& f = c->fields[i];
        // The table numbers its fields from 1, the model from 0.
        const std::size_t p = i + 1;
        std::string& want = row.v[i];
        switch (f.type) {
            case 'C': {
                // Up to three bytes longer than the field, so that truncation is exercised as well
                // as padding. The resize below does both to the expected value.
                std::string s = text(pick(f.width + 4));
                t.putString(p, s);
                s.resize(f.width, ' ');
                want = s;
                break;
            }
            case 'N': {
                if (pick(5) == 0) {
                    t.putBlank(p);
                    want.assign(f.width, ' ');
                    break;
                }
                // Quarters from -25000.00 to 24999.75: exact in binary and with two decimals, and
                // the longest fills the nine characters of NUM. The formatted result is
                // dereferenced unchecked below, so a wider range would need a wider field.
                double v = (double(pick(200000)) - 100000) / 4;
                t.putNumber(p, v);
                want = *xb::formatNumber(v, f.width, f.decimals);
                break;
            }
            case 'D': {
                if (pick(5) == 0) {
                    t.putBlank(p);
                    want.assign(8, ' ');
                    break;
                }
                xb::JulianDay d = xb::julianFromYmd(1990, 1, 1) + xb::JulianDay(pick(15000));
                t.putDate(p, d);
                // The string must already have its eight bytes, because encodeDate writes through
                // the pointer and cannot grow it.
                want.assign(8, ' ');
                xb::encodeDate(want.data(), d);
                break;
            }
            case 'L': {
                // A logical field has three stored states: true, false and never filled in. The
                // model keeps the blank apart from F, although canonical() later merges them.
                uint32_t k = pick(3);
                if (k == 2) t.putBlank(p);
                else t.putLogical(p, k == 0);
                want = k == 2 ? " " : k == 0 ? "T" : "F";
                break;
            }
            case 'M': {
                // The old length steers the choice of the new one, so it has to be read before
                // want is overwritten.
                std::string s = text(memoLength(want.size()));
                t.putString(p, s);
                want = s;
                break;
            }
        }
    }

    // What a freshly appended record must hold. Fields that the append step leaves unfilled are
    // compared against these blanks, which would expose bytes left over from another record.
    Row blankRow() const {
        Row r;
        for (const xb::FieldDesc& f : c->fields)
            r.v.push_back(f.type == 'M' ? std::string() : std::string(f.width, ' '));
        return r;
    }

    // The first difference between a handle's table and the model, empty when there is none.
    std::string difference(xb::Table& h) {
        // Compared first, so that the loop below can rely on both sides having the same number of
        // rows.
        if (h.recCount() != model.size())
            return "record count " + std::to_string(h.recCount()) + ", model " + std::to_string(model.size());
        for (uint32_t r = 1; r <= model.size(); ++r) {
            const Row& want = model[r - 1];
            std::string at = "record " + std::to_string(r);
            try {
                if (!h.goTo(r)) return at + ": cannot go there";
                if (h.deleted() != want.deleted) return at + ": deletion flag";
                for (std::size_t i = 0; i < c->fields.size(); ++i) {
                    const xb::FieldDesc& f = c->fields[i];
                    // Fixed fields are compared as raw stored bytes, padding included; a memo is
                    // fetched as its text, since the record holds only the reference.
                    std::string got = f.type == 'M' ? h.getMemo(i + 1) : std::string(h.getRaw(i + 1));
                    if (got != want.v[i]) {
                        // Ends at the first differing byte, or at the shorter length when one
                        // value is the beginning of the other.
                        std::size_t k = 0;
                        while (k < got.size() && k < want.v[i].size() && got[k] == want.v[i][k]) ++k;
                        return at + ", field " + f.name + ": " + std::to_string(got.size()) + " bytes, model " +
                               std::to_string(want.v[i].size()) + ", first difference at byte " + std::to_string(k);
                    }
                }
            } catch (const std::exception& e) {
                // An exception becomes part of the message, so the caller can still report the
                // seed and the steps that led to it.
                return at + ": " + e.what();
            }
        }
        return {};
    }

    // The model in the canonical form of peers/canon.py: live records first, then deleted ones.
    std::vector<std::string> canonical() const {
        std::vector<std::string> out;
        // Two passes over the model, each keeping table order, put the live records ahead of the
        // deleted ones.
        for (bool wantDeleted : {false, true})
            for (const Row& r : model) {
                if (r.deleted != wantDeleted) continue;
                std::string line = r.deleted ? "*" : " ";
                for (std::size_t i = 0; i < c->fields.size(); ++i) {
                    const std::string& v = r.v[i];
                    line += '\t';
                    switch (c->fields[i].type) {
                        // Padding blanks are dropped and special characters escaped, so that a
                        // line break in a text cannot split the record's line. Memos below are not
                        // trimmed, as their trailing blanks are real content.
                        case 'C': line += xb::escapeText(xb::cp1252ToUtf8(xb::trimRight(v))); break;
                        case 'N':
                        case 'D': line += std::string(xb::trimBoth(v)); break;
                        // A blank counts as false here; only the raw comparison in difference()
                        // tells the two apart.
                        case 'L': line += v == "T" ? "T" : "F"; break;
                        case 'M': line += xb::escapeText(xb::cp1252ToUtf8(v)); break;
                    }
                }
                out.push_back(line);
            }
        return out;
    }

    // The script runs as a separate process and sees only what is in the files, so the table must
    // be closed before this is called. A failing script is recorded and whatever it printed is
    // still returned.
    std::vector<std::string> dbfread() {
        xbtest::CommandResult r =
            xbtest::run("/usr/bin/python3 " + kPeers + "dump_dbfread.py " + xbtest::shellQuote(file("T.DBF")));
        EXPECT_EQ(r.status, 0) << "python3-dbfread";
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    void reopen(bool asShared) {
        t.close();
        shared = asShared;
        ASSERT_TRUE(t.open("T", {shared ? xb::OpenMode::Shared : xb::OpenMode::Exclusive})) << t.errorMessage();
    }

    // Plays one random sequence on a new table. A failed ASSERT returns from this function only,
    // so the caller has to check for failures before it goes on.
    void runSeed(const Case& cs, uint32_t seed) {
        c = &cs;
        rng.seed(seed);
        model.clear();
        // The three settings are in place before the table is created and opened, and stay in
        // force through every reopen until the function returns.
        xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize, cs.pageSize);
        xb::SettingGuard<std::size_t> pages(xb::settings().cachePages, cs.pages);
        xb::SettingGuard<uint16_t> block(xb::settings().memoBlockSize, cs.memoBlock);
        // The previous seed leaves its files behind. Removing a file that does not exist is no
        // error here.
        std::filesystem::remove(file("T.DBF"));
        std::filesystem::remove(file("T.FPT"));
        xb::Table::create("T", cs.fields);
        // Odd seeds begin shared and even ones exclusive; later steps may change the mode.
        reopen(seed % 2 == 1);
        Evictions::dbf = Evictions::fpt = 0;
        xb::setWritePointKindHook(&Evictions::hook);
        // Takes the process-wide hook off again when a failed ASSERT leaves the function early.
        struct Unhook {
            ~Unhook() { xb::setWritePointKindHook(nullptr); }
        } unhook;
        std::string log;
        for (int step = 0; step < kSteps; ++step) {
            const uint32_t n = uint32_t(model.size());
            // The ranges below act as percentages: 30 append, 15 rewrite fields, 15 rewrite memos,
            // 10 delete, 6 recall, 10 commit, 5 pack, 1 zap and 8 reopen.
            uint32_t op = pick(100);
            if (n >= kMaxRows && op < 30) op = 60 + pick(10);  // full enough: delete instead of append
            std::string what;
            // Operations below 76 neither commit nor close. An empty table always appends,
            // whatever op says, so it qualifies too.
            Evictions::counting = !shared && (op < 76 || n == 0);
            if (op < 30 || n == 0) {
                uint32_t k = 1 + pick(8);
                what = "append " + std::to_string(k);
                for (uint32_t j = 0; j < k; ++j) {
                    ASSERT_TRUE(t.append()) << t.errorMessage();
                    model.push_back(blankRow());
                    Row& row = model.back();
                    for (std::size_t i = 0; i < cs.fields.size(); ++i)
                        if (pick(4) != 0) putRandom(i, row);
                }
            } else if (op < 45) {
                uint32_t k = 1 + pick(6);
                what = "rewrite fields of " + std::to_string(k) + " records";
                for (uint32_t j = 0; j < k; ++j) {
                    // The same record may come up twice, and deleted ones are rewritten as well;
                    // in both table and model the last value stands.
                    uint32_t r = 1 + pick(n);
                    t.goTo(r);
                    // Memo fields are left out here, so their references must survive a rewrite of
                    // the fields around them.
                    for (std::size_t i = 0; i < cs.fields.size(); ++i)
                        if (cs.fields[i].type != 'M' && pick(2) == 0) putRandom(i, model[r - 1]);
                }
            } else if (op < 60) {
                uint32_t k = 1 + pick(4);
                what = "rewrite memos of " + std::to_string(k) + " records";
                for (uint32_t j = 0; j < k; ++j) {
                    uint32_t r = 1 + pick(n);
                    t.goTo(r);
                    for (std::size_t i = 0; i < cs.fields.size(); ++i)
                        if (cs.fields[i].type == 'M') putRandom(i, model[r - 1]);
                }
            } else if (op < 70) {
                uint32_t r = 1 + pick(n);
                what = "delete " + std::to_string(r);
                t.goTo(r);
                t.deleteRecord();
                model[r - 1].deleted = true;
            } else if (op < 76) {
                uint32_t r = 1 + pick(n);
                what = "recall " + std::to_string(r);
                t.goTo(r);
                t.recall();
                model[r - 1].deleted = false;
            } else if (op < 86) {
                what = "commit";
                t.commit();
            } else if (op < 91) {
                what = "pack";
                // Packing needs the table to itself. The handle then stays exclusive until a later
                // step reopens it.
                if (shared) reopen(false);
                t.pack();
                // Keeps the order of the remaining rows, as their new record numbers depend on it:
                // with record 2 of 5 deleted, record 3 becomes record 2.
                std::erase_if(model, [](const Row& r) { return r.deleted; });
            } else if (op < 92) {
                what = "zap";
                if (shared) reopen(false);
                t.zap();
                model.clear();
            } else {
                bool next = pick(2) == 0;
                what = std::string("close, open ") + (next ? "shared" : "exclusive");
                reopen(next);
            }
            log += " / " + what;
            if (log.size() > 600) log.erase(0, log.size() - 600);
            // Reading the whole table through the small cache pushes out changed pages too, so the
            // comparison itself counts as a source of evictions.
            Evictions::counting = !shared;
            std::string d = difference(t);
            Evictions::counting = false;
            ASSERT_EQ(d, "") << cs.name << ", seed " << seed << ", step " << step << " (" << what
                             << (shared ? ", shared" : ", exclusive") << "); the steps before: ..." << log;
            // Tried only in shared mode, since an exclusive handle would keep the second one out,
            // and only right after a commit, when the changes are due to be visible to others.
            if (shared && what == "commit") {
                // Another handle sees the committed table the same way.
                xb::Table other("T", {xb::OpenMode::Shared, true});
                ASSERT_TRUE(other.used()) << other.errorMessage();
                ASSERT_EQ(difference(other), "")
                    << cs.name << ", seed " << seed << ", step " << step << ", second handle";
            }
        }
        xb::setWritePointKindHook(nullptr);
        // Guards the test itself: without evictions in both files the run would not exercise what
        // it is meant to. Larger caches, fewer steps or fewer exclusive stretches can make this
        // fail although the engine is right.
        EXPECT_GT(Evictions::dbf, 0) << cs.name << ", seed " << seed
                                     << ": the table's cache never wrote back to make room";
        EXPECT_GT(Evictions::fpt, 0) << cs.name << ", seed " << seed
                                     << ": the memo file's cache never wrote back to make room";
        t.close();
        // A new read-only open finds only what the close wrote out, so nothing left in the old
        // handle's cache can hide a lost write.
        ASSERT_TRUE(t.open("T", {xb::OpenMode::Shared, true})) << t.errorMessage();
        ASSERT_EQ(difference(t), "") << cs.name << ", seed " << seed << ", read again after close";
        t.close();
        EXPECT_EQ(dbfread(), canonical()) << cs.name << ", seed " << seed;
    }
};

TEST_F(TableModel, SmallPagesAndCachesKeepEveryByte) {
    for (const Case& cs : kCases)
        for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
            // The page size makes the seeds differ between cases. All page sizes are even, so the
            // parity of the loop counter survives: with 512, seed 1 gives 8431 and starts shared,
            // seed 2 gives 16350 and starts exclusive.
            runSeed(cs, seed * 7919 + uint32_t(cs.pageSize));
            if (HasFatalFailure() || HasFailure()) return;
        }
}

}  // namespace
