#pragma once
// Dialog units, the measure of the window layouts: a quarter of the font's average character
// width across, an eighth of its height down. Layout fonts named after Windows fonts are mapped:
// the proportional dialog fonts to the system font, the fixed-pitch ones to DejaVu Sans Mono.
#include <QFont>
#include <QRect>

namespace ui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    // Average width of the 52 letters and the font's height, in pixels.
    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int width, int height) const;

private:
    int baseWidth_;
    int baseHeight_;
};

// The font a layout asks for by its Windows name and point size, as we show it here.
QFont layoutFont(const QString& windowsFace, int pointSize);

}  // namespace ui
