/*
 * Opens a SANE device under a lock file, reads and sets its options, and scans one image from it.
 * acquire() runs sane_start, sane_get_parameters and a sane_read loop for each frame and hands the
 * bytes to a FrameAssembler, which builds the picture. A ReaderWatch made for each frame follows
 * the threads that appeared during sane_start, so that they can finish before the backend ends
 * them. The options are asked of the library anew at each call, because setting one may change
 * others. handle_ and lock_ belong together: open() takes the lock first and close() drops it
 * last.
 */
#include "scan/scandevice.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sane/sane.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "scan/frameassembler.h"
#include "scan/sane.h"

namespace scan {

namespace {

SANE_Handle sane(void* handle) { return static_cast<SANE_Handle>(handle); }

QString statusText(SANE_Status status) { return QString::fromLocal8Bit(sane_strstatus(status)); }

// The device name is written in hex, so that a slash or colon in it cannot upset the path:
// "test:0" becomes 746573743a30. All programs that are to exclude each other must arrive at the
// same folder and name.
QString lockPath(const QString& device) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
    return folder + QStringLiteral("/korvella-scanner-") + QString::fromLatin1(device.toUtf8().toHex()) +
           QStringLiteral(".lock");
}

// An allocation limit of 0 means no limit in Qt; 256 MB is used then, so that a scan still has a
// bound.
qint64 defaultLimit() {
    const int mb = QImageReader::allocationLimit();
    return qint64(mb > 0 ? mb : 256) * 1024 * 1024;
}

QString unitName(SANE_Unit unit) {
    switch (unit) {
        case SANE_UNIT_PIXEL: return QStringLiteral("pel");
        case SANE_UNIT_BIT: return QStringLiteral("bit");
        case SANE_UNIT_MM: return QStringLiteral("mm");
        case SANE_UNIT_DPI: return QStringLiteral("dpi");
        case SANE_UNIT_PERCENT: return QStringLiteral("%");
        case SANE_UNIT_MICROSECOND: return QStringLiteral("us");
        default: return {};
    }
}

FrameFormat frameFormat(const SANE_Parameters& p) {
    FrameFormat f;
    switch (p.format) {
        case SANE_FRAME_GRAY: f.kind = FrameFormat::Gray; break;
        case SANE_FRAME_RGB: f.kind = FrameFormat::Rgb; break;
        case SANE_FRAME_RED: f.kind = FrameFormat::Red; break;
        case SANE_FRAME_GREEN: f.kind = FrameFormat::Green; break;
        case SANE_FRAME_BLUE: f.kind = FrameFormat::Blue; break;
        default: f.depth = 0; break;  // refused by the assembler
    }
    // For an unknown frame type the depth stays 0 whatever the device reports, and begin() refuses
    // it with error 2.
    if (f.depth) f.depth = p.depth;
    f.pixelsPerLine = p.pixels_per_line;
    f.bytesPerLine = p.bytes_per_line;
    // Any negative count becomes -1, the one value FrameAssembler takes for an unknown height.
    f.lines = p.lines < 0 ? -1 : p.lines;
    f.last = p.last_frame;
    return f;
}

// The threads of this process.
std::set<long> ownThreads() {
    std::set<long> found;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        // Each entry is named by a thread's number; the test skips "." and "..".
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') found.insert(std::strtol(e->d_name, nullptr, 10));
        ::closedir(dir);
    }
    return found;
}

// A backend may read the device in a thread of its own in this process (SANE's test backend does)
// and end it with an asynchronous cancel. Caught in malloc or on its way out, that thread leaves the
// allocator locked, and the program hangs at a later allocation or at exit. So before the backend
// ends its reader (as it reads the last bytes, and at sane_cancel) the reader gets the chance to
// end by itself: when all its bytes are waiting, or when the rest is drained from its select fd.
class ReaderWatch {
public:
    // Must be built right after sane_start, with the thread list taken just before it: what is new
    // in between counts as the reader. With no new thread, or no select fd from the backend, fd_
    // stays -1.
    ReaderWatch(SANE_Handle h, const std::set<long>& before) {
        for (long t : ownThreads())
            if (!before.count(t)) threads_.push_back(t);
        SANE_Int fd = -1;
        if (!threads_.empty() && sane_get_select_fd(h, &fd) == SANE_STATUS_GOOD) fd_ = fd;
    }

