#include "winlib/inifile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "winlib/codepage.h"

namespace winlib {
namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

thread_local IniProblem tLastProblem;
thread_local int tOwnReports = 0;

std::mutex& reporterMutex() {
    static std::mutex m;
    return m;
}
IniFile::Reporter& reporter() {
    static IniFile::Reporter r;
    return r;
}

// Records the outcome for lastProblem and the reporter; returns whether it was sound.
bool outcome(IniProblem problem, bool report) {
    tLastProblem = problem;
    if (report && tOwnReports == 0) {
        IniFile::Reporter r;
        {
            const std::lock_guard<std::mutex> lock(reporterMutex());
            r = reporter();
        }
        if (r) r(problem);
    }
    return !problem;
}

// One read-modify-write of the file, excluded from every other: a lock on "<file>.lock", opened
// afresh each time so that it is held by this open description alone (also against other objects
// and threads of this process). The lock file itself is never removed, so all share one. A lock
// file this user may not write (made by another user) is locked through a read-only descriptor;
// one that cannot be opened at all fails the change with its reason, never silently.
class ChangeLock {
public:
    explicit ChangeLock(const QString& path) : lockPath_(path + QStringLiteral(".lock")) {
        const QByteArray name = QFile::encodeName(lockPath_);
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            problem_ = {IniProblem::NoLock, lockPath_, systemReason(errno)};
            return;
        }
        // A writer holds it for one load and save; a holder stuck far longer is given up on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            const int r = tryLock();
            if (r > 0) return;
            if (r < 0) {
                // A file system without locks has nobody to exclude through them.
                if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return;
                problem_ = {IniProblem::NoLock, lockPath_, systemReason(errno)};
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                problem_ = {IniProblem::Busy, path, {}};
                return;
            }
            std::this_thread::sleep_for(pause);
            if (pause < std::chrono::milliseconds(16)) pause *= 2;
        }
    }
    ~ChangeLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the description releases the lock
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
    const IniProblem& problem() const { return problem_; }

private:
    // 1 locked, 0 held by another, -1 no lock possible (errno says why).
    int tryLock() {
#ifdef F_OFD_SETLK
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 1;
        if (errno == EAGAIN || errno == EACCES) return 0;
        // EINVAL: a kernel without OFD locks; EBADF: a read-only descriptor
        if (errno != EINVAL && errno != EBADF) return -1;
#endif
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 1;
        return errno == EWOULDBLOCK ? 0 : -1;
    }
    QString lockPath_;
    int fd_ = -1;
    IniProblem problem_;
};

struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    QString text;  // the line as in the file, without its line end
    QString name;  // section or key name, trimmed
    QString value;  // entry value as written after '='
};

Line classify(const QString& text) {
    Line line;
    line.text = text;
    const QString t = trimBlanks(text);
    if (t.startsWith(u'[')) {
        line.kind = Line::Section;
        qsizetype close = t.indexOf(u']');
        line.name = trimBlanks(t.mid(1, close < 0 ? -1 : close - 1));
    } else if (!t.startsWith(u';')) {
        qsizetype eq = t.indexOf(u'=');
        if (eq > 0) {
            line.name = trimBlanks(t.left(eq));
            if (!line.name.isEmpty()) {
                line.kind = Line::Entry;
                line.value = t.mid(eq + 1);
            }
        }
    }
    return line;
}

// The whole file as lines. A missing file reads as empty; anything the parser does not understand
// stays an Other line, so a damaged file is used as far as it goes and kept on rewrite. A file that
// cannot be read whole as our text reads as empty too, with the problem, and is never rewritten.
struct Loaded {
    std::vector<Line> lines;
    IniProblem problem;
};

