// xbtool killed (SIGKILL) at a random moment of append with an index, pack, zap and index, 50
// times each on a table of a hundred caves: every time the table opens writable, its index is
// sound or marked and rebuilt at the next whole-table lock, no record is lost, the memo texts are
// intact and python3-dbfread reads what the engine reads. Prints the outcome counts. The seed is
// printed; KV_KILL_SEED repeats a run.
#include <fcntl.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <random>

#include "crash_support.h"

namespace {

using xbtest::Rows;

constexpr int kKills = 50;

Rows manyCaves() {
    Rows r;
    for (int i = 1; i <= 120; ++i)
        r.push_back(std::string(i % 4 == 0 ? "*" : " ") + "|" + std::to_string(i) + "|Cave" + std::to_string(i) + "|" +
                    std::string(std::size_t(i * 37 % 400), char('a' + i % 26)));
    return r;
}

Rows newCaves() {
    Rows r;
    for (int i = 201; i <= 350; ++i)
        r.push_back(" |" + std::to_string(i) + "|New" + std::to_string(i) + "|" +
                    std::string(std::size_t(i * 53 % 300), 'n'));
    return r;
}

struct Command {
    const char* name;
    std::vector<std::string> args;  // after "xbtool"
    bool input;  // the new caves on standard input
    std::vector<Rows> allowed;
};

std::vector<Command> commands() {
    const Rows all = manyCaves(), fresh = newCaves();
    std::vector<Rows> appended;
    for (std::size_t k = 0; k <= fresh.size(); ++k) {
        Rows r = all;
        r.insert(r.end(), fresh.begin(), fresh.begin() + std::ptrdiff_t(k));
        appended.push_back(r);
        r.push_back(" |||");  // appended, the writer died before the values
        appended.push_back(r);
    }
    return {
        {"append", {"append", "C.DBF"}, true, appended},
        {"pack", {"pack", "C.DBF"}, false, {all, xbtest::liveRows(all)}},
        {"zap", {"zap", "C.DBF"}, false, {all, Rows{}}},
        {"index", {"index", "C.DBF", "NAMEID", "NAME+STR(ID,5)"}, false, {all}},
    };
}

pid_t spawnTool(const std::string& dir, const Command& c) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    // A cache of two small pages, so the tool's writes evict and cross pages as big tables do.
    ::setenv("XBTOOL_CACHE_PAGES", "2", 1);
    ::setenv("XBTOOL_CACHE_PAGE_SIZE", "512", 1);
    int in = ::open(c.input ? "input.tsv" : "/dev/null", O_RDONLY);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::string tool = std::string(KV_TOOLS_DIR) + "/xbtool";
    std::vector<char*> argv{tool.data()};
    std::vector<std::string> args = c.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(121);
}

class KillTest : public xbtest::TableTest {};

TEST_F(KillTest, RandomKillsOfTheToolLeaveSoundTables) {
    unsigned seed = std::random_device{}();
    if (const char* s = std::getenv("KV_KILL_SEED")) seed = unsigned(std::strtoul(s, nullptr, 10));
    std::printf("kill test seed %u\n", seed);
    std::mt19937 rng(seed);

    const std::string work = file("work");
    std::filesystem::create_directories(work);
    {
        xb::SettingGuard<std::string> here(xb::settings().defaultFolder, work);
        xbtest::makeCaves(manyCaves());
        std::string tsv;
        for (const std::string& r : newCaves()) {
            auto a = r.find('|', 2), b = r.find('|', a + 1);
            tsv += r.substr(2, a - 2) + "\t" + r.substr(a + 1, b - a - 1) + "\t" + r.substr(b + 1) + "\n";
        }
        xbtest::writeFile(work + "/input.tsv", tsv);
    }
    const xbtest::Snapshot fixture(work);
    xbtest::PeerBatch peers(file("peers"));
    xb::SettingGuard<std::string> here(xb::settings().defaultFolder, work);

    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        // How long the command takes when left alone (the fastest of three): the kills fall within that.
        std::chrono::nanoseconds took{0};
        for (int i = 0; i < 3; ++i) {
            fixture.restore();
            auto t0 = std::chrono::steady_clock::now();
            pid_t pid = spawnTool(work, c);
            int st = 0;
            ::waitpid(pid, &st, 0);
            ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the command fails on its own";
            const auto once =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
            took = i == 0 ? once : std::min(took, once);
        }
        int killed = 0, finished = 0, sound = 0, marked = 0, none = 0, lost = 0, oldState = 0, newState = 0;
        for (int k = 0; k < kKills; ++k) {
            fixture.restore();
            std::uniform_int_distribution<long long> delay(0, took.count());
            struct timespec ts {};
            const long long d = delay(rng);
            ts.tv_sec = d / 1000000000;
            ts.tv_nsec = d % 1000000000;
            pid_t pid = spawnTool(work, c);
            ::nanosleep(&ts, nullptr);
            ::kill(pid, SIGKILL);
            int st = 0;
            ::waitpid(pid, &st, 0);
            if (WIFSIGNALED(st)) ++killed;
            else ++finished;
            const std::string label =
                std::string(c.name) + ", kill " + std::to_string(k + 1) + " after " + std::to_string(d / 1000) + " us";
            const int partsBefore =
                ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            switch (xbtest::verifyAfterCrash(work, c.allowed, &peers, label)) {
                case xbtest::BagState::Sound: ++sound; break;
                case xbtest::BagState::Marked: ++marked; break;
                case xbtest::BagState::None: ++none; break;
            }
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > partsBefore)
                ++lost;
            xb::Table t("C", {xb::OpenMode::Shared, true});
            Rows got = t.used() ? xbtest::readRows(t) : Rows{};
            if (got == c.allowed.front()) ++oldState;
            else if (got == c.allowed.back() || std::string(c.name) == "append") ++newState;
        }
        std::printf(
            "%s: %d kills (%d killed, %d finished first; %lld us alone), %d old state, %d changed, "
            "%d bag sound, %d marked and rebuilt, %d without bag, %d lost or wrong\n",
            c.name, kKills, killed, finished, static_cast<long long>(took.count() / 1000), oldState, newState, sound,
            marked, none, lost);
        EXPECT_EQ(lost, 0);
    }
    peers.check();
}

}  // namespace
