/*
 * Draws a bar of headers, each with a scrollable page of items, of which one page at most is open.
 * Headers and items share a button base that sends arrow keys, focus changes and Tab to the bar.
 * The bar keeps the open header and the current button, and is a single stop in the Tab chain:
 * focus arriving at it passes to the current button, and Tab from any button leaves the bar.
 * Clicking a header opens its page; clicking an item calls the owner's command of that name.
 */
#include "ui/outlookbar.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/commands.h"
#include "ui/icon.h"

namespace {

constexpr int kPad = 4;  // around an item's picture and caption
constexpr int kGap = 3;  // between the picture and the caption
constexpr int kLargeSide = 32;  // an item's picture when the bar has no large list yet
constexpr int kSmallSide = 16;
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// The pane behind the items: darker than the window, captions light on it.
QColor paneColour(const QPalette& palette) { return palette.color(QPalette::Dark); }
QColor captionColour(bool enabled) { return enabled ? QColor(Qt::white) : QColor(0xc8, 0xc8, 0xc8); }

}  // namespace

// ---- image list

OUTLOOKBARIMAGELIST::OUTLOOKBARIMAGELIST(int size, int capacity) : size_(size), capacity_(capacity) {}

int OUTLOOKBARIMAGELIST::ADD(const ICON& icon) {
    // Numbers start at 1, so 0 can report that the list is full.
    if (count() >= capacity_) return 0;
    QPixmap picture = icon.pixmap();
    if (!picture.isNull() && picture.size() != QSize(size_, size_))
        picture = picture.scaled(size_, size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // An icon without a picture still takes a number, so the numbers of later icons do not shift.
    images_.push_back(picture);
    return count();
}

// A number out of range, including the 0 of a failed ADD, gives a null pixmap, which the painting
// code skips.
QPixmap OUTLOOKBARIMAGELIST::image(int number) const {
    return number >= 1 && number <= count() ? images_[number - 1] : QPixmap();
}

// ---- buttons

OUTLOOKBARBUTTON::OUTLOOKBARBUTTON(const QString& name, const QString& caption, int image)
    : name_(name), image_(image) {
    setObjectName(name);
    setText(caption);
    setAccessibleName(caption);
    // Not a Tab stop: only the bar itself is one, and it passes the focus on.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
}

void OUTLOOKBARBUTTON::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter on the keypad carries KeypadModifier, so that bit is masked out; with Ctrl,
            // Shift or Alt held the key goes to the base class.
            if (event->modifiers() & ~Qt::KeypadModifier) break;
            if (isEnabled()) click();
            event->accept();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The keypad's arrows (Num Lock off) move as the others do.
            if (OUTLOOKBARDLG* b = bar(); b && !(event->modifiers() & ~Qt::KeypadModifier)) {
                // At either end there is no neighbour. The key is accepted all the same, or the
                // base class would apply its own arrow-key focus movement.
                if (OUTLOOKBARBUTTON* next = b->neighbour(this, event->key())) next->setFocus(Qt::OtherFocusReason);
                event->accept();
                return;
            }
            break;
        default: break;
    }
    QAbstractButton::keyPressEvent(event);
}

void OUTLOOKBARBUTTON::focusInEvent(QFocusEvent* event) {
    // Keeps the bar's current button right however the focus came: by click, arrow key or from the
    // bar.
    if (OUTLOOKBARDLG* b = bar()) b->makeCurrent(this);
    QAbstractButton::focusInEvent(event);
}

bool OUTLOOKBARBUTTON::focusNextPrevChild(bool next) {
    if (OUTLOOKBARDLG* b = bar()) return b->leave(next);
    return QAbstractButton::focusNextPrevChild(next);
}

void OUTLOOKBARBUTTON::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void OUTLOOKBARBUTTON::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- items

OUTLOOKBARITEM::OUTLOOKBARITEM(const QString& name, const QString& caption, int largeImage)
    : OUTLOOKBARBUTTON(name, caption, largeImage) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The caption wraps, so a narrower bar needs taller items.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OUTLOOKBARDLG* b = bar()) b->clickItem(this);
    });
}

OUTLOOKBARDLG* OUTLOOKBARITEM::bar() const { return header_ ? header_->bar() : nullptr; }

