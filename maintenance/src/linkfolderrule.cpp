#include "maintenance/linkfolderrule.h"

#include <QRegularExpression>

#include "common/editstr.h"
#include "common/files.h"
#include "winlib/dbserver.h"

namespace kv::paths {

namespace {

// xBase's ALLTRIM: blanks only, never tabs or other white space.
QString trimBlanks(const QString& s) {
    static const QRegularExpression kOuterBlanks(QStringLiteral("^ +| +$"));
    return QString(s).remove(kOuterBlanks);
}

// The upper-casing of the tables maps one character to one, so positions found in the upper-cased
// texts hold in both.
qsizetype firstOccurrence(const QString& upperFolder, const QString& oldText) {
    bool lossy = false;
    winlib::fieldBytes(oldText, &lossy);
    // A text the tables cannot hold is in no stored folder.
    if (oldText.isEmpty() || lossy) return -1;
    return upperFolder.indexOf(kv::editStrUpper(oldText));
}

}  // namespace

QString typedFolder(const QString& typed) { return kv::storedPath(trimBlanks(typed)); }

bool endsInSeparator(const QString& text) { return text.endsWith(u'\\') || text.endsWith(u'/'); }

QString replacedFolder(const QString& folder, const QString& oldText, const QString& newText) {
    const QString upper = kv::editStrUpper(trimBlanks(folder));
    const qsizetype at = firstOccurrence(upper, oldText);
    if (at < 0) return upper;
    return upper.left(at) + newText + upper.mid(at + oldText.size());
}

bool holdsFolderText(const QString& folder, const QString& oldText) {
    return firstOccurrence(kv::editStrUpper(trimBlanks(folder)), oldText) >= 0;
}

}  // namespace kv::paths
