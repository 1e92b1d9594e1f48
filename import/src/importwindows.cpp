/*
 * Leads the user through three steps that bring records of a DBF table into the cave table: pick
 * and check the file, select its rows in a grid, choose a rule and run the import. ISTEP holds the
 * current step, and SETPAGE brings the tabs and buttons in line with it. Step 1 is left only after
 * CONTROLEERFILE has accepted the file and put its path in CIMPORTPATHANDFILE, which both the grid
 * and the run read. The grid is bound to the table held in import_, so it has to be unbound before
 * that table closes. While LDOLOOPRUNNING is set, a second start and the closing of the window are
 * refused.
 */
#include "import/importwindows.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "codepage.h"
#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/strings.h"
#include "common/texts.h"
#include "import/importrun.h"
#include "import/runlock.h"
#include "logwindowsink.h"
#include "ui/animatewin.h"
#include "ui/bdatacolumn.h"
#include "ui/comingwindow.h"
#include "ui/commands.h"
#include "ui/filesle.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/kelshellwindow.h"
#include "ui/keltabcontrol.h"
#include "ui/logwindow.h"
#include "ui/navbuttons.h"
#include "winlib/dbserver.h"
#include "winlib/pump.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace {

QLabel* stepTitle(QWidget* page, int text) {
    auto* title = new QLabel(KELTXT(text), page);
    title->setObjectName(QStringLiteral("FTETAPPE"));
    QFont f(QStringLiteral("Comic Sans MS"));
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    return title;
}

// The height is capped, so a longer text scrolls inside the box instead of pushing the controls
// below it down. The text doubles as the accessible name.
QPlainTextEdit* info(QWidget* page, const QString& text) {
    auto* mle = new QPlainTextEdit(text, page);
    mle->setObjectName(QStringLiteral("MLEINFO"));
    mle->setReadOnly(true);
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    mle->setFont(f);
    mle->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    mle->setMaximumHeight(90);
    mle->setAccessibleName(text);
    return mle;
}

QFont boldFont(int points) {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

// A group box of radio buttons, each given its name and text; the buttons keep the window's font.
struct Radio {
    // Address of the window's member that receives the new button, so that the window can later
    // ask which one is checked.
    QRadioButton** button;
    const char* name;
    int text;
};
// The buttons of one call share the group box as their parent, which is what makes them exclude
// each other.
QGroupBox* radioGroup(QWidget* page, const QString& name, int caption, std::initializer_list<Radio> radios) {
    auto* group = new QGroupBox(KELTXT(caption), page);
    group->setObjectName(name);
    // Widgets made inside the group would inherit this bold font, hence the page's font set on
    // each button below.
    group->setFont(boldFont(10));
    auto* g = new QVBoxLayout(group);
    for (const Radio& r : radios) {
        *r.button = new QRadioButton(KELTXT(r.text), group);
        (*r.button)->setObjectName(QString::fromLatin1(r.name));
        (*r.button)->setFont(page->font());
        g->addWidget(*r.button);
    }
    return group;
}

}  // namespace

// Builds all three pages at once; the grid of step 2 stays without a table until BROWSEIMPORTFILE
// binds one. Given a file, the wizard tries to go straight to step 2, and when the file is refused
// it stays on step 1 with the reason shown.
IMPORTWIZMAINWIN::IMPORTWIZMAINWIN(QWidget* owner, int, QObject*, const QString& file)
    : NEWDTADLGSIZEABLE(owner), file_(file) {
    setObjectName(QStringLiteral("IMPORTWIZMAINWIN"));
    setWindowTitle(KELTXT(4213));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new KELTABCONTROL(this, QStringLiteral("TABCONTROL1"));
    layout->addWidget(tabs_, 1);
    // The pages before the buttons: Tab goes through the step's controls, then Previous and Next.
    tabs_->APPENDTAB(QStringLiteral("IMPORTWIZPAGE1"), QStringLiteral("1"), page1());
    tabs_->APPENDTAB(QStringLiteral("IMPORTWIZPAGE2"), QStringLiteral("2"), page2());
    tabs_->APPENDTAB(QStringLiteral("IMPORTWIZPAGE3"), QStringLiteral("3"), page3());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    previous_ = new QPushButton(KELTXT(1338), this);
    previous_->setObjectName(QStringLiteral("PBPREVIOUS"));
    next_ = new QPushButton(KELTXT(1252), this);
    next_->setObjectName(QStringLiteral("PBNEXT"));
    auto* close = ui::createIconButton(QStringLiteral("CANCELPUSHBUTTON"), this, QStringLiteral("ENDWINDOW"));
    close->setText(KELTXT(1005));
    close->setToolTip(KELTXT(1020));
    buttons->addWidget(previous_);
    buttons->addWidget(next_);
    buttons->addSpacing(40);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(880, 560);
    // The buttons reach their commands by their names; done here, once, so that showing the
    // wizard later neither binds them a second time nor starts it again on step 1.
    ensurePostInit();
    // Comes after the set-up above, since POSTINIT puts ISTEP at 1 and PBNEXT counts on from
    // there.
    if (!file_.trimmed().isEmpty()) PBNEXT();
}

