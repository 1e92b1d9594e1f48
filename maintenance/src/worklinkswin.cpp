/*
 * Shows the file links of one kind (images, survey data or documents) with the cave each belongs
 * to, and moves, copies or re-points the selected ones to another folder. A choice of kind runs
 * OPENLINKSSRV(), which opens or reuses that kind's list and cave servers and relates them, and
 * then OPENLINKSBROWSER(), which puts the list in the grid. PBSTART() checks the destination,
 * collects the selected record numbers and gives them to kv::WorkLinksRun on a server of its own.
 * kindOpen_ tells whether the grid has a usable list; starting a run and fitting the columns
 * depend on it.
 */
#include "maintenance/worklinkswin.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "blanks.h"
#include "common/appobject.h"
#include "common/linkfiles.h"
#include "common/messagebox.h"
#include "common/strings.h"
#include "common/texts.h"
#include "maintenance/linkkind.h"
#include "maintenance/worklinksrun.h"
#include "tables/servers.h"
#include "ui/bdatacolumn.h"
#include "ui/foldersle.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/navbuttons.h"
#include "ui/sefixedtext.h"

namespace {

// Without an application object the folder is empty, and link paths are then resolved against an
// empty program folder.
QString programFolder() {
    const MYAPP* app = KELAPPOBJ();
    return app ? app->GLOCPROGRAMDIR : QString();
}

QFont sansSerif(int points, bool bold) {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

void paintRed(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(p);
}

// The group must already have its layout, since the button is added through group->layout(). That
// is why each group gets a QVBoxLayout before its first radio button.
QRadioButton* radio(QGroupBox* group, const char* name, int text) {
    auto* r = new QRadioButton(KELTXT(text), group);
    r->setObjectName(QString::fromLatin1(name));
    group->layout()->addWidget(r);
    return r;
}

// The five widths add up to 676, and with 40 to spare the grid's minimum width becomes 716.
// kCaveNameWidth is also the limit under which fitLastColumn() leaves the last column alone.
constexpr int kPathWidth = 220, kNameWidth = 140, kDescrWidth = 200, kNumberWidth = 66, kCaveNameWidth = 50;

}  // namespace

// Builds the controls only. No table is opened before POSTINIT(), so a resize that comes earlier
// finds kindOpen_ unset.
WORKLINKSWIN::WORKLINKSWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("WORKLINKSWIN"));
    setWindowTitle(KELTXT(1516));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());
    buildControls();
    resize(860, 560);
}

// The servers are members and go before the base class deletes the grid, so the grid has to let go
// of its server here, even if QUERYCLOSE() never ran.
WORKLINKSWIN::~WORKLINKSWIN() {
    if (ODCBROWSER) ODCBROWSER->USE(static_cast<DBSERVER*>(nullptr));
}

