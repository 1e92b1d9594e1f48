#pragma once
// The image-view control: shows one image object, fitted into the control with its proportions
// kept (IMAGEFIT), or at a whole zoom factor from the top left with scroll bars where it does not
// fit (WANTSCROLLBAR). A factor n of 1 or more shows the picture n times enlarged, pixel by pixel;
// -n shows it reduced to 1/n; 1 and -1 are its own size. The control copies the picture when it is
// given (IMAGE), so the object may change or go afterwards; give it again to show the change.
// The screen reader hears the control's name and, as its description, the picture's size and how
// it is shown. While the picture scrolls the control takes the keyboard (arrows, Page Up/Down).
#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace image {
class FABPAINTLIB;
}

namespace ui {

// The zoom buttons: "+" adds one, and 0 or -1 become 1; "-" takes one off, and 1 or 0 become -1.
// No bounds.
int zoomPlus(int factor);
int zoomLess(int factor);
// The picture's size on screen at a factor (1 and -1, and 0, mean its own size); at least 1 pixel
// for a picture that has one.
QSize zoomedSize(QSize picture, int factor);

}  // namespace ui

class FABPAINTLIBCTRL : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit FABPAINTLIBCTRL(QWidget* owner = nullptr);
    ~FABPAINTLIBCTRL() override;

    // The image object shown (nullptr: none). Reading gives the object last given.
    void IMAGE(const image::FABPAINTLIB* picture);
    const image::FABPAINTLIB* IMAGE() const { return object_; }
    void IMAGEFIT(bool fit);
    bool IMAGEFIT() const { return fit_; }
    // 0 is taken as 1.
    void ZOOM(int factor);
    int ZOOM() const { return zoom_; }
    void WANTSCROLLBAR(bool want);
    bool WANTSCROLLBAR() const { return wantScrollBar_; }
    // Kept for the callers that set it; no selection is drawn.
    void TRACKSELECTION(bool track) { trackSelection_ = track; }
    bool TRACKSELECTION() const { return trackSelection_; }
    // True while it shows a valid picture.
    bool ISVALID() const { return !picture_.isNull(); }

    // Where the picture lies in the viewport (scrolled), empty when there is none.
    QRect pictureRect() const;
    const QImage& picture() const { return picture_; }

    QSize sizeHint() const override { return {360, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutPicture();
    void describe();
    // The picture at the size it is drawn (fitted or reduced), made once per size.
    const QPixmap& scaledFor(QSize size);

    const image::FABPAINTLIB* object_ = nullptr;
    QImage picture_;
    QPixmap scaled_;
    bool fit_ = false;
    bool wantScrollBar_ = false;
    bool trackSelection_ = false;
    int zoom_ = 1;
};