    // Waits for the reader once it has written the rest of the frame.
    void beforeRead(qint64 remaining) {
        if (fd_ < 0 || remaining <= 0 || !running()) return;
        int waiting = 0;
        // FIONREAD tells how many bytes wait unread. With 30000 still to come and 30000 waiting,
        // the reader has nothing left to write and can end. Nothing is drained here, because
        // sane_read still needs those bytes.
        if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting >= remaining) letEnd(false);
    }

    // Before a cancel: the rest drained until the reader has ended, for two seconds at most.
    void beforeCancel() {
        if (threads_.empty()) return;
        // Without a descriptor the data cannot be drained, so the reader just gets a fixed pause.
        if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        else letEnd(true);
    }

private:
    // A thread counts as running as long as its entry under /proc/self/task exists.
    bool running() const {
        for (long t : threads_)
            if (::access(QByteArray("/proc/self/task/" + QByteArray::number(qlonglong(t))).constData(), F_OK) == 0)
                return true;
        return false;
    }

    // Waits until the reader's threads are gone or two seconds have passed. Draining throws the
    // data away, which frees a reader blocked on a full pipe; it is only for a scan whose
    // remaining bytes nobody wants.
    void letEnd(bool drain) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::vector<char> scratch(64 * 1024);
        while (running() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (drain && ::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                if (::read(fd_, scratch.data(), scratch.size()) <= 0 && errno != EINTR && errno != EAGAIN)
                    drain = false;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // With the list empty running() is false, so later calls return at once and the wait is
        // not paid twice for one frame.
        threads_.clear();  // ended, or given up on
    }

    std::vector<long> threads_;
    int fd_ = -1;
};

}  // namespace

ScanDevice::ScanDevice() : limit_(defaultLimit()) {}

ScanDevice::~ScanDevice() { close(); }

// Closes a device opened before, then takes the lock, and only then calls sane_open, so a program
// that finds the lock held never touches the scanner. If the lock file cannot be made, the open
// goes on without one.
ScanFailure ScanDevice::open(const QString& name) {
    close();
    if (!available()) return {kNoManager, unavailableReason()};
    if (name.isEmpty()) return {kOpenFailed, {}};
    const QByteArray path = QFile::encodeName(lockPath(name));
    // O_CLOEXEC matters: a program started from here would otherwise inherit the descriptor and
    // keep the lock after close().
    lock_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        // Noted before ::close, which may change errno.
        const bool busy = errno == EWOULDBLOCK;
        ::close(lock_);
        lock_ = -1;
        if (busy) return {kOpenFailed, statusText(SANE_STATUS_DEVICE_BUSY)};
    }
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.toLocal8Bit().constData(), &handle);
    if (status != SANE_STATUS_GOOD || !handle) {
        // Drops the lock again, so that a failed open does not keep others out.
        close();
        return {kOpenFailed, statusText(status == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : status)};
    }
    handle_ = handle;
    name_ = name;
    return {};
}

