/*
 * Shows the links of one cave in a grid with buttons to add, edit, open and delete, as one base
 * page and three pages built on it for images, survey data and documents. Each page's constructor
 * hands the base a Kind that names its fields, columns, captions and ids, then starts POSTINIT,
 * which opens the table, limits it to the cave's key and fills the grid. Field values come from
 * the server's current record, so the server must stand on the row in question. When the table
 * does not open, opened_ stays false, the tab is disabled and the grid gets no server.
 */
#include "cavedetail/cavedetlinkpages.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "cavedetail/cavedetmainwin.h"
#include "common/appobject.h"
#include "common/files.h"
#include "common/linkfiles.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "links/linkeditors.h"
#include "links/thumbnailcolumn.h"
#include "tables/servers.h"
#include "ui/bdatacolumn.h"
#include "ui/commands.h"
#include "ui/gridevent.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/keltabcontrol.h"
#include "ui/sefixedtext.h"
#include "winlib/modal.h"
#include "winlib/system.h"

namespace {

constexpr int kNothingToActOn = 4025, kDeleteCaption = 4190, kDeleteLink = 4188, kDeleteFiles = 4189,
              kReallyFiles = 4030, kCanceled = 4031;

// Takes off blanks alone, where trimmed() would also take tabs and line breaks. For "  ab " from
// stops at 2 and to at 4, which leaves "ab"; a text of blanks ends with from equal to to and gives
// an empty string.
QString blanksTrimmed(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    return text.mid(from, to - from);
}

QString programFolder() {
    const MYAPP* app = KELAPPOBJ();
    return app ? app->GLOCPROGRAMDIR : QString();
}

// The page's own question: warning icon, Yes and No, No the default.
bool askDelete(QWidget* page, int text) {
    winlib::BoxRequest r;
    r.owner = page;
    r.caption = KELTXT(kDeleteCaption);
    r.text = KELTXT(text);
    r.icon = winlib::BoxIcon::Warning;
    r.buttons = {winlib::BoxYes, winlib::BoxNo};
    r.defaultButton = winlib::BoxNo;
    r.escapeButton = winlib::BoxNone;
    // Any answer but Yes, a closed box included, counts as a refusal.
    return winlib::messageBox(r) == winlib::BoxYes;
}

QFont captionFont() {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    return f;
}

QFont titleFont() {
    QFont f(QStringLiteral("Comic Sans MS"));
    f.setPointSize(12);
    return f;
}

}  // namespace

// ---- the family ---------------------------------------------------------------------------------

CAVEDETLINKPAGE::CAVEDETLINKPAGE(CAVEDETMAINWIN* owner, std::unique_ptr<DBSERVER> server, Kind kind)
    : NEWDATAWINDOW(owner), owner_(owner), server_(std::move(server)), kind_(std::move(kind)) {
    // The object name is also the symbol of the page's tab: POSTINIT disables the tab by it and
    // the main window enables it again by it, so the two must stay equal. POSTINIT is left to the
    // derived constructors, because a virtual call made here would not reach their overrides.
    setObjectName(QString::fromLatin1(kind_.name));
    setWindowTitle(QString());
    ALLOWSCROLL(false);
    formFrame()->setFocusPolicy(Qt::NoFocus);
    buildLayout();
    buildMenu();
}

CAVEDETLINKPAGE::~CAVEDETLINKPAGE() = default;

