/*
 * Converts single points between coordinate systems with PROJ, behind a small C interface.
 * LitFichier loads a parameter file into the one shared Converter, and Conversion then finds the
 * two systems in its catalog, gets a cached PROJ operation for the pair and writes the result as
 * text. A load must have succeeded before a conversion can. The two entry points report
 * differently: LitFichier returns 0 on success, Conversion returns 1. The reasons for failures
 * stay in the Converter until lastLoadErrors or lastConversionError asks for them.
 */
#include "coordconv/libconv.h"

#include <proj.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace coordconv {
namespace {

constexpr off_t kMaxFileSize = 1 << 20;
constexpr std::size_t kMaxCachedTransforms = 4096;

// Tells whether a path still names the same, unmodified file. Replacing the file normally shows in
// the inode, and an edit whose modification time was set back still shows in ctime.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileId& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// One source -> target transformation, ready for proj_trans on normalised axes.
struct Transform {
    PjPtr op;  // null when it could not be made
    double inFactor = 1.0;  // source unit -> source CRS axis unit
    double outFactor = 1.0;  // target CRS axis unit -> target unit
    std::string error;  // why op is null
};

// Axis-unit factor of a CRS for a caller's unit; 0 with error set when they do not fit.
double unitFactor(PJ_CONTEXT* ctx, PJ* crs, Unit unit, std::string& error) {
    PjPtr base;
    PJ* horizontal = crs;
    // Bound and compound systems wrap the horizontal one whose axes matter here. base owns the
    // inner object, so horizontal stays valid until the function returns.
    switch (proj_get_type(crs)) {
        case PJ_TYPE_BOUND_CRS:
            base.reset(proj_get_source_crs(ctx, crs));
            horizontal = base.get();
            break;
        case PJ_TYPE_COMPOUND_CRS:
            base.reset(proj_crs_get_sub_crs(ctx, crs, 0));
            horizontal = base.get();
            break;
        default: break;
    }
    if (!horizontal) {
        error = "definition has no horizontal system";
        return 0;
    }
    const PJ_TYPE type = proj_get_type(horizontal);
    const bool geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    if (!geographic && type != PJ_TYPE_PROJECTED_CRS) {
        error = "definition is neither geographic nor projected";
        return 0;
    }
    if (geographic != (unit == Unit::Degree)) {
        error = geographic ? "unit must be deg for a geographic system" : "unit deg needs a geographic system";
        return 0;
    }
    // The factor of the first axis serves for both. Writing the test as !(conv > 0) also refuses
    // NaN.
    PjPtr cs(proj_crs_get_coordinate_system(ctx, horizontal));
    double conv = 0;
    if (!cs || !proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &conv, nullptr, nullptr, nullptr) ||
        !(conv > 0)) {
        error = "definition has no axis unit";
        return 0;
    }
    // Kilometres on axes in metres give 1000 / 1, so 500 km becomes 500000. Metres on axes in feet
    // of 0.3048 m give about 3.2808. Degrees on axes in degrees give 1.
    switch (unit) {
        case Unit::Degree: return (M_PI / 180.0) / conv;  // conv: radians per axis unit
        case Unit::Kilometre: return 1000.0 / conv;  // conv: metres per axis unit
        case Unit::Metre: return 1.0 / conv;
    }
    return 0;
}

// Holds the catalog, the PROJ context and the caches. The public methods take mutex_ and the
// private ones rely on it being held; they must not lock it again, since std::mutex is not
// recursive. The lock also keeps two threads from using the PROJ context at once.
class Converter {
public:
    Converter() {
        ctx_ = proj_context_create();
        proj_context_set_enable_network(ctx_, 0);
        proj_log_level(ctx_, PJ_LOG_NONE);
    }
    // PROJ objects must go before the context they were made in. Members are destroyed only after
    // this body, so the caches are emptied by hand first.
    ~Converter() {
        memo_.clear();
        transforms_.clear();
        proj_context_destroy(ctx_);
    }

    // Returns 0 when the file is loaded, 1 when it cannot be read and 2 when it is too large. Any
    // failure also drops the catalog loaded before. Lines that did not parse do not make the load
    // fail; they are left for loadErrors.
    int32_t load(std::string path) {
        std::lock_guard lock(mutex_);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return unload(1);
        const FileId id{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        // An unchanged file is not parsed again. File times are coarse (a few milliseconds), so a
        // file changed just now may still show the old times: such a file is read and compared.
        const bool sameFile = catalog_ && path == path_ && id == id_;
        if (sameFile && !recentlyChanged(st)) return 0;
        if (st.st_size > kMaxFileSize) return unload(2);

        std::string text;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return unload(1);
        char buf[16384];
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                ok = false;
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
            // The file may have grown since stat, so the limit is applied again to what was really
            // read.
            if (text.size() > static_cast<std::size_t>(kMaxFileSize)) break;
        }
        ::close(fd);
        if (!ok) return unload(1);
        if (text.size() > static_cast<std::size_t>(kMaxFileSize)) return unload(2);

        // Equal text keeps the catalog, and with it the entry addresses that memo_ uses as keys. A
        // new catalog may place other entries at the same addresses, so memo_ must be emptied with
        // it. transforms_ can stay, as its keys are text.
        if (!catalog_ || text != text_) {
            catalog_ = std::make_unique<Catalog>(Catalog::parse(text));
            memo_.clear();
            text_ = std::move(text);
        }
        path_ = std::move(path);
        // Taken before the read, so a later change to the file gives an id that differs from this
        // one at the next load.
        id_ = id;
        return 0;
    }

