/*
 * The main window of the application: a left pane beside an MDI area, a status bar with memory
 * figures renewed each second, and a registry of child windows. Setup that needs the finished
 * window waits for the first show, which binds the commands and runs POSTINIT. The registry holds
 * guarded pointers in order of registration and drops dead ones before it is read. Through it
 * children are counted, found, closed, or sent commands by name, such as the REFRESH that follows
 * a COMMIT.
 */
#include "ui/kelshellwindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/newdatadialog.h"
#include "ui/newdatawindow.h"
#include "ui/windowgeometry.h"
#include "winlib/memstats.h"
#include "winlib/pump.h"

namespace {

// Compares the object's own class name, ignoring case; an object of a derived class does not match
// its base's name.
bool ownClass(const QWidget* w, const QString& className) {
    return QString::fromLatin1(w->metaObject()->className()).compare(className, Qt::CaseInsensitive) == 0;
}

QLabel* addItem(QStatusBar* bar, const char* name, int width) {
    auto* item = new QLabel(bar);
    item->setObjectName(QString::fromLatin1(name));
    item->setAccessibleName(QString::fromLatin1(name));
    // The item's width, or wider when its text needs it (a figure cut off helps nobody).
    item->setMinimumWidth(width);
    bar->addPermanentWidget(item);
    return item;
}

}  // namespace

KELSHELLWINDOW::KELSHELLWINDOW(QWidget* owner)
    : QMainWindow(owner),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      leftPane_(new QWidget),
      clientArea_(new QMdiArea),
      timer_(new QTimer(this)) {
    leftPane_->setObjectName(QStringLiteral("LEFTPANE"));
    new QVBoxLayout(leftPane_);
    clientArea_->setObjectName(QStringLiteral("CLIENTAREA"));
    splitter_->addWidget(leftPane_);
    splitter_->addWidget(clientArea_);
    splitter_->setStretchFactor(1, 1);
    // The area's size changes arrive in eventFilter, which then pulls the sub-windows back inside.
    clientArea_->viewport()->installEventFilter(this);
    setCentralWidget(splitter_);
    memoryItem_ = addItem(statusBar(), "MEMORYAXIT", 125);
    dynamicItem_ = addItem(statusBar(), "DYNINFOUSED", 150);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &KELSHELLWINDOW::updateStatusItems);
    timer_->start();
}

KELSHELLWINDOW::~KELSHELLWINDOW() = default;

QLabel* KELSHELLWINDOW::statusItem(const QString& name) const {
    if (name.compare(u"MEMORYAXIT", Qt::CaseInsensitive) == 0) return memoryItem_;
    if (name.compare(u"DYNINFOUSED", Qt::CaseInsensitive) == 0) return dynamicItem_;
    return nullptr;
}

void KELSHELLWINDOW::ensurePostInit() {
    if (postInitDone_) return;
    // Set before the calls below, so that a POSTINIT which shows the window does not run it all
    // again.
    postInitDone_ = true;
    ui::bindCommands(this);
    POSTINIT();
}

void KELSHELLWINDOW::POSTINIT() {
    // Qt sets WA_Resized once a size has been given explicitly; such a size is kept, and only a
    // window without one is fitted to its contents.
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    move(ui::centreTruncated(ui::screenSize(), ui::outerSize(this)));
}

void KELSHELLWINDOW::setVisible(bool visible) {
    if (visible) ensurePostInit();
    QMainWindow::setVisible(visible);
}

bool KELSHELLWINDOW::QUERYCLOSE() {
    timer_->stop();
    return true;
}

void KELSHELLWINDOW::closeEvent(QCloseEvent* event) {
    const bool answer = QUERYCLOSE();
    timer_->stop();
    if (answer) event->accept();
    else event->ignore();
}

bool KELSHELLWINDOW::eventFilter(QObject* watched, QEvent* event) {
    if (watched == clientArea_->viewport() && event->type() == QEvent::Resize) keepChildrenInside();
    return QMainWindow::eventFilter(watched, event);
}

void KELSHELLWINDOW::keepChildrenInside() {
    // A sub-window that leaves the client area hides its right or lower part, Close among it.
    const QSize area = clientArea_->viewport()->size();
    if (area.isEmpty()) return;
    for (QMdiSubWindow* sub : clientArea_->subWindowList()) {
        if (sub->isMaximized() || sub->isMinimized() || sub->isHidden()) continue;
        // Never narrower than its form needs (a form that does not scroll would be cut instead):
        // in an area too small for that it keeps its left edge at the area's.
        QSize needed = sub->minimumSizeHint().expandedTo(sub->minimumSize());
        // The size difference is what the frame and title bar take. With a sub-window of 410 x 330
        // around a window of 400 x 300, a form needing 500 x 200 makes that 510 x 230.
        if (const auto* data = qobject_cast<const NEWDATAWINDOW*>(sub->widget()))
            needed = needed.expandedTo(data->form()->minimumSizeHint() + (sub->size() - data->size()));
        // The bounds grow to the needed size where the area is smaller: an area of 450 x 400 with
        // 510 x 230 needed gives 510 x 400.
        const QRect kept = ui::keptInside(sub->geometry(), area.expandedTo(needed));
        if (kept != sub->geometry()) sub->setGeometry(kept);
    }
}