// Unbinds the grid before the table it reads is closed. After QUERYCLOSE import_ is already null
// and just the unbinding is repeated.
IMPORTWIZMAINWIN::~IMPORTWIZMAINWIN() {
    browser_->USE(static_cast<DBSERVER*>(nullptr));
    if (import_) import_->CLOSE();
}

QWidget* IMPORTWIZMAINWIN::page1() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("IMPORTWIZPAGE1"));
    auto* v = new QVBoxLayout(page);
    v->addWidget(stepTitle(page, 4214));
    v->addWidget(info(page, KELTXT(4215)));
    v->addWidget(radioGroup(
        page, QStringLiteral("RBGFILETYPE"), 1347,
        {{&importTmp_, "RBIMPORTTMP", 1348}, {&kvCaveMain_, "RBKVCAVEMAIN", 1349}, {&caveMain_, "RBCAVEMAIN", 1350}}));
    auto* label = new QLabel(KELTXT(1227), page);
    label->setObjectName(QStringLiteral("FIXEDTEXT4"));
    v->addWidget(label);
    fileName_ = new FILESLE(page, QStringLiteral("SLEFILENAME"));
    fileName_->setToolTip(KELTXT(1228));
    fileName_->setAccessibleName(KELTXT(1227));
    label->setBuddy(fileName_);
    v->addWidget(fileName_);
    v->addStretch(1);
    connect(importTmp_, &QRadioButton::clicked, this,
            [this] { kindClicked(importTmp_, QStringLiteral("ImportTmp.DBF")); });
    connect(kvCaveMain_, &QRadioButton::clicked, this,
            [this] { kindClicked(kvCaveMain_, QStringLiteral("KVCavemain.DBF")); });
    connect(caveMain_, &QRadioButton::clicked, this,
            [this] { kindClicked(caveMain_, QStringLiteral("CaveMain.DBF")); });
    // setChecked does not emit clicked, so kindClicked does not run here and the file name has to
    // be filled in below.
    importTmp_->setChecked(true);
    const QString temp = KELAPPOBJ() ? KELAPPOBJ()->GLOCTEMPDIR : QString();
    if (file_.trimmed().isEmpty()) {
        fileName_->setText(QDir::toNativeSeparators(temp + QStringLiteral("ImportTmp.DBF")));
    } else {
        fileName_->setText(file_);
        fileName_->setEnabled(false);  // the converted table it was opened for
        fileName_->setReadOnly(true);
    }
    return page;
}

// Puts the usual file of the chosen kind in the temporary folder into the name field. Folder and
// name are joined without a separator, so GLOCTEMPDIR has to end in one; without an application
// object the bare name is left.
void IMPORTWIZMAINWIN::kindClicked(QRadioButton*, const QString& name) {
    const QString temp = KELAPPOBJ() ? KELAPPOBJ()->GLOCTEMPDIR : QString();
    fileName_->setText(QDir::toNativeSeparators(temp + name));
}

