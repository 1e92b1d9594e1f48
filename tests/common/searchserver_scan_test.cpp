// Searches through the search server against a plain scan of the records, on generated notes that
// are changed, deleted, recalled and appended through the server between the searches.
#include <random>

#include "fts/fts.h"
#include "searchserver_fixture_test.h"
#include "xbase/codec.h"

namespace searchtest {
namespace {

class Scan : public SearchServerTest {};

// A note as the test keeps it beside the table.
struct Row {
    std::string name, place, note, zone;
    bool deleted = false;
};

class Words {
public:
    explicit Words(uint32_t seed) : rng_(seed) {}
    std::string phrase(int lo, int hi) {
        static const char* words[] = {"SALA", "SALAS", "LA",     "CUEVA", "DE", "ALA", "AL",  "POZO", "ÉTROIT",
                                      "A",    "SAL",   "GRANDE", "LASA",  "OZ", "AA",  "AAA", "~",    "BOCA"};
        std::string s;
        const int n = lo + int(rng_() % unsigned(hi - lo + 1));
        for (int i = 0; i < n; ++i) {
            if (i) s += rng_() % 5 ? " " : "";  // words run together now and then
            s += words[rng_() % (sizeof words / sizeof *words)];
        }
        return xb::utf8ToCp1252(s);
    }
    unsigned pick(unsigned n) { return rng_() % n; }

private:
    std::mt19937 rng_;
};

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The records, not deleted, whose name, place and note (joined by "~") hold every word, and that
// pass the zone when one is given.
std::vector<int> scan(const std::vector<Row>& rows, const std::string& search, const std::string& zone) {
    std::vector<std::string> words;
    const std::string up = xb::upper(search);
    for (std::size_t i = 0; i < up.size();) {
        std::size_t j = std::min(up.find(' ', i), up.size());
        if (j > i) words.push_back(up.substr(i, j - i));
        i = j + 1;
    }
    std::vector<int> out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.deleted || (!zone.empty() && row.zone != zone)) continue;
        const std::string text =
            xb::upper(trimRight(row.name) + "~" + trimRight(row.place) + "~" + trimRight(row.note));
        bool all = true;
        for (const std::string& w : words) all = all && text.find(w) != std::string::npos;
        if (all) out.push_back(int(r + 1));
    }
    return out;
}

QString q(const std::string& cp1252) { return QString::fromStdString(xb::cp1252ToUtf8(cp1252)); }

TEST_F(Scan, EverySearchGivesWhatAPlainScanOfTheRecordsGives) {
    // A build shared out over three threads, and enough hits that the deleted flags are read
    // straight from the table file.
    const int32_t threads = FtsSetBuildThreads(3);
    Words gen(20261226);
    std::vector<Row> rows(2600);
    std::vector<Note> notes;
    std::vector<std::string> keep;  // the notes point into these
    keep.reserve(rows.size() * 3);
    for (Row& r : rows) {
        r.name = gen.phrase(1, 4).substr(0, 40);
        r.place = gen.phrase(0, 2).substr(0, 30);
        r.note = gen.phrase(0, 12);
        r.zone = gen.pick(3) ? "A" : "B";
        r.deleted = gen.pick(10) == 0;
    }
    for (const Row& r : rows) {
        keep.push_back(xb::cp1252ToUtf8(r.name));
        keep.push_back(xb::cp1252ToUtf8(r.place));
        keep.push_back(xb::cp1252ToUtf8(r.note));
        const std::size_t k = keep.size();
        notes.push_back({keep[k - 3].c_str(), keep[k - 2].c_str(), r.zone.c_str(), keep[k - 1].c_str(), r.deleted});
    }
    makeNotes(notes);
    NOTESRV srv;
    ASSERT_TRUE(srv.USED());
    srv.setCONCURRENCYCONTROL(DBSERVER::ccNone);
    bool filtered = false;
    for (int step = 0; step < 300; ++step) {
        const unsigned op = gen.pick(100);
        const int n = int(rows.size());
        if (op < 15) {
            const int r = 1 + int(gen.pick(unsigned(n)));
            Row& row = rows[std::size_t(r - 1)];
            ASSERT_TRUE(srv.GOTO(r));
            ASSERT_TRUE(srv.RLOCK());
            row.note = gen.phrase(0, 6);
            srv.setNOTE(q(row.note));
            if (gen.pick(2)) {
                row.name = gen.phrase(1, 3).substr(0, 40);
                srv.setNAME(q(row.name));
            }
            ASSERT_TRUE(srv.COMMIT());
            srv.UNLOCK();
        } else if (op < 22) {
            const int r = 1 + int(gen.pick(unsigned(n)));
            Row& row = rows[std::size_t(r - 1)];
            ASSERT_TRUE(srv.GOTO(r));
            ASSERT_TRUE(srv.RLOCK());
            ASSERT_TRUE(row.deleted ? srv.RECALL() : srv.DELETE());
            row.deleted = !row.deleted;
            if (gen.pick(3) == 0) {
                ASSERT_TRUE(srv.COMMIT());  // the entry loses its mark, not the record
            }
            srv.UNLOCK();
        } else if (op < 26) {
            ASSERT_TRUE(srv.APPEND());
            Row row;
            row.name = gen.phrase(1, 3).substr(0, 40);
            row.note = gen.phrase(0, 8);
            srv.setNAME(q(row.name));
            srv.setNOTE(q(row.note));
            ASSERT_TRUE(srv.COMMIT());
            srv.UNLOCK();
            rows.push_back(row);
        } else if (op < 30) {
            filtered = !filtered;
            ASSERT_TRUE(filtered ? srv.SETFILTER(QStringLiteral("ZONE = 'A'")) : srv.CLEARFILTER());
        } else {
            std::string words = gen.phrase(1, 3);
            if (words.find_first_not_of(' ') == std::string::npos) continue;
            const auto hits = srv.S_FIND(q(words));
            ASSERT_TRUE(hits.has_value()) << step;
            ASSERT_EQ(*hits, scan(rows, words, filtered ? "A" : "")) << "step " << step << " '" << words << "'";
        }
    }
    // The rebuild gives the same answers.
    srv.CLEARFILTER();
    ASSERT_TRUE(srv.S_BUILD());
    for (const char* words : {"SALA", "LA", "A", "AAA SALAS", "CUEVA DE LA SALA", "~"})
        EXPECT_EQ(srv.S_FIND(QString::fromUtf8(words)), scan(rows, words, "")) << words;
    FtsSetBuildThreads(threads);
}

TEST_F(Scan, AnIndexOfTheEarlierVersionAnswersNothingUntilItIsRebuilt) {
    makeNotes(sixNotes());
    {
        // The version field of the header, and the header's checksum after it.
        QFile f(iaPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray head = f.read(128);
        ASSERT_EQ(head.size(), 128);
        head[8] = 1;
        head[9] = head[10] = head[11] = 0;
        uint32_t c = 0xFFFFFFFFu;
        for (int i = 0; i < 124; ++i) {
            c ^= static_cast<unsigned char>(head[i]);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        }
        c = ~c;
        for (int i = 0; i < 4; ++i) head[124 + i] = char(c >> (8 * i));
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(head), 128);
    }
    NOTESRV srv;
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), std::nullopt);  // never a wrong answer
    ASSERT_TRUE(srv.S_BUILD());
    EXPECT_EQ(srv.S_FIND(QStringLiteral("SALA")), found({1, 2, 3}));
}

}  // namespace
}  // namespace searchtest
