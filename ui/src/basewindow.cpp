/*
 * Gives a widget the life of a program window: it registers with the shell that owns it, is
 * initialised once on demand, closes by agreement and can print its picture. ensurePostInit and
 * closing each act once, guarded by a flag.
 */
#include "ui/basewindow.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/appobject.h"
#include "ui/kelshellwindow.h"
#include "ui/mousetracker.h"

namespace ui {
namespace {

void printOn(QPrinter& printer, QWidget* window) {
    const QPixmap picture = window->grab();
    QPainter painter;
    if (!painter.begin(&printer)) return;
    const QRect page = painter.viewport();
    QSize size = picture.size();
    // Shrinks but never enlarges: 1600x800 on a page of 800x1000 becomes 800x400.
    if (size.width() > page.width() || size.height() > page.height()) size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), picture);
    painter.end();
}

}  // namespace

BaseWindow::BaseWindow(QWidget* self, QWidget* owner)
    : self_(self), owner_(owner), tracker_(std::make_unique<MouseTracker>(self)) {
    if (auto* shell = qobject_cast<KELSHELLWINDOW*>(owner)) {
        shell_ = shell;
        shell->REGISTERCHILD(self);
    }
}

BaseWindow::~BaseWindow() = default;

KELSHELLWINDOW* BaseWindow::shell() const { return shell_; }

void BaseWindow::ensurePostInit() {
    if (postInitDone_) return;
    // Set before the calls, so that a nested call from bindCommands or POSTINIT returns at once.
    postInitDone_ = true;
    bindCommands(self_);
    POSTINIT();
}

bool BaseWindow::closing() {
    if (closed_) return true;
    // A refusal changes nothing here, so the question can be put again later. After consent
    // closed_ is set first, and a nested call just answers true.
    if (!QUERYCLOSE()) return false;
    closed_ = true;
    if (shell_) shell_->UNREGISTERCHILD(self_);
    CLOSE();
    return true;
}

void BaseWindow::printWindow() {
    MYAPP* app = KELAPPOBJ();
    if (app && app->GLOOPRINTDEV) {
        printOn(*app->GLOOPRINTDEV, self_);
        return;
    }
    // No device of the program: the default printer, only when there is a valid one.
    if (QPrinterInfo::defaultPrinter().isNull()) return;
    QPrinter printer;
    if (printer.isValid()) printOn(printer, self_);
}

void BaseWindow::setCloseable(bool closeable) {
    closeable_ = closeable;
    // Changing the flags of a shown window hides it; show it again where it was.
    const bool shown = self_->isVisible();
    self_->setWindowFlag(Qt::WindowCloseButtonHint, closeable);
    if (shown) self_->show();
}

}  // namespace ui
