/*
 * Builds the program's main window, fills its left pane with the navigation bar, and brings the
 * run to its end. The constructor makes the menu and toolbar; the bar is added by POSTINIT. The
 * commands named in the bar's table are the methods here that open the windows, while the table
 * upkeep is handed on to kv::upkeep. A close goes from closeEvent through confirmClose, and a
 * session end of the desktop comes in at commitData and passes confirmClose before it calls close.
 * Both ways share confirmed_, so the questions and the closing work are done once.
 */
#include "shell/hoofdshellwin.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSessionManager>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "common/files.h"
#include "common/linkfiles.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "import/importwindows.h"
#include "maintenance/maintenancewindows.h"
#include "shell/aboutwin.h"
#include "shell/navigationbar.h"
#include "shell/setupwin.h"
#include "shell/upkeep_convert.h"
#include "shell/upkeep_firstrun.h"
#include "shell/upkeep_integrity.h"
#include "shell/upkeep_sessions.h"
#include "ui/bitmapclasses.h"
#include "ui/commands.h"
#include "ui/iconclasses.h"
#include "ui/outlookbar.h"
#include "ui/sessionguard.h"
#include "winlib/modal.h"
#include "winlib/opener.h"

namespace {

// Used as the object name and, in QUERYCLOSE, as part of the key the bar width is saved under.
// navigationBarWidth reads that key with the same name written out, so the two must stay equal or
// the saved width is not found.
const QString kName = QStringLiteral("HOOFDSHELLWIN");

// Disabling a window takes the keyboard focus from its focus widget for good, and the table upkeep
// disables the main window while it runs, before the window was ever active: once enabled again,
// the widget that had the focus last gets it back, the navigation bar when none had it yet.
class FocusKeeper : public QObject {
public:
    // The keeper is a child of the window it watches, so it is deleted with it and nobody has to
    // keep a pointer.
    FocusKeeper(QWidget* window, QWidget* first) : QObject(window), window_(window), first_(first) {
        window->installEventFilter(this);
        // When the application loses the focus, the new widget is null and last_ keeps its value.
        // Widgets in other windows, such as a dialog over this one, do not replace it either.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && now->window() == window_) last_ = now;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event comes for disabling as well as enabling, hence the isEnabled test. A window
        // that still has a focus widget is left as it is.
        if (watched == window_ && event->type() == QEvent::EnabledChange && window_->isEnabled() &&
            !window_->focusWidget()) {
            // A last widget that was deleted, hidden or disabled in the meantime fails the test,
            // and the navigation bar is tried instead; if that is not usable either, the focus is
            // not set.
            QWidget* target = usable(last_) ? last_.data() : first_.data();
            if (usable(target)) target->setFocus(Qt::OtherFocusReason);
        }
        // The event is only observed: false lets it go on to the window.
        return false;
    }

private:
    // Visibility is asked relative to the window, so a widget counts as usable even while the
    // window itself is not shown yet.
    bool usable(QWidget* w) const {
        return w && w->isEnabled() && w->isVisibleTo(window_) && w->focusPolicy() != Qt::NoFocus;
    }

    QWidget* window_;
    // Guarded pointers, because the widgets may be deleted before the keeper; they then read as
    // null, which usable refuses.
    QPointer<QWidget> first_;
    QPointer<QWidget> last_;
};

}  // namespace