void WORKLINKSWIN::buildControls() {
    auto* layout = new QGridLayout(this);
    ODCBROWSER = new KELBROWSER(this, 100);
    ODCBROWSER->setObjectName(QStringLiteral("BROWSER"));
    ODCBROWSER->setToolTip(KELTXT(1003));
    ODCBROWSER->setAccessibleName(KELTXT(1516));
    ODCBROWSER->setAccessibleDescription(KELTXT(1003).trimmed());
    // PBSTART() walks this selection, so several links can go in one run.
    ODCBROWSER->setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
    ODCBROWSER->setENABLESELECTOR(true);
    ODCBROWSER->setEditable(false);
    ODCBROWSER->setAUTOCLOSE(true);
    // Room for the five columns at their widths: the window never opens smaller.
    ODCBROWSER->setMinimumSize(kPathWidth + kNameWidth + kDescrWidth + kNumberWidth + kCaveNameWidth + 40, 220);
    layout->addWidget(ODCBROWSER, 0, 0, 1, 3);

    auto* nav = new QVBoxLayout;
    OCCPBGOTOP = new NAVGOTOPBUTTON(this, QStringLiteral("PBGOTOP"));
    OCCPBSKIPPREVIOUS = new NAVSKIPPREVBUTTON(this, QStringLiteral("PBSKIPPREVIOUS"));
    OCCPBSKIPNEXT = new NAVSKIPNEXTBUTTON(this, QStringLiteral("PBSKIPNEXT"));
    OCCPBGOBOTTOM = new NAVGOBOTTOMBUTTON(this, QStringLiteral("PBGOBOTTOM"));
    const std::pair<ICONPUSHBUTTON*, int> navs[] = {
        {OCCPBGOTOP, 1198}, {OCCPBSKIPPREVIOUS, 1199}, {OCCPBSKIPNEXT, 1200}, {OCCPBGOBOTTOM, 1201}};
    for (const auto& [button, tip] : navs) {
        button->setToolTip(KELTXT(tip));
        button->setAccessibleName(KELTXT(tip).trimmed());
        button->setFont(sansSerif(10, true));
        nav->addWidget(button);
    }
    nav->addStretch(1);
    layout->addLayout(nav, 0, 3);

    ODCFIXEDTEXT2 = new SEFIXEDTEXT(this, 118);
    ODCFIXEDTEXT2->setObjectName(QStringLiteral("FIXEDTEXT2"));
    ODCFIXEDTEXT2->setText(KELTXT(1111));
    paintRed(ODCFIXEDTEXT2);
    layout->addWidget(ODCFIXEDTEXT2, 1, 0, 1, 3);

    ODCRBGCHOICE = new QGroupBox(this);
    ODCRBGCHOICE->setObjectName(QStringLiteral("RBGCHOICE"));
    // The layout installs itself on the group, which then owns it; radio() finds it there.
    new QVBoxLayout(ODCRBGCHOICE);
    OCCRBIMAGES = radio(ODCRBGCHOICE, "RBIMAGES", 1012);
    OCCRBTOPO = radio(ODCRBGCHOICE, "RBTOPO", 1013);
    OCCRBDOCS = radio(ODCRBGCHOICE, "RBDOCS", 1014);
    ODCRBGCHOICE->setAccessibleName(KELTXT(1012).trimmed() + QStringLiteral(", ") + KELTXT(1013).trimmed() +
                                    QStringLiteral(", ") + KELTXT(1014).trimmed());
    layout->addWidget(ODCRBGCHOICE, 2, 0);
    ODCRBGACTIE = new QGroupBox(KELTXT(1301), this);
    ODCRBGACTIE->setObjectName(QStringLiteral("RBGACTIE"));
    new QVBoxLayout(ODCRBGACTIE);
    OCCRBMOVE = radio(ODCRBGACTIE, "RBMOVE", 1512);
    OCCRBCOPY = radio(ODCRBGACTIE, "RBCOPY", 1514);
    OCCRBUPDATE = radio(ODCRBGACTIE, "RBUPDATE", 1518);
    layout->addWidget(ODCRBGACTIE, 2, 1, 1, 3);
    // clicked comes from the user and not from setChecked(), so the first choice made in
    // POSTINIT() does not open the tables a second time.
    for (QRadioButton* r : {OCCRBIMAGES, OCCRBTOPO, OCCRBDOCS})
        connect(r, &QRadioButton::clicked, this, [this] { OPENLINKSSRV(); });

    ODCFIXEDTEXT1 = new QLabel(KELTXT(1515), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    paintRed(ODCFIXEDTEXT1);
    layout->addWidget(ODCFIXEDTEXT1, 3, 0, 1, 4);

    auto* destination = new QHBoxLayout;
    ODCFIXEDTEXT3 = new QLabel(KELTXT(1272), this);
    ODCFIXEDTEXT3->setObjectName(QStringLiteral("FIXEDTEXT3"));
    ODCSLESAVECOPYPATH = new FOLDERSLE(this, QStringLiteral("SLESAVECOPYPATH"));
    ODCSLESAVECOPYPATH->setToolTip(KELTXT(1515));
    ODCSLESAVECOPYPATH->setAccessibleName(KELTXT(1272).trimmed());
    // The limit equals the width checkDestination() allows for the stored folder. The check there
    // is still needed, because it measures the path relative to the program folder, and that can
    // differ in length from what was typed.
    ODCSLESAVECOPYPATH->setMaxLength(254);
    ODCFIXEDTEXT3->setBuddy(ODCSLESAVECOPYPATH);
    OCCPBSELECTALL =
        ui::createIconButton(QStringLiteral("SELECTALLPUSHBUTTON"), this, QStringLiteral("PBSELECTALL"), KELTXT(7046));
    OCCPBSELECTALL->setToolTip(KELTXT(7046));
    OCCPBSELECTALL->setAccessibleName(KELTXT(7046).trimmed());
    destination->addWidget(ODCFIXEDTEXT3);
    destination->addWidget(ODCSLESAVECOPYPATH, 1);
    destination->addWidget(OCCPBSELECTALL);
    layout->addLayout(destination, 4, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OCCPBSTART = new OKPUSHBUTTON(this, QStringLiteral("PBSTART"), {}, {}, KELTXT(1242));
    OCCPBSTART->setDefault(true);
    OCCPBSTART->setAccessibleName(KELTXT(1242).trimmed());
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    OCCENDWINDOW->setAccessibleName(KELTXT(1005).trimmed());
    buttons->addWidget(OCCPBSTART);
    buttons->addWidget(OCCENDWINDOW);
    layout->addLayout(buttons, 5, 0, 1, 4);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(1, 1);
}

void WORKLINKSWIN::POSTINIT() {
    NEWDTADLGSIZEABLE::POSTINIT();
    ODCBROWSER->setShowGrid(true);
    ODCBROWSER->SETINFO(BBROWSER::INFONOROWS, KELTXT(4019));
    ODCBROWSER->SETINFO(BBROWSER::INFONOSERVER, KELTXT(4020));
    ODCBROWSER->SETINFO(BBROWSER::INFONOTUSED, KELTXT(4021));
    // One condition for every kind: TESTLINK reads the pressed one.
    ODCBROWSER->addColorCondition(BCOLORCONDITION([this](int) { return !TESTLINK(); }, QColor(), Qt::red));
    ODCBROWSER->REDRAW();
    // Checking a button in code does not emit clicked, so the tables of this first kind are opened
    // by the explicit call below.
    OCCRBIMAGES->setChecked(true);
    OCCRBMOVE->setChecked(true);
    OPENLINKSSRV();
}

// Gives the address of the shared kind object, or null when no button is pressed. listSlot() and
// caveSlot() compare these addresses, so a copied LinkKind would be taken for documents.
const kv::LinkKind* WORKLINKSWIN::pressedKind() const {
    if (OCCRBIMAGES && OCCRBIMAGES->isChecked()) return &kv::LinkKind::images();
    if (OCCRBTOPO && OCCRBTOPO->isChecked()) return &kv::LinkKind::surveyData();
    if (OCCRBDOCS && OCCRBDOCS->isChecked()) return &kv::LinkKind::documents();
    return nullptr;
}

// Returns the member itself, not the server in it, so that OPENLINKSSRV() can fill or reset it
// through the reference.
std::unique_ptr<DBSERVER>& WORKLINKSWIN::listSlot(const kv::LinkKind& kind) {
    if (&kind == &kv::LinkKind::images()) return ODBCAVEIMAG;
    if (&kind == &kv::LinkKind::surveyData()) return ODBCAVETOPO;
    return ODBCAVEDOCS;
}

// Each kind has a cave server of its own. A relation moves the cave server along with its list, so
// lists sharing one would disturb each other's position.
std::unique_ptr<DBSERVER>& WORKLINKSWIN::caveSlot(const kv::LinkKind& kind) {
    if (&kind == &kv::LinkKind::images()) return ODBCAVEMAINI;
    if (&kind == &kv::LinkKind::surveyData()) return ODBCAVEMAINT;
    return ODBCAVEMAIND;
}

// The slot function is not const because it hands out a changeable member; here only the pointer
// is read from it.
DBSERVER* WORKLINKSWIN::listServer(const kv::LinkKind& kind) const {
    return const_cast<WORKLINKSWIN*>(this)->listSlot(kind).get();
}

DBSERVER* WORKLINKSWIN::caveServer(const kv::LinkKind& kind) const {
    return const_cast<WORKLINKSWIN*>(this)->caveSlot(kind).get();
}

// The state after a failed open: no server, no columns and no start. Clearing kindOpen_ makes
// PBSTART() return even if it is called without the button.
void WORKLINKSWIN::showNoKind() {
    kindOpen_ = false;
    ODCBROWSER->USE(static_cast<DBSERVER*>(nullptr));
    ODCBROWSER->CLEAR(true);
    OCCPBSTART->DISABLE();
}

// Servers that are still open are used again; one that was never opened, or that the grid has
// closed, is made anew. Either failure empties its slot, so the next choice of the kind tries
// again.
void WORKLINKSWIN::OPENLINKSSRV() {
    const kv::LinkKind* kind = pressedKind();
    if (!kind) return;
    std::unique_ptr<DBSERVER>& list = listSlot(*kind);
    if (!list || !list->USED()) {
        list = kind->open();
        if (list->NETERR() || !list->USED()) {
            KELERRORBOX(KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QString::fromLatin1(kind->table));
            list.reset();
            showNoKind();
            return;
        }
        // The tag is tried first, since the index may have been opened along with the table. Only
        // if that fails is the index file opened by name and the tag tried once more.
        if (!list->SETORDER(QString::fromLatin1(kind->listTag)) &&
            !(list->SETINDEX(QString::fromLatin1(kind->indexFile)) &&
              list->SETORDER(QString::fromLatin1(kind->listTag))) &&
            kind == &kv::LinkKind::images())
            KELERRORBOX(QStringLiteral("error opening caveimagx3"));
    }
    // The relation looks up keyField in the cave server's current order, so CaveMainX2 has to be
    // set before SETRELATION() below.
    std::unique_ptr<DBSERVER>& cave = caveSlot(*kind);
    if (!cave || !cave->USED()) {
        cave = std::make_unique<CAVEMAINSRV>(QVariant(), QVariant(true));
        if (cave->NETERR() || !cave->USED()) {
            KELERRORBOX(KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QStringLiteral("CAVEMAIN.DBF"));
            cave.reset();
            showNoKind();
            return;
        }
        if (!cave->SETORDER(QStringLiteral("CaveMainX2"))) {
            cave->SETINDEX(QStringLiteral("CAVEMAIN.CDX"));
            cave->SETORDER(QStringLiteral("CaveMainX2"));
        }
    }
    // A reused list still has its relation from the previous choice; it is cleared so that the
    // same one is not added again.
    list->CLEARRELATION();
    list->SETRELATION(*cave, QString::fromLatin1(kind->keyField));
    OPENLINKSBROWSER();
}

// Builds the grid for the pressed kind. Notification stays suspended from before USE() until the
// columns are complete, so the grid does not react to each half-built state.
void WORKLINKSWIN::OPENLINKSBROWSER() {
    const kv::LinkKind* kind = pressedKind();
    if (!kind) return;
    DBSERVER* list = listServer(*kind);
    DBSERVER* cave = caveServer(*kind);
    if (!list || !cave || !list->USED()) return showNoKind();
    // This tests the first character of the text: a kind with an empty filter shows its whole
    // table. The pointer itself must not be null.
    if (*kind->filter) list->SETFILTER(QString::fromLatin1(kind->filter));
    // The grid closes the list server of the kind it leaves (AUTOCLOSE); the servers here come back
    // open at the next choice of that kind.
    ODCBROWSER->SUSPENDNOTIFICATION();
    ODCBROWSER->USE(list);
    for (BDATACOLUMN* c : ODCBROWSER->COLUMNLIST()) ODCBROWSER->REMOVECOLUMN(c->NAME());
    struct Field {
        const char* name;
        int caption, width;
    };
    // The field names come from the kind, so the same three columns serve all kinds even where
    // their tables name the fields differently.
    const Field fields[] = {{kind->folderField, 1444, kPathWidth},
                            {kind->nameField, 1443, kNameWidth},
                            {kind->descriptionField, 1442, kDescrWidth}};
    for (const Field& f : fields) {
        auto column = std::make_unique<BDATACOLUMN>(QString::fromLatin1(f.name), KELTXT(f.caption));
        column->setWIDTH(f.width);
        column->setReadOnly(true);
        ODCBROWSER->ADDCOLUMN(std::move(column));
    }
    // These two columns are computed from the cave server instead of read from the list. Their
    // functions keep a plain pointer to it, so the grid must be off the list before that server is
    // destroyed.
    const std::pair<const char*, std::pair<int, int>> caveFields[] = {{"CANUMBER", {1414, kNumberWidth}},
                                                                      {"CANAME", {1417, kCaveNameWidth}}};
    for (const auto& [name, look] : caveFields) {
        const QString field = QString::fromLatin1(name);
        // The relation puts the cave server on the row's cave; a cave that is gone shows nothing.
        auto column = std::make_unique<BDATACOLUMN>(
            field,
            [cave, field](int) {
                if (!cave->USED() || cave->ATEOF()) return QVariant(QString());
                return QVariant(kv::blanksTrimmed(cave->FIELDGET(field).toString()));
            },
            KELTXT(look.first));
        column->setWIDTH(look.second);
        column->setReadOnly(true);
        ODCBROWSER->ADDCOLUMN(std::move(column));
    }
    kindOpen_ = true;
    OCCPBSTART->ENABLE();
    fitLastColumn();
    // The rows are read once, as the suspension ends on a new server.
    ODCBROWSER->RESETNOTIFICATION();
    ODCBROWSER->RECALCULATE();
    ODCBROWSER->GOTOP();
}

// Gives the last column what the others leave. With 220 + 140 + 200 + 66 = 626 in use, a viewport
// of 800 makes it 174 wide; one of 660 would leave 34, not more than 50, so the column keeps the
// width it has.
void WORKLINKSWIN::fitLastColumn() {
    const auto& open = ODCBROWSER->COLUMNOPENLIST();
    if (open.empty()) return;
    int used = 0;
    for (std::size_t i = 0; i + 1 < open.size(); ++i) used += open[i]->WIDTH();
    const int left = ODCBROWSER->viewport()->width() - used;
    if (left > kCaveNameWidth) open.back()->setWIDTH(left);
}

// Without an open kind there are no columns worth fitting, as with the resize from the
// constructor.
void WORKLINKSWIN::resizeEvent(QResizeEvent* event) {
    NEWDTADLGSIZEABLE::resizeEvent(event);
    if (kindOpen_) fitLastColumn();
}

// Tests the link in the list server's current record, so it is right only while the server stands
// on the row being painted. Without a kind or an open list it answers true, which keeps the row
// from turning red.
bool WORKLINKSWIN::TESTLINK() {
    const kv::LinkKind* kind = pressedKind();
    if (!kind) return true;
    DBSERVER* list = listServer(*kind);
    if (!list || !list->USED()) return true;
    return kv::linkFileExists(programFolder(),
                              kv::blanksTrimmed(list->FIELDGET(QString::fromLatin1(kind->folderField)).toString()),
                              kv::blanksTrimmed(list->FIELDGET(QString::fromLatin1(kind->nameField)).toString()));
}

// An empty grid has no row for the detail window to show, so a double click there does nothing.
void WORKLINKSWIN::CELLDOUBLECLICK(QObject*) {
    if (ODCBROWSER->USED() && ODCBROWSER->ROWCOUNT() > 0) OPENLINKSDETWIN();
}

void WORKLINKSWIN::PBSELECTALL() {
    ODCBROWSER->SELECTALL();
    ODCBROWSER->CELLSELECT();
    // The button took the focus when it was clicked; giving it back lets the keyboard work on the
    // selection at once.
    ODCBROWSER->setFocus(Qt::OtherFocusReason);
}

// Everything that can refuse the run comes before the wait cursor and the suspended grid, so the
// early returns have nothing to undo.
void WORKLINKSWIN::PBSTART() {
    const kv::LinkKind* kind = pressedKind();
    if (!kind || !kindOpen_) return;
    const QString destination = ODCSLESAVECOPYPATH->text();
    // An empty answer means the folder is accepted; otherwise it is the message to show. The focus
    // goes to the field first, so the user is there when the box closes.
    if (const QString refused = kv::WorkLinksRun::checkDestination(destination, programFolder()); !refused.isEmpty()) {
        ODCSLESAVECOPYPATH->setFocus(Qt::OtherFocusReason);
        KELERRORBOX(refused);
        return;
    }
    // Move is what remains when neither of the other two is pressed.
    const auto action = OCCRBCOPY->isChecked()     ? kv::WorkLinksRun::Action::Copy
                        : OCCRBUPDATE->isChecked() ? kv::WorkLinksRun::Action::Update
                                                   : kv::WorkLinksRun::Action::Move;
    // The run goes from record to record and locks them. On a server of its own this does not move
    // the one the grid is showing.
    std::unique_ptr<DBSERVER> writer = kind->open();
    if (writer->NETERR() || !writer->USED()) {
        KELERRORBOX(KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QString::fromLatin1(kind->table));
        return;
    }
    if (!writer->SETORDER(QString::fromLatin1(kind->writeTag))) {
        writer->SETINDEX(QString::fromLatin1(kind->writeIndexFile));
        writer->SETORDER(QString::fromLatin1(kind->writeTag));
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ODCBROWSER->SUSPENDNOTIFICATION();
    // The record numbers are collected before any row changes, so the run does not depend on the
    // grid's selection or order while it writes. A number of 0 or less ends the walk.
    std::vector<int> recnos;
    for (int r = ODCBROWSER->SELECTIONFIRSTROW(); r > 0; r = ODCBROWSER->SELECTIONNEXTROW()) recnos.push_back(r);
    {
        // The run refers to the writer and commits held rows in its destructor at the latest, so
        // this block must end before writer->CLOSE().
        kv::WorkLinksRun run(*kind, *writer, programFolder(), destination, action);
        // The wait cursor is taken off while the message is open and put back afterwards. Each
        // call leaves the cursor stack as it was, so the single restore at the end still matches.
        run.report = [this](const QString& text) {
            QApplication::restoreOverrideCursor();
            KELERRORBOX(text);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        };
        run.run(recnos);
    }
    ODCBROWSER->RESETNOTIFICATION();
    // The changes were written through another server, so the grid has to read its rows again to
    // show the new folders and colours.
    ODCBROWSER->REFRESH();
    // The selection goes, so a second press of the button does not process the same links again.
    ODCBROWSER->SELECTIONREMOVE();
    ODCBROWSER->GOTOP();
    QApplication::restoreOverrideCursor();
    writer->CLOSE();
    KELDONEBEEP();
}

bool WORKLINKSWIN::QUERYCLOSE() {
    const bool answer = NEWDTADLGSIZEABLE::QUERYCLOSE();
    // The grid lets go first, because the loop below closes and frees the list it shows and the
    // cave servers its columns read.
    ODCBROWSER->USE(static_cast<DBSERVER*>(nullptr));
    // A list may already have been closed by the grid when the user changed kind, hence the test
    // of USED() before CLOSE().
    for (std::unique_ptr<DBSERVER>* s :
         {&ODBCAVEIMAG, &ODBCAVETOPO, &ODBCAVEDOCS, &ODBCAVEMAINI, &ODBCAVEMAIND, &ODBCAVEMAINT}) {
        if (*s && (*s)->USED()) (*s)->CLOSE();
        s->reset();
    }
    kindOpen_ = false;
    return answer;
}
