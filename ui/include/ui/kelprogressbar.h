#pragma once
// The progress bar drawn by the program: filled from the left, its percentage centred, in the
// highlight-text colour over the done part and in the caption colour over the rest. It is drawn
// only when its rounded percentage changes.
#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace ui {

// What one advance of the bar does (DRAWBAR's arithmetic, sums in 64 bits).
struct BarStep {
    std::uint32_t posn = 0;  // BARPOSN afterwards, never above the total
    bool draw = false;  // the rounded percentage changed
    int percent = 0;  // the new percentage, 0..100
    QString text;  // "45 %"
};
// The fraction posn / total rounded to two decimals, as a whole percentage; 0 for a total of 0.
int barPercent(std::uint64_t posn, std::uint32_t total);
BarStep barStep(std::uint32_t posn, std::uint32_t total, std::uint32_t advance);

// Where the parts go in the client rectangle for a text of the measured size.
struct BarGeometry {
    QRect done;  // from the left edge over the percentage of the width (fraction cut off)
    QRect rest;  // from one pixel right of the done part's edge to the right edge
    int textX = 0, textY = 0;  // the text's top-left corner
};
// The rectangle in Windows terms: right and bottom are exclusive edges.
BarGeometry barGeometry(int left, int top, int right, int bottom, int percent, int textWidth, int textHeight);

}  // namespace ui

class KELPROGRESSBAR : public QWidget {
    Q_OBJECT
public:
    explicit KELPROGRESSBAR(QWidget* owner = nullptr, const QString& name = {});

    std::uint32_t BARTOTAL = 1;
    std::uint32_t BARPOSN = 0;

    // Advances by n and redraws when the rounded percentage changed; then lets the pending events
    // through once. Answers true.
    bool DRAWBAR(std::uint32_t n);

    // What is on the bar now, and how often it was drawn.
    int shownPercent() const { return shown_; }
    QString shownText() const { return shownText_; }
    int drawCount() const { return draws_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The system colours, read when the bar is made.
    QColor doneText_, doneBack_, restText_, restBack_;
    int shown_ = 0;
    QString shownText_;
    bool drawn_ = false;
    int draws_ = 0;
};