HOOFDSHELLWIN::HOOFDSHELLWIN(QWidget* owner) : KELSHELLWINDOW(owner) {
    setObjectName(kName);
    setWindowTitle(QStringLiteral("KORVELLA"));
    resize(1024, 768);
    setWindowIcon(A0_APPICON().handle());

    QMenu* file = menuBar()->addMenu(KELTXT(7000));
    file->setObjectName(QStringLiteral("HOOFDSHELLMENU"));
    QAction* exit = file->addAction(KELTXT(7005));
    exit->setObjectName(QStringLiteral("IDM_HOOFDSHELLMENU_FILE_EXIT"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    ui::keepOwnWiring(exit);

    QToolBar* tools = addToolBar(QStringLiteral("TOOLBAR"));
    tools->setObjectName(QStringLiteral("TOOLBAR"));
    tools->setMovable(false);
    tools->setIconSize(QSize(16, 16));
    auto* button = new QToolButton(tools);
    button->setObjectName(QStringLiteral("TOOLBAREXIT"));
    button->setAutoRaise(true);
    button->setIcon(QIcon(RIBBONKEL().picture(6)));
    button->setText(KELTXT(7056));
    button->setAccessibleName(KELTXT(7056));
    button->setToolTip(KELTXT(7006));
    // Only the picture is drawn, so the text reaches the user through the tooltip and the
    // accessible name.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui::sendCommandOf(button, exit);
    tools->addWidget(button);

    // The connection is direct because the session manager waits for an answer during the signal:
    // cancel or release must be called before the slot returns. An application object without a
    // GUI fails the cast and is not connected.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &HOOFDSHELLWIN::commitData, Qt::DirectConnection);
    ensurePostInit();
}

HOOFDSHELLWIN::~HOOFDSHELLWIN() = default;

void HOOFDSHELLWIN::POSTINIT() {
    KELSHELLWINDOW::POSTINIT();
    CREATEOUTLOOKBAR();
}

void HOOFDSHELLWIN::CREATEOUTLOOKBAR() {
    // A second call changes nothing, so there is one bar and one FocusKeeper for the window.
    if (bar_) return;
    int width = 175;
    if (MYAPP* app = KELAPPOBJ(); app && app->GLOOINIFILE) width = kv::navigationBarWidth(*app->GLOOINIFILE);
    bar_ = new OUTLOOKBARDLG(this, leftPane());
    leftPane()->layout()->setContentsMargins(0, 0, 0, 0);
    leftPane()->layout()->addWidget(bar_);
    kv::fillNavigationBar(*bar_);
    // The pane is exactly the stored width; the narrowest width the settings keep is 50.
    leftPane()->setMinimumWidth(50);
    // Both panes get at least one pixel, also while the splitter has no real width yet. With a
    // width of 175 and a splitter of 1024 the sizes are 175 and 849; with a splitter of 100 the
    // total becomes 176 and the sizes are 175 and 1.
    const int total = std::max(splitter()->width(), width + 1);
    splitter()->setSizes({width, std::max(1, total - width)});
    leftPane()->show();
    // The bar comes first for the keyboard, and has the focus when the window opens.
    QWidget::setTabOrder(bar_, clientArea());
    bar_->setFocus();
    new FocusKeeper(this, bar_);
}

// ---- the navigation bar's commands -------------------------------------------------------------

void HOOFDSHELLWIN::centreAndRun(QWidget* window) {
    // The size must be final before the position is worked out from it.
    window->adjustSize();
    const QRect over = frameGeometry();
    // For a frame at 100,100 of 1024 by 768 the centre is 611,483, so a window of 400 by 300 goes
    // to 411,333.
    window->move(over.center() - QPoint(window->width() / 2, window->height() / 2));
    // Takes over the window it is given: a dialog is deleted here once execDialog returns, so the
    // callers can pass a fresh object and forget it. Any other kind is only shown, and must see to
    // its own end.
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        winlib::execDialog(*dialog);
        delete dialog;
    } else {
        window->show();
    }
}

void HOOFDSHELLWIN::OPENCAVEBROWSERWIN() {
    // The names are those of the item and its header in the navigation bar's table, and must be
    // changed there and here together.
    if (bar_) bar_->DISABLEITEM(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG"));
    auto* window = new CAVEBROWSERWIN(this);
    // No pointer to the browser is kept, so it has to delete itself.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void HOOFDSHELLWIN::OPENTEXTWIZSTEP1WIN() {
    KELWARNINGBOX(KELTXT(4144), KELTXT(4145));
    centreAndRun(new TEXTWIZMAINWIN(this));
}

void HOOFDSHELLWIN::OPENIMPORTWIZWIN(const QString& file) {
    centreAndRun(new IMPORTWIZMAINWIN(this, 0, nullptr, file));
}
void HOOFDSHELLWIN::OPENLANDCODESWIN() { centreAndRun(new LANDCODESWIN(this)); }
void HOOFDSHELLWIN::OPENCORSYSWIN() { centreAndRun(new CORSYSWIN(this)); }
void HOOFDSHELLWIN::OPENPERSPECTWIN() { centreAndRun(new PERSPECTWIN(this)); }
void HOOFDSHELLWIN::OPENTYPEENTRWIN() { centreAndRun(new TYPEENTRWIN(this)); }
void HOOFDSHELLWIN::OPENAUTOTYPEWIN() { centreAndRun(new AUTOTYPEWIN(this)); }
void HOOFDSHELLWIN::OPENSAVERESTOREWIN() { centreAndRun(new SAVERESTOREWIN(this)); }
void HOOFDSHELLWIN::ONCALLREINDEX() { kv::upkeep::onCallReindex(this); }
void HOOFDSHELLWIN::OPENCONVERTLINKSWIN() { centreAndRun(new CONVERTLINKSWIN(this)); }
void HOOFDSHELLWIN::OPENWORKLINKSWIN() { centreAndRun(new WORKLINKSWIN(this)); }

void HOOFDSHELLWIN::OPENSETUPWIN() {
    // Modeless: it deletes itself when it closes.
    (new SETUPWIN(this))->SHOW();
}

void HOOFDSHELLWIN::OPENABOUTWIN() {
    // Unlike the setup window this one lives on the stack, so it is gone as soon as SHOW returns.
    ABOUTWIN window(this);
    window.SHOW();
}

void HOOFDSHELLWIN::OPENMANUAL() {
    MYAPP* app = KELAPPOBJ();
    // Any language other than F, and a run without an application object, gets the English manual.
    const QString name = app && app->GLOCLANGUAGE == u"F" ? QStringLiteral("Korvella Manuel FR.pdf")
                                                          : QStringLiteral("Korvella Manual EN.pdf");
    const QString path = QFileInfo(kv::shippedFile(name)).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        KELERRORBOX(KELTXT(4061));
        return;
    }
    kv::openOutside(path);
}

void HOOFDSHELLWIN::OPENWHATSNEW() {
    MYAPP* app = KELAPPOBJ();
    const QString name =
        app && app->GLOCLANGUAGE == u"F" ? QStringLiteral("QuoiDeNouveau.TXT") : QStringLiteral("WhatsNew.TXT");
    winlib::openWithDesktop(QFileInfo(kv::shippedFile(name)).absoluteFilePath(), nullptr, {});
}

// ---- the table upkeep ---------------------------------------------------------------------------

bool HOOFDSHELLWIN::TESTCORRUPTION(const QString& dbfPath) { return kv::upkeep::testCorruption(this, dbfPath); }
bool HOOFDSHELLWIN::CONVERTDBF(bool silent) { return kv::upkeep::convertDbf(this, silent); }
bool HOOFDSHELLWIN::CREATEKVFILEBACKUP() { return kv::upkeep::createKvFileBackup(this); }
bool HOOFDSHELLWIN::CHECKFILESPRESENCE() { return kv::upkeep::checkFilesPresence(); }
bool HOOFDSHELLWIN::CREATEFILES() { return kv::upkeep::createFiles(this); }
bool HOOFDSHELLWIN::TESTALLFILESCORRUPTION() { return kv::upkeep::testAllFilesCorruption(this); }
void HOOFDSHELLWIN::CALLREINDEX() { kv::upkeep::callReindex(this); }
bool HOOFDSHELLWIN::REFILLCOUNTRIES() { return kv::upkeep::refillCountries(); }
bool HOOFDSHELLWIN::REFILLCORSYS() { return kv::upkeep::refillCorsys(); }
bool HOOFDSHELLWIN::IMPORTDEMOCAVE() { return kv::upkeep::importDemoCave(this); }
void HOOFDSHELLWIN::CREATEBACKUPONEXIT() { kv::upkeep::createBackupOnExit(this); }
bool HOOFDSHELLWIN::CONVERTLINKS() { return kv::upkeep::convertLinks(this); }
bool HOOFDSHELLWIN::CORRECTUPPERCASES() { return kv::upkeep::correctUppercases(this); }
bool HOOFDSHELLWIN::CONVERTLANGUAGEINPARMFILES() { return kv::upkeep::convertLanguageInParmFiles(this); }

// ---- the close --------------------------------------------------------------------------------

bool HOOFDSHELLWIN::confirmClose(bool ask) {
    // After commitData has come through here, its close() leads to closeEvent and here again; this
    // line keeps the question and the backup from coming twice.
    if (confirmed_) return true;
    // Without ask, for a session end that allows no interaction, the box is skipped, but the
    // children must still agree to close.
    if (ask) {
        winlib::BoxRequest box;
        box.caption = KELTXT(3529);
        box.text = KELTXT(3530);
        box.icon = winlib::BoxIcon::Question;
        box.buttons = {winlib::BoxYes, winlib::BoxNo};
        box.defaultButton = winlib::BoxYes;
        box.escapeButton = winlib::BoxNo;
        box.owner = this;
        if (winlib::messageBox(box) != winlib::BoxYes) return false;
    }
    // The children close while the settings still exist; one that refuses keeps the run going, and
    // the run stays marked as not properly ended.
    if (!CLOSECHILDREN()) return false;
    // The start writes 1 under this key once its checks are done. The 0 written here tells the
    // next start that the run ended in order; a run that was killed leaves the 1, which asks for a
    // repair.
    MYAPP* app = KELAPPOBJ();
    // The key stays on while another session runs or a crashed one waits for its repair.
    if (app && app->GLOOINIFILE && !kv::upkeep::otherSessions())
        app->GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kReindexAtStart, QStringLiteral("0"));
    kv::upkeep::closeSession();
    CREATEBACKUPONEXIT();
    confirmed_ = true;
    return true;
}

