/*
 * A modeless window that shows the progress of a long job, with a message, a main bar, an optional
 * second bar and an Abort button. The job sets the totals, then reports its steps through
 * UPDATEBAR and UPDATESUB, which draw and handle events, so that a click on Abort gets through.
 * Abort only clears OK: the job has to look at OK between its steps and stop by itself.
 */
#include "ui/kelprogwin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "longrun_layout.h"
#include "ui/kelprogressbar.h"
#include "ui/pump.h"
#include "ui/windowgeometry.h"

// The Qt parent is null, so the owner does not delete this window; the tie to it is made by
// setTransientOwner below.
KELPROGWIN::KELPROGWIN(QWidget* owner, bool subBar) : QDialog(nullptr) {
    setObjectName(QStringLiteral("KELPROGWIN"));
    // A caption bar without a system menu (so without a close box), on top of other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    const QFont font = ui::longrun::dialogFont();
    setFont(font);
    setFixedSize(ui::longrun::dluSize(font, 233, 94));
    setWindowTitle(QStringLiteral("Progress Indicator..."));

    message_ = new QLabel(QStringLiteral("Some Message"), this);
    message_->setObjectName(QStringLiteral("MESSAGE"));
    message_->setGeometry(ui::longrun::dlu(font, 10, 7, 211, 20));
    message_->setWordWrap(true);
    abort_ = new QPushButton(QStringLiteral("&Abort"), this);
    abort_->setObjectName(QStringLiteral("ABORTBUTTON"));
    abort_->setGeometry(ui::longrun::dlu(font, 168, 76, 53, 15));
    bar_ = new KELPROGRESSBAR(this, QStringLiteral("PROGBAR"));
    bar_->setGeometry(ui::longrun::dlu(font, 10, 29, 211, 15));
    subBar_ = new KELPROGRESSBAR(this, QStringLiteral("PROGSUBBAR"));
    subBar_->setGeometry(ui::longrun::dlu(font, 10, 54, 211, 14));
    ui::bindCommands(this);
    // After the command: the button's own handling disables it.
    connect(abort_, &QPushButton::clicked, abort_, [this] { abort_->setEnabled(false); });
    ui::longrun::setTransientOwner(this, owner);
    move(ui::centreFloored(ui::desktopRect(), size()));

    // POSTINIT
    message_->setText(QStringLiteral(" "));
    if (!subBar) delete subBar_;
    OK = true;
}

QString KELPROGWIN::SUBTITLE() const { return message_->text(); }

void KELPROGWIN::setSUBTITLE(const QString& text) {
    message_->setText(text);
    // Lets the new message appear while the job keeps the thread busy.
    ui::pump();
}

void KELPROGWIN::setBARTOTAL(std::uint32_t total) { bar_->BARTOTAL = total; }
// Nothing is drawn here. DRAWBAR compares the percentages before and after its own advance, so
// UPDATEBAR(0) after this call does not repaint either.
void KELPROGWIN::setBARPOSN(std::uint32_t posn) { bar_->BARPOSN = posn; }
void KELPROGWIN::setBARSUBTOTAL(std::uint32_t total) {
    if (subBar_) subBar_->BARTOTAL = total;
}
void KELPROGWIN::setBARSUBPOSN(std::uint32_t posn) {
    if (subBar_) subBar_->BARPOSN = posn;
}
void KELPROGWIN::UPDATEBAR(std::uint32_t n) { bar_->DRAWBAR(n); }
void KELPROGWIN::UPDATESUB(std::uint32_t n) {
    if (subBar_) subBar_->DRAWBAR(n);
}

void KELPROGWIN::SHOW() {
    if (destroyed_) return;
    show();
    ui::pump();
}

// Hides the window but keeps the object, so OK can still be read; a later SHOW does nothing.
void KELPROGWIN::DESTROY() {
    destroyed_ = true;
    hide();
}

void KELPROGWIN::ABORTBUTTON() { OK = false; }

void KELPROGWIN::closeEvent(QCloseEvent* event) {
    // No close box: a close from outside (a window manager's) is refused.
    if (event->spontaneous()) event->ignore();
    else event->accept();
}
