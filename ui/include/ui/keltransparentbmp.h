#pragma once
// A bitmap loaded the way Windows loads one with "map 3-D colours" and "transparent": the greys of
// the picture take the palette's 3-D colours and the colour of its first pixel becomes the window
// colour.
#include <QImage>
#include <QPalette>
#include <QString>

class KELTRANSPARENTBMP {
public:
    // A file or Qt resource path; a picture that cannot be read gives a null image.
    explicit KELTRANSPARENTBMP(const QString& resource, const QPalette& palette = QPalette());
    const QImage& image() const { return image_; }

private:
    QImage image_;
};

namespace ui {

// The colour mapping on its own: 128 grey → dark (shadow), 192 grey → button face, 223 grey →
// midlight, and the first pixel's colour → window colour (it wins over a grey).
QImage mapThreeDColours(const QImage& picture, const QPalette& palette);

}  // namespace ui