void HOOFDSHELLWIN::closeEvent(QCloseEvent* event) {
    if (!confirmClose(true)) {
        event->ignore();
        return;
    }
    KELSHELLWINDOW::closeEvent(event);
    // The base class can still refuse; the program then goes on and needs its texts, so nothing
    // may be freed before this test.
    if (!event->isAccepted()) return;
    // The language library goes last, after everything that might still show a text.
    if (LanguageLibraryHandle) LanguageLibraryHandle->free();
    QCoreApplication::quit();
}

bool HOOFDSHELLWIN::QUERYCLOSE() {
    const bool answer = KELSHELLWINDOW::QUERYCLOSE();
    MYAPP* app = KELAPPOBJ();
    if (!app) return answer;
    if (app->GLOOINIFILE) {
        // The first size is the left pane's; the pane's own width stands in when the splitter
        // reports no sizes.
        const int width = splitter()->sizes().value(0, leftPane()->width());
        app->GLOOINIFILE->writeString(kv::ini::kDefaults, kv::ini::barWidthKey(kName), QString::number(width));
    }
    // The width has to be written before this. From here on the settings pointer is null, which is
    // why its users test it, and why confirmClose does its writing earlier.
    app->GLOOINIFILE.reset();
    app->EDITSTRSRVCLOSE();
    return answer;
}

bool HOOFDSHELLWIN::sessionMayEnd(bool mayAsk) {
    if (confirmed_) return true;
    // The guards are asked first, so when one refuses, no child is closed and no backup is made.
    return ui::sessionGuardsAllow(mayAsk) && confirmClose(mayAsk);
}

void HOOFDSHELLWIN::commitData(QSessionManager& manager) {
    const bool ask = manager.allowsInteraction();
    if (!sessionMayEnd(ask)) {
        // No release first: it would end the interaction as agreed, and the manager would move on
        // to the next program before the cancel reached it.
        manager.cancel();
        return;
    }
    // Reached only when the end was agreed to; interaction is released only where it was allowed
    // in the first place.
    if (ask) manager.release();
    // confirmed_ is set by now, so closeEvent goes straight on to the base class.
    close();
}
