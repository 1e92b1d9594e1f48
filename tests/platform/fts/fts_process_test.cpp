// Two processes on one index file: their changes do not collide, and each search sees every change
// committed before it started.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "fts_test_util.h"

namespace ftstest {
namespace {

using V = std::vector<int32_t>;

// Runs f in a child process; its exit status (0 for success) comes back through wait.
template <class F>
pid_t spawn(F&& f) {
    // The child leaves through _exit, so it neither returns into the test runner nor runs the exit
    // handlers and stream flushes it inherited from the parent.
    pid_t pid = fork();
    if (pid == 0) _exit(f());
    return pid;
}

// Reaps the child and turns its end into one number: the exit status, or 100 plus the signal
// number, so a child ended by SIGKILL (9) gives 109 and stays apart from the small codes the
// lambdas return.
int waitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST(FtsProcesses, ConcurrentAdditionsGetDistinctNumbers) {
    TempDir dir;
    const std::string path = dir.file("CAVEMAIN.IA");
    build(path, {"CUEVA INICIAL"});
    constexpr int kEach = 150;
    // The returned lambda outlives this call, so it copies tag and outFd; path belongs to the test
    // and can be held by reference.
    auto writer = [&](const char* tag, int outFd) {
        return [=, &path] {
            for (int i = 0; i < kEach; ++i) {
                // Opening and closing in every round lets the two processes interleave at each
                // step, not just at the additions.
                int32_t h = FtsOpen(path.c_str(), 100, 0);
                if (h < 0) return 1;
                // Long texts make the log fold now and then while the other process works.
                std::string text = std::string(tag) + " N" + std::to_string(i) + "X " + std::string(700, tag[0]);
                int32_t e = FtsAdd(h, text.c_str());
                if (e < 1) return 2;
                if (write(outFd, &e, sizeof e) != sizeof e) return 3;
                if (FtsClose(h) != 1) return 4;
            }
            return 0;
        };
    };
    // One pipe per writer keeps the numbers apart by process and in the order they were given.
    int pipes[2][2];
    ASSERT_EQ(pipe(pipes[0]), 0);
    ASSERT_EQ(pipe(pipes[1]), 0);
    pid_t a = spawn(writer("ALFA", pipes[0][1]));
    pid_t b = spawn(writer("BETA", pipes[1][1]));
    // The parent must drop its write ends, or the reads below would never meet the end of the
    // pipe. Each child also inherits both write ends, so the first pipe ends only when both
    // children are gone; the 600 bytes of the second writer wait in its pipe meanwhile.
    close(pipes[0][1]);
    close(pipes[1][1]);
    std::vector<int32_t> got[2];
    for (int k = 0; k < 2; ++k)
        for (int32_t e; read(pipes[k][0], &e, sizeof e) == sizeof e;) got[k].push_back(e);
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);
    std::set<int32_t> all(got[0].begin(), got[0].end());
    all.insert(got[1].begin(), got[1].end());
    // 300 distinct numbers from 2 to 301 mean no duplicate and no gap; entry 1 is the text from
    // the build.
    EXPECT_EQ(all.size(), std::size_t(2 * kEach));
    EXPECT_EQ(*all.begin(), 2);
    EXPECT_EQ(*all.rbegin(), 2 * kEach + 1);

    int32_t h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 2 * kEach + 1);
    EXPECT_EQ(FtsVerify(h), 1);
    // Each entry holds the text its process gave it.
    for (int k = 0; k < 2; ++k) {
        const char* tag = k == 0 ? "ALFA" : "BETA";
        std::vector<int32_t> sorted = got[k];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(search(h, tag), sorted) << tag;
        // got[k] is in writing order, so index 17 is the entry whose text has N17X. The X closes
        // the number: words match anywhere in a text, and a bare N1 would also be found in N17.
        EXPECT_EQ(search(h, std::string(tag) + " N17X"), V{got[k][17]}) << tag;
    }
    EXPECT_EQ(FtsClose(h), 1);
}

