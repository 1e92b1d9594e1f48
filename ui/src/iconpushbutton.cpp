/*
 * A push button that paints its own bevel, coloured face, picture, caption and focus frame. The
 * setters and event handlers only record state, such as the current image, focus_, hot_ and
 * disabled_, and paintEvent() draws from it. showStateIcon() links the enabled state to the
 * picture, and captionRect() gives the caption's place and whether it must wrap.
 */
#include "ui/iconpushbutton.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "ui/bitmap.h"
#include "ui/commands.h"
#include "ui/icon.h"

namespace {

// A Windows rectangle (right and bottom outside) as a QRect.
QRect winRect(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

}  // namespace

ICONPUSHBUTTON::ICONPUSHBUTTON(QWidget* owner, const QString& id, QPoint origin, QSize size, const QString& caption)
    : QPushButton(caption, owner) {
    setObjectName(id);
    setAttribute(Qt::WA_Hover);
    // Inside a dialog the focused button is the one Enter presses, as the default-button look says.
    setAutoDefault(true);
    // Without a usable size only a given position is applied, so a layout or the size hint can
    // decide the rest.
    if (size.isValid() && !size.isEmpty()) setGeometry(QRect(origin, size));
    else if (!origin.isNull()) move(origin);
    ui::bindCommand(this);
}

// setEnabled() sends a change event only when the state really changes, so the icon is put up here
// as well; a button that was enabled all along would otherwise never get it.
void ICONPUSHBUTTON::ENABLE() {
    setEnabled(true);
    showStateIcon();
    update();
}

void ICONPUSHBUTTON::DISABLE() {
    setEnabled(false);
    showStateIcon();
    update();
}

// isEnabled() is also false when a parent is disabled, so the picture follows that too. If no icon
// is set for the state, the present picture stays.
void ICONPUSHBUTTON::showStateIcon() {
    disabled_ = !isEnabled();
    ICON* icon = disabled_ ? iconDisabled_ : iconEnabled_;
    if (icon) USEICON(icon->pixmap());
}

bool ICONPUSHBUTTON::USEICON(const QPixmap& icon) {
    if (icon.isNull()) {
        hasImage_ = false;
        image_ = QPixmap();
    } else {
        hasImage_ = true;
        imageIsIcon_ = true;
        image_ = icon;
    }
    return hasImage_;
}

// A null handle removes the picture, whichever setter put it there. imageIsIcon_ tells
// paintEvent() to draw this one at its own size instead of scaling it to the icon square.
bool ICONPUSHBUTTON::USEBITMAP(BITMAP* bitmap, const QPixmap& handle) {
    if (handle.isNull()) {
        hasImage_ = false;
        image_ = QPixmap();
    } else {
        hasImage_ = true;
        imageIsIcon_ = false;
        bitmap_ = bitmap;
        image_ = handle;
    }
    return hasImage_;
}

// An empty optional takes the colour away and brings back the style's own face.
bool ICONPUSHBUTTON::USECOLOR(std::optional<QBrush> brush) {
    brush_ = std::move(brush);
    update();
    return brush_.has_value();
}

// The '&' that marks the mnemonic is not drawn, so "&Save" is measured as "Save".
int ICONPUSHBUTTON::displayTextWidth(const QString& text, const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(QString(text).remove(QLatin1Char('&')));
}

QString ICONPUSHBUTTON::caption() const {
    // Translated captions carry padding blanks ("Enregistrer       "); they would wrap a caption
    // that fits and push it off centre.
    const QString shown = text();
    qsizetype end = shown.size();
    while (end > 0 && shown[end - 1] == u' ') --end;
    qsizetype start = 0;
    while (start < end && shown[start] == u' ') ++start;
    return shown.mid(start, end - start);
}

// Place of the caption, to the right of an icon if there is one; a bitmap does not push it aside.
// For an unframed button of 100 by 28 without an icon it runs from 2 to 96 across and from 2 to 25
// down, 94 pixels wide.
QRect ICONPUSHBUTTON::captionRect(bool* wraps) const {
    const bool framed = focus_ || isDown();
    // The face rectangle: one pixel in at top and left while focused or pressed.
    const QRect r = framed ? winRect(1, 1, width() - 1, height() - 1) : winRect(0, 0, width(), height());
    const int left = (hasImage_ && imageIsIcon_) ? iconSize() : r.left() + 2;
    QRect text = winRect(left, r.top() + 2, r.right() + 1 - 4, r.bottom() + 1 - 3);
    if (wraps) *wraps = displayTextWidth(caption(), font()) > text.width();
    return text;
}

void ICONPUSHBUTTON::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool pressed = isDown();
    const bool framed = focus_ || pressed;

    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = framed ? winRect(1, 1, width() - 1, height() - 1) : rect();
    // initFrom() sets these two from the widget; they are cleared so that the button's own focus_
    // and hot_ decide instead.
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (hot_ && !pressed) opt.state |= QStyle::State_MouseOver;
    if (disabled_) opt.state &= ~QStyle::State_Enabled;
    if (framed || isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);