// May be called at any time, also twice. The device is closed before the lock goes, so the next
// holder of the lock finds it free.
void ScanDevice::close() {
    if (handle_) sane_close(sane(handle_));
    handle_ = nullptr;
    name_.clear();
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

std::vector<OptionInfo> ScanDevice::options() const {
    std::vector<OptionInfo> found;
    if (!handle_) return found;
    // Option 0 holds the number of options, so the list starts at 1; a null descriptor marks its
    // end.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(sane(handle_), i);
        if (!d) break;
        // Groups and buttons carry no value, and an option without a name could not be asked for.
        if (!d->name || !*d->name || d->type == SANE_TYPE_GROUP || d->type == SANE_TYPE_BUTTON) continue;
        OptionInfo o;
        o.name = QString::fromLatin1(d->name);
        o.title = d->title ? QString::fromLocal8Bit(d->title) : o.name;
        o.unit = unitName(d->unit);
        o.active = SANE_OPTION_IS_ACTIVE(d->cap);
        o.settable = SANE_OPTION_IS_SETTABLE(d->cap);
        // The size is in bytes. A number option larger than one word is an array and becomes
        // Other, and its value is not read.
        const bool single = d->type == SANE_TYPE_STRING || d->size == SANE_Int(sizeof(SANE_Word));
        o.type = !single                       ? OptionInfo::Other
                 : d->type == SANE_TYPE_BOOL   ? OptionInfo::Bool
                 : d->type == SANE_TYPE_INT    ? OptionInfo::Int
                 : d->type == SANE_TYPE_FIXED  ? OptionInfo::Fixed
                 : d->type == SANE_TYPE_STRING ? OptionInfo::String
                                               : OptionInfo::Other;
        // Fixed numbers have 16 bits after the point: the word 98304 is 98304 / 65536 = 1.5. The
        // choices, the range and the value all go through here, so they are in the same scale.
        const auto number = [&](SANE_Word w) { return o.type == OptionInfo::Fixed ? SANE_UNFIX(w) : double(w); };
        if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
            for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
                o.strings << QString::fromLocal8Bit(*s);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            // The first word is the count: {3, 75, 150, 300} gives 75, 150 and 300.
            for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k) o.numbers << number(d->constraint.word_list[k]);
        } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            o.range = true;
            o.min = number(d->constraint.range->min);
            o.max = number(d->constraint.range->max);
            o.quant = number(d->constraint.range->quant);
        }
        // SANE reads a value only from an active option with the soft-detect capability; for the
        // others o.value stays invalid.
        if (o.active && (d->cap & SANE_CAP_SOFT_DETECT) && o.type != OptionInfo::Other) {
            // At least one word long for the copy below, and one zero byte longer than the option,
            // so that a text filling its whole size still ends.
            std::vector<char> buffer(std::max<size_t>(size_t(d->size), sizeof(SANE_Word)) + 1, 0);
            if (sane_control_option(sane(handle_), i, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) ==
                SANE_STATUS_GOOD) {
                SANE_Word w;
                std::memcpy(&w, buffer.data(), sizeof w);
                if (o.type == OptionInfo::String) o.value = QString::fromLocal8Bit(buffer.data());
                else if (o.type == OptionInfo::Bool) o.value = w != SANE_FALSE;
                else o.value = number(w);
            }
        }
        found.push_back(std::move(o));
    }
    return found;
}

std::optional<OptionInfo> ScanDevice::option(const QString& name) const {
    // Each call reads all the options with their values from the device, so fetch options() once
    // when several are needed.
    for (OptionInfo& o : options())
        if (o.name == name) return std::move(o);
    return std::nullopt;
}

// Gives the number SANE knows the option by, always above 0, or -1. Groups and buttons are not
// skipped here; setOption() refuses them by their type.
int ScanDevice::optionIndex(const QString& name) const {
    if (!handle_) return -1;
    const QByteArray wanted = name.toLatin1();
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(sane(handle_), i);
        if (!d) return -1;
        if (d->name && wanted == d->name) return i;
    }
}

ScanFailure ScanDevice::setOption(const QString& name, const QVariant& value) {
    const int index = optionIndex(name);
    const SANE_Option_Descriptor* d = index > 0 ? sane_get_option_descriptor(sane(handle_), index) : nullptr;
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) return {kCapabilityFailed, {}};
    std::vector<char> buffer(std::max<size_t>(size_t(d->size), sizeof(SANE_Word)) + 1, 0);
    SANE_Word w = 0;
    switch (d->type) {
        case SANE_TYPE_BOOL: w = value.toBool() ? SANE_TRUE : SANE_FALSE; break;
        // Rounded to the nearest whole number: 299.6 sets 300.
        case SANE_TYPE_INT: w = SANE_Word(std::lround(value.toDouble())); break;
        case SANE_TYPE_FIXED: w = SANE_FIX(value.toDouble()); break;
        case SANE_TYPE_STRING: {
            const QByteArray text = value.toString().toLocal8Bit();
            // The option's size includes the closing zero: a size of 8 takes 7 bytes of text. The
            // rest of the buffer is already zero.
            if (text.size() >= d->size) return {kCapabilityFailed, {}};
            std::memcpy(buffer.data(), text.constData(), size_t(text.size()));
            break;
        }
        default: return {kCapabilityFailed, {}};
    }
    if (d->type != SANE_TYPE_STRING) {
        // Only one word was filled in, so an option that expects an array is refused.
        if (d->size != SANE_Int(sizeof(SANE_Word))) return {kCapabilityFailed, {}};
        std::memcpy(buffer.data(), &w, sizeof w);
    }
    // The last argument could report that other options changed. It is null here, so callers see
    // such changes only by reading the options again.
    const SANE_Status status = sane_control_option(sane(handle_), index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
    if (status != SANE_STATUS_GOOD) return {kCapabilityFailed, statusText(status)};
    return {};
}

