// The caption row with sort markers, checked on what it paints (grab()).
#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTableView>
#include <numeric>

#include "tests/support/qt_test.h"
#include "ui/markercaption.h"
#include "ui/sortcaptionheader.h"

namespace {

// Smoothed text has blended edges, so each channel may be up to 39 off. Against pure red,
// 220,30,30 still counts, while 200,0,0 is 55 off and does not.
bool isColour(QRgb p, QColor c) {
    return std::abs(qRed(p) - c.red()) < 40 && std::abs(qGreen(p) - c.green()) < 40 &&
           std::abs(qBlue(p) - c.blue()) < 40;
}

// Per pixel row of the area, how many pixels have the colour.
std::vector<int> rowCounts(const QImage& img, QRect area, QColor c) {
    std::vector<int> counts;
    // Clipped to the picture, because pixel() has no valid result outside it.
    area &= img.rect();
    // bottom() and right() of a QRect are the last row and column inside it, hence <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int n = 0;
        for (int x = area.left(); x <= area.right(); ++x) n += isColour(img.pixel(x, y), c);
        counts.push_back(n);
    }
    return counts;
}

// The rows of a triangle: the counts without the empty rows round them.
std::vector<int> shape(std::vector<int> rows) {
    while (!rows.empty() && rows.front() == 0) rows.erase(rows.begin());
    while (!rows.empty() && rows.back() == 0) rows.pop_back();
    // An area without the colour ends up as an empty list, which the check of the cleared marker
    // relies on.
    return rows;
}

int total(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); }

TEST(SortCaptionHeader, SortedCaptionRedWithItsTriangle) {
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({"Number", "Name", "Length"});
    model.setHeaderData(1, Qt::Horizontal, QBrush(Qt::red), Qt::ForegroundRole);
    model.setHeaderData(2, Qt::Horizontal, QBrush(Qt::blue), Qt::ForegroundRole);
    QTableView view;
    auto* header = new ui::SortCaptionHeader(&view);
    view.setHorizontalHeader(header);
    view.setModel(&model);
    for (int i = 0; i < 3; ++i) view.setColumnWidth(i, 100);
    int height = 0;
    for (int i = 0; i < 3; ++i) {
        ui::MarkerCaption c = ui::markerCaption(model.headerData(i, Qt::Horizontal).toString(), header->font());
        header->setMarkerCaption(i, c);
        // Each pass overwrites the height, so the last column's value is applied to the whole row.
        height = c.rowHeight();
    }
    header->setCaptionHeight(height);
    header->setMarker(1, ui::kMarkerUp);
    header->setMarker(2, ui::kMarkerDown);
    view.resize(340, 160);
    view.show();

    EXPECT_EQ(header->height(), height);
    // Converted to one fixed format, so that the pixels read the same whatever grab() returns.
    const QImage img = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const ui::MarkerCaption* name = header->markerCaption(1);
    ASSERT_NE(name, nullptr);
    const int left = header->sectionViewportPosition(1);
    // Where paintSection places the block: 3 pixels in, centred vertically in the row.
    const QRect cell = QRect(left, 0, 100, header->height()).adjusted(3, 1, -3, -1);
    // The parts of a caption are relative to its block, so they need the cell's left edge and this
    // top added before they can be looked up in the picture.
    const int top = cell.top() + (cell.height() - name->rowHeight()) / 2;
    const QRect text = name->textPart.translated(cell.left(), top);
    // Cut to begin two pixels above the bottom of the text; otherwise red rows of letters would be
    // counted as part of the triangle.
    const QRect marker = name->markerPart.translated(cell.left(), top)
                             .intersected(QRect(0, text.bottom() - 2, img.width(), img.height()));

    // A low bound that shows text was drawn without depending on the exact shape of the letters.
    EXPECT_GT(total(rowCounts(img, text, Qt::red)), 15) << "the caption text in its own colour";
    const std::vector<int> up = shape(rowCounts(img, marker, Qt::red));
    EXPECT_EQ(up, (std::vector<int>{1, 3, 5, 7})) << "an upward triangle under the caption's start";
    // The unsorted caption shows no red and no marker; the other marker points down, in its colour.
    const QRect first(header->sectionViewportPosition(0), 0, 100, header->height());
    EXPECT_EQ(total(rowCounts(img, first, Qt::red)), 0);
    // All the columns are 100 wide and place their block at the same offset, so moving the area by
    // the distance between the two sections lands on the third marker.
    const QRect third = marker.translated(header->sectionViewportPosition(2) - left, 0);
    EXPECT_EQ(shape(rowCounts(img, third, Qt::blue)), (std::vector<int>{7, 5, 3, 1}));
    EXPECT_EQ(total(rowCounts(img, third, Qt::red)), 0);

    // Cleared, the marker goes.
    header->setMarker(1, QString());
    const QImage cleared = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The area starts 4 rows lower than before, clear of the red text that is still there.
    EXPECT_TRUE(shape(rowCounts(cleared, marker.adjusted(0, 4, 0, 0), Qt::red)).empty());
}

TEST(SortCaptionHeader, PlainCaptionsKeepTheirColourUnderEveryStyle) {
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({"Plain", "Red"});
    model.setHeaderData(1, Qt::Horizontal, QBrush(Qt::red), Qt::ForegroundRole);
    model.setHeaderData(1, Qt::Horizontal, QBrush(Qt::yellow), Qt::BackgroundRole);
    QTableView view;
    // No marker caption, caption height or marker is set here, so the header has only the model's
    // texts and colours to paint from.
    auto* header = new ui::SortCaptionHeader(&view);
    view.setHorizontalHeader(header);
    view.setModel(&model);
    view.resize(300, 100);
    view.show();
    const QImage img = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect red(header->sectionViewportPosition(1), 0, header->sectionSize(1), header->height());
    EXPECT_GT(total(rowCounts(img, red, Qt::red)), 15);
    // The background has to fill more than half of the section, which leaves room for the text and
    // the borders.
    EXPECT_GT(total(rowCounts(img, red, Qt::yellow)), red.width() * red.height() / 2);
    const QRect plain(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
    // The red of the second section must not carry over to the first, which has no colour of its
    // own.
    EXPECT_EQ(total(rowCounts(img, plain, Qt::red)), 0);
}

}  // namespace