    const QRect r = opt.rect;
    const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
    if (brush_) {
        // The colour stays inside the bevel's edge and reaches one pixel further right and down
        // while pressed. It is painted before the picture and caption, which would otherwise
        // vanish under it.
        const QRect face = pressed ? winRect(L + 3, T + 3, R - 1, B - 1) : winRect(L + 3, T + 3, R - 2, B - 2);
        p.fillRect(face, *brush_);
    }

    const int offset = pressed ? 3 : 2;
    if (hasImage_) {
        if (imageIsIcon_) {
            const int s = iconSize();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(QRect(offset, offset, s, s), image_);
        } else {
            // A bitmap too large for the button is cut off at the right and bottom, not scaled.
            const int w = std::min(image_.width(), width() - 4);
            const int h = std::min(image_.height(), height() - 4);
            p.drawPixmap(QPoint(offset, offset), image_, QRect(0, 0, w, h));
        }
    }

    const QString shown = caption();
    if (shown.isEmpty()) return;
    bool wraps = false;
    QRect tr = captionRect(&wraps);
    // A caption that is too wide wraps and starts at the top; one that fits is centred both ways.
    const int flags =
        Qt::TextShowMnemonic | (wraps ? (Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop) : Qt::AlignCenter);
    p.setFont(font());
    if (!disabled_) {
        if (pressed) tr.translate(1, 1);
        p.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
        p.drawText(tr, flags, shown);
    } else {
        // Light text one pixel down and right under dark text gives the engraved look of a
        // disabled caption.
        p.setPen(palette().color(QPalette::Active, QPalette::Light));
        p.drawText(tr.translated(1, 1), flags, shown);
        p.setPen(palette().color(QPalette::Active, QPalette::Dark));
        p.drawText(tr, flags, shown);
    }
    if (focus_) {
        QStyleOptionFocusRect fr;
        fr.initFrom(this);
        fr.rect = tr;
        // Drawn whenever focused, not only after keyboard use: the button shows where the focus is.
        fr.state |= QStyle::State_KeyboardFocusChange;
        fr.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
    }
}

// Catches changes made through Qt directly or by a parent, which do not pass through ENABLE() or
// DISABLE().
void ICONPUSHBUTTON::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::EnabledChange:
            showStateIcon();
            update();
            break;
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange: update(); break;
        default: break;
    }
    QPushButton::changeEvent(event);
}

void ICONPUSHBUTTON::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    focus_ = true;
    update();
}

void ICONPUSHBUTTON::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    focus_ = false;
    update();
}

void ICONPUSHBUTTON::enterEvent(QEnterEvent* event) {
    hot_ = true;
    update();
    QPushButton::enterEvent(event);
}

void ICONPUSHBUTTON::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QPushButton::leaveEvent(event);
}

// The height less 4 leaves room for a square picture beside the caption: at height 28, a caption
// 60 pixels wide gives 24 + 60 + 14 = 98.
QSize ICONPUSHBUTTON::sizeHint() const {
    const QFontMetrics fm(font());
    const int h = std::max(fm.height() + 12, 28);
    return QSize((h - 4) + displayTextWidth(caption(), font()) + 14, h);
}

// Far below the size hint, so a layout may shrink the button until its caption wraps or is cut.
QSize ICONPUSHBUTTON::minimumSizeHint() const { return QSize(8, 8); }
