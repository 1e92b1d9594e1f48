/*
 * Keeps named filters in an INI file, each as two entries under the same name: the basic
 * expression in one section, the extra one in the other. The list of names comes from the extra
 * section alone, so save and remove must always treat both entries as a pair. Both check their
 * input before touching the file, handle the basic entry first, and put it back when the extra one
 * fails.
 */
#include "cavetable/savedfilters.h"

#include <algorithm>
#include <optional>

#include "common/texts.h"
#include "winlib/codepage.h"
#include "winlib/inifile.h"

namespace kv::favourites {
namespace {

bool hasCp1252Form(const QString& text) {
    bool lossy = false;
    winlib::toCp1252(text, &lossy);
    return !lossy;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The profile read drops one pair of matching quotes round a value; an expression such as
// 'A'$CANAME .OR. CANAME='B' keeps its own by being stored inside one more pair.
QString storedForm(const QString& expression) {
    // An expression like 'A'=X ends in another character and is stored bare; the size test keeps a
    // single quote character from counting as a pair.
    const bool quoted = expression.size() >= 2 && (expression.front() == u'"' || expression.front() == u'\'') &&
                        expression.back() == expression.front();
    return quoted ? u'"' + expression + u'"' : expression;
}

bool storableName(const QString& name) { return winlib::IniFile::validKey(name) && hasCp1252Form(name); }

// Puts back what a failed second step found, so the two sections never disagree.
void restore(winlib::IniFile& file, const QString& name, const std::optional<QString>& before) {
    // No value means the entry did not exist, so it is deleted again; an entry that existed but
    // was empty is written back empty.
    if (before) file.writeString(basicSection(), name, storedForm(*before));
    else file.deleteEntry(basicSection(), name);
}

}  // namespace

QString basicSection() { return QStringLiteral("BasicFilters"); }
QString extraSection() { return QStringLiteral("ExtraFilters"); }
QString noneEntry() { return QStringLiteral("..."); }

QStringList names(const winlib::IniFile& file) { return file.keys(extraSection()); }

QStringList sortedNames(const winlib::IniFile& file) {
    QStringList out = names(file);
    // Names that differ only in case are ordered by character code, "ABC" before "abc", so their
    // order does not depend on the file's.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

QStringList boxEntries(const winlib::IniFile& file) { return QStringList{noneEntry()} + sortedNames(file); }

// Gives back the entry in its own spelling, so "wet caves " finds "Wet Caves"; without a match the
// choice falls to the "..." entry.
QString shownEntry(const QStringList& entries, const QString& wanted) {
    const QString w = wanted.trimmed();
    for (const QString& e : entries)
        if (sameName(e, w)) return e;
    return noneEntry();
}

Filter read(winlib::IniFile& file, const QString& name) {
    const QString n = name.trimmed();
    Filter f;
    f.basic = file.readString(basicSection(), n);
    f.extra = file.readString(extraSection(), n);
    return f;
}

// Refuses every name that starts with "...", not just the entry itself. save does not repeat this
// test, so a new name has to pass here first.
bool validNewName(const QString& typed) {
    const QString n = typed.trimmed();
    return !n.startsWith(noneEntry()) && storableName(n);
}

// A line break inside the text would split the INI entry; breaks at either end are trimmed off
// first and do no harm.
bool storable(const QString& expression) {
    const QString e = expression.trimmed();
    return e.size() <= winlib::IniFile::kMaxValueLength && !e.contains(u'\r') && !e.contains(u'\n') && hasCp1252Form(e);
}

// One blank expression is allowed and is still written, which keeps the name listed. An existing
// filter of that name is overwritten without a question.
Outcome save(winlib::IniFile& file, const QString& name, const QString& basic, const QString& extra) {
    const QString n = name.trimmed(), b = basic.trimmed(), x = extra.trimmed();
    if (b.isEmpty() && x.isEmpty()) return Outcome::EmptyFilter;
    if (!storableName(n)) return Outcome::BadName;
    if (!storable(b) || !storable(x)) return Outcome::Unstorable;
    const std::optional<QString> before = file.profileString(basicSection(), n);
    if (!file.writeString(basicSection(), n, storedForm(b))) return Outcome::NotWritten;
    if (!file.writeString(extraSection(), n, storedForm(x))) {
        restore(file, n, before);
        return Outcome::NotWritten;
    }
    return Outcome::Done;
}

Outcome remove(winlib::IniFile& file, const QString& name) {
    const QString n = name.trimmed();
    if (!storableName(n)) return Outcome::BadName;
    // Read before the delete, since restore has no other source for the old expression.
    const std::optional<QString> before = file.profileString(basicSection(), n);
    if (!file.deleteEntry(basicSection(), n)) return Outcome::NotWritten;
    if (!file.deleteEntry(extraSection(), n)) {
        restore(file, n, before);
        return Outcome::NotWritten;
    }
    return Outcome::Done;
}

// Both headings appear even when an expression is blank, and no line end follows the last one.
QString summary(const QString& basic, const QString& extra) {
    const QString crlf = QStringLiteral("\r\n");
    return KELTXT(1380) + QStringLiteral(": ") + crlf + basic.trimmed() + crlf + KELTXT(1379) + QStringLiteral(": ") +
           crlf + extra.trimmed();
}

}  // namespace kv::favourites
