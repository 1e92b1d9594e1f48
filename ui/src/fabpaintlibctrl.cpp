/*
 * Shows one picture in a scroll area, either fitted to the viewport or at a whole-number zoom.
 * Each setter stores its value and calls layoutPicture(), which renews the scroll ranges, focus
 * policy and description and asks for a repaint; painting then takes its place from pictureRect().
 * Fitted, actual-size and reduced pictures are drawn from a cached pixmap, enlarged ones straight
 * from the image.
 */
#include "ui/fabpaintlibctrl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>
#include <cstdlib>

#include "image/fabpaintlib.h"

namespace ui {

// Factors above 1 enlarge, factors below -1 divide, and 1 and -1 both show actual size. Going up,
// actual size is passed as 1: -2 gives -1, which is returned as 1, and the next step is 2.
int zoomPlus(int factor) {
    const int next = factor + 1;
    return next == 0 || next == -1 ? 1 : next;
}

// Going down, actual size is passed as -1: 2 gives 1, returned as -1, and the next step is -2,
// half size.
int zoomLess(int factor) {
    const int next = factor - 1;
    return next == 1 || next == 0 ? -1 : next;
}

// Enlarged sides are multiplied in 64 bits and capped, so a huge zoom cannot overflow an int.
// Reduced sides are cut to whole pixels but stay at least 1: 1000 x 3 at -4 gives 250 x 1.
QSize zoomedSize(QSize picture, int factor) {
    if (picture.isEmpty()) return {};
    if (factor > 1)
        return {int(std::min<qint64>(qint64(picture.width()) * factor, INT_MAX / 2)),
                int(std::min<qint64>(qint64(picture.height()) * factor, INT_MAX / 2))};
    if (factor < -1) {
        const int n = std::abs(factor);
        return {std::max(1, picture.width() / n), std::max(1, picture.height() / n)};
    }
    return picture;
}

}  // namespace ui

FABPAINTLIBCTRL::FABPAINTLIBCTRL(QWidget* owner) : QAbstractScrollArea(owner) {
    setObjectName(QStringLiteral("FABPAINTLIBCTRL"));
    viewport()->setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::NoFocus);
    layoutPicture();
}

FABPAINTLIBCTRL::~FABPAINTLIBCTRL() = default;

void FABPAINTLIBCTRL::IMAGE(const image::FABPAINTLIB* picture) {
    object_ = picture;
    picture_ = picture && picture->ISVALID() ? picture->image() : QImage();
    // scaledFor() compares sizes only, so without this a new picture of the same size would show
    // the old one's pixels.
    scaled_ = QPixmap();
    layoutPicture();
}

void FABPAINTLIBCTRL::IMAGEFIT(bool fit) {
    fit_ = fit;
    layoutPicture();
}

void FABPAINTLIBCTRL::ZOOM(int factor) {
    zoom_ = factor == 0 ? 1 : factor;
    layoutPicture();
}

void FABPAINTLIBCTRL::WANTSCROLLBAR(bool want) {
    wantScrollBar_ = want;
    layoutPicture();
}

void FABPAINTLIBCTRL::layoutPicture() {
    const bool scrolls = !fit_ && wantScrollBar_ && ISVALID();
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    const QSize shown = fit_ || !ISVALID() ? QSize() : ui::zoomedSize(picture_.size(), zoom_);
    const QSize room = viewport()->size();
    // Setting a range can make a bar appear, which shrinks the viewport and leads through
    // resizeEvent() to another pass here. A picture 500 wide in a room of 300 scrolls from 0 to
    // 200.
    horizontalScrollBar()->setRange(0, scrolls ? std::max(0, shown.width() - room.width()) : 0);
    verticalScrollBar()->setRange(0, scrolls ? std::max(0, shown.height() - room.height()) : 0);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) bar->setSingleStep(20);
    horizontalScrollBar()->setPageStep(std::max(1, room.width()));
    verticalScrollBar()->setPageStep(std::max(1, room.height()));
    // The keyboard scrolls the picture only where there is something to scroll.
    const bool canScroll = horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
    setFocusPolicy(canScroll ? Qt::StrongFocus : Qt::NoFocus);
    describe();
    viewport()->update();
}