    std::vector<LineError> loadErrors() {
        std::lock_guard lock(mutex_);
        return catalog_ ? catalog_->errors() : std::vector<LineError>{};
    }
    std::string conversionError() {
        std::lock_guard lock(mutex_);
        return error_;
    }

    // Converts one point, given in thousandths of the source unit; option is the zone of the
    // target system. On false the reason is in error_ and the output strings must not be used.
    bool convert(std::string_view source, std::string_view target, std::string_view xText, std::string_view yText,
                 int zone, int option, std::size_t northRoom, std::size_t eastRoom, std::string& northOut,
                 std::string& eastOut, std::string& zoneOut) {
        std::lock_guard lock(mutex_);
        error_.clear();
        if (!catalog_) return fail("no parameter file loaded");
        double x = 0, y = 0;
        if (!parseThousandths(xText, x) || !parseThousandths(yText, y)) return fail("X and Y must be whole numbers");
        const SystemEntry* from = catalog_->find(source, zone);
        if (!from) return fail("unknown source system " + std::string(source) + " zone " + std::to_string(zone));
        const SystemEntry* to = catalog_->find(target, option);
        if (!to) return fail("unknown target system " + std::string(target) + " zone " + std::to_string(option));
        // For a system in degrees x is the longitude and y the latitude.
        if (from->unit == Unit::Degree && (std::fabs(x) > 180 || std::fabs(y) > 90))
            return fail("longitude or latitude out of range");

        const Transform& t = transform(*from, *to);
        if (!t.op) return fail(t.error);
        // The operation is cached and shared between calls, so an error left by an earlier point
        // must not be blamed on this one.
        proj_errno_reset(t.op.get());
        const PJ_COORD out = proj_trans(t.op.get(), PJ_FWD, proj_coord(x * t.inFactor, y * t.inFactor, 0, 0));
        double east = out.xy.x * t.outFactor, north = out.xy.y * t.outFactor;
        if (proj_errno(t.op.get()) != 0 || !std::isfinite(east) || !std::isfinite(north))
            return fail("PROJ could not transform the point");
        if (to->unit == Unit::Degree) {
            // Rounding may carry a pole slightly past 90, so a tiny excess is clamped and only a
            // larger one refused.
            if (std::fabs(north) > 90 + 1e-9) return fail("latitude out of range");
            north = std::clamp(north, -90.0, 90.0);
            // Brings the longitude back within half a turn: 190 becomes -170.
            if (std::fabs(east) > 180) east = std::remainder(east, 360.0);
        }
        // Kilometres with 6 decimals and metres with 3 both resolve a millimetre; 7 decimals of a
        // degree are about a centimetre on the ground.
        const int decimals = to->unit == Unit::Degree ? 7 : to->unit == Unit::Kilometre ? 6 : 3;
        northOut = formatFixed(north, decimals);
        eastOut = formatFixed(east, decimals);
        // Equality fails too, because the closing NUL needs a byte. A null or empty buffer arrives
        // as room 0 and is refused here, before Conversion copies anything into it.
        if (northOut.size() >= northRoom || eastOut.size() >= eastRoom) return fail("output buffer too small");
        zoneOut = to->zone == kNoZone ? std::string() : std::to_string(to->zone);
        return true;
    }

private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    static bool recentlyChanged(const struct stat& st) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // The later of the two times counts. A time in the future gives a negative difference and
        // also passes as recent, so such a file is read again.
        const auto latest = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
        return now.tv_sec - latest < 2;
    }

    // Leaves the converter as if nothing were loaded and hands result back for load to return. id_
    // may keep its old value, since load looks at catalog_ first.
    int32_t unload(int32_t result) {
        catalog_.reset();
        text_.clear();
        memo_.clear();
        path_.clear();
        return result;
    }

    // Thousandths of a unit, as a whole number with an optional sign.
    static bool parseThousandths(std::string_view s, double& value) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        bool negative = false;
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
            negative = s.front() == '-';
            s.remove_prefix(1);
        }
        // Fifteen digits stay below 2^53, so the whole number is exact as a double. The second
        // sign test stops "+-5", which from_chars would read as -5.
        if (s.empty() || s.size() > 15 || s.front() == '-' || s.front() == '+') return false;
        long long whole = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), whole);
        if (ec != std::errc{} || ptr != s.data() + s.size()) return false;
        // "-1500" gives -1.5.
        value = static_cast<double>(negative ? -whole : whole) / 1000.0;
        return true;
    }

    static std::string formatFixed(double v, int decimals) {
        if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;  // no "-0.000"
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        return std::string(buf, r.ptr);
    }

    // Looks in two caches: memo_ finds a pair of entries by address without building a string,
    // transforms_ finds it by units and definitions and so survives a new catalog. A failed
    // transformation is cached as well, with its error, and is not tried again while it stays
    // there.
    const Transform& transform(const SystemEntry& from, const SystemEntry& to) {
        const auto key = std::make_pair(&from, &to);
        if (const auto it = memo_.find(key); it != memo_.end()) return *it->second;
        // The units belong in the key because the factors depend on them. A definition comes from
        // a single line, so the newline separates the two halves without doubt.
        std::string defKey = std::string(unitName(from.unit)) + ' ' + from.definition + '\n' +
                             std::string(unitName(to.unit)) + ' ' + to.definition;
        auto it = transforms_.find(defKey);
        if (it == transforms_.end()) {
            if (transforms_.size() >= kMaxCachedTransforms) {
                // memo_ points into transforms_, so it has to be emptied along with it.
                memo_.clear();
                transforms_.clear();
            }
            it = transforms_.emplace(std::move(defKey), make(from, to)).first;
        }
        // The address stays good when the map grows, as unordered_map does not move its elements.
        memo_.emplace(key, &it->second);
        return it->second;
    }

    Transform make(const SystemEntry& from, const SystemEntry& to) {
        Transform t;
        PjPtr src(proj_create(ctx_, from.definition.c_str()));
        PjPtr dst(proj_create(ctx_, to.definition.c_str()));
        if (!src || !dst) {
            t.error = "PROJ does not know the definition of " + (src ? to.code : from.code);
            return t;
        }
        t.inFactor = unitFactor(ctx_, src.get(), from.unit, t.error);
        const double outAxis = unitFactor(ctx_, dst.get(), to.unit, t.error);
        if (t.inFactor == 0 || outAxis == 0) return t;
        // unitFactor leads from unit to axis and the result needs the way back: for kilometres on
        // axes in metres 1000 becomes 0.001, and 500000 is given as 500.
        t.outFactor = 1.0 / outAxis;
        PjPtr op(proj_create_crs_to_crs_from_pj(ctx_, src.get(), dst.get(), nullptr, nullptr));
        // Gives longitude or easting first whatever order the definitions declare, which convert
        // relies on when it fills and reads the coordinates.
        if (op) t.op.reset(proj_normalize_for_visualization(ctx_, op.get()));
        if (!t.op) t.error = "PROJ has no transformation from " + from.code + " to " + to.code;
        return t;
    }

    std::mutex mutex_;
    PJ_CONTEXT* ctx_ = nullptr;
    std::unique_ptr<Catalog> catalog_;
    std::string path_;
    std::string text_;  // what catalog_ was parsed from
    // The file as it was at the last successful load.
    FileId id_;
    std::string error_;
    std::unordered_map<std::string, Transform> transforms_;  // by units and definitions
    std::map<std::pair<const SystemEntry*, const SystemEntry*>, Transform*> memo_;  // for the current catalog
};

