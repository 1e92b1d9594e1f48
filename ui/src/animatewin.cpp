/*
 * Shows a small modeless window with a moving picture and a message while other work goes on. The
 * constructor lays it out, cuts the strip into frames and starts the timer that drives nextFrame;
 * SHOW, setMELDING and DESTROY then work it from outside. A close by the user and DESTROY each
 * leave a flag behind, and once either is set those three calls do nothing.
 */
#include "ui/animatewin.h"

#include <QCloseEvent>
#include <QLabel>

#include "longrun_layout.h"
#include "ui/pictures.h"
#include "ui/pump.h"
#include "ui/themepicture.h"

namespace {
constexpr int kFrameMs = 80;
}

// The owner is not the Qt parent, so deleting it does not delete this dialog; it is handed to
// setTransientOwner instead.
ANIMATEWIN::ANIMATEWIN(QWidget* owner, const QString& animation) : QDialog(nullptr) {
    setObjectName(QStringLiteral("ANIMATEWIN"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    const QFont font = ui::longrun::dialogFont();
    setFont(font);
    setFixedSize(ui::longrun::dluSize(font, 238, 74));
    setWindowTitle(QStringLiteral("Patience..."));
    const QImage icon = ui::resourcePicture(QStringLiteral("TIME6_32"));
    if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    animation_ = new QLabel(this);
    animation_->setObjectName(QStringLiteral("ANIMATION1"));
    animation_->setAlignment(Qt::AlignCenter);
    animation_->setGeometry(ui::longrun::dlu(font, 8, 12, 37, 37));
    message_ = new QLabel(QStringLiteral("Operation in progress..."), this);
    message_->setObjectName(QStringLiteral("FTMELDING"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setGeometry(ui::longrun::dlu(font, 50, 9, 184, 59));
    ui::longrun::setTransientOwner(this, owner);
    connect(&timer_, &QTimer::timeout, this, &ANIMATEWIN::nextFrame);

    // POSTINIT
    message_->setText(QStringLiteral(" "));
    // The comparison is case-sensitive after trimming; any other text, an empty one included,
    // gives clip 110.
    clip_ = animation.trimmed() == QLatin1String("ZOEKEN") ? 111 : 110;
    frames_ = ui::stripFrames(ui::waitStrip(clip_ == 111), 32);
    if (!frames_.isEmpty()) animation_->setPixmap(frames_.constFirst());
    ui::pump();
    if (frames_.size() > 1) timer_.start(kFrameMs);
    ui::pump();
}

void ANIMATEWIN::nextFrame() {
    if (frames_.isEmpty()) return;
    // Wraps round: with 8 frames, 6 is followed by 7 and then by 0.
    frame_ = (frame_ + 1) % int(frames_.size());
    animation_->setPixmap(frames_[frame_]);
}

QString ANIMATEWIN::MELDING() const { return message_->text(); }

void ANIMATEWIN::setMELDING(const QString& text) {
    if (userClosed_ || destroyed_) return;
    message_->setText(text);
    ui::pump();
}

void ANIMATEWIN::SHOW() {
    if (userClosed_ || destroyed_) return;
    show();
    ui::pump();
}

void ANIMATEWIN::DESTROY() {
    if (userClosed_ || destroyed_) return;
    destroyed_ = true;
    timer_.stop();
    hide();
}

void ANIMATEWIN::closeEvent(QCloseEvent* event) {
    // A close event after DESTROY is not counted as the user's.
    if (!destroyed_) userClosed_ = true;
    timer_.stop();
    // Not QDialog's own handling: it would reject() and so ask to close once more.
    event->accept();
}
