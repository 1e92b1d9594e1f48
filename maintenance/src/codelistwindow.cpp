/*
 * Shows one code table in a grid and lets the user add, change and delete its records. POSTINIT
 * opens the server and gives the grid its columns; the window owns that server and lends it to the
 * grid and to the detail dialog, so the grid must let go of it before it is destroyed. Insert and
 * double-click both run the detail dialog and differ only in LNEWRECORD, which the dialog reads.
 * Edits made in a cell go through codes::writeCurrent, while a delete is done here, under a record
 * lock and only after codes::codeInUse has found no cave with the code.
 */
#include "maintenance/codelistwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "common/messagebox.h"
#include "common/texts.h"
#include "maintenance/codedetaildialog.h"
#include "tables/servers.h"
#include "ui/gridevent.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/navbuttons.h"
#include "ui/pictures.h"
#include "winlib/dbserver.h"
#include "winlib/modal.h"

namespace kv {

namespace {

QFont navigationFont() {
    // Where this family is not installed, Qt picks a substitute.
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(10);
    f.setBold(true);
    return f;
}

// The control must exist already: unlike its namesake in the detail dialog, this helper does not
// test for null.
void number(QWidget* control, int id) { control->setProperty("controlId", id); }

}  // namespace

CodeListWindow::CodeListWindow(QWidget* owner, codes::Kind kind)
    : NEWDTADLGSIZEABLE(owner), member_(codes::member(kind)) {
    const QString name = QString::fromLatin1(member_.listClass);
    setObjectName(name);
    setWindowTitle(KELTXT(member_.listCaption));
    const QIcon icon(QPixmap::fromImage(ui::resourcePicture(QStringLiteral("A0_APPICON"))));
    setWindowIcon(icon);
    buildControls();
}

CodeListWindow::~CodeListWindow() {
    // The grid is a child widget and is deleted by the QWidget base, after server_ has gone as a
    // member. Without this line it would still point to a destroyed server in between. The cast
    // selects the overload of USE.
    if (ODCBROWSER) ODCBROWSER->USE(static_cast<DBSERVER*>(nullptr));
}

void CodeListWindow::buildControls() {
    const codes::ListControls& ids = member_.listIds;
    OCCPBGOTOP = new NAVGOTOPBUTTON(this, QStringLiteral("PBGOTOP"));
    OCCPBGOTOP->setToolTip(KELTXT(1198));
    OCCPBSKIPPREVIOUS = new NAVSKIPPREVBUTTON(this, QStringLiteral("PBSKIPPREVIOUS"));
    OCCPBSKIPPREVIOUS->setToolTip(KELTXT(1199));
    OCCPBSKIPNEXT = new NAVSKIPNEXTBUTTON(this, QStringLiteral("PBSKIPNEXT"));
    OCCPBSKIPNEXT->setToolTip(KELTXT(1200));
    OCCPBGOBOTTOM = new NAVGOBOTTOMBUTTON(this, QStringLiteral("PBGOBOTTOM"));
    OCCPBGOBOTTOM->setToolTip(KELTXT(1201));
    const QFont nav = navigationFont();
    for (QPushButton* b : {OCCPBGOTOP, OCCPBSKIPPREVIOUS, OCCPBSKIPNEXT, OCCPBGOBOTTOM}) {
        b->setFont(nav);
        // These buttons are given no caption here, so the tooltip supplies the name for screen
        // readers.
        b->setAccessibleName(b->toolTip().trimmed());
    }
    number(OCCPBGOTOP, ids.goTop);
    number(OCCPBSKIPPREVIOUS, ids.skipPrevious);
    number(OCCPBSKIPNEXT, ids.skipNext);
    number(OCCPBGOBOTTOM, ids.goBottom);

    OCCPBINSERT = new NEWDOCPUSHBUTTON(this, QStringLiteral("PBINSERT"), {}, {}, KELTXT(1202));
    OCCPBINSERT->setToolTip(KELTXT(1203));
    OCCPBDELETE = new DELDOCPUSHBUTTON(this, QStringLiteral("PBDELETE"), {}, {}, KELTXT(1204));
    OCCPBDELETE->setToolTip(KELTXT(1205));
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    number(OCCPBINSERT, ids.insert);
    number(OCCPBDELETE, ids.remove);
    number(OCCENDWINDOW, ids.close);
    for (QPushButton* b : {OCCPBINSERT, OCCPBDELETE, OCCENDWINDOW}) b->setAccessibleName(b->text().trimmed());

    ODCBROWSER = new KELBROWSER(this, ids.grid);
    ODCBROWSER->setObjectName(QStringLiteral("BROWSER"));
    ODCBROWSER->setToolTip(KELTXT(1003));
    // Needs the window title, which the constructor sets before it calls buildControls.
    ODCBROWSER->setAccessibleName(windowTitle());
    ODCBROWSER->setAccessibleDescription(KELTXT(1003).trimmed());
    ODCBROWSER->setAUTOCLOSE(true);
    // Editing is switched on for the grid as a whole; openCodeServer then makes the columns
    // read-only that the member does not mark editable.
    ODCBROWSER->setEditable(true);
    ODCBROWSER->setAUTOEDIT(true);

    ODCFIXEDTEXT1 = new QLabel(KELTXT(1197), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    QPalette red = ODCFIXEDTEXT1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    ODCFIXEDTEXT1->setPalette(red);
    number(ODCFIXEDTEXT1, ids.note);

    // The grid with the navigation buttons at its right; the note under it at the left, the
    // buttons at the right.
    auto* middle = new QHBoxLayout;
    middle->addWidget(ODCBROWSER, 1);
    auto* navs = new QVBoxLayout;
    for (QPushButton* b : {OCCPBGOTOP, OCCPBSKIPPREVIOUS, OCCPBSKIPNEXT, OCCPBGOBOTTOM}) navs->addWidget(b);
    navs->addStretch(1);
    middle->addLayout(navs);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ODCFIXEDTEXT1);
    bottom->addStretch(1);
    for (QPushButton* b : {OCCPBINSERT, OCCPBDELETE, OCCENDWINDOW}) bottom->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(middle, 1);
    all->addLayout(bottom);
    // Has to follow the layouts, because sizeHint asks the installed layout.
    resize(sizeHint());

    QWidget* const chain[] = {ODCBROWSER,    OCCPBGOTOP,  OCCPBSKIPPREVIOUS, OCCPBSKIPNEXT,
                              OCCPBGOBOTTOM, OCCPBINSERT, OCCPBDELETE,       OCCENDWINDOW};
    // setTabOrder links two widgets at a time, so each one is tied to the one before it: grid,
    // navigation, then the action buttons.
    for (std::size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

ui::NavigationGrid* CodeListWindow::BROWSER() const { return ODCBROWSER; }

QSize CodeListWindow::sizeHint() const {
    const QSize laid = layout() ? layout()->sizeHint() : QSize();
    // A floor of 640 by 400: a layout that wants 500 by 450 gives 640 by 450. Without a layout the
    // empty QSize is -1 by -1 and the floor alone counts.
    return {std::max(laid.width(), 640), std::max(laid.height(), 400)};
}

void CodeListWindow::POSTINIT() {
    NEWDTADLGSIZEABLE::POSTINIT();
    LNEWRECORD = false;
    KELBROWSER& g = *ODCBROWSER;
    // The texts are set before the table is opened, so the grid has them ready while it has no
    // server or no rows.
    g.SETINFO(BBROWSER::INFONOROWS, KELTXT(4019));
    g.SETINFO(BBROWSER::INFONOSERVER, KELTXT(4020));
    g.SETINFO(BBROWSER::INFONOTUSED, KELTXT(4021));
    g.REDRAW();
    opened_ = openCodeServer();
    // Ended once the modal loop runs: a dialog closed while it is being shown would stay open.
    if (!opened_) QTimer::singleShot(0, this, [this] { ENDWINDOW(); });
}

void CodeListWindow::setVisible(bool visible) {
    NEWDTADLGSIZEABLE::setVisible(visible);
    // After a failed open the window can still appear until the queued ENDWINDOW runs; the grid is
    // kept out of sight for that time. The base call comes first, as showing the window is what
    // brings up its children.
    if (visible && ODCBROWSER && !opened_) ODCBROWSER->hide();
}

bool CodeListWindow::openCodeServer() {
    // A second call must not add the columns again.
    if (server_) return true;
    std::unique_ptr<DBSERVER> s = codes::openServer(member_);
    // The server stays local until it is known to be open. On failure it is destroyed here and
    // server_ remains null, which the handlers below test before they act.
    if (!s->USED() || s->NETERR()) {
        KELERRORBOX(codes::openFailureText(member_.tableFile));
        return false;
    }
    server_ = std::move(s);
    KELBROWSER& g = *ODCBROWSER;
    g.USE(server_.get());
    for (const codes::Column& c : member_.columns) {
        const QString field = QString::fromLatin1(c.field);
        const std::shared_ptr<FIELDSPEC> spec = server_->FIELDSPEC(field);
        auto column = std::make_unique<BDATACOLUMN>(field, spec ? spec->HYPERLABEL().CAPTION() : QString());
        if (server_->fieldType(server_->FIELDPOS(field)) == 'L') column->setCheckBox(true);
        // For Countries this leaves only CYDEACT open to editing in the grid; the code and the
        // description are read-only there.
        column->setReadOnly(!c.editable);
        // A width of 0 leaves the column at the grid's own width; CYDESCR, for example, asks for
        // 200.
        if (c.width > 0) column->setWIDTH(c.width);
        g.ADDCOLUMN(std::move(column));
    }
    g.LREMEMBERCOLPOS = g.LREMEMBERCOLWIDTHS = true;
    // Rows for which the member's condition holds are red; for Countries that is Server:CyDeact,
    // the deactivated entries.
    g.addColorCondition(BCOLORCONDITION(QString::fromLatin1(member_.colourCondition), Qt::red));
    // Comes after the columns are added, since there is nothing to arrange before. QUERYCLOSE
    // stores the positions with REMEMBERCOLUMNPOSITIONS.
    g.RESTORECOLUMNPOSITIONS();
    g.SETINIWIDTHALLCOLUMNS();
    g.REFRESH();
    return true;
}

void CodeListWindow::PBINSERT() {
    if (!server_) return;
    // Set before the dialog is created, because its POSTINIT decides by this flag between a blank
    // form and the current record.
    LNEWRECORD = true;
    openDetail();
    ODCBROWSER->REFRESH();
}

void CodeListWindow::CELLDOUBLECLICK(QObject*) {
    // With no rows there is no record for the dialog to change.
    if (!server_ || ODCBROWSER->ROWCOUNT() == 0) return;
    LNEWRECORD = false;
    openDetail();
}

void CodeListWindow::openDetail() {
    std::unique_ptr<CodeDetailDialog> d = CodeDetailDialog::create(this, server_.get());
    winlib::execDialog(*d);
    // Cleared on return however the dialog ended, so the next double-click cannot be taken for an
    // insert.
    LNEWRECORD = false;
}

void CodeListWindow::PBDELETE() {
    DBSERVER* s = server_.get();
    if (!s || !s->USED() || s->ATEOF() || s->DELETED()) return;
    winlib::BoxRequest ask;
    ask.caption = KELTXT(4086);
    ask.text = KELTXT(4087);
    ask.icon = winlib::BoxIcon::Warning;
    ask.buttons = {winlib::BoxYes, winlib::BoxNo};
    // No is both the default and the escape answer, so Enter or Esc keeps the record.
    ask.defaultButton = ask.escapeButton = winlib::BoxNo;
    ask.owner = this;
    if (winlib::messageBox(ask) != winlib::BoxYes) return;

    const QString code = s->FIELDGET(QString::fromLatin1(member_.codeField)).toString();
    switch (codes::codeInUse(member_, code)) {
        // If the cave table cannot be read, nobody knows whether the code is in use, so the delete
        // is refused as it is for a code in use.
        case codes::InUse::CaveTableFailed: KELERRORBOX(codes::openFailureText("CAVEMAIN.DBF")); return;
        case codes::InUse::Yes: KELERRORBOX(KELTXT(4088)); return;
        case codes::InUse::No: break;
    }
    KELBROWSER& g = *ODCBROWSER;
    // Keeps the grid still until the record is deleted and the server has moved on. The branches
    // below all run down to RESETNOTIFICATION; an early return between the two would leave the
    // grid deaf to later changes.
    g.SUSPENDNOTIFICATION();
    if (!s->RLOCK()) {
        KELERRORBOX(QStringLiteral("Cannot lock this record"));
    } else if (!s->DELETED()) {
        if (s->DELETE() && s->COMMIT()) {
            s->UNLOCK();
            // Moves off the deleted record, so the refresh starts from the next one.
            s->SKIP(1);
        } else {
            // The cause is read before UNLOCK, which could replace the status.
            const QString cause = s->STATUS() ? s->STATUS()->CAPTION() : QString();
            s->UNLOCK();
            KELERRORBOX(cause.isEmpty() ? KELTXT(4070) : KELTXT(4070) + QStringLiteral("\r\n") + cause);
        }
    } else {
        s->UNLOCK();
    }
    g.RESETNOTIFICATION();
    // Sent after notifications are on again, as the grid would not hear it while they are
    // suspended.
    s->NOTIFY(DBSERVER::NOTIFYFILECHANGE);
    g.REFRESH();
}

bool CodeListWindow::CELLEDIT(QObject* object) {
    auto* e = qobject_cast<ui::GridEvent*>(object);
    if (!e || !e->column || !server_) return false;
    DBSERVER& s = *server_;
    const QString field = e->column->FIELDNAME();
    const int pos = s.FIELDPOS(field);
    QVariant value = e->value;
    if (s.fieldType(pos) == 'N') {
        // An emptied cell is 0, as the number edits take it; anything else must be a number.
        const QString text = value.toString().trimmed();
        bool ok = text.isEmpty();
        const double n = ok ? 0 : text.toDouble(&ok);
        // An empty cell becomes 0 and 12 becomes the number 12, while abc is passed on as text.
        // codes::fits then refuses it and the user sees a message naming the field.
        value = ok ? QVariant(n) : QVariant(text);
    }
    QString cause;
    const QByteArray name = field.toLatin1();
    const codes::Outcome o = codes::writeCurrent(s, {{name.constData(), value}}, &cause);
    // Called for success too, where it shows nothing.
    codes::report(member_, o, cause);
    e->handled = o == codes::Outcome::Written;
    return e->handled;
}

bool CodeListWindow::QUERYCLOSE() {
    const bool answer = NEWDTADLGSIZEABLE::QUERYCLOSE();
    if (!answer) return false;
    // The positions are stored while the grid still has its server and columns; then the grid is
    // detached, and only after that is the server destroyed. A refused close has returned above
    // with everything still in place.
    ODCBROWSER->REMEMBERCOLUMNPOSITIONS();
    if (server_) {
        ODCBROWSER->USE(static_cast<DBSERVER*>(nullptr));
        server_.reset();
    }
    return answer;
}

}  // namespace kv