Loaded load(const QString& path) {
    Loaded out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (f.exists()) out.problem = {IniProblem::Unreadable, path, f.errorString()};
        return out;
    }
    const qint64 size = f.size();
    if (size > IniFile::kMaxFileSize) {
        out.problem = {IniProblem::TooLarge, path, QString::number(size)};
        return out;
    }
    QByteArray data = f.read(IniFile::kMaxFileSize + 1);
    if (data.size() > IniFile::kMaxFileSize) {  // grew, or a device without a size
        out.problem = {IniProblem::TooLarge, path, QString::number(data.size())};
        return out;
    }
    if (f.error() != QFileDevice::NoError) {
        out.problem = {IniProblem::Unreadable, path, f.errorString()};
        return out;
    }
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        out.problem = {IniProblem::Utf16, path, {}};
        return out;
    }
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);  // a byte-order mark some editors add
    // CR LF, LF and a lone CR (older Mac editors) each end a line.
    qsizetype from = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r') continue;
        out.lines.push_back(classify(fromCp1252(data.mid(from, i - from))));
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
        from = i + 1;
    }
    if (from < n) out.lines.push_back(classify(fromCp1252(data.mid(from))));
    return out;
}

// Writes everything or returns false with errno set.
bool writeAll(int fd, const char* p, qsizetype size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, p, size_t(size));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        size -= w;
    }
    return true;
}