void KELSHELLWINDOW::updateStatusItems() {
    // No collector to run here; the figures are the allocator's.
    memoryItem_->setText(QStringLiteral("Obj.Unref: ") + QString::number(winlib::heapFreeBlocks()));
    dynamicItem_->setText(QStringLiteral("Dyn.Mem.Bytes: ") + QString::number(winlib::heapBytesInUse()));
}

bool KELSHELLWINDOW::statusTimerRunning() const { return timer_->isActive(); }

void KELSHELLWINDOW::NOMETHOD(const QString& name) { statusBar()->showMessage(ui::noMethodText(name)); }

// A QPointer turns null when its widget is destroyed, so windows that go without UNREGISTERCHILD
// vanish here. Lookups call this first because ownClass needs a live widget.
void KELSHELLWINDOW::prune() const {
    std::erase_if(ACHILDREN, [](const QPointer<QWidget>& p) { return p.isNull(); });
}

// Null is ignored, but duplicates are not looked for: a window registered twice counts twice, and
// UNREGISTERCHILD takes out one entry per call.
void KELSHELLWINDOW::REGISTERCHILD(QWidget* window) {
    if (window) ACHILDREN.emplace_back(window);
}

void KELSHELLWINDOW::UNREGISTERCHILD(QWidget* window) {
    prune();
    const auto it = std::find_if(ACHILDREN.begin(), ACHILDREN.end(),
                                 [window](const QPointer<QWidget>& p) { return p.data() == window; });
    if (it != ACHILDREN.end()) ACHILDREN.erase(it);
}

int KELSHELLWINDOW::COUNTCHILD(const QString& className) const {
    prune();
    if (className.isEmpty()) return static_cast<int>(ACHILDREN.size());
    return static_cast<int>(std::count_if(ACHILDREN.begin(), ACHILDREN.end(),
                                          [&](const QPointer<QWidget>& p) { return ownClass(p, className); }));
}

QWidget* KELSHELLWINDOW::FIRSTCHILD(const QString& className) const {
    prune();
    // Without a class name there is no first child, whereas LASTCHILD then returns the newest
    // window of whatever class.
    if (className.isEmpty()) return nullptr;
    for (const QPointer<QWidget>& p : ACHILDREN)
        if (ownClass(p, className)) return p;
    return nullptr;
}

QWidget* KELSHELLWINDOW::LASTCHILD(const QString& className) const {
    prune();
    for (auto it = ACHILDREN.rbegin(); it != ACHILDREN.rend(); ++it)
        if (className.isEmpty() || ownClass(*it, className)) return *it;
    return nullptr;
}

// Returns a copy, so commands that register or unregister windows do not upset the loop of the
// caller.
std::vector<QWidget*> KELSHELLWINDOW::children() const {
    prune();
    std::vector<QWidget*> live;
    for (const QPointer<QWidget>& p : ACHILDREN) live.push_back(p);
    return live;
}

// Asks each child in turn to end and answers whether none is left. With A, B and C where B
// refuses: A goes and B moves to entry 0, B stays and i becomes 1, C goes, and the result is
// false.
bool KELSHELLWINDOW::CLOSECHILDREN() {
    prune();
    std::size_t i = 0;
    while (i < ACHILDREN.size()) {
        const QPointer<QWidget> w = ACHILDREN[i];
        const bool closed = ui::endWindow(w);
        // Handled before the registry is looked at again, as a window may only disappear while
        // events are processed.
        winlib::pumpEvents();
        prune();
        // A window that closed has left the registry: entry i is now the next one.
        const bool stillThere = w && i < ACHILDREN.size() && ACHILDREN[i] == w;
        if (!closed || stillThere) ++i;
    }
    return ACHILDREN.empty();
}

void KELSHELLWINDOW::UPDATECHILDREN(QWidget* window) {
    // The others are refreshed only if the window's own COMMIT answers true; otherwise they would
    // reload for a change that was not made.
    if (!window || !ui::callCommand(window, QStringLiteral("COMMIT")).value.toBool()) return;
    for (QWidget* w : children()) {
        if (w == window || !ui::isDataWindow(w) || !ui::hasCommand(w, QStringLiteral("REFRESH"))) continue;
        ui::callIfPresent(w, QStringLiteral("REFRESH"), window);
    }
}

void KELSHELLWINDOW::SENDTOCHILDREN(const QString& command) {
    for (QWidget* w : children()) ui::callIfPresent(w, command);
}

KELSHELLWINDOW* KELSHELLWINDOW::OPENCLIENTS(const QVariant&) { return this; }

namespace ui {

// Prefers the window's ENDWINDOW command and falls back on close() when there is none. Null counts
// as ended.
bool endWindow(QWidget* window) {
    if (!window) return true;
    const QPointer<QWidget> guard = window;
    const CommandResult r = callIfPresent(window, QStringLiteral("ENDWINDOW"));
    if (!r.found) return window->close();
    // The command may have destroyed the window; the guard is then null, and that counts as
    // success whatever was returned.
    return !guard || r.value.toBool();
}

bool isDataWindow(const QObject* window) {
    // Unlike ownClass, the casts accept derived classes too; a null window gives false.
    return qobject_cast<const NEWDATAWINDOW*>(window) || qobject_cast<const NEWDATADIALOG*>(window);
}

}  // namespace ui
