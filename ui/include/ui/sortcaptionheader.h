#pragma once
// A horizontal header that paints its section labels itself, so that a caption's own text colour
// (the model's ForegroundRole) and background (BackgroundRole) show under every style; the native
// styles ignore them. A section may carry a caption with a marker part: the sort marker of the column
// the table is sorted by, drawn under the caption text (see markercaption.h).
#include <QHash>
#include <QHeaderView>

#include "ui/markercaption.h"

namespace ui {

class SortCaptionHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit SortCaptionHeader(QWidget* parent = nullptr);

    // The caption with its marker part for a logical section; the plain caption again when cleared.
    void setMarkerCaption(int logical, const MarkerCaption& caption);
    void clearMarkerCaptions();
    const MarkerCaption* markerCaption(int logical) const;
    // The marker glyph of one section ("", kMarkerUp, kMarkerDown); the section needs a marker caption.
    void setMarker(int logical, const QString& glyph);

    // The caption row's height; 0 leaves it to the contents.
    void setCaptionHeight(int height);
    int captionHeight() const { return captionHeight_; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    QSize sectionSizeFromContents(int logical) const override;

private:
    QHash<int, MarkerCaption> captions_;
    int captionHeight_ = 0;
};

}  // namespace ui
