/*
 * A horizontal table header whose sections can show a caption with a marker glyph. The captions
 * are kept by logical section number; the setters change them and ask for a repaint, and
 * paintSection reads them back. It lets the style draw the empty section, then adds either the
 * marker caption or the model's plain text. A caption height above zero replaces the style's own
 * height.
 */
#include "ui/sortcaptionheader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace ui {

SortCaptionHeader::SortCaptionHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SortCaptionHeader::setMarkerCaption(int logical, const MarkerCaption& caption) {
    captions_.insert(logical, caption);
    // The header is a scroll area, so its sections are painted on the viewport.
    viewport()->update();
}

void SortCaptionHeader::clearMarkerCaptions() {
    captions_.clear();
    viewport()->update();
}

// Points into captions_, so use it before the captions change again; null means the section has
// none.
const MarkerCaption* SortCaptionHeader::markerCaption(int logical) const {
    auto it = captions_.constFind(logical);
    return it == captions_.constEnd() ? nullptr : &*it;
}

void SortCaptionHeader::setMarker(int logical, const QString& glyph) {
    auto it = captions_.find(logical);
    // A glyph needs a caption to sit in, so a section without one is left alone.
    if (it == captions_.end()) return;
    it->marker = glyph;
    updateSection(logical);
}

void SortCaptionHeader::setCaptionHeight(int height) {
    captionHeight_ = std::max(0, height);
    if (captionHeight_ > 0) setFixedHeight(captionHeight_);
    else {
        // setFixedHeight pinned both limits, so both must be released to get the natural height
        // back.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

QSize SortCaptionHeader::sectionSizeFromContents(int logical) const {
    QSize s = QHeaderView::sectionSizeFromContents(logical);
    if (captionHeight_ > 0) s.setHeight(captionHeight_);
    return s;
}

void SortCaptionHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    if (!rect.isValid()) return;
    QAbstractItemModel* m = model();
    // Without a model this gives an invalid value, and the defaults below take over.
    const auto data = [&](int role) { return m ? m->headerData(logical, orientation(), role) : QVariant(); };

    // The frame and face from the style, without its label: the label is ours.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logical;
    opt.text.clear();
    opt.icon = QIcon();
    // Paired with the restore at the end, so that one section's painter settings do not carry over
    // to the next.
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    const QVariant back = data(Qt::BackgroundRole);
    // The fill leaves out the last pixel column and row, where the style's edge stays visible.
    if (back.canConvert<QBrush>() && back.value<QBrush>().style() != Qt::NoBrush)
        painter->fillRect(rect.adjusted(0, 0, -1, -1), back.value<QBrush>());

    const QVariant fore = data(Qt::ForegroundRole);
    const QColor colour = fore.canConvert<QBrush>() && fore.value<QBrush>().style() != Qt::NoBrush
                              ? fore.value<QBrush>().color()
                              : palette().color(QPalette::ButtonText);
    const QVariant fontData = data(Qt::FontRole);
    const QFont font = fontData.canConvert<QFont>() ? fontData.value<QFont>() : this->font();
    const QVariant align = data(Qt::TextAlignmentRole);
    const Qt::Alignment alignment = align.isValid() ? Qt::Alignment(align.toInt()) : defaultAlignment();
    // The inset keeps text off the edges: a section of 100 by 20 leaves 94 by 18.
    const QRect cell = rect.adjusted(3, 1, -3, -1);

    if (const MarkerCaption* c = markerCaption(logical))
        paintMarkerCaption(*painter, cell, *c, font, colour, alignment);
    else paintCaptionLabel(*painter, cell, data(Qt::DisplayRole).toString(), nullptr, font, colour, alignment);
    painter->restore();
}

}  // namespace ui