void CAVEDETLINKPAGE::buildLayout() {
    auto* layout = new QVBoxLayout(form());
    grid_ = new KELBROWSER(this, kind_.gridId);
    grid_->setParent(form());
    grid_->setObjectName(QString::fromLatin1(kind_.gridName));
    grid_->setEditable(false);
    grid_->setAUTOCLOSE(true);
    grid_->setToolTip(KELTXT(1003));
    grid_->setAccessibleDescription(KELTXT(1003).trimmed());
    layout->addWidget(grid_, 1);

    // The strip under the grid: edit above add, open above delete, the red note beside them.
    auto* strip = new QGridLayout;
    layout->addLayout(strip);
    // Buttons, fields and places are matched by index, so a Kind lists edit, add, delete and open
    // in this order. A place is column first, then row: open, at index 3, has {1, 0} and lands in
    // row 0, column 1. All four have to be given, since SETBUTTONSTATE uses the pointers they
    // fill.
    ICONPUSHBUTTON** fields[] = {&OCCPBEDITLINK, &OCCPBAJOUTER, &OCCPBDELLINK, &OCCPBEXTVIEW};
    const QPoint places[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (std::size_t i = 0; i < kind_.buttons.size() && i < 4; ++i) {
        const Button& b = kind_.buttons[i];
        ICONPUSHBUTTON* button =
            ui::createIconButton(QString::fromLatin1(b.cls), form(), QString::fromLatin1(b.command), KELTXT(b.caption));
        button->setToolTip(KELTXT(b.tip));
        button->setProperty("controlId", b.id);
        button->setMinimumWidth(150);
        *fields[i] = button;
        strip->addWidget(button, places[i].y(), places[i].x());
    }
    ODCFIXEDTEXT1 = new SEFIXEDTEXT(form(), kind_.noteId);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCFIXEDTEXT1->setText(KELTXT(1111));
    QPalette p = ODCFIXEDTEXT1->palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    ODCFIXEDTEXT1->setPalette(p);
    strip->addWidget(ODCFIXEDTEXT1, 0, 2, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The empty column 3 takes the spare width, which pushes what a page adds in columns 4 and up,
    // such as the thumbnail controls of page 4, to the right edge.
    strip->setColumnStretch(3, 1);
    strip_ = strip;
}

void CAVEDETLINKPAGE::buildMenu() {
    menu_ = new QMenu(QStringLiteral("Images"), this);
    menu_->setObjectName(QString::fromLatin1(kind_.menuClass));
    menu_->setProperty("command", kind_.menuCommand);
    struct Item {
        const char* command;
        int caption;
    };
    const Item items[] = {
        {"PBEDITLINK", kind_.editCaption}, {"PBEXTVIEW", 1114}, {"PBAJOUTER", 1113}, {"PBDELLINK", 1115}};
    // The items are numbered upwards from the menu's own number: 8728 on page 4 gives 8729 for
    // edit up to 8732 for delete. Their order in the list therefore decides their numbers.
    int number = kind_.menuCommand;
    for (const Item& item : items) {
        QAction* a = menu_->addAction(KELTXT(item.caption));
        // The action bears the command name that the button of the same purpose was created with.
        a->setObjectName(QString::fromLatin1(item.command));
        a->setData(++number);
        ui::bindCommand(a);
    }
}

// Runs once the derived constructor has built its controls. The order counts: the table must be
// open before its order is set, the order before the scope, and the scope before the grid takes
// the server, so that the first fill already shows this cave's links alone.
void CAVEDETLINKPAGE::POSTINIT() {
    NEWDATAWINDOW::POSTINIT();
    // Filled with the page's face colour, the controls are painted once as the page is shown:
    // Qt paints the unfilled children of the filled form a second time.
    for (QWidget* w : form()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != grid_) w->setAutoFillBackground(true);
    grid_->verticalScrollBar()->setAutoFillBackground(true);
    ALLOWSCROLL(false);
    grid_->SETINFO(BBROWSER::INFONOROWS, KELTXT(4019));
    grid_->SETINFO(BBROWSER::INFONOSERVER, KELTXT(4020));
    grid_->SETINFO(BBROWSER::INFONOTUSED, KELTXT(4021));
    grid_->REDRAW();
    // The later methods rely on this flag instead of asking the server again. It is set once, so a
    // table that could not be opened now stays unused for as long as the page lives.
    opened_ = server_ && !server_->NETERR() && server_->USED();
    if (!opened_) {
        if (server_) KELERRORBOX(kv::tableOpenFailureText(*server_));
        // Disabled by its symbol: the tab may not exist yet and keeps the state once appended.
        if (owner_ && owner_->ODCTABCONTROL1) owner_->ODCTABCONTROL1->DISABTAB(QString::fromLatin1(kind_.name));
        return;
    }
    // The page locks what it writes itself.
    server_->setCONCURRENCYCONTROL(DBSERVER::ccNone);
    // When the table has no order of the expected name, its first order serves instead. The scope
    // set next is a cave key, so that order has to begin with the key as well.
    if (!server_->SETORDER(orderName())) server_->SETORDER(1);
    ACTUALISEERFILTER();
    OPENBROWSER();
    // The page starts in edit mode; PBAJOUTER alone raises the flag, for the length of one call.
    newFlag() = false;
    SETBUTTONSTATE();
}

QString CAVEDETLINKPAGE::orderName() const {
    // "CaveImagX1" and its twins: the table's name and X1.
    QString table = QFileInfo(server_ ? server_->CNAME : QString()).completeBaseName();
    // The folder and the last suffix are dropped first: "data/CaveImag.dbf" gives "CAVEIMAGX1".
    return table.toUpper() + QStringLiteral("X1");
}

// Top and bottom get the same key, which leaves just the records of that cave. Both ends are
// cleared first, so the new bottom is never paired with the top of the former key. The main window
// calls this again after saving a new cave, whose key is not known while the page is built.
void CAVEDETLINKPAGE::ACTUALISEERFILTER() {
    if (!opened_) return;
    server_->setORDERSCOPE(DBSERVER::BOTTOMSCOPE, QVariant());
    server_->setORDERSCOPE(DBSERVER::TOPSCOPE, QVariant());
    server_->setORDERSCOPE(DBSERVER::BOTTOMSCOPE, caveKey());
    server_->setORDERSCOPE(DBSERVER::TOPSCOPE, caveKey());
    server_->GOTOP();
    // In the call from POSTINIT the grid has no server yet, and OPENBROWSER does the first
    // refresh.
    if (grid_->USED()) grid_->REFRESH();
}

// A width given in the Kind is used as it is. With 0 the column fits the wider of its content and
// its caption, plus 12 pixels: a date field such as IMDATE counts as 10 digits, a logical one as
// 1, any other as its field width. The caption is measured in the bold caption font, which runs
// wider than the cells.
int CAVEDETLINKPAGE::fieldColumnWidth(const Column& c) const {
    if (c.width > 0) return c.width;
    const QFontMetrics cells(grid_->font()), captions(captionFont());
    const int pos = server_->FIELDPOS(QString::fromLatin1(c.field));
    const char type = server_->fieldType(pos);
    const int chars = type == 'D' ? 10 : type == 'L' ? 1 : server_->fieldWidth(pos);
    return std::max(cells.horizontalAdvance(QString(chars, u'0')), captions.horizontalAdvance(KELTXT(c.caption))) + 12;
}

bool CAVEDETLINKPAGE::OPENBROWSER() {
    if (!opened_) return true;
    grid_->USE(server_.get());
    for (const Column& c : kind_.columns) {
        auto column = std::make_unique<BDATACOLUMN>(QString::fromLatin1(c.field), KELTXT(c.caption));
        column->setReadOnly(true);
        column->setWIDTH(fieldColumnWidth(c));
        // A logical field, such as DCWEBLINK on page 6, is drawn as a check box instead of text.
        if (server_->fieldType(server_->FIELDPOS(QString::fromLatin1(c.field))) == 'L') column->setCheckBox(true);
        grid_->ADDCOLUMN(std::move(column));
    }
    // The column's function ignores the row it is given and reads the server's current record.
    // Folder and name are joined without a separator, so the folder has to be stored with its
    // closing one: "docs/" and "a.pdf" show as "docs/a.pdf".
    if (kind_.webField) {
        // The link as stored: the address of a web link, else the folder and the name.
        auto link = std::make_unique<BDATACOLUMN>(
            QStringLiteral("LINK"),
            [this](int) {
                return QVariant(webLinkRow() ? fieldText(kind_.urlField)
                                             : fieldText(kind_.pathField) + fieldText(kind_.nameField));
            },
            KELTXT(1447));
        link->setWIDTH(175);
        grid_->ADDCOLUMN(std::move(link), 2);
    }
    grid_->setSelectedTextColour(Qt::white);
    grid_->setCaptionFont(captionFont());
    grid_->setCAPTIONHEIGHT(25);
    grid_->setTITLE(KELTXT(kind_.title).trimmed());
    grid_->setTitleFont(titleFont());
    grid_->setTitleColours(Qt::yellow, Qt::blue);
    grid_->setTITLEHEIGHT(QFontMetrics(titleFont()).height() + 8);
    grid_->LREMEMBERCOLPOS = true;
    grid_->LREMEMBERCOLWIDTHS = true;
    // Rows whose file cannot be found are drawn in red. The test goes to the disk when the
    // condition is evaluated, so a slow drive is felt while the grid paints.
    grid_->addColorCondition(BCOLORCONDITION([this](int) { return !TESTLINK(); }, QColor(), Qt::red));
    // Has to follow the adding of the field columns, since it arranges columns that exist. The
    // icon column is added after it and so takes position 1 whatever order was remembered.
    grid_->RESTORECOLUMNPOSITIONS();
    if (kind_.iconColumn) {
        auto icon = std::make_unique<BDATACOLUMN>(
            QStringLiteral("ICO"), [this](int) { return QVariant(rowIcon()); }, QStringLiteral("Ico"));
        icon->setWIDTH(46);
        icon->setReadOnly(true);
        icon->cellView.alignment = Qt::AlignCenter;
        grid_->ADDCOLUMN(std::move(icon), 1);
    }
    grid_->SETINIWIDTHALLCOLUMNS();
    grid_->REFRESH();
    return true;
}

// Read from the window's key field at each call, so a key set by a save takes effect at the next
// scope. Without an owner, or with an empty key field, it is 0.
double CAVEDETLINKPAGE::caveKey() const { return owner_ ? owner_->SLECAINTKEY() : 0.0; }

// A null field name gives an empty text, which lets a Kind leave out the web fields. The
// surrounding blanks of fixed-width fields are taken off here, so callers can join and compare the
// values directly.
QString CAVEDETLINKPAGE::fieldText(const char* field) const {
    if (!field || !server_ || !server_->USED()) return {};
    return blanksTrimmed(server_->FIELDGET(QString::fromLatin1(field)).toString());
}

// Pages 4 and 5 name no web field, so this is false for them and their rows are handled as files.
bool CAVEDETLINKPAGE::webLinkRow() const {
    return kind_.webField && server_ && server_->USED() &&
           server_->FIELDGET(QString::fromLatin1(kind_.webField)).toBool();
}

QString CAVEDETLINKPAGE::rowFile() const {
    return kv::linkFile(programFolder(), fieldText(kind_.pathField), fieldText(kind_.nameField));
}

// A web link passes without a test, because its address cannot be checked on the disk. For a file
// the folder and name are resolved against the program folder, as in rowFile.
bool CAVEDETLINKPAGE::TESTLINK() {
    if (webLinkRow()) return true;
    return kv::linkFileExists(programFolder(), fieldText(kind_.pathField), fieldText(kind_.nameField));
}

QIcon CAVEDETLINKPAGE::rowIcon() const {
    return kv::linkTypeIcon(KELEXTRACTFILEEXT(fieldText(kind_.pathField) + fieldText(kind_.nameField)));
}

// Call this after anything that can change the number of rows. Edit, delete and open need a row,
// while add stays enabled so that an empty list can get its first link.
void CAVEDETLINKPAGE::SETBUTTONSTATE() {
    const bool rows = opened_ && grid_->USED() && grid_->ROWCOUNT() > 0;
    for (ICONPUSHBUTTON* b : {OCCPBDELLINK, OCCPBEDITLINK, OCCPBEXTVIEW})
        if (b && !rows) b->DISABLE();
    if (rows) {
        OCCPBDELLINK->ENABLE();
        OCCPBEDITLINK->ENABLE();
        const MYAPP* app = KELAPPOBJ();
        // A page whose files open in the external viewer gets its open button enabled just when a
        // viewer is configured. Without one the button keeps the state it had.
        if (!kind_.openNeedsViewer || (app && !app->GLOCEXTERNALVIEWER.trimmed().isEmpty())) OCCPBEXTVIEW->ENABLE();
    }
    OCCPBAJOUTER->ENABLE();
}

// True means that there is no row to work on and that the user has been told, so callers simply
// return.
bool CAVEDETLINKPAGE::nothingToActOn() {
    if (opened_ && grid_->USED() && grid_->SELECTIONROWCOUNT() > 0 && grid_->CURRENTROW() > 0) return false;
    KELERRORBOX(KELTXT(kNothingToActOn));
    return true;
}

// editLink reads the flag to skip the test for a selected row and lowers it again on its way out.
// When it returns false the page has been destroyed, and no member may be touched after that.
void CAVEDETLINKPAGE::PBAJOUTER() {
    newFlag() = true;
    if (editLink()) SETBUTTONSTATE();
}

void CAVEDETLINKPAGE::PBEDITLINK() { editLink(); }

bool CAVEDETLINKPAGE::editLink() {
    if (!newFlag() && nothingToActOn()) return true;
    if (!opened_) {
        // Adding on a page without a table ends here, and the raised flag must not survive into
        // the next edit.
        newFlag() = false;
        return true;
    }
    const QPointer<CAVEDETLINKPAGE> self(this);
    runEditor();
    // A logout that closed the windows while the editor waited has taken this page too.
    if (!self) return false;
    // The flag is lowered after this call, so afterEdit can still tell a new link from an edited
    // one.
    afterEdit();
    grid_->setFocus(Qt::OtherFocusReason);
    newFlag() = false;
    return true;
}

// Works like the edit button. The focus is set again only when editLink reports that the page
// still exists.
void CAVEDETLINKPAGE::CELLDOUBLECLICK(QObject*) {
    if (editLink()) grid_->setFocus(Qt::OtherFocusReason);
}

// Asks up to three questions. No to the first ends it, and No to the second deletes the link but
// keeps the file. No to the third cancels everything, the link included. A web link has no file,
// so it gets the first question alone.
void CAVEDETLINKPAGE::PBDELLINK() {
    if (nothingToActOn()) return;
    if (!askDelete(this, kDeleteLink)) return;
    DeleteFile file = DeleteFile::No;
    if (!webLinkRow() && askDelete(this, kDeleteFiles)) {
        if (!askDelete(this, kReallyFiles)) {
            winlib::BoxRequest r;
            r.owner = this;
            r.caption = KELTXT(kDeleteCaption);
            r.text = KELTXT(kCanceled);
            r.icon = winlib::BoxIcon::Information;
            winlib::messageBox(r);
            return;
        }
        file = DeleteFile::Yes;
    }
    // deleteRecord moves the server, and the grid should not follow those moves. Every way out of
    // deleteRecord comes back here, so the notifications are switched on again before the refresh
    // reads the rows.
    grid_->SUSPENDNOTIFICATION();
    deleteRecord(grid_->SELECTIONFIRSTROW(), file);
    grid_->RESETNOTIFICATION();
    grid_->REFRESH();
    SETBUTTONSTATE();
}

// Works on the record number that the selection gave, not on wherever the server stands. The order
// is lock, check, file, link, commit, unlock, and each early return leaves both record and file as
// they were.
void CAVEDETLINKPAGE::deleteRecord(int recno, DeleteFile file) {
    // The number is compared after the move because a GOTO may end on another record, for instance
    // at the end of the file.
    if (recno <= 0 || !server_->GOTO(recno) || server_->RECNO() != recno) return;
    // Locked before anything goes, so a file is trashed only with the link that names it.
    if (!server_->RLOCK()) {
        KELERRORBOX(QStringLiteral("Cannot lock this record"));
        return;
    }
    // Deleted by another program meanwhile: nothing left to delete, and its file is not ours to trash.
    if (server_->DELETED()) {
        server_->UNLOCK();
        return;
    }
    // The web flag is read again under the lock, since the record may have been changed after the
    // questions were answered.
    if (file == DeleteFile::Yes && !webLinkRow()) {
        const QString trash =
            kv::trashableLinkFile(programFolder(), fieldText(kind_.pathField), fieldText(kind_.nameField));
        // An empty path means that the file may not be moved to the trash; the link is deleted all
        // the same.
        if (!trash.isEmpty()) KELFWINDELETE(trash, false);  // the trash shows its own failures
    }
    // Committed while the lock is still held, so another program that gets the lock next finds the
    // record already marked.
    if (server_->DELETE()) server_->COMMIT();
    server_->UNLOCK();
}

void CAVEDETLINKPAGE::PBEXTVIEW() {
    if (nothingToActOn()) return;
    openRow();
}

bool CAVEDETLINKPAGE::CONTEXTMENU(QObject* object) {
    auto* e = qobject_cast<ui::GridEvent*>(object);
    if (!e || e->grid != grid_) return false;
    // The menu opens at the middle of the cell, or at the middle of the grid when the event has no
    // valid area.
    const QPoint at = e->area.isValid() ? e->area.center() : QPoint(grid_->width() / 2, grid_->height() / 2);
    menu_->popup(grid_->viewport()->mapToGlobal(at));
    return true;
}

bool CAVEDETLINKPAGE::CELLTOOLTIP(QObject* object) {
    if (auto* e = qobject_cast<ui::GridEvent*>(object)) e->text = KELTXT(1003);
    return true;
}

// ---- page 4: images -------------------------------------------------------------------------------

CAVEDETPAG4WIN::CAVEDETPAG4WIN(CAVEDETMAINWIN* owner, int, DBSERVER*)
    : CAVEDETLINKPAGE(owner, std::make_unique<CAVEIMAGSRV>(),
                      {"CAVEDETPAG4WIN",
                       "BBROWSERIMAGES",
                       102,
                       1110,
                       "IMPATH",
                       "IMNAME",
                       nullptr,
                       nullptr,
                       {{"IMCATEG", 1441, 0},
                        {"IMDESCR", 1442, 200},
                        {"IMPATH", 1444, 175},
                        {"IMNAME", 1443, 175},
                        {"IMAUTHOR", 1440, 95},
                        {"IMDATE", 1445, 0}},
                       {{"EDITLINKPUSHBUTTON", "PBEDITLINK", 100, 1116, 1121},
                        {"NEWDOCPUSHBUTTON", "PBAJOUTER", 101, 1113, 1118},
                        {"DELDOCPUSHBUTTON", "PBDELLINK", 103, 1115, 1120},
                        {"PAINTPUSHBUTTON", "PBEXTVIEW", 104, 1114, 1119}},
                       105,
                       "BBROWSERIMAGESMENU",
                       8728,
                       1116,
                       true,
                       true}) {
    // Another name for the base page's grid, not a second one.
    ODCBBROWSERIMAGES = grid();

    ODCCHBSHOWTHUMBNAILS = new QCheckBox(KELTXT(1293), form());
    ODCCHBSHOWTHUMBNAILS->setObjectName(QStringLiteral("CHBSHOWTHUMBNAILS"));
    ODCCHBSHOWTHUMBNAILS->setToolTip(KELTXT(1294));
    ODCRADIOBUTTONGROUP1 = new QGroupBox(form());
    ODCRADIOBUTTONGROUP1->setObjectName(QStringLiteral("RADIOBUTTONGROUP1"));
    auto* radios = new QVBoxLayout(ODCRADIOBUTTONGROUP1);
    radios->setContentsMargins(6, 2, 6, 2);
    struct Radio {
        QRadioButton** field;
        const char* name;
        const char* value;
        const char* caption;
    };
    const Radio all[] = {{&OCCRBSIZE100, "RBSIZE100", "rbSize100", "100x100 pixels"},
                         {&OCCRBSIZE150, "RBSIZE150", "rbSize150", "150x150 pixels"},
                         {&OCCRBSIZE200, "RBSIZE200", "rbSize200", "200x200 pixels"}};
    for (const Radio& r : all) {
        *r.field = new QRadioButton(QString::fromLatin1(r.caption), ODCRADIOBUTTONGROUP1);
        (*r.field)->setObjectName(QString::fromLatin1(r.name));
        (*r.field)->setProperty("value", QString::fromLatin1(r.value));
        radios->addWidget(*r.field);
        // The handler listens to clicked, which setChecked does not send, so BUTTONCLICK can check
        // a radio button itself without being called again. The button is captured by value
        // because r ends with the loop.
        connect(*r.field, &QRadioButton::clicked, this, [this, b = *r.field] { BUTTONCLICK(b); });
    }
    connect(ODCCHBSHOWTHUMBNAILS, &QCheckBox::clicked, this, [this] { BUTTONCLICK(ODCCHBSHOWTHUMBNAILS); });
    strip()->addWidget(ODCCHBSHOWTHUMBNAILS, 0, 4, 2, 1, Qt::AlignVCenter);
    strip()->addWidget(ODCRADIOBUTTONGROUP1, 0, 5, 2, 1);
    // Stays last: POSTINIT uses the check box and the radio buttons created above.
    ensurePostInit();
}

CAVEDETPAG4WIN::~CAVEDETPAG4WIN() = default;

void CAVEDETPAG4WIN::POSTINIT() {
    CAVEDETLINKPAGE::POSTINIT();
    // Every opening starts without thumbnails.
    ODCCHBSHOWTHUMBNAILS->setChecked(false);
    for (QRadioButton* r : {OCCRBSIZE100, OCCRBSIZE150, OCCRBSIZE200}) r->setEnabled(false);
    const MYAPP* app = KELAPPOBJ();
    // The name is appended directly, so the temporary folder must end with a separator: "/tmp/kv/"
    // gives "/tmp/kv/Thumbnails".
    const QString folder = (app ? app->GLOCTEMPDIR : QString()) + QStringLiteral("Thumbnails");
    if (!KELISDIR(folder)) QDir().mkpath(folder);
    CTHUMBDIR = KELADDSLASH(folder);
    // Without an open table thumbs_ stays null, and the thumbnail methods test for that. It is
    // created after CTHUMBDIR, which it is given.
    if (opened()) thumbs_ = std::make_unique<kv::links::ThumbnailColumn>(grid(), linkServer(), CTHUMBDIR);
}

// Keeps size and prefix in step: 150 gives the prefix "CDP150", so the prefixes of the three sizes
// differ.
void CAVEDETPAG4WIN::setSize(unsigned size) {
    DINITHUMBNAILSIZE = size;
    CTHUMBNAILPREFIX = QStringLiteral("CDP") + QString::number(size);
}

// Handles the check box and the three radio buttons. Switching on takes the size from the
// settings, a radio button writes its size there, and switching off leaves the stored size alone.
void CAVEDETPAG4WIN::BUTTONCLICK(QObject* control) {
    MYAPP* app = KELAPPOBJ();
    winlib::IniFile* ini = app && app->GLOOINIFILE ? app->GLOOINIFILE.get() : nullptr;
    if (control == ODCCHBSHOWTHUMBNAILS) {
        const bool on = ODCCHBSHOWTHUMBNAILS->isChecked();
        for (QRadioButton* r : {OCCRBSIZE100, OCCRBSIZE150, OCCRBSIZE200}) r->setEnabled(on);
        if (!on) {
            REMOVETHUMBNAILS();
            return;
        }
        const QString stored = ini ? ini->readString(kv::ini::kDefault, kv::ini::kThumbnailsize) : QString();
        // A missing setting, or any text other than "150" and "200", falls back to 100.
        setSize(stored == u"150" ? 150 : stored == u"200" ? 200 : 100);
        (DINITHUMBNAILSIZE == 150   ? OCCRBSIZE150
         : DINITHUMBNAILSIZE == 200 ? OCCRBSIZE200
                                    : OCCRBSIZE100)
            ->setChecked(true);
        SHOWTHUMBNAILS();
        return;
    }
    const unsigned size = control == OCCRBSIZE100   ? 100
                          : control == OCCRBSIZE150 ? 150
                          : control == OCCRBSIZE200 ? 200
                                                    : 0;
    // Zero marks a control that is none of the three, and nothing is changed for it.
    if (!size) return;
    if (ini) ini->writeString(kv::ini::kDefault, kv::ini::kThumbnailsize, QString::number(size));
    // The thumbnails of the old size go before the new size is set and shown.
    REMOVETHUMBNAILS();
    setSize(size);
    SHOWTHUMBNAILS();
}

void CAVEDETPAG4WIN::SHOWTHUMBNAILS() {
    // Does nothing while the box is unchecked, so callers need not test it themselves.
    if (!ODCCHBSHOWTHUMBNAILS->isChecked() || !thumbs_) return;
    setCursor(Qt::WaitCursor);
    thumbs_->show(int(DINITHUMBNAILSIZE));
    unsetCursor();
    grid()->setFocus(Qt::OtherFocusReason);
}

void CAVEDETPAG4WIN::REMOVETHUMBNAILS() {
    if (!thumbs_) return;
    thumbs_->remove();
    grid()->setFocus(Qt::OtherFocusReason);
}

void CAVEDETPAG4WIN::RECREATETHUMBNAIL() {
    if (ODCCHBSHOWTHUMBNAILS->isChecked() && thumbs_) thumbs_->recreateCurrent();
}

void CAVEDETPAG4WIN::showEvent(QShowEvent* event) {
    CAVEDETLINKPAGE::showEvent(event);
    // The rows are read again when the page comes back into view with thumbnails on.
    if (ODCCHBSHOWTHUMBNAILS && ODCCHBSHOWTHUMBNAILS->isChecked() && grid()->USED()) grid()->REFRESH();
}

void CAVEDETPAG4WIN::runEditor() { winlib::showOwned<NEWIMAGERECORDWIN>(this, nullptr, linkServer()); }

// The viewer is looked for before the file, so without a viewer the user gets that message even
// when the file is missing too.
void CAVEDETPAG4WIN::openRow() {
    const MYAPP* app = KELAPPOBJ();
    const QString viewer = kv::findViewer(app ? app->GLOCEXTERNALVIEWER : QString());
    if (viewer.isEmpty()) {
        KELERRORBOX(KELTXT(4060));
        return;
    }
    const QString file = rowFile();
    if (file.isEmpty()) {
        KELERRORBOX(KELTXT(4061));
        return;
    }
    winlib::startProgram(viewer, {file});
}

// ---- page 5: survey data ----------------------------------------------------------------------

CAVEDETPAG5WIN::CAVEDETPAG5WIN(CAVEDETMAINWIN* owner, int, DBSERVER*)
    : CAVEDETLINKPAGE(owner, std::make_unique<CAVETOPOSRV>(),
                      {"CAVEDETPAG5WIN",
                       "BBROWSERTOPO",
                       105,
                       1122,
                       "TPPATH",
                       "TPNAME",
                       nullptr,
                       nullptr,
                       {{"TPTYPE", 1446, 95},
                        {"TPDESCR", 1442, 150},
                        {"TPPATH", 1444, 175},
                        {"TPNAME", 1443, 150},
                        {"TPAUTHOR", 1440, 100},
                        {"TPDATE", 1445, 0}},
                       {{"EDITLINKPUSHBUTTON", "PBEDITLINK", 104, 1112, 1117},
                        {"NEWDOCPUSHBUTTON", "PBAJOUTER", 103, 1113, 1118},
                        {"DELDOCPUSHBUTTON", "PBDELLINK", 102, 1115, 1120},
                        {"EDITORPUSHBUTTON", "PBEXTVIEW", 101, 1114, 1119}},
                       100,
                       "BBROWSERTOPOMENU",
                       8764,
                       1112,
                       false,
                       false}) {
    ODCBBROWSERTOPO = grid();
    ensurePostInit();
}

void CAVEDETPAG5WIN::runEditor() { winlib::showOwned<TOPORECORDWIN>(this, nullptr, linkServer()); }

// The viewer depends on the file's extension and is looked up in the settings, instead of one
// viewer serving every row as on page 4.
void CAVEDETPAG5WIN::openRow() {
    const QString name = fieldText("TPNAME");
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) {
        KELERRORBOX(KELTXT(4071));
        return;
    }
    // The text after the last dot, in upper case, is the settings key: "plan.old.txt" and
    // "PLAN.TXT" both look up "TXT". A name without a dot was turned away above.
    const QString extension = name.mid(dot + 1).trimmed().toUpper();
    MYAPP* app = KELAPPOBJ();
    winlib::IniFile* ini = app && app->GLOOINIFILE ? app->GLOOINIFILE.get() : nullptr;
    // A key the settings file cannot hold is looked up nowhere and written nowhere.
    const bool storable = winlib::IniFile::validKey(extension) && winlib::IniFile::unstorable(extension).isEmpty();
    const QString configured = ini && storable ? ini->readString(kv::ini::kSurveyViewers, extension) : QString();
    // No settings file, an extension that cannot be a key and a missing entry all end here, with
    // the extension added to the message.
    if (configured.isEmpty()) {
        KELERRORBOX(KELTXT(4073) + extension);
        return;
    }
    const QString viewer = kv::findViewer(configured);
    if (viewer.isEmpty()) {
        KELERRORBOX(KELTXT(4072));
        return;
    }
    const QString file = rowFile();
    if (file.isEmpty()) {
        KELERRORBOX(KELTXT(4061));
        return;
    }
    winlib::startProgram(viewer, {file});
}

// ---- page 6: documents and web links ----------------------------------------------------------

CAVEDETPAG6WIN::CAVEDETPAG6WIN(CAVEDETMAINWIN* owner, int, DBSERVER*)
    : CAVEDETLINKPAGE(owner, std::make_unique<CAVEDOCSSRV>(),
                      {"CAVEDETPAG6WIN",
                       "BBROWSERDOCS",
                       105,
                       1123,
                       "DCPATH",
                       "DCNAME",
                       "DCWEBLINK",
                       "DCWEBURL",
                       {{"DCWEBLINK", 1448, 0}, {"DCDESCR", 1442, 230}, {"DCAUTHOR", 1440, 100}, {"DCDATE", 1445, 0}},
                       {{"EDITLINKPUSHBUTTON", "PBEDITLINK", 104, 1112, 1117},
                        {"NEWDOCPUSHBUTTON", "PBAJOUTER", 103, 1113, 1118},
                        {"DELDOCPUSHBUTTON", "PBDELLINK", 101, 1115, 1120},
                        {"EDITORPUSHBUTTON", "PBEXTVIEW", 102, 1114, 1124}},
                       100,
                       "BBROWSERDOCSMENU",
                       8790,
                       1112,
                       true,
                       false}) {
    ODCBBROWSERDOCS = grid();
    ensurePostInit();
}

void CAVEDETPAG6WIN::runEditor() { winlib::showOwned<DOCSRECORDWIN>(this, nullptr, linkServer()); }

QIcon CAVEDETPAG6WIN::rowIcon() const {
    // A web link has no file name to take an extension from, so it gets the icon of an HTML file.
    if (webLinkRow()) return kv::linkTypeIcon(QStringLiteral(".HTML"));
    return CAVEDETLINKPAGE::rowIcon();
}

// Opens a row through the desktop instead of a configured viewer. The web flag decides first,
// because on a web link the folder and name say nothing about what to open.
void CAVEDETPAG6WIN::openRow() {
    if (webLinkRow()) {
        // Only an address the desktop shows, never a local file or a script.
        const QString url = kv::webLinkUrl(fieldText("DCWEBURL"));
        if (url.isEmpty()) KELERRORBOX(KELTXT(4052));
        else kv::openOutside(url);
        return;
    }
    const QString file = rowFile();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists()) {
        KELERRORBOX(KELTXT(4061));
        return;
    }
    // A file that would start a program is opened only after the user agrees; any other file opens
    // without a question.
    if (kv::startsProgram(file) && !KELPROCEED(QStringLiteral("Attention"), kv::startsProgramQuestion(file))) return;
    kv::openOutside(info.absoluteFilePath());
}
