// Every system of the shipped ConvCoord.txt against PROJ's own cs2cs, run on the same
// definition: a point inside the system's area of use must come out the same to 1e-6 degrees.

#include <gtest/gtest.h>

#include <proj.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "coordconv/catalog.h"
#include "helpers.h"

// Handed to the spawned processes, so they see the PROJ_NETWORK value that the test sets
// beforehand.
extern char** environ;

using namespace coordconv_test;

namespace {

struct PjDel {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using Pj = std::unique_ptr<PJ, PjDel>;

// makeSample fills the input members; finish later adds the answer or the error from the peer
// thread. The entry pointer leads into the catalogue, which has to outlive the sample.
struct Sample {
    const coordconv::SystemEntry* entry = nullptr;
    std::string x, y;  // thousandths of the entry's unit, as handed to the converter
    std::string cs2csInput;  // the same point in metres/degrees, in the system's own axis order
    double lat = NAN, lon = NAN;  // what cs2cs answered
    std::string cs2csError;
};

// The result is borrowed: it belongs either to the caller's crs or to keep, so both must stay
// alive while it is used. Bound and compound systems are unwrapped because the axes are asked of
// the horizontal system inside them.
PJ* horizontalOf(PJ_CONTEXT* ctx, PJ* crs, Pj& keep) {
    const PJ_TYPE t = proj_get_type(crs);
    if (t == PJ_TYPE_BOUND_CRS) keep.reset(proj_get_source_crs(ctx, crs));
    else if (t == PJ_TYPE_COMPOUND_CRS) keep.reset(proj_crs_get_sub_crs(ctx, crs, 0));
    return keep ? keep.get() : crs;
}

// A point near the middle of the system's area of use (or the false origin of a UTM-like system
// that has none), expressed in the system itself.
bool makeSample(PJ_CONTEXT* ctx, const coordconv::SystemEntry& e, Sample& s) {
    Pj crs(proj_create(ctx, e.definition.c_str()));
    if (!crs) return false;
    Pj keep;
    PJ* h = horizontalOf(ctx, crs.get(), keep);
    double west = 0, south = 0, east = 0, north = 0;
    double px = 500000, py = 5000000;  // metres, in display order
    // PROJ reports -1000 for bounds it does not know, and then the default point stays.
    if (proj_get_area_of_use(ctx, crs.get(), &west, &south, &east, &north, nullptr) && west > -1000) {
        // An area with west greater than east crosses the 180 degree meridian. From 170 to -160
        // the middle is (170 - 160 + 360) / 2 = 185, which the remainder turns into -175.
        double lon = west <= east ? (west + east) / 2 : std::remainder((west + east + 360) / 2, 360.0);
        const double lat = std::clamp((south + north) / 2, -80.0, 80.0);
        Pj wgs(proj_create(ctx, "EPSG:4326"));
        Pj op(proj_create_crs_to_crs_from_pj(ctx, wgs.get(), crs.get(), nullptr, nullptr));
        if (!op) return false;
        // After normalisation the operation takes longitude before latitude and returns easting
        // before northing, whatever order the definitions declare.
        Pj norm(proj_normalize_for_visualization(ctx, op.get()));
        const PJ_COORD c = proj_trans(norm.get(), PJ_FWD, proj_coord(lon, lat, 0, 0));
        px = c.xy.x;
        py = c.xy.y;
        // PROJ signals a failed transformation with infinite coordinates, which could not be
        // rounded to integers below.
        if (!std::isfinite(px) || !std::isfinite(py)) return false;
    }
    const double perUnit = e.unit == coordconv::Unit::Kilometre ? 1000.0 : 1.0;
    // An easting of 700000 m becomes 700000 for a kilometre entry, as thousandths of 700 km, but
    // 700000000 for a metre entry. Degrees go the same way: 45.25 becomes 45250.
    const long long xt = std::llround(px / perUnit * 1000), yt = std::llround(py / perUnit * 1000);
    s.entry = &e;
    s.x = std::to_string(xt);
    s.y = std::to_string(yt);
    // cs2cs takes the system's own axis order; the converter's order is PROJ's display order,
    // which puts east before north.
    Pj cs(proj_crs_get_coordinate_system(ctx, h));
    const char* dir0 = nullptr;
    const char* dir1 = nullptr;
    proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, &dir0, nullptr, nullptr, nullptr, nullptr);
    proj_cs_get_axis_info(ctx, cs.get(), 1, nullptr, nullptr, &dir1, nullptr, nullptr, nullptr, nullptr);
    // Only north followed by east is swapped; another pair, such as south then west, keeps its
    // order.
    const bool northFirst = dir0 && dir1 && std::string(dir0) == "north" && std::string(dir1) == "east";
    char a[64], b[64];
    // Built from the rounded integers and not from px and py, so that both programs get the same
    // point and rounding cannot show up as a difference.
    std::snprintf(a, sizeof a, "%.3f", static_cast<double>(xt) / 1000 * perUnit);
    std::snprintf(b, sizeof b, "%.3f", static_cast<double>(yt) / 1000 * perUnit);
    s.cs2csInput = northFirst ? std::string(b) + " " + a : std::string(a) + " " + b;
    return true;
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Returns as soon as the input is written, without waiting for the answer, so that a batch can run
// side by side. On failure it sets error and returns a Child whose pid is -1; otherwise the caller
// must pass the Child to finish, which closes the pipe and reaps the process.
Child startCs2cs(const std::string& definition, const std::string& input, std::string& error) {
    int in[2], out[2];
    // The flag keeps the original pipe ends out of the program that is started. A child holding
    // the write end of its own input would never see that input end. The copies made on 0 and 1 do
    // not inherit the flag and stay open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return {};
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> args = {"cs2cs", "-d", "10", definition, "EPSG:4326"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child c;
    // The error comes back as the return value and not in errno, hence strerror(rc) below.
    const int rc = posix_spawnp(&c.pid, "cs2cs", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    // While this process held the write end, the read loop in finish would never reach end of
    // file.
    close(out[1]);
    if (rc != 0) {
        error = "cannot run cs2cs (package proj-bin): " + std::string(strerror(rc));
        close(in[1]);
        close(out[0]);
        return {};
    }
    const std::string line = input + "\n";
    [[maybe_unused]] const ssize_t w = write(in[1], line.data(), line.size());  // far below a pipe's buffer
    // Closing the pipe ends the input, which lets cs2cs exit after its single point.
    close(in[1]);
    c.out = out[0];
    return c;
}

void finish(Child c, Sample& s) {
    std::string text;
    char buf[512];
    // Reads to end of file before waiting: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(c.out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(c.out);
    int status = 0;
    waitpid(c.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        s.cs2csError = "cs2cs failed";
        return;
    }
    std::istringstream in(text);
    // EPSG:4326 puts latitude first, so the numbers are read in that order; a height after them is
    // left unread.
    if (!(in >> s.lat >> s.lon)) s.cs2csError = "cs2cs answered \"" + text + "\"";  // "*" for no answer
}

}  // namespace

// Four shards, so that ctest runs them side by side.
class Cs2cs : public ::testing::TestWithParam<int> {};
// Shard 1 takes entries 1, 5, 9 and so on. The loop step and the parameter range both use this
// constant; if they differed, entries would be skipped or tested twice.
constexpr int kShards = 4;

TEST_P(Cs2cs, EverySystemOfTheShippedFileAgrees) {
    const coordconv::Catalog cat = coordconv::Catalog::parse(readAll(shippedFile()));
    ASSERT_TRUE(cat.errors().empty());
    ASSERT_GT(cat.entries().size(), 300u);
    ASSERT_EQ(load(shippedFile()), 0);
    // Set before the peer thread starts, because changing the environment is not safe while
    // another thread may read it.
    setenv("PROJ_NETWORK", "OFF", 1);  // cs2cs as the converter: no network

    std::vector<Sample> samples;
    PJ_CONTEXT* ctx = proj_context_create();
    proj_context_set_enable_network(ctx, 0);
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < cat.entries().size(); i += kShards) {
        const auto& e = cat.entries()[i];
        Sample s;
        if (makeSample(ctx, e, s)) samples.push_back(std::move(s));
        else ADD_FAILURE() << e.code << " " << e.zone << ": no sample point for " << e.definition;
    }
    proj_context_destroy(ctx);

    // cs2cs in batches, a process per system, while the converter works.
    std::string spawnError;
    // The threads share samples without a lock: this one writes lat, lon and cs2csError, the main
    // thread reads entry, x and y. The vector must not grow meanwhile, and the answers may be read
    // only after join.
    std::thread peer([&] {
        constexpr std::size_t kBatch = 24;
        for (std::size_t first = 0; first < samples.size() && spawnError.empty(); first += kBatch) {
            std::vector<Child> running;
            const std::size_t last = std::min(samples.size(), first + kBatch);
            for (std::size_t i = first; i < last && spawnError.empty(); ++i)
                running.push_back(startCs2cs(samples[i].entry->definition, samples[i].cs2csInput, spawnError));
            // Child i belongs to sample first + i: in the second batch, child 2 answers for sample
            // 26. After a failed start the children already running are still finished, and the
            // one with pid -1 is passed over.
            for (std::size_t i = 0; i < running.size(); ++i)
                if (running[i].pid > 0) finish(running[i], samples[first + i]);
        }
    });
    std::vector<Result> ours;
    std::vector<std::string> whyNot;
    for (const Sample& s : samples) {
        ours.push_back(
            convert(s.entry->code, "WGS84", s.x, s.y, s.entry->zone == coordconv::kNoZone ? 0 : s.entry->zone));
        // Fetched straight after its conversion, since the next call replaces the message.
        whyNot.push_back(coordconv::lastConversionError());
    }
    // Must come before the assertion, which returns from the test on failure; destroying a thread
    // that is still joinable ends the whole program.
    peer.join();
    ASSERT_TRUE(spawnError.empty()) << spawnError;

    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        const auto& e = *s.entry;
        SCOPED_TRACE(e.code + " zone " + std::to_string(e.zone) + " (" + e.definition + ") at " + s.x + " " + s.y);
        if (!s.cs2csError.empty()) {
            ADD_FAILURE() << s.cs2csError;
            continue;
        }
        const Result& r = ours[i];
        // A failed conversion leaves blanks in the outputs, and std::stod would throw on them.
        if (!r.ok) {
            ADD_FAILURE() << whyNot[i];
            continue;
        }
        EXPECT_NEAR(std::stod(r.latitude), s.lat, 1e-6);
        EXPECT_NEAR(std::stod(r.longitude), s.lon, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Cs2cs, ::testing::Range(0, kShards));
