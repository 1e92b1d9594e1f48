/*
 * Lists the records of EDITSTR.DBF in a read-only grid, from which a record's string can be edited
 * or the record deleted. POSTINIT finds and opens the table shared, sets its order and hands it to
 * the grid; when that fails the window closes itself. Grid, detail dialog and deletion all work
 * through the one server ODBEDITSTR, so its current record is the row acted on. The grid must let
 * go of that server before it is destroyed, which both QUERYCLOSE and the destructor see to.
 */
#include "maintenance/autotypewin.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

#include "common/messagebox.h"
#include "common/texts.h"
#include "maintenance/autotypedetwin.h"
#include "ui/bdatacolumn.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "winlib/dbserver.h"
#include "winlib/modal.h"
#include "xbase/settings.h"

namespace {

constexpr int kWindowWidth = 150, kControlWidth = 150, kDateWidth = 80, kStringWidth = 300;
// The column widths add up to 680, and 24 more makes a minimum grid width of 704, within the
// window's initial 720.
constexpr int kGridWidth = kWindowWidth + kControlWidth + kDateWidth + kStringWidth + 24;

// The default folder with a closing slash, so a file name can be appended directly: "/data"
// becomes "/data/". An empty setting stays empty, which makes the file name relative to the
// current directory.
QString tableFolder() {
    QString folder = QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder));
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// The table's file as it is spelled in the folder (any letter case), or empty.
QString editStrFile() {
    // The upper-case spelling is tried first and spares reading the folder. The scan below matters
    // on file systems that tell case apart, where "EditStr.dbf" would otherwise be missed.
    const QString exact = tableFolder() + QStringLiteral("EDITSTR.DBF");
    if (QFileInfo(exact).isFile()) return exact;
    const QDir dir(tableFolder().isEmpty() ? QStringLiteral(".") : tableFolder());
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files))
        if (f.fileName().compare(QLatin1String("EDITSTR.DBF"), Qt::CaseInsensitive) == 0) return f.filePath();
    return {};
}

}  // namespace

AUTOTYPEWIN::AUTOTYPEWIN(QWidget* owner) : NEWDATADIALOG(owner) {
    setObjectName(QStringLiteral("AUTOTYPEWIN"));
    setWindowTitle(KELTXT(1405));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());
    auto* layout = new QVBoxLayout(this);
    ODCFTFILENAME = new QLabel(this);
    ODCFTFILENAME->setObjectName(QStringLiteral("FTFILENAME"));
    QFont bold(QStringLiteral("Microsoft Sans Serif"));
    bold.setPointSize(8);
    bold.setBold(true);
    ODCFTFILENAME->setFont(bold);
    ODCFTFILENAME->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(ODCFTFILENAME);
    ODCBROWSER = new KELBROWSER(this, 100);
    ODCBROWSER->setObjectName(QStringLiteral("BROWSER"));
    ODCBROWSER->setToolTip(KELTXT(1003));
    ODCBROWSER->setAccessibleName(KELTXT(1405));
    ODCBROWSER->setAccessibleDescription(KELTXT(1003).trimmed());
    ODCBROWSER->setEditable(false);
    ODCBROWSER->setMinimumSize(kGridWidth, 240);  // the four columns in view
    layout->addWidget(ODCBROWSER, 1);
    ODCFIXEDTEXT1 = new QLabel(KELTXT(1406), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCFIXEDTEXT1->setWordWrap(true);
    QPalette p = ODCFIXEDTEXT1->palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    ODCFIXEDTEXT1->setPalette(p);
    layout->addWidget(ODCFIXEDTEXT1);
    auto* buttons = new QHBoxLayout;
    OCCPBDELETE = new DELDOCPUSHBUTTON(this, QStringLiteral("PBDELETE"), {}, {}, KELTXT(1204));
    OCCPBDELETE->setToolTip(KELTXT(1205));
    OCCPBDELETE->setAccessibleName(KELTXT(1204).trimmed());
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    OCCENDWINDOW->setAccessibleName(KELTXT(1005).trimmed());
    buttons->addWidget(OCCPBDELETE);
    buttons->addStretch(1);
    buttons->addWidget(OCCENDWINDOW);
    layout->addLayout(buttons);
    resize(720, 480);
}

