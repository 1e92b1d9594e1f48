/*
 * Turns the link texts kept in table records into something that can be opened: a file path, a
 * viewer program, a web address or an icon. The three file functions share nativeLink, which trims
 * and resolves the stored parts, and differ in what they do with a result that is still relative.
 * An empty string is the common answer for "nothing usable", so callers test for that before
 * handing a target to openOutside.
 */
#include "common/linkfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "winlib/opener.h"
#include "xbase/settings.h"

namespace kv {
namespace {

// Strips the blank character only, so tabs and line breaks stay, unlike QString::trimmed. A text
// of blanks alone ends with from equal to to and gives an empty string.
QString blanksTrimmed(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    return text.mid(from, to - from);
}

QString tableFolder() {
    QString folder = QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder));
    if (folder.isEmpty()) folder = QDir::currentPath();
    // Callers append a name directly, so the result must end in a slash.
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// The stored link as a native path, relative where it was stored so; empty where it names no place.
QString nativeLink(const QString& programFolder, const QString& path, const QString& name) {
    const QString file = blanksTrimmed(name);
    if (file.isEmpty()) return {};
    // Path and name are joined without a separator: "docs/" and "a.txt" give "docs/a.txt", while
    // "docs" would give "docsa.txt".
    const QString stored = KELREL2ABSPATH(programFolder, blanksTrimmed(path) + file);
    if (stored.isEmpty()) return {};
    return nativePath(stored);
}

bool executableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

QString linkFile(const QString& programFolder, const QString& path, const QString& name) {
    const QString native = nativeLink(programFolder, path, name);
    if (native.isEmpty() || QDir::isAbsolutePath(native)) return native;
    return nativePath(tableFolder() + native);
}

bool linkFileExists(const QString& programFolder, const QString& path, const QString& name) {
    const QString file = linkFile(programFolder, path, name);
    if (file.isEmpty()) return false;
    const QFileInfo info(file);
    // A symbolic link whose target is gone counts as missing, because QFileInfo::exists follows
    // it.
    return info.exists() && !info.isDir();
}

QString trashableLinkFile(const QString& programFolder, const QString& path, const QString& name) {
    const QString native = nativeLink(programFolder, path, name);
    // A relative link is refused here instead of being looked up in the table folder as linkFile
    // does. The path returned need not exist.
    if (native.isEmpty() || !QDir::isAbsolutePath(native)) return {};
    if (QFileInfo(native).isDir()) return {};  // follows a link to a folder too
    return native;
}

QString findViewer(const QString& configured) {
    const QString viewer = blanksTrimmed(configured);
    if (viewer.isEmpty()) return {};
    const QString native = nativePath(viewer);
    if (native.isEmpty()) return {};
    if (QDir::isAbsolutePath(native)) return executableFile(native) ? native : QString();
    // A name with a folder part is taken from the table folder only.
    const QString here = nativePath(tableFolder() + native);
    if (executableFile(here)) return QFileInfo(here).absoluteFilePath();
    // Only a bare name gets as far as the search path; "tools/view" ends here when the table
    // folder has no such program.
    if (native.contains(u'/')) return {};
    return QStandardPaths::findExecutable(native);
}

QString webLinkUrl(const QString& stored) {
    QString text = blanksTrimmed(stored);
    // Without a scheme the text would be turned down by the scheme test below.
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) text.prepend(QStringLiteral("http://"));
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == u"http" || scheme == u"https" || scheme == u"ftp";
    // Mail addresses have no host part, so the host is demanded of the web schemes only.
    if (web && url.host().isEmpty()) return {};
    if (!web && scheme != u"mailto") return {};
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

bool startsProgram(const QString& nativeFile) {
    // A desktop entry can launch a command without being executable itself, hence the test by
    // suffix.
    return executableFile(nativeFile) || nativeFile.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

QString startsProgramQuestion(const QString& nativeFile) {
    return QStringLiteral("\"%1\" can start a program. Open it anyway?").arg(QFileInfo(nativeFile).fileName());
}

void openOutside(const QString& target) {
    winlib::openWithDesktop(target, nullptr, [](winlib::OpenOutcome outcome) {
        if (outcome == winlib::OpenOutcome::NoProgram) KELERRORBOX(KELTXT(4062));
        else if (outcome == winlib::OpenOutcome::Failed) KELERRORBOX(KELTXT(4052));
    });
}

QIcon linkTypeIcon(const QString& extension) {
    // Kept for the whole run: icons must not outlive the application at exit.
    static auto* icons = new QHash<QString, QIcon>;
    // "pdf" and "PDF" share one entry; the icon is fetched with the spelling of whichever came
    // first.
    const QString key = extension.toUpper();
    const auto found = icons->constFind(key);
    if (found != icons->constEnd()) return *found;
    const QIcon icon = KELGETASSOCIATEDICON(u'*' + extension, true);
    icons->insert(key, icon);
    return icon;
}

}  // namespace kv