// Both the size hints and the painting take the picture side from here, so they agree even for an
// item that has no bar yet.
static int largeSide(const OUTLOOKBARDLG* bar) {
    const int side = bar ? bar->largeImages().size() : 0;
    return side > 0 ? side : kLargeSide;
}

// The 10000 is just ample height for wrapping. With a 32-pixel picture and a caption 13 pixels
// high the result is 4 + 32 + 3 + 13 + 4 = 56.
int OUTLOOKBARITEM::heightForWidth(int width) const {
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - 2 * kPad), 10000), kCaptionFlags, this->text());
    return kPad + largeSide(bar()) + kGap + text.height() + kPad;
}

QSize OUTLOOKBARITEM::sizeHint() const {
    // With 32-pixel pictures the width stays between 40 and 150: a caption of 20 pixels gives 40,
    // one of 100 gives 108, one of 300 gives 150.
    const int width = std::clamp(fontMetrics().horizontalAdvance(text()) + 2 * kPad, largeSide(bar()) + 2 * kPad, 150);
    return {width, heightForWidth(width)};
}

// One line of caption: the height for the width actually given comes from heightForWidth, so a
// scrolling pane does not reserve the height of a caption broken at every word.
QSize OUTLOOKBARITEM::minimumSizeHint() const {
    return {largeSide(bar()) + 2 * kPad, kPad + largeSide(bar()) + kGap + fontMetrics().height() + kPad};
}

void OUTLOOKBARITEM::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = largeSide(bar());
    const QRect picture((width() - side) / 2, kPad, side, side);
    if (isEnabled() && (underMouse() || isDown())) {
        p.setPen(QPen(isDown() ? palette().color(QPalette::Shadow) : palette().color(QPalette::Light), 1));
        p.setBrush(isDown() ? QColor(0, 0, 0, 50) : QColor(255, 255, 255, 40));
        // The half-pixel inset puts the one-pixel pen on pixel centres, which keeps the
        // antialiased line sharp.
        p.drawRoundedRect(QRectF(picture.adjusted(-3, -3, 3, 3)).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    if (const OUTLOOKBARDLG* b = bar()) {
        QPixmap image = b->largeImages().image(IMAGE());
        if (!image.isNull()) {
            if (!isEnabled()) image = QIcon(image).pixmap(QSize(side, side), QIcon::Disabled);
            p.drawPixmap(picture.translated(isDown() ? QPoint(1, 1) : QPoint()), image);
        }
    }
    // QRect::bottom() is the last row inside, hence the + 1. A 32-pixel picture covers rows 4 to
    // 35, so the caption starts at 39, the same offset heightForWidth counts.
    const QRect textArea(kPad, picture.bottom() + 1 + kGap, width() - 2 * kPad, height() - picture.bottom() - 1 - kGap);
    p.setPen(captionColour(isEnabled()));
    QRect drawn;
    // drawn receives the rectangle the wrapped text really takes, so the focus frame fits the
    // caption and not the whole area.
    p.drawText(textArea, kCaptionFlags, text(), &drawn);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(captionColour(true), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(drawn.adjusted(-2, -1, 1, 0));
    }
}

// ---- headers

OUTLOOKBARHEADER::OUTLOOKBARHEADER(const QString& name, const QString& caption, int smallImage)
    : OUTLOOKBARBUTTON(name, caption, smallImage) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* page = new QScrollArea;
    page->setObjectName(name + QStringLiteral("_ITEMS"));
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette pane = content->palette();
    pane.setColor(QPalette::Window, paneColour(pane));
    content->setPalette(pane);
    page->viewport()->setPalette(pane);
    pageLayout_ = new QVBoxLayout(content);
    pageLayout_->setContentsMargins(kPad, kPad * 2, kPad, kPad);
    pageLayout_->setSpacing(kPad * 2);
    // The stretch stays last and pushes the items to the top of the page.
    pageLayout_->addStretch(1);
    page->setWidget(content);
    page->hide();
    page_ = page;
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (bar_) bar_->openGroup(this);
    });
}

// The page is no child of its header but is laid out beside it in the bar, so it would not go with
// the header by itself.
OUTLOOKBARHEADER::~OUTLOOKBARHEADER() { delete page_.data(); }