AUTOTYPEWIN::~AUTOTYPEWIN() {
    // The grid is a child widget and goes only in the base class destructor, after the member
    // ODBEDITSTR has been freed. Detaching it here keeps it from holding a pointer to a destroyed
    // server.
    if (ODCBROWSER) ODCBROWSER->USE(static_cast<DBSERVER*>(nullptr));
}

// A server object alone is not enough: its table may have failed to open or been closed.
bool AUTOTYPEWIN::opened() const { return ODBEDITSTR && ODBEDITSTR->USED(); }

void AUTOTYPEWIN::closeSoon() {
    // Not yet shown while POSTINIT runs: the close follows once the dialog runs.
    QMetaObject::invokeMethod(this, "ENDWINDOW", Qt::QueuedConnection);
}

// Both failure paths leave ODBEDITSTR null, so the other methods find nothing open in the time
// before the queued close arrives.
void AUTOTYPEWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    const QString file = editStrFile();
    if (file.isEmpty()) {
        KELERRORBOX(
            QStringLiteral("Sorry... there is no EDITSTR.DBF file present in this directory - Please select "
                           "it yourself using File, Open in the menu"));
        closeSoon();
        return;
    }
    // Shared: the application's own server on the table stays open all the while.
    ODBEDITSTR = std::make_unique<DBSERVER>(file, true);
    if (ODBEDITSTR->NETERR() || !ODBEDITSTR->USED()) {
        KELERRORBOX(QStringLiteral("Error opening file! \r\nError description: ") + QFileInfo(file).completeBaseName() +
                    QStringLiteral(".DBF"));
        ODBEDITSTR.reset();
        closeSoon();
        return;
    }
    // The index file is opened by name only when the order cannot be set at once; the order then
    // has to be selected again.
    if (!ODBEDITSTR->SETORDER(QStringLiteral("EditstrX1"))) {
        ODBEDITSTR->SETINDEX(QStringLiteral("Editstr"));
        ODBEDITSTR->SETORDER(QStringLiteral("EditstrX1"));
    }
    // With no automatic locking, each write takes its own record lock: PBDELETE here and PBSAVE in
    // the detail dialog both call RLOCK first.
    ODBEDITSTR->setCONCURRENCYCONTROL(DBSERVER::ccNone);
    ODCFTFILENAME->setText(ODBEDITSTR->FILESPEC());
    OPENAUTOTYPEBROWSER();
}

bool AUTOTYPEWIN::OPENAUTOTYPEBROWSER() {
    // The three texts are set before the server test, so a grid left without a server has them
    // too.
    ODCBROWSER->SETINFO(BBROWSER::INFONOROWS, kNoRows);
    ODCBROWSER->SETINFO(BBROWSER::INFONOTUSED, kNotOpen);
    ODCBROWSER->SETINFO(BBROWSER::INFONOSERVER, kNoServer);
    if (!ODBEDITSTR) return true;
    // The rows are read once, as the suspension ends on a new server.
    ODCBROWSER->SUSPENDNOTIFICATION();
    ODCBROWSER->USE(ODBEDITSTR.get());
    struct Column {
        const char* field;
        const char* caption;
        int width;
    };
    const Column columns[] = {{"FWINDOW", "WINDOW", kWindowWidth},
                              {"FCONTROL", "CONTROL", kControlWidth},
                              {"FSTRDATE", "DATE", kDateWidth},
                              {"FSTRING", "STRING", kStringWidth}};
    for (const Column& c : columns) {
        auto column = std::make_unique<BDATACOLUMN>(QString::fromLatin1(c.field), QString::fromLatin1(c.caption));
        column->setWIDTH(c.width);
        column->setReadOnly(true);
        ODCBROWSER->ADDCOLUMN(std::move(column));
    }
    ODCBROWSER->LREMEMBERCOLPOS = true;
    ODCBROWSER->LREMEMBERCOLWIDTHS = true;
    // Positions and widths are restored only now, because they apply to columns that have already
    // been added.
    ODCBROWSER->RESTORECOLUMNPOSITIONS();
    ODCBROWSER->SETINIWIDTHALLCOLUMNS();
    ODCBROWSER->RESETNOTIFICATION();
    return true;
}