TEST(FtsProcesses, ASearchSeesEveryChangeCommittedBeforeIt) {
    TempDir dir;
    const std::string path = dir.file("CAVEMAIN.IA");
    build(path, {"CUEVA UNO", "CUEVA DOS", "CUEVA TRES"});
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // The child makes one change per round and says so; the parent, with a handle held open all
    // along, searches only after it heard.
    pid_t child = spawn([&] {
        // Each side closes the ends it does not use, so that if the other side dies, a read
        // returns 0 and the test fails instead of hanging.
        close(toChild[1]);
        close(toParent[0]);
        int32_t h = FtsOpen(path.c_str(), 100, 0);
        if (h < 0) return 1;
        for (int round = 0; round < 40; ++round) {
            char go;
            if (read(toChild[0], &go, 1) != 1) return 2;
            int32_t r = 0;
            // The four steps form a cycle: the undelete of step 3 relies on the delete of step 2
            // and leaves entry 3 live for the next cycle.
            switch (round % 4) {
                case 0: r = FtsAdd(h, ("NUEVA " + std::to_string(round)).c_str()) > 0; break;
                case 1: r = FtsReplace(h, ("CAMBIADA " + std::to_string(round)).c_str(), 2) == 1; break;
                case 2: r = FtsDelete(h, 3) == 1; break;
                case 3: r = FtsUnDelete(h, 3) == 1; break;
            }
            if (!r) return 3;
            if (write(toParent[1], "k", 1) != 1) return 4;
        }
        return FtsClose(h) == 1 ? 0 : 5;
    });
    close(toChild[0]);
    close(toParent[1]);
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    // Mirrors the child's additions: round 0 makes entry 4, round 4 entry 5, and so on up to 13.
    // Deleted entries still count in FtsNumRecs, so only step 0 changes it.
    int32_t count = 3;
    for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(write(toChild[1], "g", 1), 1);
        char done;
        ASSERT_EQ(read(toParent[0], &done, 1), 1);
        switch (round % 4) {
            case 0:
                ++count;
                // One hit is right only at this moment: "NUEVA 4" would also match "NUEVA 24",
                // which is not added until round 24.
                EXPECT_EQ(search(h, "NUEVA " + std::to_string(round)), V{count}) << round;
                break;
            case 1: EXPECT_EQ(search(h, "CAMBIADA " + std::to_string(round)), V{2}) << round; break;
            case 2:
                EXPECT_EQ(FtsIsDelete(h, 3), 1) << round;
                EXPECT_EQ(search(h, "TRES"), V{}) << round;
                break;
            case 3: EXPECT_EQ(search(h, "TRES"), V{3}) << round; break;
        }
        EXPECT_EQ(FtsNumRecs(h), count) << round;
    }
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_EQ(FtsClose(h), 1);
}

TEST(FtsProcesses, AWriterWaitsForABuildInAnotherProcess) {
    TempDir dir;
    const std::string path = dir.file("CAVEMAIN.IA");
    build(path, {"VIEJA"});
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = spawn([&] {
        int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
        // Numbering starts again at 1, because the build does not continue the old index.
        if (h < 0 || FtsAdd(h, "RECONSTRUIDA") != 1) return 1;
        if (write(ready[1], "r", 1) != 1) return 2;
        char go;
        if (read(release[0], &go, 1) != 1) return 3;
        return FtsClose(h) == 1 ? 0 : 4;
    });
    char r;
    // Blocks until the child has its build open with one entry added; the child then holds it
    // until it reads the release byte.
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    // The old index answers until the new one is complete; the build's own file, still locked by
    // its writer, is not taken for a leftover.
    EXPECT_EQ(FtsNumRecs(h), 1);
    EXPECT_EQ(search(h, "VIEJA"), V{1});
    EXPECT_EQ(regularFiles(dir.path()), 2u);
    // The child cannot finish before the release below, so a short limit makes the addition give
    // up with kErrLocked. The former limit is put back at the end.
    int32_t old = FtsSetLockTimeout(50);
    EXPECT_EQ(FtsAdd(h, "DEMASIADO PRONTO"), fts::kErrLocked);
    FtsSetLockTimeout(5000);
    ASSERT_EQ(write(release[1], "g", 1), 1);
    EXPECT_EQ(waitFor(child), 0);
    // Once the build is written, the same handle goes on with the new file.
    EXPECT_EQ(FtsAdd(h, "DESPUES"), 2);
    EXPECT_EQ(search(h, "RECONSTRUIDA"), V{1});
    EXPECT_EQ(FtsClose(h), 1);
    FtsSetLockTimeout(old);
    EXPECT_EQ(regularFiles(dir.path()), 1u);
}