void OUTLOOKBARHEADER::ADDITEM(OUTLOOKBARITEM* item) {
    if (!item || items_.contains(item)) return;
    // An item finds its bar only through its header; until this is set, clicks do nothing and the
    // default picture size applies.
    item->header_ = this;
    // Inserts before the closing stretch: with two items count() is 3, so the new one goes to
    // index 2, after them.
    pageLayout_->insertWidget(pageLayout_->count() - 1, item);
    items_.append(item);
}

OUTLOOKBARITEM* OUTLOOKBARHEADER::item(const QString& name) const {
    for (OUTLOOKBARITEM* i : items_)
        if (i->NAME().compare(name, Qt::CaseInsensitive) == 0) return i;
    return nullptr;
}

bool OUTLOOKBARHEADER::isOpen() const { return bar_ && bar_->openHeader() == this; }

// Shared by sizeHint and paintEvent, so the header is measured with the same style state it is
// drawn with.
static QStyleOptionButton headerOption(const OUTLOOKBARHEADER* header) {
    QStyleOptionButton option;
    option.initFrom(header);
    option.text = header->text();
    if (const OUTLOOKBARDLG* b = header->bar()) {
        const QPixmap image = b->smallImages().image(header->IMAGE());
        if (!image.isNull()) option.icon = QIcon(image);
    }
    option.iconSize = QSize(kSmallSide, kSmallSide);
    option.state |= header->isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    if (header->hasFocus()) option.state |= QStyle::State_HasFocus;
    return option;
}

QSize OUTLOOKBARHEADER::sizeHint() const {
    const QStyleOptionButton option = headerOption(this);
    const QSize content(kSmallSide + 4 + fontMetrics().horizontalAdvance(text()),
                        std::max(kSmallSide, fontMetrics().height()) + 4);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

void OUTLOOKBARHEADER::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionButton option = headerOption(this);
    if (isOpen()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        // The option still holds the metrics of the regular font; the style needs those of the
        // bold one to place the text.
        option.fontMetrics = QFontMetrics(bold);
    }
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
}

// ---- the bar

OUTLOOKBARDLG::OUTLOOKBARDLG(QObject* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setObjectName(QStringLiteral("OUTLOOKBARDLG"));
    setFocusPolicy(Qt::TabFocus);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addStretch(0);  // keeps the headers at the top while no group is open
}