// The new contents go to a temporary file beside the file (beside a symbolic link's target, which
// stays a link), which is written, synced and closed, each step checked, before it is renamed over
// the file; on any failure it is removed and the file keeps what it held.
IniProblem save(const QString& path, const std::vector<Line>& lines) {
    QByteArray out;
    for (const Line& l : lines) {
        out += toCp1252(l.text);
        out += "\r\n";
    }
    const QFileInfo info(path);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    static std::atomic<unsigned> serial{0};
    const QString temp = target + QStringLiteral(".%1-%2.tmp").arg(::getpid()).arg(serial++);
    const QByteArray tempName = QFile::encodeName(temp), targetName = QFile::encodeName(target);
    const auto failed = [&](int error) { return IniProblem{IniProblem::NotWritten, path, systemReason(error)}; };

    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return failed(errno);
    struct stat old = {};
    bool ok = true;
    int error = 0;
    if (::stat(targetName.constData(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // keep its access
    if (!writeAll(fd, out.constData(), out.size()) || ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempName.constData(), targetName.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return failed(error);
    }
    // The rename itself reaches the disk with the folder; where that cannot be synced, the file is
    // already whole under its name.
    const int dir =
        ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// First section of that name: [header index, end) where end is the next section header.
struct Span {
    qsizetype header = -1, end = -1;
};

Span findSection(const std::vector<Line>& lines, const QString& section) {
    Span s;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        if (lines[i].kind != Line::Section) continue;
        if (s.header >= 0) {
            s.end = i;
            return s;
        }
        if (sameName(lines[i].name, section)) s.header = i;
    }
    if (s.header >= 0) s.end = qsizetype(lines.size());
    return s;
}

qsizetype findEntry(const std::vector<Line>& lines, const Span& s, const QString& key) {
    for (qsizetype i = s.header + 1; i < s.end; ++i)
        if (lines[i].kind == Line::Entry && sameName(lines[i].name, key)) return i;
    return -1;
}

// The value as the profile functions give it: blanks around it and one pair of matching quotes dropped.
QString profileValue(const QString& raw) {
    QString v = trimBlanks(raw);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
    return v;
}

QString oneLine(QString value) {
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

QString describe(const QString& name) { return name.size() > 60 ? name.left(57) + QStringLiteral("...") : name; }

// What a change cannot hold, before anything is loaded.
IniProblem refusal(const std::vector<IniChange>& changes, const QString& path) {
    for (const IniChange& c : changes) {
        if (!IniFile::validSection(c.section)) return {IniProblem::BadName, path, describe(c.section)};
        if (c.kind != IniChange::DeleteSection && !IniFile::validKey(c.key))
            return {IniProblem::BadName, path, describe(c.key)};
        for (const QString* text : {&c.section, &c.key, &c.value})
            if (!IniFile::unstorable(*text).isEmpty()) return {IniProblem::NoCp1252Form, path, describe(*text)};
    }
    return {};
}

// Applies one step to the lines; true when they changed.
bool applyStep(std::vector<Line>& lines, const IniChange& c) {
    const QString sec = trimBlanks(c.section);
    if (c.kind == IniChange::DeleteSection) {
        bool changed = false;
        for (;;) {
            const Span s = findSection(lines, sec);
            if (s.header < 0) return changed;
            lines.erase(lines.begin() + s.header, lines.begin() + s.end);
            changed = true;
        }
    }
    const QString k = trimBlanks(c.key);
    Span s = findSection(lines, sec);
    if (c.kind == IniChange::DeleteKey) {
        if (s.header < 0) return false;
        bool changed = false;
        for (qsizetype i = s.end - 1; i > s.header; --i) {
            if (lines[i].kind == Line::Entry && sameName(lines[i].name, k)) {
                lines.erase(lines.begin() + i);
                changed = true;
            }
        }
        return changed;
    }
    if (s.header < 0) {
        if (!lines.empty() && !trimBlanks(lines.back().text).isEmpty()) lines.push_back(classify(QString()));
        lines.push_back(classify(u'[' + sec + u']'));
        s.header = qsizetype(lines.size()) - 1;
        s.end = qsizetype(lines.size());
    }
    const qsizetype i = findEntry(lines, s, k);
    if (i >= 0) {
        // Keep the key as the file spells it.
        lines[i] = classify(lines[i].name + u'=' + oneLine(c.value));
        return true;
    }
    qsizetype at = s.header + 1;
    for (qsizetype j = s.header + 1; j < s.end; ++j)
        if (lines[j].kind == Line::Entry) at = j + 1;
    lines.insert(lines.begin() + at, classify(k + u'=' + oneLine(c.value)));
    return true;
}

}  // namespace

QString IniProblem::text() const {
    const auto tr = [](const char* s) { return QCoreApplication::translate("IniFile", s); };
    const QString file = QFileInfo(path).fileName();
    switch (kind) {
        case None: return {};
        case NoCp1252Form:
            return tr("%1 cannot hold \"%2\": it keeps only characters of Windows-1252. Nothing was changed.")
                .arg(file, detail);
        case BadName: return tr("%1 cannot hold a setting named \"%2\". Nothing was changed.").arg(file, detail);
        case Busy:
            return tr("The settings could not be saved: another program keeps %1 locked. The file keeps what it held.")
                .arg(path);
        case NoLock:
            return tr("The settings could not be saved: the lock file %1 cannot be used (%2). The settings file keeps "
                      "what it held.")
                .arg(path, detail);
        case Utf16:
            return tr("%1 is stored as UTF-16 text, which Korvella cannot read: its settings are not used and it is "
                      "not changed. Save it as ANSI (Windows-1252) text.")
                .arg(path);
        case TooLarge:
            return tr("%1 is too large for a settings file (%2 bytes, at most %3): its settings are not used and it is "
                      "not changed.")
                .arg(path, detail, QString::number(IniFile::kMaxFileSize));
        case Unreadable:
            return tr("%1 cannot be read (%2): its settings are not used and it is not changed.").arg(path, detail);
        case NotWritten:
            return tr("The settings could not be saved in %1 (%2). The file keeps what it held.").arg(path, detail);
    }
    return {};
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

IniProblem IniFile::lastProblem() { return tLastProblem; }

void IniFile::setReporter(Reporter r) {
    const std::lock_guard<std::mutex> lock(reporterMutex());
    reporter() = std::move(r);
}

IniFile::OwnReport::OwnReport() { ++tOwnReports; }
IniFile::OwnReport::~OwnReport() { --tOwnReports; }

QString IniFile::unstorable(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair of surrogates is one character.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        i += n - 1;
        bool lossy = false;
        toCp1252(c, &lossy);
        if (lossy && !out.contains(c)) out += c;
    }
    return out;
}

bool IniFile::validSection(const QString& section) {
    const QString t = trimBlanks(section);
    return !t.isEmpty() && !t.contains(u']') && !t.contains(u'\n') && !t.contains(u'\r');
}

bool IniFile::validKey(const QString& key) {
    const QString t = trimBlanks(key);
    return !t.isEmpty() && !t.contains(u'=') && !t.startsWith(u'[') && !t.startsWith(u';') && !t.contains(u'\n') &&
           !t.contains(u'\r');
}

std::optional<QString> IniFile::profileString(const QString& section, const QString& key) const {
    const Loaded file = load(path_);
    outcome(file.problem, bool(file.problem));
    const Span s = findSection(file.lines, trimBlanks(section));
    if (s.header < 0) return std::nullopt;
    const qsizetype i = findEntry(file.lines, s, trimBlanks(key));
    if (i < 0) return std::nullopt;
    return profileValue(file.lines[i].value);
}

QString IniFile::readString(const QString& section, const QString& key) {
    std::optional<QString> v = profileString(section, key);
    if (!v) {
        // Settings read once appear in the file, so the user can find and edit them; the look and
        // the write-back are one change (change() looks again), so a key written meanwhile is kept.
        if (tLastProblem) return QString();  // a file we do not rewrite
        if (!change({{IniChange::Set, section, key, {}}}, true)) return QString();
        v = profileString(section, key);
        if (!v) return QString();
    }
    QString value = v->left(kMaxValueLength);
    while (!value.isEmpty() && value.back() == u' ') value.chop(1);
    return value;
}

bool IniFile::change(const std::vector<IniChange>& changes, bool keepExisting) {
    if (const IniProblem p = refusal(changes, path_)) return outcome(p, true);
    const ChangeLock lock(path_);
    if (lock.problem()) return outcome(lock.problem(), true);
    Loaded file = load(path_);
    if (file.problem) return outcome(file.problem, true);
    bool changed = false;
    for (const IniChange& c : changes) {
        // The write-back of a read never replaces a value written meanwhile.
        if (keepExisting && c.kind == IniChange::Set) {
            const Span s = findSection(file.lines, trimBlanks(c.section));
            if (s.header >= 0 && findEntry(file.lines, s, trimBlanks(c.key)) >= 0) continue;
        }
        changed = applyStep(file.lines, c) || changed;
    }
    IniProblem result = changed ? save(path_, file.lines) : IniProblem{};
    if (!result) result.path = path_;
    return outcome(result, true);
}

bool IniFile::apply(const std::vector<IniChange>& changes) { return change(changes, false); }

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    return change({{IniChange::Set, section, key, value}}, false);
}

bool IniFile::writeStrings(const QString& section, const std::vector<std::pair<QString, QString>>& entries) {
    std::vector<IniChange> changes;
    changes.reserve(entries.size());
    for (const auto& [key, value] : entries) changes.push_back({IniChange::Set, section, key, value});
    return change(changes, false);
}

bool IniFile::writeDate(const QString& section, const QString& key, const QDate& date) {
    return writeString(section, key, date.isValid() ? date.toString(u"yyyyMMdd") : QString());
}

bool IniFile::deleteEntry(const QString& section, const QString& key) {
    return change({{IniChange::DeleteKey, section, key, {}}}, false);
}

bool IniFile::deleteSection(const QString& section) {
    return change({{IniChange::DeleteSection, section, {}, {}}}, false);
}

QStringList IniFile::keys(const QString& section) const {
    const Loaded file = load(path_);
    outcome(file.problem, bool(file.problem));
    const std::vector<Line>& lines = file.lines;
    const Span s = findSection(lines, trimBlanks(section));
    QStringList out;
    if (s.header < 0) return out;
    for (qsizetype i = s.header + 1; i < s.end; ++i) {
        if (lines[i].kind != Line::Entry) continue;
        bool seen = false;
        for (const QString& k : out) seen = seen || sameName(k, lines[i].name);
        if (!seen) out << lines[i].name;
    }
    return out;
}

QStringList IniFile::sections() const {
    const Loaded file = load(path_);
    outcome(file.problem, bool(file.problem));
    QStringList out;
    for (const Line& l : file.lines) {
        if (l.kind != Line::Section) continue;
        bool seen = false;
        for (const QString& s : out) seen = seen || sameName(s, l.name);
        if (!seen) out << l.name;
    }
    return out;
}

}  // namespace winlib