QWidget* IMPORTWIZMAINWIN::page2() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("IMPORTWIZPAGE2"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(stepTitle(page, 4222), 0, 0, 1, 3);
    // Shows 0 until BROWSEIMPORTFILE fills in the record count of the bound table.
    count_ = new QLabel(KELTXT(4166) + u'0', page);
    count_->setObjectName(QStringLiteral("FTAANTAL"));
    count_->setFont(boldFont(10));
    grid->addWidget(count_, 0, 3, 1, 2, Qt::AlignRight);
    const QString crlf = QStringLiteral("\r\n");
    grid->addWidget(info(page, KELTXT(4217) + crlf + KELTXT(4218) + crlf + crlf + KELTXT(4220) + crlf + KELTXT(4221)),
                    1, 0, 1, 5);
    browser_ = new KELBROWSER(page);
    browser_->setObjectName(QStringLiteral("BROWSER"));
    browser_->setToolTip(KELTXT(1284));
    browser_->setAccessibleName(KELTXT(4222));
    browser_->setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
    browser_->setENABLESELECTOR(true);
    browser_->SETINFO(BBROWSER::INFONOROWS, KELTXT(4019));
    browser_->SETINFO(BBROWSER::INFONOSERVER, KELTXT(4020));
    browser_->SETINFO(BBROWSER::INFONOTUSED, KELTXT(4021));
    // The browser takes rows 2 to 6 and columns 0 to 3, with the navigation buttons beside it in
    // column 4. Only row 3 and column 1 stretch, and both lie within the browser, so extra room
    // goes to it.
    grid->addWidget(browser_, 2, 0, 5, 4);
    auto* nav = new QVBoxLayout;
    const std::pair<QWidget*, int> navs[] = {{new NAVGOTOPBUTTON(page, QStringLiteral("PBGOTOP")), 1198},
                                             {new NAVSKIPPREVBUTTON(page, QStringLiteral("PBSKIPPREVIOUS")), 1199},
                                             {new NAVSKIPNEXTBUTTON(page, QStringLiteral("PBSKIPNEXT")), 1200},
                                             {new NAVGOBOTTOMBUTTON(page, QStringLiteral("PBGOBOTTOM")), 1201}};
    for (const auto& [button, tip] : navs) {
        button->setToolTip(KELTXT(tip));
        button->setAccessibleName(KELTXT(tip));
        nav->addWidget(button);
    }
    nav->addStretch(1);
    grid->addLayout(nav, 2, 4, 5, 1);
    auto* label = new QLabel(KELTXT(1152), page);
    label->setObjectName(QStringLiteral("FIXEDTEXT2"));
    label->setFont(boldFont(8));
    selected_ = new QLabel(QStringLiteral("0"), page);
    selected_->setObjectName(QStringLiteral("FTAANTALSEL"));
    selected_->setFont(boldFont(8));
    auto* all = ui::createIconButton(QStringLiteral("SELECTALLPUSHBUTTON"), page, QStringLiteral("PBSELECTALL"));
    all->setText(KELTXT(7046));
    all->setToolTip(KELTXT(7046));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label);
    bottom->addWidget(selected_);
    bottom->addStretch(1);
    bottom->addWidget(all);
    grid->addLayout(bottom, 7, 0, 1, 5);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    // Runs the same method as the button, so the count of selected rows follows the keyboard too.
    // The widget context limits the shortcut to when the browser itself has the focus.
    auto* ctrlA = new QShortcut(QKeySequence::SelectAll, browser_);
    ctrlA->setContext(Qt::WidgetShortcut);
    connect(ctrlA, &QShortcut::activated, this, &IMPORTWIZMAINWIN::PBSELECTALL);
    return page;
}

QWidget* IMPORTWIZMAINWIN::page3() {
    auto* page = new QWidget(this);
    // Kept for PBSTARTIMPORT, which disables the page during a reindex and makes it the parent of
    // the wait and log windows.
    page3_ = page;
    page->setObjectName(QStringLiteral("IMPORTWIZPAGE3"));
    auto* v = new QVBoxLayout(page);
    v->addWidget(stepTitle(page, 4223));
    v->addWidget(info(page, KELTXT(4224) + QStringLiteral("\r\n\r\n") + KELTXT(4225)));
    v->addWidget(radioGroup(page, QStringLiteral("RADIOBUTTONGROUP1"), 1229,
                            {{&replace_, "RBREPLACE", 1230}, {&add_, "RBADD", 1232}, {&skip_, "RBSKIP", 1233}}));
    // The preset matches PBSTARTIMPORT, which takes Add whenever neither of the other two is
    // checked.
    add_->setChecked(true);
    v->addStretch(1);
    auto* start = ui::createIconButton(QStringLiteral("OKPUSHBUTTON"), page, QStringLiteral("PBSTARTIMPORT"));
    start->setText(KELTXT(1234));
    start->setToolTip(KELTXT(1235));
    start->setDefault(true);  // Return on step 3; hidden on the other steps, so it is not theirs
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(start);
    v->addLayout(row);
    return page;
}

