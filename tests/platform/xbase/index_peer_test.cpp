// Every tag of the program's tables, built through the table over generated rows, read back by Perl
// XBase::Index (libdbd-xbase-perl): the same keys and record numbers in the same order as an
// evaluation of the key texts of its own (python3-dbfread reads the rows, peers/index_keys.py
// computes the keys). The code tables and the link tables are small; the cave table has more than
// 4,095 records on 60-character keys (wider record-number fields in the leaves) and the
// input-history table 20,000 records on its 210-character key (two keys per interior page, a deep
// tree). A missing peer is a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "index_fixture.h"
#include "xbase/date.h"

namespace {

using namespace xbtest;
using xb::OpenMode;
using xb::Table;

const std::string kPeers = std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t s = 0;
    for (std::size_t e; (e = text.find('\n', s)) != std::string::npos; s = e + 1) out.push_back(text.substr(s, e - s));
    if (s < text.size()) out.push_back(text.substr(s));
    return out;
}

// Generated values: short texts in mixed case with accented letters and blanks, drawn from a pool
// often enough that keys repeat; numbers that fit their field, signs included; dates or blanks.
class Rows {
public:
    explicit Rows(unsigned seed) : rng_(seed) {}

    std::string text(std::size_t width) {
        static const std::string letters =
            "abcXYZ gRotte\xE9\xFC\xFF\x9A\x9C\xDF\xB5"
            "0123456789-";
        if (pick(3) == 0) {
            std::string p = pool_[pick(int(pool_.size()))];
            return p.substr(0, width);
        }
        std::string s;
        const int n = pick(int(std::min<std::size_t>(width, 24)) + 1);
        for (int i = 0; i < n; ++i) s += letters[std::size_t(pick(int(letters.size())))];
        return s;
    }
    double number(int width, int dec) {
        const int intDigits = std::min(width - dec - (dec ? 2 : 1), 9);
        double v = double(pick(int(std::pow(10, intDigits)))) + (dec ? pick(10000) / 10000.0 : 0);
        return pick(4) == 0 ? -std::floor(v / 10) : v;
    }
    int pick(int n) { return n <= 0 ? 0 : int(rng_() % unsigned(n)); }

private:
    std::mt19937 rng_;
    std::vector<std::string> pool_ = {"Grotte",
                                      "grotte",
                                      "GROTTE",
                                      "Aven",
                                      "\xC9"
                                      "cole",
                                      "\xE9"
                                      "cole",
                                      "",
                                      "Puits 1",
                                      "Puits 10"};
};

void fill(Table& t, uint32_t count, unsigned seed) {
    Rows g(seed);
    const xb::JulianDay base = xb::julianFromYmd(1990, 1, 1);
    for (uint32_t r = 1; r <= count; ++r) {
        ASSERT_TRUE(t.append(true)) << t.errorMessage();
        for (std::size_t i = 1; i <= t.fieldCount(); ++i) {
            const int w = t.fieldWidth(i), d = t.fieldDecimals(i);
            switch (t.fieldType(i)) {
                case 'C': t.putString(i, g.text(std::size_t(w))); break;
                case 'N': t.putNumber(i, i == 1 ? double(r % 977) : g.number(w, d)); break;
                case 'D':
                    if (g.pick(5)) t.putDate(i, base + g.pick(15000));
                    break;
                case 'L': t.putLogical(i, g.pick(2)); break;
                default: break;
            }
        }
        if (r % 13 == 0) t.deleteRecord();
    }
    t.commit();
}

struct PeerCase {
    std::string table;
    uint32_t records;
};
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.table << ", " << c.records << " records"; }

class IndexPeer : public TableTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(IndexPeer, PerlReadsTheKeysAnIndependentEvaluationComputes) {
    const PeerCase& c = GetParam();
    const std::string dbf = file(c.table + ".DBF"), cdx = file(c.table + ".CDX");
    Table::create(dbf, structureNamed(c.table).fields);
    const std::vector<xb::TagSpec> tags = programTags(c.table);
    {
        Table t(dbf, {OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        fill(t, c.records, c.records * 31 + unsigned(c.table.size()));
        t.createTags(c.table, tags);
        ASSERT_EQ(t.orderCount(), int(tags.size()));
        ASSERT_EQ(t.checkIndexes(), std::vector<std::string>{});
    }
    std::string specs;
    for (const xb::TagSpec& s : tags) specs += s.name + "\t" + s.keyExpr + "\t" + s.forExpr + "\n";
    writeFile(file("specs.txt"), specs);
    CommandResult py = run("/usr/bin/python3 " + shellQuote(kPeers + "index_keys.py") + " " + shellQuote(dbf) + " " +
                           shellQuote(file("specs.txt")) + " " + shellQuote(dir.path()));
    ASSERT_EQ(py.status, 0) << "the key evaluation (python3-dbfread) failed or is missing";
    Table t(dbf, {OpenMode::Shared, true});
    ASSERT_TRUE(t.setIndex(c.table)) << t.errorMessage();
    for (int o = 1; o <= t.orderCount(); ++o) {
        const xb::OrderInfo info = t.orderInfo(o);
        SCOPED_TRACE(info.tag);
        const std::vector<std::string> want = lines(readFile(file(info.tag + ".txt")));
        ASSERT_GT(want.size(), c.records / 2);
        CommandResult pl = run("perl " + shellQuote(kPeers + "cdx_dump.pl") + " " + shellQuote(cdx) + " " + info.tag +
                               " " + std::string(1, info.keyType));
        ASSERT_EQ(pl.status, 0) << "Perl XBase::Index (libdbd-xbase-perl) failed or is missing: " << pl.out;
        const std::vector<std::string> got = lines(pl.out);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "entry " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, IndexPeer,
                         ::testing::Values(PeerCase{"CAVEMAIN", 5000}, PeerCase{"CAVEIMAG", 700},
                                           PeerCase{"CAVETOPO", 300}, PeerCase{"CAVEDOCS", 300},
                                           PeerCase{"COUNTRIES", 200}, PeerCase{"PERSPECT", 150},
                                           PeerCase{"TYPEENTR", 150}, PeerCase{"CORSYS", 150},
                                           PeerCase{"EDITSTR", 20000}),
                         [](const auto& info) { return info.param.table; });

}  // namespace