// A rebuild killed anywhere: the file at the path is the old index or the complete new one, and
// the next open clears what the dead writer left beside it.
TEST(FtsProcesses, AKilledRebuildLeavesTheOldIndexOrTheNewOne) {
    TempDir dir;
    const std::string path = dir.file("CAVEMAIN.IA");
    std::vector<std::string> texts;
    for (int i = 1; i <= 30000; ++i)
        texts.push_back("CUEVA " + std::to_string(i) + (i % 7 == 0 ? " SIMA" : " GROTTE") + " DEL MONTE " +
                        std::to_string(i * 31 % 977));
    build(path, texts);
    const auto rebuild = [&] {
        int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
        if (h < 0) return 1;
        for (const std::string& t : texts)
            if (FtsAdd(h, t.c_str()) < 1) return 2;
        return FtsClose(h) == 1 ? 0 : 3;
    };
    const auto started = std::chrono::steady_clock::now();
    // A full, undisturbed rebuild gives the time span from which the kill delays are drawn.
    ASSERT_EQ(waitFor(spawn(rebuild)), 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::vector<int32_t> sima;
    for (int i = 7; i <= 30000; i += 7) sima.push_back(i);

    std::mt19937 rng(20261226);
    // Delays run up to one and a half spans, so that some kills come early, some near the final
    // step and some after the rebuild is done.
    std::uniform_int_distribution<long long> at(0, span.count() * 3 / 2);
    int old = 0, fresh = 0, leftovers = 0;
    for (int kill = 0; kill < 24; ++kill) {
        // Old and new index hold the same texts, so only the file id can tell which of them
        // survived.
        uint64_t before = 0, after = 0;
        int32_t h = FtsOpen(path.c_str(), 100, 0);
        ASSERT_GE(h, 0);
        ASSERT_EQ(FtsFileId(h, &before), 1);
        ASSERT_EQ(FtsClose(h), 1);
        pid_t child = spawn(rebuild);
        std::this_thread::sleep_for(std::chrono::microseconds(at(rng)));
        ::kill(child, SIGKILL);
        // The status is ignored, as the child may have finished before the signal. Waiting still
        // matters: the writer must be gone before the folder is counted and the index opened.
        waitFor(child);
        // Counted before the open, which removes the leftover.
        leftovers += regularFiles(dir.path()) > 1;
        h = FtsOpen(path.c_str(), 100, 0);
        ASSERT_GE(h, 0) << kill;
        EXPECT_EQ(regularFiles(dir.path()), 1u) << kill;
        ASSERT_EQ(FtsFileId(h, &after), 1);
        EXPECT_EQ(FtsIsStale(h), 0) << kill;
        EXPECT_EQ(FtsNumRecs(h), 30000) << kill;
        EXPECT_EQ(search(h, "SIMA"), sima) << kill;
        EXPECT_EQ(search(h, "CUEVA 29999 GROTTE"), V{29999}) << kill;
        EXPECT_EQ(FtsClose(h), 1);
        ++(after == before ? old : fresh);
    }
    // The split depends on timing, so it is printed and not checked.
    std::printf("killed rebuilds: %d left the old index, %d the new one, %d a file beside it\n", old, fresh, leftovers);
}

}  // namespace
}  // namespace ftstest