void IMPORTWIZMAINWIN::POSTINIT() {
    NEWDTADLGSIZEABLE::POSTINIT();
    INIRESTOREWINDOWSIZE();
    // Takes hold of the deletedHidden setting while the wizard is open; QUERYCLOSE lets go of it.
    hideDeleted_.emplace(xb::settings().deletedHidden, true);
    ISTEP = 1;
    SETPAGE();
}

// Steps count from 1 and tabs from 0. The new tab is enabled first, then made current, and only
// then are the others disabled, so the current tab is not a disabled one at any point. For step 2,
// tab 1 is enabled and shown, after which tabs 0 and 2 are disabled.
void IMPORTWIZMAINWIN::SETPAGE() {
    for (int tab = 0; tab < 3; ++tab)
        if (tab == ISTEP - 1) tabs_->ENABLE(tab);
    tabs_->setCurrentIndex(ISTEP - 1);
    for (int tab = 0; tab < 3; ++tab)
        if (tab != ISTEP - 1) tabs_->DISABLE(tab);
    previous_->setEnabled(ISTEP > 1);
    next_->setEnabled(ISTEP < 3);
    // Reached from step 1 and also when coming back from step 3; in the second case the path is
    // unchanged and the grid is left as it was.
    if (ISTEP == 2) BROWSEIMPORTFILE();
}

// The file is checked only on leaving step 1, so going forward again from step 2 does not open it
// once more. On step 3 the call does nothing.
void IMPORTWIZMAINWIN::PBNEXT() {
    if (tabs_->currentWidget() && tabs_->currentWidget()->objectName() == QLatin1String("IMPORTWIZPAGE1") &&
        !CONTROLEERFILE())
        return;
    if (ISTEP >= 3) return;
    ++ISTEP;
    SETPAGE();
}

void IMPORTWIZMAINWIN::PBPREVIOUS() {
    if (ISTEP <= 1) return;
    --ISTEP;
    SETPAGE();
}

// Shows the reason itself when it refuses the file. The tests on the path come first, then those
// that have to open the table. CIMPORTPATHANDFILE is written last, so a refused file leaves the
// earlier accepted path in place.
bool IMPORTWIZMAINWIN::CONTROLEERFILE() {
    const QString path = fileName_->text().trimmed();
    if (path.isEmpty()) {
        KELERRORBOX(KELTXT(4093));
        return false;
    }
    const QString native = kv::nativePath(path);
    if (native.isEmpty() || !QFileInfo(native).isFile()) {
        KELERRORBOX(KELTXT(4094));
        return false;
    }
    // Tested on the path as typed, in any letter case, and not on the resolved one.
    if (path.size() < 4 || !path.right(4).toUpper().endsWith(QLatin1String(".DBF"))) {
        KELERRORBOX(KELTXT(4096));
        return false;
    }
    // The own cave table through any path that leads to it: a link, "..", another letter case.
    const QDir tables(QString::fromStdString(xb::settings().defaultFolder));
    // The folder is listed, not asked for one fixed name, so that the table is found whatever the
    // letter case of its name on disk.
    for (const QString& entry : tables.entryList(QDir::Files))
        if (entry.compare(QLatin1String("CAVEMAIN.DBF"), Qt::CaseInsensitive) == 0 &&
            QFileInfo(tables.filePath(entry)).canonicalFilePath() == QFileInfo(native).canonicalFilePath()) {
            KELERRORBOX(KELTXT(4095));
            return false;
        }
    if (!KELISVALIDFOXPRODBF(native)) return false;
    xb::Table source(QFile::encodeName(native).toStdString(), {xb::OpenMode::Shared, true});
    if (!source.used()) {
        KELERRORBOX(kv::import::failedOpenText(QFileInfo(native).completeBaseName()));
        return false;
    }
    // A code page the run would refuse is refused here, in its words, before the grid shows it.
    const kv::import::PageText page(kv::import::markOfFile(native).value_or(0));
    if (!page.convertible()) {
        KELERRORBOX(QDir::toNativeSeparators(native) + QStringLiteral("\r\n") + page.why());
        return false;
    }
    xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared, true});
    if (!cave.used()) {
        KELERRORBOX(kv::import::failedOpenText(QStringLiteral("CAVEMAIN")));
        return false;
    }
    // Counts the source's fields that the cave table also has by name; their types are not
    // compared. One common field is too few and the file is refused, two are enough. Fields are
    // numbered from 1.
    int shared = 0;
    for (std::size_t i = 1; i <= source.fieldCount(); ++i)
        if (cave.fieldPos(source.fieldName(i))) ++shared;
    // Both tables are released before any message appears and before BROWSEIMPORTFILE opens the
    // file for itself.
    cave.close();
    source.close();
    if (shared < 2) {
        KELERRORBOX(KELTXT(4097));
        return false;
    }
    CIMPORTPATHANDFILE = native;
    return true;
}

