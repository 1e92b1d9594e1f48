// The image-view control: the zoom rules as a table, the fitted and zoomed places of a picture,
// its pixels on screen at each factor, the scroll bars only where wanted and needed, the factor
// kept over a new picture, and what a screen reader hears.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "image/fabpaintlib.h"
#include "tests/support/qt_test.h"
#include "ui/fabpaintlibctrl.h"

namespace {

TEST(ImageViewZoom, RulesTable) {
    struct Case {
        int factor, plus, less;
    };
    const Case cases[] = {
        {1, 2, -1},  // "-" from 1: 0 is skipped, -1
        {2, 3, -1},  // "-" from 2: 1 becomes -1
        {-1, 1, -2},  // "+" from -1: 0 becomes 1
        {-2, 1, -3},  // "+" from -2: -1 becomes 1
        {0, 1, -1},  // never set, still mapped
        {7, 8, 6},
        {-7, -6, -8},
        {100000, 100001, 99999},  // no bounds either way
        {-100000, -99999, -100001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::zoomPlus(c.factor), c.plus) << c.factor;
        EXPECT_EQ(ui::zoomLess(c.factor), c.less) << c.factor;
    }
    // The steps the editor's buttons walk from actual size.
    std::vector<int> walked{1};
    for (const char step : {'+', '-', '-', '+'})
        walked.push_back(step == '+' ? ui::zoomPlus(walked.back()) : ui::zoomLess(walked.back()));
    EXPECT_EQ(walked, (std::vector<int>{1, 2, -1, -2, 1}));
}

TEST(ImageViewZoom, SizeAtFactor) {
    struct Case {
        QSize picture;
        int factor;
        QSize shown;
    };
    const Case cases[] = {
        {{40, 30}, 1, {40, 30}},  {{40, 30}, -1, {40, 30}}, {{40, 30}, 0, {40, 30}}, {{40, 30}, 3, {120, 90}},
        {{40, 30}, -2, {20, 15}}, {{40, 30}, -3, {13, 10}}, {{1, 1}, -5, {1, 1}},  // never below one pixel
        {{0, 0}, 2, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::zoomedSize(c.picture, c.factor), c.shown) << c.factor;
}

// A picture whose every pixel differs from its neighbours: column x, row y in red and green.
std::unique_ptr<image::FABPAINTLIB> gradient(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, qRgb(x * 8 % 256, y * 8 % 256, 200));
    auto object = std::make_unique<image::FABPAINTLIB>();
    object->CREATEFROMHANDLE(picture);
    return object;
}

class ImageViewControl : public ::testing::Test {
protected:
    FABPAINTLIBCTRL view;
    void SetUp() override {
        view.setFrameShape(QFrame::NoFrame);
        view.resize(200, 150);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QImage screen() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(ImageViewControl, FittedBothWaysWithProportionsKept) {
    struct Case {
        QSize picture, expected;
    };
    // The viewport is 200 × 150: wide pictures touch the sides, tall ones top and bottom; small
    // ones grow.
    for (const Case& c : {Case{{800, 300}, {200, 75}}, Case{{300, 600}, {75, 150}}, Case{{20, 15}, {200, 150}},
                          Case{{1, 1}, {150, 150}}}) {
        auto picture = gradient(c.picture);
        view.IMAGEFIT(true);
        view.IMAGE(picture.get());
        EXPECT_TRUE(view.ISVALID());
        const QRect r = view.pictureRect();
        EXPECT_EQ(r.size(), c.expected) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(r.center(), view.viewport()->rect().center());
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(ImageViewControl, ZoomedPixelsOnScreen) {
    auto picture = gradient({20, 12});
    view.IMAGEFIT(false);
    view.IMAGE(picture.get());
    for (const int factor : {1, 2, 3, -1}) {
        view.ZOOM(factor);
        const QImage shot = screen();
        const int z = factor > 1 ? factor : 1;
        EXPECT_EQ(view.pictureRect(), QRect(0, 0, 20 * z, 12 * z)) << factor;
        // Each picture pixel a square of z × z screen pixels, from the top left.
        for (int y = 0; y < 12 * z; ++y)
            for (int x = 0; x < 20 * z; ++x)
                ASSERT_EQ(shot.pixel(x, y), picture->image().pixel(x / z, y / z)) << factor << " at " << x << "," << y;
        EXPECT_NE(shot.pixel(20 * z, 0), picture->image().pixel(19, 0)) << "the picture ends there";
    }
    view.ZOOM(-2);
    EXPECT_EQ(view.pictureRect(), QRect(0, 0, 10, 6));
}

TEST_F(ImageViewControl, ScrollBarsOnlyWantedAndNeeded) {
    auto picture = gradient({150, 100});
    view.IMAGE(picture.get());
    view.IMAGEFIT(false);
    view.ZOOM(1);
    view.WANTSCROLLBAR(true);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "fits at its own size";
    view.ZOOM(4);
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus) << "the keyboard scrolls it";
    view.horizontalScrollBar()->setValue(100);
    EXPECT_EQ(view.pictureRect().topLeft(), QPoint(-100, 0));
    // The exposed part after a scroll: picture column 25 at screen column 0.
    EXPECT_EQ(screen().pixel(0, 0), picture->image().pixel(25, 0));
    view.WANTSCROLLBAR(false);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    view.WANTSCROLLBAR(true);
    view.IMAGEFIT(true);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "fitted: nothing to scroll";
    // A factor far beyond any screen paints only what shows.
    view.IMAGEFIT(false);
    view.ZOOM(100000);
    EXPECT_EQ(screen().pixel(5, 5), picture->image().pixel(0, 0));
}

TEST_F(ImageViewControl, KeysScrollAZoomedPicture) {
    auto picture = gradient({150, 100});
    view.IMAGE(picture.get());
    view.IMAGEFIT(false);
    view.WANTSCROLLBAR(true);
    view.ZOOM(3);
    ASSERT_EQ(view.focusPolicy(), Qt::StrongFocus);
    struct Case {
        Qt::Key key;
        bool vertical;
        int from, after;  // scroll bar values; -1: its maximum
    };
    for (const Case& c : {Case{Qt::Key_Right, false, 0, 20}, Case{Qt::Key_Left, false, 40, 20},
                          Case{Qt::Key_Down, true, 0, 20}, Case{Qt::Key_PageDown, true, 0, -2}}) {
        QScrollBar* bar = c.vertical ? view.verticalScrollBar() : view.horizontalScrollBar();
        bar->setValue(c.from);
        QTest::keyClick(&view, c.key);
        // Page Down moves a page: the viewport's height.
        const int expected = c.after == -2 ? c.from + view.viewport()->height() : c.after;
        EXPECT_EQ(bar->value(), std::min(expected, bar->maximum())) << int(c.key);
    }
}

TEST_F(ImageViewControl, FactorKeptOverANewPictureAndCopyHeld) {
    auto first = gradient({30, 20});
    view.IMAGEFIT(false);
    view.IMAGE(first.get());
    view.ZOOM(-3);
    auto second = gradient({60, 45});
    view.IMAGE(second.get());
    EXPECT_EQ(view.ZOOM(), -3);
    EXPECT_EQ(view.pictureRect().size(), QSize(20, 15));
    EXPECT_EQ(view.IMAGE(), second.get());
    // The control holds its own copy until it is given the object again.
    second->DESTROY();
    EXPECT_TRUE(view.ISVALID());
    view.IMAGE(second.get());
    EXPECT_FALSE(view.ISVALID());
    EXPECT_TRUE(view.pictureRect().isEmpty());
    view.IMAGE(nullptr);
    EXPECT_FALSE(view.ISVALID());
    view.ZOOM(0);
    EXPECT_EQ(view.ZOOM(), 1) << "0 is never the factor";
    view.TRACKSELECTION(true);
    EXPECT_TRUE(view.TRACKSELECTION());
}

TEST_F(ImageViewControl, ScreenReaderHearsNameAndState) {
    view.setAccessibleName(QStringLiteral("Image viewer"));
    auto picture = gradient({64, 48});
    view.IMAGE(picture.get());
    view.IMAGEFIT(true);
    EXPECT_EQ(view.accessibleDescription(), QStringLiteral("64 x 48, fitted"));
    view.IMAGEFIT(false);
    view.ZOOM(2);
    EXPECT_EQ(view.accessibleDescription(), QStringLiteral("64 x 48, zoom 2"));
    view.IMAGE(nullptr);
    EXPECT_TRUE(view.accessibleDescription().isEmpty());
}

}  // namespace
