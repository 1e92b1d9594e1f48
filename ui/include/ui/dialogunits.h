#pragma once
// Dialog units, the measure of the window layouts: a quarter of the font's average character
// width across, an eighth of its height down. Layout fonts named after Windows fonts are mapped:
// the proportional dialog fonts to the system font, the fixed-pitch ones to DejaVu Sans Mono.
#include <QFont>
#include <QRect>
#include <vector>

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

// Gives rects[index] the height `height` and keeps the layout around it: rectangles of the same
// top and bottom beside it (one row) take the same height, what starts at or below its former
// bottom edge moves down (or up) by the change, and what encloses it from above past that edge
// (a group box, the window's own rectangle) changes its height by as much.
void makeRoom(std::vector<QRect>& rects, std::size_t index, int height);

// The font a layout asks for by its Windows name and point size, as we show it here.
QFont layoutFont(const QString& windowsFace, int pointSize);

}  // namespace ui
