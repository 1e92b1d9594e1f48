#pragma once
// The class library's bitmap: one picture of the program's resources by its resource name in any
// case, at its own size or scaled to the size given. Load option 0x1000 (LR_LOADMAP3DCOLORS) shows the
// classic greys of the picture (192, 128 and 223) in the palette's button, dark and midlight colours.
#include <QPixmap>
#include <QString>

namespace ui {
inline constexpr int kLoadMap3dColors = 0x1000;
}  // namespace ui

class BITMAP {
public:
    // Holds no picture.
    BITMAP() = default;
    explicit BITMAP(const QString& resourceName, int loadOption = 0, int width = 0, int height = 0);
    virtual ~BITMAP() = default;
    BITMAP(const BITMAP&) = delete;
    BITMAP& operator=(const BITMAP&) = delete;

    const QPixmap& handle() const { return pixmap_; }
    bool isNull() const { return pixmap_.isNull(); }
    QSize size() const { return pixmap_.size(); }
    const QString& resourceName() const { return name_; }
    int loadOption() const { return loadOption_; }

protected:
    void setPixmap(QPixmap pixmap) { pixmap_ = std::move(pixmap); }

private:
    QString name_;
    int loadOption_ = 0;
    QPixmap pixmap_;
};
