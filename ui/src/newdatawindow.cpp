/*
 * Builds a data window whose form sits in a frameless scroll area and, when there is a shell,
 * places it as a sub-window in the shell's MDI area. Methods that act on the frame therefore look
 * for the sub-window first and fall back to the widget itself. Showing runs the post-init step,
 * and closing ends in closeEvent, which may refuse.
 */
#include "ui/newdatawindow.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kelshellwindow.h"

NEWDATAWINDOW::NEWDATAWINDOW(QWidget* owner)
    : QWidget(owner, owner ? Qt::Window : Qt::WindowFlags()),
      ui::BaseWindow(this, owner),
      frame_(new QScrollArea(this)),
      form_(new QWidget) {
    frame_->setObjectName(QStringLiteral("qt_formframe"));
    frame_->setFrameShape(QFrame::NoFrame);
    frame_->setWidgetResizable(true);
    // form_ was created without a parent; the scroll area takes ownership of it here.
    frame_->setWidget(form_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    // Owned by the main window: a sub-window of its client area.
    if (shell()) shell()->clientArea()->addSubWindow(this);
}

NEWDATAWINDOW::~NEWDATAWINDOW() = default;

// Null when the window stands alone, because its parent is then not an MDI sub-window.
QMdiSubWindow* NEWDATAWINDOW::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

bool NEWDATAWINDOW::ALLOWSCROLL(bool allow) {
    const Qt::ScrollBarPolicy policy = allow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    frame_->setHorizontalScrollBarPolicy(policy);
    frame_->setVerticalScrollBarPolicy(policy);
    return allow;
}

bool NEWDATAWINDOW::ENDWINDOW() {
    // Closing the frame rather than the content keeps an empty sub-window from staying behind.
    if (QMdiSubWindow* sub = subWindow()) return sub->close();
    return close();
}

void NEWDATAWINDOW::PRINTSCREEN() { printWindow(); }

void NEWDATAWINDOW::SETWINDOWNONCLOSEABLE() {
    if (QMdiSubWindow* sub = subWindow()) sub->setWindowFlag(Qt::WindowCloseButtonHint, false);
    setCloseable(false);
}

void NEWDATAWINDOW::SETWINDOWCLOSEABLE() {
    if (QMdiSubWindow* sub = subWindow()) sub->setWindowFlag(Qt::WindowCloseButtonHint, true);
    setCloseable(true);
}

void NEWDATAWINDOW::SETWINDOWNONSIZABLE() {
    QWidget* frame = subWindow() ? static_cast<QWidget*>(subWindow()) : this;
    const bool shown = frame->isVisible();
    // Changing a window flag hides the widget, so visibility and position are noted first and put
    // back below.
    const QRect where = frame->geometry();
    frame->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    frame->setFixedSize(frame->size());
    if (shown) {
        frame->setGeometry(where);
        frame->show();
    }
}

void NEWDATAWINDOW::setVisible(bool visible) {
    if (visible) ensurePostInit();
    QWidget::setVisible(visible);
}

void NEWDATAWINDOW::showEvent(QShowEvent* event) {
    // A child shown along with its parent gets this event without a call to setVisible(), so the
    // step is ensured here too.
    ensurePostInit();
    QWidget::showEvent(event);
}

void NEWDATAWINDOW::POSTINIT() {
    // The form looks like a tab page: the 3-D face colour behind it, as the palette has it now.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
    setAutoFillBackground(true);
    form_->setPalette(p);
    form_->setAutoFillBackground(true);
}

void NEWDATAWINDOW::closeEvent(QCloseEvent* event) {
    // The sub-window forwards its close box as a close() of ours.
    if (refuses(event->spontaneous()) || !closing()) {
        // Ignoring the event makes our close() return false, which keeps the sub-window open as
        // well.
        event->ignore();
        return;
    }
    event->accept();
}