void OUTLOOKBARDLG::SETLARGEIMAGELIST(const OUTLOOKBARIMAGELIST& images) {
    large_ = images;
    // Item heights depend on the picture size of the list, so the layouts have to ask for them
    // again.
    for (OUTLOOKBARHEADER* h : headers_)
        for (OUTLOOKBARITEM* i : h->items()) i->updateGeometry();
    update();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void OUTLOOKBARDLG::SETSMALLIMAGELIST(const OUTLOOKBARIMAGELIST& images) {
    small_ = images;
    // Header icons are drawn at a fixed 16 pixels, so a repaint is enough and no layout changes.
    for (OUTLOOKBARHEADER* h : headers_) h->update();
}

// Each header is followed by its page, both before the closing stretch; the page's stretch factor
// of 1 lets the open one take the free height. The first header added opens at once, and later
// pages start hidden. Null and repeated headers are ignored.
void OUTLOOKBARDLG::ADDHEADER(OUTLOOKBARHEADER* header) {
    if (!header || headers_.contains(header)) return;
    header->bar_ = this;
    layout_->insertWidget(layout_->count() - 1, header);
    layout_->insertWidget(layout_->count() - 1, header->page_, 1);
    headers_.append(header);
    // Items added before the header had a bar were measured with the default picture size.
    for (OUTLOOKBARITEM* i : header->items()) i->updateGeometry();
    if (!open_) openGroup(header);
    else header->page_->hide();
    if (!current_) makeCurrent(header);
}

OUTLOOKBARHEADER* OUTLOOKBARDLG::header(const QString& name) const {
    for (OUTLOOKBARHEADER* h : headers_)
        if (h->NAME().compare(name, Qt::CaseInsensitive) == 0) return h;
    return nullptr;
}

OUTLOOKBARITEM* OUTLOOKBARDLG::item(const QString& itemName, const QString& headerName) const {
    const OUTLOOKBARHEADER* h = header(headerName);
    return h ? h->item(itemName) : nullptr;
}

bool OUTLOOKBARDLG::SETOPENHEADER(const QString& name) {
    OUTLOOKBARHEADER* h = header(name);
    if (!h) return false;
    openGroup(h);
    return true;
}

void OUTLOOKBARDLG::openGroup(OUTLOOKBARHEADER* header) {
    if (!header || open_ == header) return;
    OUTLOOKBARHEADER* was = open_;
    // Set before the repaints below, because a header draws itself bold when it finds itself in
    // open_.
    open_ = header;
    for (OUTLOOKBARHEADER* h : headers_) h->page_->setVisible(h == header);
    if (was) was->update();
    header->update();
    // An item of the group just closed can no longer be the bar's stop of the Tab chain.
    if (auto* item = qobject_cast<OUTLOOKBARITEM*>(current_.data()); item && item->header() != header)
        makeCurrent(item->header());
}

bool OUTLOOKBARDLG::DISABLEITEM(const QString& itemName, const QString& headerName) {
    OUTLOOKBARITEM* i = item(itemName, headerName);
    if (!i) return false;
    i->setEnabled(false);
    // A disabled item cannot take the focus, so its header becomes the button that receives it
    // when Tab enters the bar.
    if (current_ == i) makeCurrent(i->header());
    return true;
}

bool OUTLOOKBARDLG::ENABLEITEM(const QString& itemName, const QString& headerName) {
    OUTLOOKBARITEM* i = item(itemName, headerName);
    if (!i) return false;
    i->setEnabled(true);
    return true;
}

bool OUTLOOKBARDLG::clickItem(OUTLOOKBARITEM* item) {
    if (!item || !item->isEnabled() || !owner_) return false;
    // True only if the owner has a command with the item's name; what the command itself returns
    // is not passed on.
    return ui::callIfPresent(owner_.data(), item->NAME()).found;
}

// The order the arrow keys follow, top to bottom. With headers A and B, A open and holding a1 and
// a disabled a2, the list is A, a1, B.
QList<OUTLOOKBARBUTTON*> OUTLOOKBARDLG::reachable() const {
    QList<OUTLOOKBARBUTTON*> list;
    for (OUTLOOKBARHEADER* h : headers_) {
        list.append(h);
        if (h != open_) continue;
        for (OUTLOOKBARITEM* i : h->items())
            if (i->isEnabled()) list.append(i);
    }
    return list;
}

OUTLOOKBARBUTTON* OUTLOOKBARDLG::neighbour(OUTLOOKBARBUTTON* from, int key) const {
    const QList<OUTLOOKBARBUTTON*> list = reachable();
    if (list.isEmpty()) return nullptr;
    // The index is -1 for a button not in the list; the arrows then give null, while Home and End
    // still work. Nothing wraps round at the ends.
    const qsizetype at = list.indexOf(from);
    switch (key) {
        case Qt::Key_Home: return list.first();
        case Qt::Key_End: return list.last();
        case Qt::Key_Up:
        case Qt::Key_Left: return at > 0 ? list[at - 1] : nullptr;
        case Qt::Key_Down:
        case Qt::Key_Right: return at >= 0 && at + 1 < list.size() ? list[at + 1] : nullptr;
        default: return nullptr;
    }
}

void OUTLOOKBARDLG::makeCurrent(OUTLOOKBARBUTTON* button) {
    if (!button) return;
    current_ = button;
    // Scrolls the page so that an item reached by keyboard is in view with a small margin above
    // and below.
    if (auto* item = qobject_cast<OUTLOOKBARITEM*>(button); item && item->header() && item->header()->page_)
        item->header()->page_->ensureWidgetVisible(item, 0, kPad);
}

void OUTLOOKBARDLG::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // During leave() the bar holds the focus only as a starting point; passing it on here would
    // send it straight back to a button.
    if (leaving_) return;
    OUTLOOKBARBUTTON* target = current_ ? current_.data() : (headers_.isEmpty() ? nullptr : headers_.first());
    // If the target is disabled or hidden, the focus stays on the bar itself.
    if (target && target->isEnabled() && target->isVisibleTo(this)) target->setFocus(event->reason());
}

bool OUTLOOKBARDLG::leave(bool next) {
    // Qt walks the chain from the widget with the focus: put it on the bar itself for that step.
    leaving_ = true;
    setFocus(Qt::OtherFocusReason);
    const bool moved = QWidget::focusNextPrevChild(next);
    leaving_ = false;
    // If the step ended on the bar again, for want of another widget to take it, the focus returns
    // to the current button.
    if (hasFocus() && current_) current_->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return moved;
}
