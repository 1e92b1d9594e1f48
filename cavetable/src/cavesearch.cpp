// Quick positioning of the cave grid through a second server on the cave table.
#include "cavetable/cavesearch.h"

#include <QLineEdit>

#include "common/messagebox.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "ui/kelbrowser.h"
#include "winlib/dbserver.h"
#include "winlib/modal.h"
#include "xbase/codec.h"

namespace kv::cave {
namespace {

constexpr int kNothingFound = 4039;

// Only blanks count: a tab or another space character is part of what was typed.
QString trimBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == u' ') ++from;
    while (to > from && text.at(to - 1) == u' ') --to;
    return text.mid(from, to - from);
}

// The window library's own error box, owned by the grid's window.
void nothingFound(QWidget* owner) {
    winlib::BoxRequest r;
    r.caption = QStringLiteral("Error");
    r.text = KELTXT(kNothingFound);
    r.icon = winlib::BoxIcon::Error;
    r.owner = owner;
    winlib::messageBox(r);
}

}  // namespace

QString unusableIndexText() {
    return QStringLiteral("The full-text index of the caves cannot be used. Re-index the files, then search again.");
}

QString searchTag(const QString& editName) {
    if (editName.compare(QLatin1String("SLEPOSCANUMBER"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("CaveMainX1");
    if (editName.compare(QLatin1String("SLEPOSCANAME"), Qt::CaseInsensitive) == 0) return QStringLiteral("CaveMainX4");
    return {};
}

QString searchKey(const QString& text) {
    // Never QString::toUpper: it turns a sharp s into SS, which UPPER() in the keys does not.
    return winlib::fieldText(xb::upper(winlib::fieldBytes(trimBlanks(text))));
}

SeekResult quickPosition(KELBROWSER& grid, DBSERVER& second, const QString& tag, const QString& text) {
    const QString key = searchKey(text);
    if (tag.isEmpty() || key.isEmpty()) return SeekResult::Skipped;
    if (!second.USED()) return SeekResult::NoServer;
    if (!second.SETORDER(tag) && !(second.SETINDEX(QStringLiteral("CAVEMAIN")) && second.SETORDER(tag)))
        return SeekResult::NoServer;
    // The grid's filter, not its record filter: a cave outside a super search is refused below.
    const QString filter = grid.dbServer() ? grid.dbServer()->FILTERTEXT() : QString();
    if (!filter.isEmpty()) second.SETFILTER(filter);
    if (second.SEEK(key, false) && second.FOUND() && grid.GOTO(second.RECNO())) {
        grid.REFRESH();
        grid.setFocus();
        return SeekResult::Found;
    }
    nothingFound(grid.window());
    return SeekResult::NotFound;
}

SeekResult SLESEARCH(KELBROWSER& grid, QLineEdit& edit) {
    const QString tag = searchTag(edit.objectName());
    const QString text = trimBlanks(edit.text());
    if (tag.isEmpty() || text.isEmpty()) return SeekResult::Skipped;
    edit.setText(text);
    CAVEMAINSRV second;
    if (second.NETERR() || !second.USED()) {
        KELERRORBOX(kv::openFailureText(second));
        return SeekResult::NoServer;
    }
    const SeekResult r = quickPosition(grid, second, tag, text);
    second.CLOSE();
    if (r == SeekResult::NotFound) edit.setFocus();
    return r;
}

}  // namespace kv::cave
