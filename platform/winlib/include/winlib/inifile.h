#pragma once
// INI file with the semantics of the Windows profile functions: sections in brackets, "key=value"
// lines, section and key names matched without regard to case, comments, unknown lines and the order
// of everything kept. The file is Windows-1252 with CR LF line ends (CR LF, LF or a lone CR end a
// line when read). Nothing is cached: every read goes to the file, every write reaches it at once
// (through a temporary file that is written, synced and renamed over it; on any failure the file
// keeps what it held).
//
// Every change (a write, a delete, the write-back of a read) loads, edits and saves the file under a
// lock on "<file>.lock" beside it, so changes made at the same time by other processes or by other
// objects of this process are never lost. Names and values without a Windows-1252 form are refused.
// A file that cannot be read whole as Windows-1252 text (UTF-16, larger than kMaxFileSize,
// unreadable) reads as empty and is never rewritten.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace winlib {

// Why a read or a change of a settings file did not do what was asked.
struct IniProblem {
    enum Kind {
        None,  // done
        NoCp1252Form,  // a name or value holds characters Windows-1252 has not (detail: the text)
        BadName,  // a section or key no profile line can hold (detail: the name)
        Busy,  // another program held the lock for too long
        NoLock,  // the lock file cannot be opened (detail: the system's reason)
        Utf16,  // the file is UTF-16 text
        TooLarge,  // the file is larger than IniFile::kMaxFileSize (detail: its size)
        Unreadable,  // the file exists but cannot be read (detail: the system's reason)
        NotWritten,  // writing, syncing or renaming failed (detail: the system's reason)
    };
    Kind kind = None;
    QString path;  // the settings file (the lock file for NoLock)
    QString detail;
    // One sentence or two for the user, naming the file and the cause.
    QString text() const;
    explicit operator bool() const { return kind != None; }
};

// One step of IniFile::apply.
struct IniChange {
    enum Kind { Set, DeleteKey, DeleteSection };
    Kind kind = Set;
    QString section, key, value;
};

class IniFile {
public:
    // The file need not exist; the first write creates it.
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    // The settings-object read: the value without surrounding blanks and quotes, cut to 2047
    // characters; "" when missing, and a missing key is then written back with an empty value.
    QString readString(const QString& section, const QString& key);
    // Writes the value as text; false when it could not be written (the file stays as it was): also
    // when the section, key or value holds a character that Windows-1252 has not.
    // Line breaks inside the value become blanks, so a value can never make lines of its own.
    bool writeString(const QString& section, const QString& key, const QString& value);
    // Several values of one section in one change of the file: all of them, or none when one
    // cannot be written (as writeString refuses it).
    bool writeStrings(const QString& section, const std::vector<std::pair<QString, QString>>& entries);
    // A date as YYYYMMDD (an invalid date as an empty value).
    bool writeDate(const QString& section, const QString& key, const QDate& date);
    // False when the change could not be saved or a name has no Windows-1252 form.
    bool deleteEntry(const QString& section, const QString& key);
    bool deleteSection(const QString& section);
    // Every step in one change of the file, in order: all of them, or none (as the single calls
    // refuse them).
    bool apply(const std::vector<IniChange>& changes);
    // Key names of the section in file order (each once, as first spelled).
    QStringList keys(const QString& section) const;
    QStringList sections() const;

    // The plain profile read, without writing back: nullopt when the key is missing.
    std::optional<QString> profileString(const QString& section, const QString& key) const;

    // Names a profile line cannot hold: empty after trimming, or with a line break; a key also
    // with '=' or starting with '[' or ';', a section also with ']'.
    static bool validSection(const QString& section);
    static bool validKey(const QString& key);

    // The characters of the text that Windows-1252 has not, each once, in order; empty when it can
    // be stored.
    static QString unstorable(const QString& text);

    static constexpr int kMaxValueLength = 2047;
    // A settings file is read whole at every read: larger ones are refused.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // What went wrong in this thread's last failed read or change (None after a sound one).
    static IniProblem lastProblem();
    // Called after every change of any settings file, with IniProblem::None when it was saved, and
    // after a read that found the file unusable; unless an OwnReport lives in the calling thread.
    // The program shows the problems; tests watch them. Empty: nothing is called.
    using Reporter = std::function<void(const IniProblem&)>;
    static void setReporter(Reporter reporter);
    // While one lives, the calling thread reports its own failures (lastProblem) to the user.
    class OwnReport {
    public:
        OwnReport();
        ~OwnReport();
        OwnReport(const OwnReport&) = delete;
        OwnReport& operator=(const OwnReport&) = delete;
    };

private:
    // keepExisting: a Set leaves a key that is already there alone (the write-back of a read).
    bool change(const std::vector<IniChange>& changes, bool keepExisting);

    QString path_;
};

}  // namespace winlib
