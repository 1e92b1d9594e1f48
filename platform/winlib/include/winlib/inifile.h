#pragma once
// INI file with the semantics of the Windows profile functions: sections in brackets, "key=value"
// lines, section and key names matched without regard to case, comments, unknown lines and the order
// of everything kept. The file is Windows-1252 with CR LF line ends. Nothing is cached: every read
// goes to the file, every write reaches it at once (through a temporary file that is renamed over it).
//
// Every change (a write, a delete, the write-back of a read) loads, edits and saves the file under a
// lock on "<file>.lock" beside it, so changes made at the same time by other processes or by other
// objects of this process are never lost. Names and values without a Windows-1252 form are refused.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace winlib {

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
    // Key names of the section in file order (each once, as first spelled).
    QStringList keys(const QString& section) const;
    QStringList sections() const;

    // The plain profile read, without writing back: nullopt when the key is missing.
    std::optional<QString> profileString(const QString& section, const QString& key) const;

    // Names a profile line cannot hold: empty after trimming, or with a line break; a key also
    // with '=' or starting with '[' or ';', a section also with ']'.
    static bool validSection(const QString& section);
    static bool validKey(const QString& key);

    static constexpr int kMaxValueLength = 2047;

private:
    bool setString(const QString& section, const QString& key, const QString& value);  // lock held
    bool setStrings(const QString& section, const std::vector<std::pair<QString, QString>>& entries);  // lock held

    QString path_;
};

}  // namespace winlib