void FABPAINTLIBCTRL::describe() {
    if (!ISVALID()) {
        setAccessibleDescription(QString());
        return;
    }
    // Gives the picture's own size, not the shown one, as in "640 x 480, zoom 2".
    const QString size = QStringLiteral("%1 x %2").arg(picture_.width()).arg(picture_.height());
    setAccessibleDescription(fit_ ? size + QStringLiteral(", fitted") : size + QStringLiteral(", zoom %1").arg(zoom_));
}

// In viewport coordinates. A fitted picture is centred and at least one pixel thick: 1000 x 1 in a
// room of 100 x 100 becomes 100 x 1 at (0, 49). Otherwise the scroll values move the origin left
// and up.
QRect FABPAINTLIBCTRL::pictureRect() const {
    if (!ISVALID()) return {};
    const QSize room = viewport()->size();
    if (fit_) {
        if (room.isEmpty()) return {};
        const QSize fitted = picture_.size().scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        return {QPoint((room.width() - fitted.width()) / 2, (room.height() - fitted.height()) / 2), fitted};
    }
    return {QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value()),
            ui::zoomedSize(picture_.size(), zoom_)};
}

// Returns the cache itself, so the reference shows other pixels after the next rescale. The pixmap
// must get exactly the size asked for, or the first test would miss on every paint.
const QPixmap& FABPAINTLIBCTRL::scaledFor(QSize size) {
    if (scaled_.size() == size) return scaled_;
    if (size == picture_.size()) {
        scaled_ = QPixmap::fromImage(picture_);
        return scaled_;
    }
    // A camera picture is first brought near twice the size quickly, then smoothed: the same look
    // for a fraction of the time.
    QImage source = picture_;
    // For 400 x 300, a picture of 4000 x 3000 goes through 800 x 600 first.
    if (source.width() > 2 * size.width() && source.height() > 2 * size.height())
        source = source.scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled_ = QPixmap::fromImage(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return scaled_;
}

void FABPAINTLIBCTRL::paintEvent(QPaintEvent* event) {
    const QRect target = pictureRect();
    if (target.isEmpty()) return;
    QPainter p(viewport());
    if (fit_ || zoom_ <= 1) {
        p.drawPixmap(target.topLeft(), scaledFor(target.size()));
        return;
    }
    // Enlarged: only the exposed part, each picture pixel a square of zoom × zoom screen pixels.
    const QRect exposed = event->rect() & target;
    if (exposed.isEmpty()) return;
    const int z = zoom_;
    // Whole picture pixels are taken, so `drawn` may reach past `exposed`, but partial repaints
    // stay on one grid. With zoom 4, target.left() -10 and 0 to 20 exposed, x0 is 2 and x1 is 8
    // (right() is inclusive, hence the + 1), drawn from -2 to 21.
    const int x0 = (exposed.left() - target.left()) / z, y0 = (exposed.top() - target.top()) / z;
    const int x1 = std::min(picture_.width(), (exposed.right() - target.left()) / z + 1);
    const int y1 = std::min(picture_.height(), (exposed.bottom() - target.top()) / z + 1);
    const QRect source(x0, y0, x1 - x0, y1 - y0);
    const QRect drawn(target.left() + x0 * z, target.top() + y0 * z, source.width() * z, source.height() * z);
    p.drawImage(drawn, picture_.copy(source));
}

void FABPAINTLIBCTRL::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutPicture();
}

// No pixels are shifted: pictureRect() reads the bars' values, so a repaint is enough.
void FABPAINTLIBCTRL::scrollContentsBy(int, int) { viewport()->update(); }