// Returns at once when the accepted file is the one already shown, which keeps the rows selected.
// Otherwise the new table is opened before anything of the old one is touched, so a failed opening
// leaves the earlier grid standing.
void IMPORTWIZMAINWIN::BROWSEIMPORTFILE() {
    if (import_ && import_->USED() && browsed_ == CIMPORTPATHANDFILE) return;
    auto server = std::make_unique<DBSERVER>(CIMPORTPATHANDFILE, true, true);
    if (!server->USED()) {
        KELERRORBOX(kv::import::failedOpenText(QFileInfo(CIMPORTPATHANDFILE).completeBaseName()));
        return;
    }
    // The columns of an earlier file go with it: a name it shared with this one would keep the
    // earlier column (closed, or reading the earlier page).
    for (BDATACOLUMN* old : browser_->COLUMNLIST()) browser_->REMOVECOLUMN(old->NAME());
    // The grid moves to the new table before the old one is closed and destroyed, so it is not
    // left bound to a closed table.
    browser_->USE(server.get());
    if (import_) import_->CLOSE();
    import_ = std::move(server);
    browsed_ = CIMPORTPATHANDFILE;
    // One column per field, headed by its name, each 70 wide. Text of another code page than
    // Windows-1252 is read through that page, as the run will convert it.
    page_ = std::make_unique<kv::import::PageText>(kv::import::markOfFile(CIMPORTPATHANDFILE).value_or(0));
    for (int f = 1; f <= import_->FCOUNT(); ++f) {
        const QString name = import_->FIELDNAME(f);
        const char type = import_->fieldType(f);
        std::unique_ptr<BDATACOLUMN> column;
        // Only C and M fields hold text that needs converting. A number, date or logical field is
        // bound by its name even when the file has another code page.
        if (page_->windows1252() || (type != 'C' && type != 'M')) {
            column = std::make_unique<BDATACOLUMN>(name);
        } else {
            // Called with the server on the row's record; C padded, M the memo text.
            auto text = [this, f](int) -> QVariant {
                // page_ and import_ are looked up through the window at each call, not copied, so
                // these columns have to be gone before either is replaced. Removing the old
                // columns above sees to that.
                try {
                    return page_->shown(import_->table().getString(std::size_t(f)));
                } catch (const xb::Error&) {
                    return {};  // a damaged memo: the cell stays empty, as a bound one does
                }
            };
            column = std::make_unique<BDATACOLUMN>(name, text, name);
        }
        // The browser takes over the column; what it hands back may be null, and then there is no
        // width to set.
        if (BDATACOLUMN* added = browser_->ADDCOLUMN(std::move(column))) added->setWIDTH(70);
    }
    count_->setText(KELTXT(4166) + QString::number(import_->RECCOUNT()));
    CELLSELECT();
}

void IMPORTWIZMAINWIN::PBSELECTALL() {
    browser_->SELECTALL();
    CELLSELECT();
    // The button has taken the focus; giving it to the grid lets the keyboard work on the rows
    // again, Ctrl+A included.
    browser_->setFocus(Qt::OtherFocusReason);
}

void IMPORTWIZMAINWIN::CELLSELECT() { selected_->setText(QString::number(browser_->SELECTIONROWCOUNT())); }

