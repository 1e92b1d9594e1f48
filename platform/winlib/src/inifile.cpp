#include "winlib/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <chrono>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

bool hasCp1252Form(const QString& text) {
    bool lossy = false;
    toCp1252(text, &lossy);
    return !lossy;
}

// One read-modify-write of the file, excluded from every other: a lock on "<file>.lock", opened
// afresh each time so that it is held by this open description alone (also against other objects
// and threads of this process). The lock file itself is never removed, so all share one.
class ChangeLock {
public:
    explicit ChangeLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return;
        // A writer holds it for one load and save; a holder stuck far longer is given up on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            const int r = tryLock();
            if (r != 0) {
                held_ = r > 0;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) return;
            std::this_thread::sleep_for(pause);
            if (pause < std::chrono::milliseconds(16)) pause *= 2;
        }
    }
    ~ChangeLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the description releases the lock
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
    bool held() const { return held_; }

private:
    // 1 locked, 0 held by another, -1 no lock possible.
    int tryLock() {
#ifdef F_OFD_SETLK
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 1;
        if (errno == EAGAIN || errno == EACCES) return 0;
        if (errno != EINVAL) return -1;  // EINVAL: a kernel without OFD locks
#endif
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 1;
        return errno == EWOULDBLOCK ? 0 : -1;
    }
    int fd_ = -1;
    bool held_ = false;
};

struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    QString text;  // the line as in the file, without its line end
    QString name;  // section or key name, trimmed
    QString value; // entry value as written after '='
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

// The whole file as lines; a missing or unreadable file reads as empty. Anything the parser does not
// understand stays an Other line, so a damaged file is used as far as it goes and kept on rewrite.
std::vector<Line> load(const QString& path) {
    std::vector<Line> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return lines;
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);  // a byte-order mark some editors add
    QList<QByteArray> raw = data.split('\n');
    if (!raw.isEmpty() && raw.back().isEmpty()) raw.pop_back();
    lines.reserve(raw.size());
    for (QByteArray& r : raw) {
        if (r.endsWith('\r')) r.chop(1);
        lines.push_back(classify(fromCp1252(r)));
    }
    return lines;
}

bool save(const QString& path, const std::vector<Line>& lines) {
    QByteArray out;
    for (const Line& l : lines) {
        out += toCp1252(l.text);
        out += "\r\n";
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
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
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QString oneLine(QString value) {
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

bool IniFile::validSection(const QString& section) {
    const QString t = trimBlanks(section);
    return !t.isEmpty() && !t.contains(u']') && !t.contains(u'\n') && !t.contains(u'\r');
}

bool IniFile::validKey(const QString& key) {
    const QString t = trimBlanks(key);
    return !t.isEmpty() && !t.contains(u'=') && !t.startsWith(u'[') && !t.startsWith(u';') &&
           !t.contains(u'\n') && !t.contains(u'\r');
}

std::optional<QString> IniFile::profileString(const QString& section, const QString& key) const {
    const std::vector<Line> lines = load(path_);
    const Span s = findSection(lines, trimBlanks(section));
    if (s.header < 0) return std::nullopt;
    const qsizetype i = findEntry(lines, s, trimBlanks(key));
    if (i < 0) return std::nullopt;
    return profileValue(lines[i].value);
}

QString IniFile::readString(const QString& section, const QString& key) {
    std::optional<QString> v = profileString(section, key);
    if (!v) {
        // Settings read once appear in the file, so the user can find and edit them; the look and
        // the write-back are one change, so a key written meanwhile by another is kept.
        const ChangeLock lock(path_);
        if (!lock.held()) return QString();
        v = profileString(section, key);
        if (!v) {
            setString(section, key, QString());
            return QString();
        }
    }
    QString value = v->left(kMaxValueLength);
    while (!value.isEmpty() && value.back() == u' ') value.chop(1);
    return value;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const ChangeLock lock(path_);
    return lock.held() && setString(section, key, value);
}

bool IniFile::writeStrings(const QString& section, const std::vector<std::pair<QString, QString>>& entries) {
    const ChangeLock lock(path_);
    return lock.held() && setStrings(section, entries);
}

bool IniFile::setString(const QString& section, const QString& key, const QString& value) {
    return setStrings(section, {{key, value}});
}

bool IniFile::setStrings(const QString& section, const std::vector<std::pair<QString, QString>>& entries) {
    if (!validSection(section) || !hasCp1252Form(section)) return false;
    // The file is Windows-1252: what it cannot hold is refused, never stored as "?".
    for (const auto& [key, value] : entries)
        if (!validKey(key) || !hasCp1252Form(key) || !hasCp1252Form(value)) return false;
    const QString sec = trimBlanks(section);
    std::vector<Line> lines = load(path_);
    Span s = findSection(lines, sec);
    if (s.header < 0) {
        if (!lines.empty() && !trimBlanks(lines.back().text).isEmpty()) lines.push_back(classify(QString()));
        lines.push_back(classify(u'[' + sec + u']'));
        s.header = qsizetype(lines.size()) - 1;
        s.end = qsizetype(lines.size());
    }
    for (const auto& [key, value] : entries) {
        const QString k = trimBlanks(key);
        const qsizetype i = findEntry(lines, s, k);
        if (i >= 0) {
            // Keep the key as the file spells it.
            lines[i] = classify(lines[i].name + u'=' + oneLine(value));
            continue;
        }
        qsizetype at = s.header + 1;
        for (qsizetype j = s.header + 1; j < s.end; ++j)
            if (lines[j].kind == Line::Entry) at = j + 1;
        lines.insert(lines.begin() + at, classify(k + u'=' + oneLine(value)));
        ++s.end;
    }
    return save(path_, lines);
}

bool IniFile::writeDate(const QString& section, const QString& key, const QDate& date) {
    return writeString(section, key, date.isValid() ? date.toString(u"yyyyMMdd") : QString());
}

bool IniFile::deleteEntry(const QString& section, const QString& key) {
    if (!hasCp1252Form(section) || !hasCp1252Form(key)) return false;
    const ChangeLock lock(path_);
    if (!lock.held()) return false;
    std::vector<Line> lines = load(path_);
    const Span s = findSection(lines, trimBlanks(section));
    if (s.header < 0) return true;
    bool changed = false;
    for (qsizetype i = s.end - 1; i > s.header; --i) {
        if (lines[i].kind == Line::Entry && sameName(lines[i].name, trimBlanks(key))) {
            lines.erase(lines.begin() + i);
            changed = true;
        }
    }
    return !changed || save(path_, lines);
}

bool IniFile::deleteSection(const QString& section) {
    if (!hasCp1252Form(section)) return false;
    const ChangeLock lock(path_);
    if (!lock.held()) return false;
    std::vector<Line> lines = load(path_);
    bool changed = false;
    for (;;) {
        const Span s = findSection(lines, trimBlanks(section));
        if (s.header < 0) break;
        lines.erase(lines.begin() + s.header, lines.begin() + s.end);
        changed = true;
    }
    return !changed || save(path_, lines);
}

QStringList IniFile::keys(const QString& section) const {
    const std::vector<Line> lines = load(path_);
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
    QStringList out;
    for (const Line& l : load(path_)) {
        if (l.kind != Line::Section) continue;
        bool seen = false;
        for (const QString& s : out) seen = seen || sameName(s, l.name);
        if (!seen) out << l.name;
    }
    return out;
}

}  // namespace winlib