// Runs one round of the outer loop for each frame: one for gray or RGB, several for a three-pass
// scan. A break in the read loop leaves only that loop; result.failure and result.cancelled then
// decide whether the outer one ends too. Every way out of the loop passes the common end, where
// sane_cancel is called.
ScanDevice::Acquired ScanDevice::acquire(const Progress& progress) {
    Acquired result;
    if (!handle_) {
        result.failure = {kOpenFailed, {}};
        return result;
    }
    SANE_Handle h = sane(handle_);
    FrameAssembler frames(limit_);
    std::vector<SANE_Byte> buffer(256 * 1024);
    qint64 done = 0, total = -1;
    bool cutShort = false;  // the backend's reader may still be running
    std::optional<ReaderWatch> reader;
    // Sorts a SANE status that is not good: a cancel is no failure, lack of memory is error 101,
    // and everything else error 2.
    const auto stop = [&](SANE_Status status) {
        if (status == SANE_STATUS_CANCELLED) result.cancelled = true;
        else if (status == SANE_STATUS_NO_MEM) result.failure = {kLockFailed, statusText(status)};
        else result.failure = {kEnableFailed, statusText(status)};
    };
    while (!frames.complete()) {
        const std::set<long> before = ownThreads();
        SANE_Status status = sane_start(h);
        // Replaces the watch of the frame before. It is made before the status is tested, so it is
        // there for the end of a failed start too.
        reader.emplace(h, before);
        if (status != SANE_STATUS_GOOD) {
            stop(status);
            break;
        }
        SANE_Parameters p{};
        status = sane_get_parameters(h, &p);
        if (status != SANE_STATUS_GOOD) {
            stop(status);
            break;
        }
        const FrameFormat format = frameFormat(p);
        if (ScanFailure failure = frames.begin(format)) {
            result.failure = failure;
            break;
        }
        if (format.lines > 0) {
            // Colour passes come as three frames: 1000 bytes a line and 500 lines make a total of
            // 1500000 instead of 500000. With an unknown height total stays as it was, -1 on the
            // first frame.
            const int passes = format.kind == FrameFormat::Gray || format.kind == FrameFormat::Rgb ? 1 : 3;
            total = qint64(format.bytesPerLine) * format.lines * passes;
        }
        qint64 frameBytes = 0;
        const qint64 frameTotal = format.lines > 0 ? qint64(format.bytesPerLine) * format.lines : -1;
        for (;;) {
            SANE_Int got = 0;
            // Before each read, because this read may be the one that takes the last bytes, upon
            // which the backend ends its reader.
            if (frameTotal > 0) reader->beforeRead(frameTotal - frameBytes);
            status = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &got);
            // The normal end of a frame, not a failure; frames.end() below finds out whether lines
            // are missing.
            if (status == SANE_STATUS_EOF) break;
            if (status != SANE_STATUS_GOOD) {
                stop(status);
                break;
            }
            if (ScanFailure failure = frames.add(reinterpret_cast<const char*>(buffer.data()), got)) {
                result.failure = failure;
                break;
            }
            done += got;
            frameBytes += got;
            if (progress && !progress(done, total)) {
                result.cancelled = true;
                break;
            }
        }
        // Bytes may still be on their way after a failure, a cancel or a frame shorter than
        // promised. A frame of unknown height that ran to its end does not count as cut short.
        cutShort = result.failure || result.cancelled || (frameTotal > 0 && frameBytes < frameTotal);
        if (result.failure || result.cancelled) break;
        if (ScanFailure failure = frames.end()) {
            result.failure = failure;
            break;
        }
    }
    // Has to come before sane_cancel, which ends the reader by force. A failure before the first
    // read leaves cutShort false, hence the second test.
    if ((cutShort || result.failure) && reader) reader->beforeCancel();
    // Ends the scan, and with it a feeder's further pages.
    sane_cancel(h);
    if (!result.failure && !result.cancelled) {
        // Empty when a frame came short; failure then stays unset, so callers must test the image
        // as well.
        result.image = frames.take();
        // A last report with done equal to total, so that a progress display reaches its end. Its
        // answer is ignored, as there is nothing left to cancel.
        if (progress) progress(total < 0 ? done : total, total < 0 ? done : total);
    }
    return result;
}

}  // namespace scan