void AUTOTYPEWIN::CELLDOUBLECLICK(QObject*) {
    // A double click on an empty grid opens nothing.
    if (ODCBROWSER->USED() && ODCBROWSER->ROWCOUNT() > 0) OPENAUTOTYPEDETWIN();
}

void AUTOTYPEWIN::OPENAUTOTYPEDETWIN() {
    if (!opened() || ODCBROWSER->ROWCOUNT() == 0 || ODBEDITSTR->ATEOF()) return;
    // The dialog gets no record number (the 0 is ignored) but reads and writes the server's
    // current record. It lives on the stack, so it is gone before this method returns.
    AUTOTYPEDETWIN detail(this, 0, ODBEDITSTR.get());
    winlib::execDialog(detail);
}

void AUTOTYPEWIN::PBDELETE() {
    // A record already marked as deleted is not asked about again.
    if (!opened() || ODBEDITSTR->ATEOF() || ODBEDITSTR->DELETED()) return;
    winlib::BoxRequest r;
    r.owner = this;
    r.caption = QStringLiteral("Delete this record?");
    r.text = QStringLiteral("Are you sure?");
    r.icon = winlib::BoxIcon::Warning;
    r.buttons = {winlib::BoxYes, winlib::BoxNo};
    // Enter and Escape both answer No, so a record goes only by a deliberate Yes.
    r.defaultButton = winlib::BoxNo;
    r.escapeButton = winlib::BoxNo;
    if (winlib::messageBox(r) != winlib::BoxYes) return;
    // The grid is kept from following the server while the record is deleted and the position
    // moves; it is brought up to date once at the end.
    ODCBROWSER->SUSPENDNOTIFICATION();
    // A refused lock leaves the row as it is, without a word.
    if (!ODBEDITSTR->DELETED() && ODBEDITSTR->RLOCK()) {
        // The deletion is committed while the record is still locked, and only if DELETE
        // succeeded.
        if (ODBEDITSTR->DELETE()) ODBEDITSTR->COMMIT();
        ODBEDITSTR->UNLOCK();
        // Steps off the deleted record, so the next command does not act on it. After the last
        // record this can reach the end of the file, which the ATEOF tests in this class catch.
        ODBEDITSTR->SKIP(1);
    }
    ODCBROWSER->RESETNOTIFICATION();
    ODCBROWSER->REFRESH();
}

bool AUTOTYPEWIN::QUERYCLOSE() {
    const bool answer = NEWDATADIALOG::QUERYCLOSE();
    // Column positions are saved while the grid still has its server, as the detaching below ends
    // its use.
    if (ODCBROWSER->USED()) ODCBROWSER->REMEMBERCOLUMNPOSITIONS();
    if (ODBEDITSTR) {
        // The order counts: the grid lets go first, then the table is committed and closed, and
        // last the server is freed. With ODBEDITSTR null, a second call skips this block.
        ODCBROWSER->USE(static_cast<DBSERVER*>(nullptr));
        if (ODBEDITSTR->USED()) {
            ODBEDITSTR->COMMIT();
            ODBEDITSTR->CLOSE();
        }
        ODBEDITSTR.reset();
    }
    return answer;
}