// Collects the selected record numbers and the rule, gives the run its callbacks into the shell,
// locks the wizard and carries the import through within this one call. Events are pumped on the
// way, so the command can arrive again before it returns; the first test turns that away.
void IMPORTWIZMAINWIN::PBSTARTIMPORT() {
    if (LDOLOOPRUNNING) return;
    std::vector<uint32_t> selection;
    // Row numbers start at 1, and a result of 0 or less ends the walk. With nothing selected the
    // run receives an empty list.
    for (int r = browser_->SELECTIONFIRSTROW(); r > 0; r = browser_->SELECTIONNEXTROW())
        selection.push_back(uint32_t(r));
    const kv::import::Rule rule = replace_->isChecked() ? kv::import::Rule::Replace
                                  : skip_->isChecked()  ? kv::import::Rule::Skip
                                                        : kv::import::Rule::Add;
    // Null without an application object, or when the shell is another kind of window. The
    // callbacks then report no open cave window and a failed backup, and the refresh does nothing.
    auto* shell = KELAPPOBJ() ? qobject_cast<KELSHELLWINDOW*>(KELAPPOBJ()->GLOOSHELL.data()) : nullptr;
    kv::import::Seams seams;
    seams.caveWindowOpen = [shell] { return shell && shell->COUNTCHILD(QStringLiteral("CaveBrowserWin")) > 0; };
    seams.backup = [shell] {
        return shell && ui::callIfPresent(shell, QStringLiteral("CREATEKVFILEBACKUP")).value.toBool();
    };
    seams.refreshCaveWindow = [shell] {
        if (QWidget* w = shell ? shell->FIRSTCHILD(QStringLiteral("CaveBrowserWin")) : nullptr)
            ui::callIfPresent(w, QStringLiteral("SETCAVEFILTER"));
    };
    std::unique_ptr<ANIMATEWIN> wait;
    // Called with true before the reindex and false after it. It holds wait by reference, which
    // works because run is declared later in this method and is therefore gone before wait is.
    seams.reindexWait = [this, &wait](bool starting) {
        if (starting) {
            page3_->setEnabled(false);
            wait = std::make_unique<ANIMATEWIN>(page3_, QStringLiteral("HOURGLASS"));
            wait->setCAPTION(KELTXT(4199));
            wait->SHOW();
            wait->setMELDING(KELTXT(4200));
        } else {
            if (wait) wait->DESTROY();
            wait.reset();
            page3_->setEnabled(true);
        }
    };
    // From here to the end of the run nothing in the wizard or on the navigation bar answers.
    const kv::import::RunLock lock(this);
    kv::import::ImportRun run(CIMPORTPATHANDFILE, std::move(selection), rule, seams);
    // When the run cannot be prepared, leaving here releases the lock, and neither a log window
    // nor a set LDOLOOPRUNNING stays behind.
    if (!run.prepare()) return;
    // Replaces the log window of an earlier run. It is a member because the user goes on reading
    // it after this method has returned.
    log_ = std::make_unique<LOGWINDOW>(page3_);
    log_->setCAPTION(QStringLiteral("Text Import Wizard - log"));
    log_->CLOGNAME = (KELAPPOBJ() ? KELAPPOBJ()->GLOCTEMPDIR : QString()) + QStringLiteral("KVImport.Log");
    log_->setCMESSAGE(QString());
    log_->CLANGUAGE = KELAPPOBJ() ? KELAPPOBJ()->GLOCLANGUAGE : QStringLiteral("E");
    log_->show();
    // Set before the first pump, since a request to close or to start again may be among the
    // events handled there; QUERYCLOSE relies on it as well.
    LDOLOOPRUNNING = true;
    setCursor(Qt::WaitCursor);
    winlib::pumpEvents();
    // Lines of the run go through the sink to the log window, and the window's LCLOSEASKED comes
    // back through it as the wish to stop.
    kv::import::LogWindowSink sink(*log_);
    const kv::import::Result r = run.execute(sink);
    LDOLOOPRUNNING = false;
    unsetCursor();
    // With any other outcome the log window stays as the run left it, without the closing message
    // or the save button.
    if (r.outcome == kv::import::Result::Finished) {
        log_->LCONFIRM = false;
        log_->setCMESSAGE(KELTXT(4113));
        log_->ACTIVATESAVELOGBUTTON();
        KELDONEBEEP();
    }
}

// Refuses during a run. The base class is asked before anything is released, so that its refusal
// leaves a working wizard; after that the grid is unbound first and the table closed second.
bool IMPORTWIZMAINWIN::QUERYCLOSE() {
    if (LDOLOOPRUNNING) {
        KELERRORBOX(KELTXT(4186));
        return false;
    }
    if (!NEWDTADLGSIZEABLE::QUERYCLOSE()) return false;
    browser_->USE(static_cast<DBSERVER*>(nullptr));
    if (import_) import_->CLOSE();
    import_.reset();
    browsed_.clear();
    hideDeleted_.reset();
    INIREMEMBERWINDOWSIZE();
    return true;
}

void IMPORTWIZMAINWIN::closeEvent(QCloseEvent* event) { NEWDTADLGSIZEABLE::closeEvent(event); }
