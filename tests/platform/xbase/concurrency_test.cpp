// Two processes appending to one table at the same time.
#include <set>

#include "table_fixture.h"

namespace {

using xbtest::F;

constexpr int kPerProcess = 1000;

std::string nameOf(int p, int i) { return "P" + std::to_string(p) + "-" + std::to_string(i); }
std::string memoOf(const std::string& name) {
    std::string m;
    // The copies depend on the name's length, so a reader can rebuild the memo from the name
    // alone: "P1-0" has 4 characters and gives 5 copies, "P1-10" has 5 and gives 1.
    for (int k = 0; k < 1 + static_cast<int>(name.size()) % 5; ++k) m += name + "\r\n";
    return m;
}

class Concurrency : public xbtest::TableTest {};

TEST_F(Concurrency, TwoProcessesAppendAThousandRecordsEach) {
    xb::Table::create("CC", {F("NAME", 'C', 12), F("N", 'N', 6), F("CHECK", 'C', 12), F("TXT", 'M')});
    // Nothing is ever written to this pipe. A child's read returns only when every write end is
    // closed, so each child must close its own copy as well as the parent.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> kids;
    for (int p = 1; p <= 2; ++p) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            // Opened after the fork, so each process has a handle of its own.
            xb::Table t("CC");
            char c;
            (void)!::read(go[0], &c, 1);  // both start together
            if (!t.used()) {
                std::fprintf(stderr, "open: %s\n", t.errorMessage().c_str());
                ::_exit(2);
            }
            try {
                for (int i = 0; i < kPerProcess; ++i) {
                    if (!t.append(true)) ::_exit(3);
                    std::string name = nameOf(p, i);
                    t.putString("NAME", name);
                    t.putNumber("N", i);
                    // The reversed name shows up a record whose fields come from two different
                    // writers.
                    t.putString("CHECK", std::string(name.rbegin(), name.rend()));
                    t.putString("TXT", memoOf(name));
                    // Commits after i = 49, 99 and so on up to 999, which makes 20 commits and
                    // leaves no record uncommitted at the close.
                    if (i % 50 == 49) t.commit();
                }
                t.close();
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(0);
        }
        kids.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // end of file wakes both
    for (pid_t k : kids) {
        int st = 0;
        ::waitpid(k, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << WEXITSTATUS(st);
    }
    std::string bytes = xbtest::readFile(file("CC.DBF"));
    uint32_t count = xbtest::le32At(bytes, 4), hdr = xbtest::le16At(bytes, 8), rec = xbtest::le16At(bytes, 10);
    EXPECT_EQ(count, 2u * kPerProcess);
    // Header, records and one end mark byte: a gap or leftover bytes from colliding appends would
    // change the size.
    EXPECT_EQ(bytes.size(), hdr + uint64_t(rec) * count + 1);
    xb::Table t("CC");
    std::set<std::string> seen;
    for (t.goTop(); !t.eof(); t.skip()) {
        std::string name = t.getText("NAME");
        EXPECT_EQ(t.getText("CHECK"), std::string(name.rbegin(), name.rend()));
        EXPECT_EQ(t.getMemo("TXT"), memoOf(name));
        EXPECT_EQ(t.getText("N"), name.substr(3));
        seen.insert(name);
    }
    // The set drops duplicates, so 2000 distinct names mean that no append overwrote another.
    EXPECT_EQ(seen.size(), 2u * kPerProcess);
    EXPECT_EQ(seen.count(nameOf(1, 0)) + seen.count(nameOf(2, kPerProcess - 1)), 2u);
    EXPECT_FALSE(t.checkMemo().damaged);
}

}  // namespace