// Created on the first call, which the language makes thread-safe, and shared by all the entry
// points below.
Converter& converter() {
    static Converter instance;
    return instance;
}

// The text ends at the first NUL or at the given length, whichever comes first, so a buffer
// without a terminator is not overrun. A null pointer gives an empty text.
std::string_view textOf(const char* p, int32_t lengthWithTerminator) {
    if (!p || lengthWithTerminator <= 0) return {};
    return {p, strnlen(p, static_cast<std::size_t>(lengthWithTerminator))};
}

}  // namespace

std::vector<LineError> lastLoadErrors() { return converter().loadErrors(); }
std::string lastConversionError() { return converter().conversionError(); }

}  // namespace coordconv

extern "C" int32_t LitFichier(const char* path, int32_t pathLength) {
    if (!path || pathLength <= 0) return 1;
    return coordconv::converter().load(std::string(path, strnlen(path, static_cast<std::size_t>(pathLength))));
}

extern "C" int32_t Conversion(const char* source, int32_t sourceLength, const char* target, int32_t targetLength,
                              const char* x, int32_t xLength, const char* y, int32_t yLength, int32_t zone,
                              char** third, char* latitude, int32_t latitudeLength, char* longitude,
                              int32_t longitudeLength, int32_t option) {
    using namespace coordconv;
    const std::size_t northRoom = latitude && latitudeLength > 0 ? static_cast<std::size_t>(latitudeLength) : 0;
    const std::size_t eastRoom = longitude && longitudeLength > 0 ? static_cast<std::size_t>(longitudeLength) : 0;
    std::string north, east, zoneText;
    if (!converter().convert(textOf(source, sourceLength), textOf(target, targetLength), textOf(x, xLength),
                             textOf(y, yLength), zone, option, northRoom, eastRoom, north, east, zoneText))
        return 0;
    // convert has checked that both texts and their closing NUL fit, which also rules out null
    // pointers here.
    std::memcpy(latitude, north.c_str(), north.size() + 1);
    std::memcpy(longitude, east.c_str(), east.size() + 1);
    if (third && *third) std::memcpy(*third, zoneText.c_str(), zoneText.size() + 1);
    return 1;
}
