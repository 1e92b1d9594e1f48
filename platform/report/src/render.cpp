/*
 * Lays records out on pages and paints them on a paged device; renderPdf does so into a file that
 * is committed only when the run succeeds. By layout kind, records become blocks of text or table
 * rows, and both ways ask one Pager for pages, which draws header and footer. When a header or
 * footer line holds {pages}, the same code first runs without a painter to count, and the source
 * is rewound before the real run. Both runs wrap text with the device's metrics, so their page
 * breaks agree. A refused progress call ends the run.
 */
#include "report/render.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "atomicfile.h"
#include "writershared.h"

namespace report {

namespace {

constexpr double kMmPerInch = 25.4;
const QString kEllipsis = QStringLiteral("\u2026");

QFont makeFont(const FontSpec& spec) {
    QFont f(spec.family);
    f.setPointSizeF(spec.points);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    // Without shaping no ligatures are made, so text tools read the words as written.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Text wrapped to a width: one layout per paragraph, its lines placed one after the other.
class Wrapped {
public:
    // A maxLines of 0 means no limit. The device must be the one painted on, since its resolution
    // decides where the lines break.
    Wrapped(const QString& text, const QFont& font, double width, QPaintDevice* device, int maxLines = 0) {
        const QStringList paragraphs = splitParagraphs(text);
        QTextOption option;
        // A word wider than the column is broken inside, so a long file name cannot run out of its
        // cell.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString& para : paragraphs) {
            auto layout = std::make_unique<QTextLayout>(para, font, device);
            layout->setTextOption(option);
            layout->beginLayout();
            // y starts again at 0 for each paragraph, so a line's position counts from the top of
            // its own layout, not of the whole text.
            double y = 0;
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, y));
                y += line.height();
                lines_.push_back({layout.get(), line.lineNumber()});
            }
            layout->endLayout();
            layouts_.push_back(std::move(layout));
        }
        // With maxLines 3 and five lines laid out, the line at index 2 is taken back as text, the
        // list is shortened to two entries and the new layout becomes the third. The ellipsis is
        // added even when no character has to be chopped.
        if (maxLines > 0 && int(lines_.size()) > maxLines) {
            // Cut: the last kept line ends with "…", laid out anew so it still fits.
            const Piece last = lines_[maxLines - 1];
            const QTextLine l = last.layout->lineAt(last.line);
            // Takes just this line's part of its paragraph; trimming drops the space left at the
            // wrap, so the ellipsis follows the last word directly.
            QString kept = last.layout->text().mid(l.textStart(), l.textLength()).trimmed();
            const QFontMetricsF fm(font, device);
            while (!kept.isEmpty() && fm.horizontalAdvance(kept + kEllipsis) > width) kept.chop(1);
            lines_.resize(maxLines - 1);
            auto layout = std::make_unique<QTextLayout>(kept + kEllipsis, font, device);
            layout->beginLayout();
            QTextLine line = layout->createLine();
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
            layout->endLayout();
            lines_.push_back({layout.get(), 0});
            layouts_.push_back(std::move(layout));
            cut_ = true;
        }
    }
    int count() const { return int(lines_.size()); }
    double height(int i) const { return line(i).height(); }
    double total() const {
        double h = 0;
        for (int i = 0; i < count(); ++i) h += height(i);
        return h;
    }
    // Puts the top of line i at the given point. A QTextLine adds its own y inside the layout when
    // drawn, so that is subtracted first; otherwise the third line of a paragraph would land two
    // lines too low.
    void draw(QPainter* p, int i, QPointF at) const {
        const QTextLine l = line(i);
        l.draw(p, at - QPointF(0, l.y()));
    }
    bool cut() const { return cut_; }

    // Each kind of line end becomes \n and those at the end are dropped: "a\r\nb\n\n" gives "a"
    // and "b". Blank lines in the middle stay as empty paragraphs, and an empty text gives one
    // empty paragraph.
    static QStringList splitParagraphs(QString text) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        while (text.endsWith(u'\n')) text.chop(1);
        return text.split(u'\n');
    }

private:
    // Points at a line by layout and index. The layout belongs to layouts_ and lives on the heap,
    // so the pointer stays good when the vectors grow or the whole Wrapped is moved.
    struct Piece {
        QTextLayout* layout;
        int line;
    };
    QTextLine line(int i) const { return lines_[i].layout->lineAt(lines_[i].line); }
    std::vector<std::unique_ptr<QTextLayout>> layouts_;
    std::vector<Piece> lines_;
    bool cut_ = false;
};

// The pages: header and footer on each, the body between; dry in the counting pass.
class Pager {
public:
    // A null painter makes this the counting pass. Layout, params and device are held by reference
    // and must outlive the Pager. The fonts and date_ are set before the header is measured, since
    // that step uses both.
    Pager(const Layout& layout, const Params& params, QPagedPaintDevice& device, QPainter* painter, int pages,
          const PageProgress& progress)
        : layout_(layout), params_(params), device_(device), p_(painter), pages_(pages), progress_(progress) {
        const double dpi = device.logicalDpiY();
        // Device units per millimetre: at 300 dpi this is 300 / 25.4, about 11.8, so a gap of 2 mm
        // is about 23.6 units.
        mm_ = dpi / kMmPerInch;
        const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        width_ = paint.width();
        height_ = paint.height();
        bodyFont_ = makeFont(layout.body);
        captionFont_ = makeFont(layout.caption);
        headingFont_ = makeFont(layout.heading);
        titleFont_ = makeFont(layout.title);
        footerFont_ = makeFont(layout.footer);
        date_ = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        const QFontMetricsF title(titleFont_, &device), foot(footerFont_, &device);
        // Header lines that resolve to nothing take no height, and drawFrame() skips the same
        // ones, so the body starts just below what is drawn. Page numbers become digits even while
        // the count is unknown, so the height is the same in both passes.
        headerHeight_ = 0;
        for (const QString& line : layout.header)
            if (!resolve(line).trimmed().isEmpty()) headerHeight_ += title.lineSpacing();
        if (headerHeight_ > 0) headerHeight_ += 2 * mm_;
        // Footer lines count even when they resolve to nothing, because drawFrame() steps down for
        // each of them. The 2 mm are the gap to the body and fall away when there is no footer.
        footerHeight_ = layout.footerLines.size() * foot.lineSpacing() + (layout.footerLines.isEmpty() ? 0 : 2 * mm_);
    }

    bool dry() const { return p_ == nullptr; }
    QPainter* painter() const { return p_; }
    QPaintDevice* device() const { return &device_; }
    double mm() const { return mm_; }
    double width() const { return width_; }
    // The body runs from top() to bottom(), measured from the upper edge of the paintable area;
    // the page margins already lie outside it.
    double top() const { return headerHeight_; }
    double bottom() const { return height_ - footerHeight_; }
    int page() const { return page_; }
    bool stopped() const { return stopped_; }
    const QFont& body() const { return bodyFont_; }
    const QFont& caption() const { return captionFont_; }
    const QFont& heading() const { return headingFont_; }
    const QFont& small() const { return footerFont_; }

    // The next page; false when the run was cancelled.
    bool newPage() {
        // A refusal is final: later calls return false without asking progress_ again, so the
        // callers can unwind through their own checks.
        if (stopped_) return false;
        if (progress_ && !progress_(page_ + 1)) {
            stopped_ = true;
            return false;
        }
        // An active painter already stands on the first page, so the device is moved on only from
        // the second page; otherwise the output would begin with a blank one.
        if (page_ > 0 && !dry()) device_.newPage();
        // Counted before the frame is drawn, because resolve() prints page_ as the current page
        // number.
        ++page_;
        if (!dry()) drawFrame();
        return true;
    }

    // Replacement runs in this order, parameters first, so a {date} typed into a parameter is
    // filled in as well. {PARM1} takes parm[0], {PARM4} takes parm[3].
    QString resolve(QString line) const {
        for (int i = 0; i < 4; ++i) line.replace(QStringLiteral("{PARM%1}").arg(i + 1), params_.parm[i].trimmed());
        line.replace(QStringLiteral("{page}"), QString::number(page_));
        line.replace(QStringLiteral("{pages}"), QString::number(pages_));
        line.replace(QStringLiteral("{date}"), date_);
        return line;
    }

private:
    void drawFrame() {
        const QFontMetricsF title(titleFont_, &device_), foot(footerFont_, &device_);
        double y = 0;
        p_->setFont(titleFont_);
        for (const QString& line : layout_.header) {
            const QString text = resolve(line);
            if (text.trimmed().isEmpty()) continue;
            // drawText() places the baseline, while y is the top of the line, so the ascent is
            // added.
            p_->drawText(QPointF(0, y + title.ascent()), text);
            y += title.lineSpacing();
        }
        p_->setFont(footerFont_);
        // Skips the gap that was added to footerHeight_, so the last footer line ends at the lower
        // edge of the paintable area.
        y = bottom() + 2 * mm_;
        for (const QString& line : layout_.footerLines) {
            p_->drawText(QPointF(0, y + foot.ascent()), resolve(line));
            y += foot.lineSpacing();
        }
    }

    const Layout& layout_;
    const Params& params_;
    QPagedPaintDevice& device_;
    QPainter* p_;
    int pages_;
    PageProgress progress_;  // a copy: the counting pass hands a temporary
    double mm_ = 1, width_ = 0, height_ = 0, headerHeight_ = 0, footerHeight_ = 0;
    int page_ = 0;
    bool stopped_ = false;
    QFont bodyFont_, captionFont_, headingFont_, titleFont_, footerFont_;
    QString date_;
};

// A band of the page the cave is laid into: the whole body (a new page when it is full) or one
// half of it (compact: what does not fit is cut with "…").
class Flow {
public:
    Flow(Pager& pager, bool paged, double top, double bottom)
        : pager_(pager), paged_(paged), top_(top), bottom_(bottom), y_(top) {}
    double y() const { return y_; }
    bool full() const { return full_; }
    // Room for h more; on a paged flow a new page when needed. False: leave it out.
    bool room(double h) {
        // Once full, a flow refuses everything that follows, even a piece small enough to fit, so
        // no later text appears after a gap.
        if (full_) return false;
        // The 0.01 absorbs rounding from adding up many line heights, so a line ending exactly at
        // the bottom is not pushed on. Nothing is reserved here: the caller draws at y() and then
        // calls advance().
        if (y_ + h <= bottom_ + 0.01) return true;
        // A page break is taken only below the top of the body; at the top itself a new page would
        // give no more room.
        if (paged_ && y_ > top_) {
            if (!pager_.newPage()) {
                full_ = true;
                return false;
            }
            // This moves y(), so callers must read y() after room(), not before.
            y_ = top_ = pager_.top();
            bottom_ = pager_.bottom();
            // A piece taller than the whole body is accepted on the fresh page, since another
            // break could not make it fit.
            return y_ + h <= bottom_ + 0.01 || (y_ == top_);
        }
        if (paged_) return true;  // taller than a page: drawn, clipped at the footer
        // A half page cannot grow, so the first piece that does not fit closes it. As full_ is now
        // set, the mark is drawn once.
        full_ = true;
        mark();
        return false;
    }
    void advance(double h) { y_ += h; }
    QPainter* painter() const { return pager_.painter(); }

private:
    void mark() {
        if (!painter()) return;
        const QFontMetricsF fm(pager_.body(), pager_.device());
        painter()->setFont(pager_.body());
        painter()->drawText(QPointF(pager_.width() - fm.horizontalAdvance(kEllipsis), bottom_ - fm.descent()),
                            kEllipsis);
    }
    Pager& pager_;
    bool paged_;
    double top_, bottom_, y_;
    bool full_ = false;
};

// Asks for room line by line, so a long text may run on over a page break; on a refusal the
// remaining lines are dropped.
void drawLines(Flow& flow, const Wrapped& text, const QFont& font, double x) {
    for (int i = 0; i < text.count(); ++i) {
        const double h = text.height(i);
        if (!flow.room(h)) return;
        if (QPainter* p = flow.painter()) {
            // Set after room(), because a page break draws the header and footer and leaves the
            // painter with the footer font.
            p->setFont(font);
            text.draw(p, i, QPointF(x, flow.y()));
        }
        flow.advance(h);
    }
}

// A thumbnail cell: the picture when it decodes, else its text row.
struct Thumb {
    QImage image;
    bool usable = false;
};

// ---- detail

class DetailWriter {
public:
    DetailWriter(const Layout& l, Source& s, const Params& params, Pager& pager)
        : l_(l), s_(s), params_(params), pager_(pager) {}

    void cave(const Record& r, Flow& flow) {
        for (const Block& b : l_.blocks) {
            if (flow.full()) return;
            switch (b.kind) {
                case Block::Heading: heading(b, r, flow); break;
                case Block::Fields: fields(b, r, flow); break;
                case Block::Memos: memos(b, r, flow); break;
                case Block::Links: links(b, r, flow); break;
            }
        }
    }

private:
    void groupCaption(int n, Flow& flow) {
        if (!n) return;
        const Wrapped w(captionText(s_, n), pager_.caption(), pager_.width(), pager_.device());
        // This gap is added before the room check; if the caption moves to a new page, y() starts
        // at the top again and the gap is gone.
        flow.advance(pager_.mm());
        // Asks for the caption's first line plus one line of body text, so a caption is not left
        // alone at the foot of a page.
        if (w.count() && !flow.room(w.height(0) + QFontMetricsF(pager_.body(), pager_.device()).lineSpacing())) return;
        if (QPainter* p = flow.painter()) {
            // The rule runs across the full width below the last caption line, so the height of
            // the whole caption is needed before its text is drawn.
            const double y = flow.y() + w.total();
            p->drawLine(QPointF(0, y), QPointF(pager_.width(), y));
        }
        drawLines(flow, w, pager_.caption(), 0);
    }

    void heading(const Block& b, const Record& r, Flow& flow) {
        QStringList parts;
        QString status;
        for (const FieldItem& it : b.items) {
            // The status is taken out of the joined heading: its description goes on a line of its
            // own in the body font, and its code is not printed.
            if (it.name == u"CASTATUS") {
                status = r.value(QStringLiteral("CASTATUS.DESC"));
                continue;
            }
            const QString v = r.value(it.name);
            if (!v.isEmpty()) parts << v;
        }
        // Empty values were left out above, so values "A", "" and "B" give "A  B" without a double
        // gap.
        const Wrapped head(parts.join(QStringLiteral("  ")), pager_.heading(), pager_.width(), pager_.device());
        drawLines(flow, head, pager_.heading(), 0);
        if (!status.isEmpty()) {
            const Wrapped st(status, pager_.body(), pager_.width(), pager_.device());
            drawLines(flow, st, pager_.body(), 0);
        }
        flow.advance(pager_.mm());
    }

    void fields(const Block& b, const Record& r, Flow& flow) {
        // A group with nothing filled in is left out, caption and all.
        if (std::none_of(b.items.begin(), b.items.end(),
                         [&](const FieldItem& it) { return !r.value(it.name).isEmpty(); }))
            return;
        groupCaption(b.caption, flow);
        // Captions take the left 30 percent and values the rest. On a width of 180 mm the values
        // start at 54 mm, and captions wrap at 52 mm to keep 2 mm clear.
        const double capWidth = pager_.width() * 0.3, gap = 2 * pager_.mm();
        for (const FieldItem& it : b.items) {
            QString v = r.value(it.name);
            if (it.code) {
                const QString d = r.value(it.name + QStringLiteral(".DESC"));
                // A coded field shows code and description, such as "K  Karst", or whichever of
                // the two is filled.
                if (!d.isEmpty()) v = v.isEmpty() ? d : v + QStringLiteral("  ") + d;
            }
            if (v.isEmpty()) continue;
            const Wrapped cap(captionText(s_, it.caption), pager_.caption(), capWidth - gap, pager_.device());
            const Wrapped val(v, pager_.body(), pager_.width() - capWidth, pager_.device());
            // The taller of the two sides sets the row height, and room is asked for the row as a
            // whole, so caption and value stay on the same page.
            const double h = std::max(cap.total(), val.total());
            if (!flow.room(h)) return;
            if (QPainter* p = flow.painter()) {
                p->setFont(pager_.caption());
                double y = flow.y();
                // The comma order matters: y grows by the height of the line just drawn before i
                // moves to the next one.
                for (int i = 0; i < cap.count(); y += cap.height(i), ++i) cap.draw(p, i, QPointF(0, y));
                p->setFont(pager_.body());
                y = flow.y();
                for (int i = 0; i < val.count(); y += val.height(i), ++i) val.draw(p, i, QPointF(capWidth, y));
            }
            flow.advance(h);
        }
    }

    void memos(const Block& b, const Record& r, Flow& flow) {
        groupCaption(b.caption, flow);
        for (const FieldItem& it : b.items) {
            const QString v = r.value(it.name);
            if (v.trimmed().isEmpty()) continue;
            const Wrapped cap(captionText(s_, it.caption), pager_.caption(), pager_.width(), pager_.device());
            // The text is indented by 4 mm and wrapped that much narrower, so it still ends at the
            // right edge. limitLines caps its lines, with 0 for no cap.
            const Wrapped text(v, pager_.body(), pager_.width() - 4 * pager_.mm(), pager_.device(), b.limitLines);
            flow.advance(pager_.mm() / 2);
            // The caption stays with the memo's first line.
            if (!flow.room(cap.total() + (text.count() ? text.height(0) : 0))) return;
            drawLines(flow, cap, pager_.caption(), 0);
            drawLines(flow, text, pager_.body(), 4 * pager_.mm());
        }
    }

    void textRows(int caption, const std::vector<Link>& links, Flow& flow) {
        // Tested before the caption is written, so a group without links leaves no caption behind.
        if (links.empty()) return;
        groupCaption(caption, flow);
        for (const Link& l : links) drawLines(flow, rowOf(l), pager_.body(), 4 * pager_.mm());
    }

    // Joins what is filled, so a link with just a shown name and a date reads "plan.pdf  |  1999".
    // The wrap width matches the 4 mm indent used by textRows().
    Wrapped rowOf(const Link& l) const {
        QStringList parts;
        for (const QString& p : {l.description, l.shown, l.date, l.author})
            if (!p.trimmed().isEmpty()) parts << p.trimmed();
        QString text = parts.join(QStringLiteral("  |  "));
        if (l.web) text = QStringLiteral("[web] ") + text;
        return Wrapped(text, pager_.body(), pager_.width() - 4 * pager_.mm(), pager_.device());
    }

    void links(const Block& b, const Record& r, Flow& flow) {
        if (b.images) {
            if (params_.thumbnails()) thumbnails(b.imagesCaption, r.images, flow);
            else textRows(b.imagesCaption, r.images, flow);
        }
        if (b.surveys) textRows(b.surveysCaption, r.surveys, flow);
        if (b.documents) textRows(b.documentsCaption, r.documents, flow);
    }

    void thumbnails(int caption, const std::vector<Link>& images, Flow& flow) {
        if (images.empty()) return;
        groupCaption(caption, flow);
        const double mm = pager_.mm(), cellW = 45 * mm, boxW = 42 * mm, boxH = 30 * mm;
        // A width of 190 mm holds int(190 / 45) = 4 cells. At least one is kept, so the loop below
        // moves on even on a very narrow page.
        const int perRow = std::max(1, int(pager_.width() / cellW));
        const QFontMetricsF fm(pager_.small(), pager_.device());
        // Box, three text lines and 2 mm of air. The height does not depend on the pictures, which
        // lets the counting pass reach the same breaks without opening a file.
        const double rowH = boxH + 3 * fm.lineSpacing() + 2 * mm;
        for (std::size_t start = 0; start < images.size(); start += perRow) {
            // Pictures that cannot be shown print as text rows after the row of those that can.
            if (!flow.room(rowH)) return;
            QPainter* p = flow.painter();
            // The last row may be short: ten pictures at four a row start at 0, 4 and 8, and the
            // third row holds two but takes the full height.
            for (int k = 0; k < perRow && start + k < images.size(); ++k) {
                const Link& l = images[start + k];
                const double x = k * cellW;
                const QSize box{int(boxW), int(boxH)};
                if (p) {
                    const QImage img = usableImage(l.file) ? decodeImage(l.file, box) : QImage();
                    if (!img.isNull()) {
                        // decodeImage() only shrinks, and a turned photo can come back with its
                        // sides swapped, so the size is fitted again here. In a box of 496 x 354 a
                        // picture of 354 x 472 is drawn about 265 x 354; small pictures are
                        // enlarged.
                        const QSizeF s = QSizeF(img.size()).scaled(QSizeF(box), Qt::KeepAspectRatio);
                        p->drawImage(QRectF(QPointF(x, flow.y()), s), img);
                    } else {
                        // A picture that cannot be shown keeps its cell: an outlined box with the
                        // link's shown text inside, and the same lines below.
                        p->setFont(pager_.small());
                        p->drawRect(QRectF(x, flow.y(), boxW, boxH));
                        p->drawText(QRectF(x + mm, flow.y() + mm, boxW - 2 * mm, boxH - 2 * mm), Qt::TextWrapAnywhere,
                                    l.shown);
                    }
                    p->setFont(pager_.small());
                    // Baseline of the first line, 1 mm under the box. Empty texts still use up
                    // their line, so dates and authors stay level across a row.
                    double y = flow.y() + boxH + fm.ascent() + mm;
                    for (const QString& t : {l.description, l.date, l.author}) {
                        p->drawText(QPointF(x, y), fm.elidedText(t.trimmed(), Qt::ElideRight, boxW));
                        y += fm.lineSpacing();
                    }
                }
            }
            flow.advance(rowH);
        }
    }

    const Layout& l_;
    Source& s_;
    const Params& params_;
    Pager& pager_;
};

// One pass over every cave; the page count when done.
int detailPass(const Layout& l, Source& s, const Params& params, Pager& pager, int* caves) {
    DetailWriter writer(l, s, params, pager);
    Record r;
    int n = 0;
    // stopped() is tested first, so a cancelled run reads no further record from the source.
    while (!pager.stopped() && s.next(&r)) {
        if (l.cavesPerPage == 2) {
            // n counts the records done so far: with n = 0, 2, 4 a new page is opened and its
            // upper half used, with n = 1, 3, 5 the lower half of the same page.
            const int half = n % 2;
            if (half == 0 && !pager.newPage()) break;
            const double mid = (pager.top() + pager.bottom()) / 2;
            // Each half stops 2 mm short of the middle, which leaves 4 mm around the dividing
            // line.
            Flow flow(pager, false, half ? mid + 2 * pager.mm() : pager.top(),
                      half ? pager.bottom() : mid - 2 * pager.mm());
            if (half && pager.painter()) {
                // The painter is shared, so the pen is set back to black afterwards; otherwise the
                // lower record and the following pages would be drawn in grey.
                pager.painter()->setPen(QPen(Qt::gray, 0));
                pager.painter()->drawLine(QPointF(0, mid), QPointF(pager.width(), mid));
                pager.painter()->setPen(QPen(Qt::black, 0));
            }
            writer.cave(r, flow);
        } else {
            if (!pager.newPage()) break;
            // Each record starts on a page of its own and may run over several.
            Flow flow(pager, true, pager.top(), pager.bottom());
            writer.cave(r, flow);
        }
        ++n;
    }
    *caves = n;
    // No page is opened until a record has been read, so an empty source gives 0.
    return pager.page();
}

// ---- table

class TableWriter {
public:
    TableWriter(const Layout& l, Source& s, Pager& pager) : l_(l), s_(s), pager_(pager) {
        double sum = 0;
        // Weights are shares of the width: 1, 1 and 2 on a width of 2000 give columns of 500, 500
        // and 1000 units, starting at 0, 500 and 1000.
        for (const FieldItem& c : l.columns) sum += c.weight;
        double x = 0;
        for (const FieldItem& c : l.columns) {
            x_.push_back(x);
            w_.push_back(pager.width() * c.weight / sum);
            x += w_.back();
        }
        totals_.assign(l.sums.size(), 0.0);
    }

    // Returns false when the run was stopped, and then leaves count untouched. The first page and
    // its column captions come before the first record, so an empty source still makes one page.
    bool run(int* count) {
        Record r;
        int n = 0;
        if (!pager_.newPage()) return false;
        y_ = pager_.top();
        header();
        while (!pager_.stopped() && s_.next(&r)) {
            row(cells(r), pager_.body(), false);
            for (const FieldItem& u : l_.under) {
                const QString v = r.value(u.name).trimmed();
                if (v.isEmpty()) continue;
                // These extra fields stand below the row as "caption: value", indented by 8 mm.
                // They ask for room line by line and may go on to the next page.
                const Wrapped w(captionText(s_, u.caption) + QStringLiteral(": ") + v, pager_.small(),
                                pager_.width() - 8 * pager_.mm(), pager_.device());
                for (int i = 0; i < w.count(); ++i) {
                    if (!room(w.height(i))) return false;
                    if (QPainter* p = pager_.painter()) {
                        p->setFont(pager_.small());
                        w.draw(p, i, QPointF(8 * pager_.mm(), y_));
                    }
                    y_ += w.height(i);
                }
            }
            for (int i = 0; i < l_.sums.size(); ++i) totals_[i] += r.value(l_.sums[i]).toDouble();
            ++n;
            if (QPainter* p = pager_.painter()) {
                p->setPen(QPen(Qt::lightGray, 0));
                p->drawLine(QPointF(0, y_), QPointF(pager_.width(), y_));
                p->setPen(QPen(Qt::black, 0));
            }
        }
        if (pager_.stopped()) return false;
        *count = n;
        if (!l_.sums.isEmpty()) {
            y_ += pager_.mm();
            row(totalsRow(l_, s_, totals_), pager_.caption(), false);
        }
        if (l_.countCaption) {
            const Wrapped w(captionText(s_, l_.countCaption) + u' ' + QString::number(n), pager_.caption(),
                            pager_.width(), pager_.device());
            y_ += pager_.mm();
            for (int i = 0; i < w.count(); ++i) {
                if (!room(w.height(i))) return false;
                if (QPainter* p = pager_.painter()) {
                    p->setFont(pager_.caption());
                    w.draw(p, i, QPointF(0, y_));
                }
                y_ += w.height(i);
            }
        }
        return true;
    }

    const std::vector<double>& totals() const { return totals_; }

private:
    QStringList cells(const Record& r) const {
        QStringList out;
        for (const FieldItem& c : l_.columns) {
            QString v = r.value(c.name);
            if (c.code) {
                const QString d = r.value(c.name + QStringLiteral(".DESC"));
                if (!d.isEmpty()) v = d;
            }
            out << v;
        }
        return out;
    }

    // Each page break repeats the column captions, so y_ is already below them when this returns.
    // Callers must draw at y_ only after the call.
    bool room(double h) {
        if (y_ + h <= pager_.bottom() + 0.01) return true;
        if (!pager_.newPage()) return false;
        y_ = pager_.top();
        header();
        return true;
    }

    void header() {
        QStringList caps;
        for (const FieldItem& c : l_.columns) caps << captionText(s_, c.caption);
        // Marked as a header so that row() skips its room check; room() calls header(), and
        // without the mark the two could call each other again.
        row(caps, pager_.caption(), true);
        if (QPainter* p = pager_.painter()) p->drawLine(QPointF(0, y_), QPointF(pager_.width(), y_));
        y_ += pager_.mm() / 2;
    }

    // A row: single lines drawn at once, longer cells wrapped.
    void row(const QStringList& texts, const QFont& font, bool isHeader) {
        const QFontMetricsF fm(font, pager_.device());
        const double pad = 2.5 * pager_.mm();
        // An empty pointer stands for a cell that fits on one line. texts must have one entry per
        // column, because w_, x_ and the columns are read with the same index.
        std::vector<std::unique_ptr<Wrapped>> wrapped(texts.size());
        double h = fm.lineSpacing();
        for (int c = 0; c < texts.size(); ++c) {
            // 2.5 mm at the right of each column stay free, so neighbouring cells do not touch.
            if (fm.horizontalAdvance(texts[c]) <= w_[c] - pad) continue;
            wrapped[c] = std::make_unique<Wrapped>(texts[c], font, w_[c] - pad, pager_.device());
            h = std::max(h, wrapped[c]->total());
        }
        // The height must be known first, as the row is moved to the next page whole. When the run
        // is stopped nothing is drawn, and the caller finds out through stopped().
        if (!isHeader && !room(h)) return;
        if (QPainter* p = pager_.painter()) {
            p->setFont(font);
            for (int c = 0; c < texts.size(); ++c) {
                if (wrapped[c]) {
                    double y = y_;
                    for (int i = 0; i < wrapped[c]->count(); y += wrapped[c]->height(i), ++i)
                        wrapped[c]->draw(p, i, QPointF(x_[c], y));
                } else {
                    // In a right-aligned column a text 100 wide in a column 500 wide with a pad of
                    // 30 starts 370 units in.
                    const double x = l_.columns[c].right ? x_[c] + w_[c] - pad - fm.horizontalAdvance(texts[c]) : x_[c];
                    p->drawText(QPointF(x, y_ + fm.ascent()), texts[c]);
                }
            }
        }
        y_ += h;
    }

    const Layout& l_;
    Source& s_;
    Pager& pager_;
    std::vector<double> x_, w_, totals_;
    double y_ = 0;
};

// Looks at the lines before any replacement. Without {pages} in them the records are laid out just
// once.
bool needsPageCount(const Layout& l) {
    for (const QString& line : l.header + l.footerLines)
        if (line.contains(QStringLiteral("{pages}"))) return true;
    return false;
}

}  // namespace

// Caption number 0 stands for no caption. Underscores become spaces, so "Cave_name " is shown as
// "Cave name".
QString captionText(const Source& source, int n) {
    return n ? source.caption(n).trimmed().replace(u'_', u' ') : QString();
}

// Gives one cell per column, so the result fits the table's rows. totals runs parallel to l.sums;
// each sum goes under the column of the same name, with one decimal, as in "3.0".
QStringList totalsRow(const Layout& l, const Source& s, const std::vector<double>& totals) {
    QStringList t(l.columns.size());
    // Written before the sums, so a sum of the first column takes the place of the caption.
    if (!t.isEmpty()) t[0] = captionText(s, l.totalCaption);
    for (int i = 0; i < l.sums.size(); ++i)
        for (std::size_t c = 0; c < l.columns.size(); ++c)
            if (l.columns[c].name == l.sums[i]) t[int(c)] = QString::number(totals[i], 'f', 1);
    return t;
}

// Judges a file by its header and, for a JPEG, its last bytes, without decoding it; decodeImage()
// can still fail afterwards.
bool usableImage(const QString& file) {
    if (file.isEmpty()) return false;
    QImageReader reader(file);
    if (!reader.canRead()) return false;
    const QSize size = reader.size();
    // A reader that cannot tell the size in advance is refused as well, since the limit could not
    // be checked.
    if (!size.isValid() || size.width() > kImageMaxSide || size.height() > kImageMaxSide) return false;
    if (reader.format() == "jpeg") {
        // A JPEG cut short decodes grey at its end without an error: its end marker must be there.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || f.size() < 4) return false;
        f.seek(f.size() - 2);
        if (f.read(2) != QByteArray("\xFF\xD9", 2)) return false;
    }
    return true;
}

// Returns a null image when decoding fails, which the callers test. A picture already inside the
// box keeps its size.
QImage decodeImage(const QString& file, QSize box) {
    // The limit is a static setting of QImageReader and so holds for the whole program, not just
    // for this reader.
    QImageReader::setAllocationLimit(kImageAllocationMb);
    QImageReader reader(file);
    // Applies the orientation stored in the file. The scaling below is set in the unturned size,
    // so the result can be taller than the box.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    return reader.read();
}

Outcome renderPages(const Layout& layout, Source& source, const Params& params, QPagedPaintDevice& device,
                    const PageProgress& progress) {
    Outcome out;
    QImageReader::setAllocationLimit(kImageAllocationMb);
    int pages = 0;
    if (needsPageCount(layout)) {
        // Counting pass: laid out, nothing drawn.
        Pager counter(layout, params, device, nullptr, 0, {});
        if (layout.kind == Layout::Detail) {
            pages = detailPass(layout, source, params, counter, &out.caves);
        } else {
            TableWriter t(layout, source, counter);
            t.run(&out.caves);
            pages = counter.page();
        }
        // The counting pass has read the source to its end; without this the real pass would find
        // no records.
        source.rewind();
    }
    QPainter painter;
    if (!painter.begin(&device)) {
        out.letter = 'P';
        out.message = QStringLiteral("The output could not be started.");
        return out;
    }
    Pager pager(layout, params, device, &painter, pages, progress);
    bool done = true;
    if (layout.kind == Layout::Detail) {
        detailPass(layout, source, params, pager, &out.caves);
        done = !pager.stopped();
    } else {
        TableWriter t(layout, source, pager);
        // stopped() is asked again because row() returns nothing: a cancel at the totals row could
        // otherwise pass as a finished table.
        done = t.run(&out.caves) && !pager.stopped();
    }
    painter.end();
    out.pages = pager.page();
    // Tested before the empty case, so a run cancelled ahead of its first record is reported as
    // cancelled and not as an empty selection.
    if (!done) {
        out.letter = 'N';
        out.message = QStringLiteral("Cancelled.");
        return out;
    }
    // Known only after the source has run dry, when a table has already drawn its captions; the
    // caller has to discard the output.
    if (out.caves == 0) {
        out.letter = 'E';
        out.message = QStringLiteral("No cave of the print selection was found.");
        return out;
    }
    out.ok = true;
    return out;
}

QPageLayout pageLayoutOf(const Layout& layout) {
    static const QHash<QString, QPageSize::PageSizeId> sizes{{QStringLiteral("A4"), QPageSize::A4},
                                                             {QStringLiteral("A3"), QPageSize::A3},
                                                             {QStringLiteral("A5"), QPageSize::A5},
                                                             {QStringLiteral("Letter"), QPageSize::Letter},
                                                             {QStringLiteral("Legal"), QPageSize::Legal}};
    // A page size name that is not in the table falls back to A4. The margins are taken as
    // millimetres.
    return QPageLayout(QPageSize(sizes.value(layout.pageSize, QPageSize::A4)),
                       layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, layout.margins,
                       QPageLayout::Millimeter);
}

Outcome renderPdf(const Layout& layout, Source& source, const Params& params, const QString& path,
                  const PageProgress& progress) {
    AtomicFile file(path);
    if (!file.open()) return Outcome::failed('W', file.error());
    Outcome out;
    {
        // The writer writes through the file's device, so this scope ends its life before the file
        // is committed or aborted.
        QPdfWriter writer(file.device());
        // Resolution and page layout are set before renderPages(), since the Pager reads both when
        // it is made and all wrapping depends on them.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Korvella"));
        writer.setTitle(params.parm[0].trimmed());
        writer.setPageLayout(pageLayoutOf(layout));
        out = renderPages(layout, source, params, writer, progress);
    }
    // A cancelled or empty run ends here with its own letter and message, and nothing is
    // committed.
    if (!out.ok) {
        file.abort();
        return out;
    }
    if (!file.commit()) {
        // renderPages() had reported success, so its result is cleared before the failure is
        // filled in; ok and the counts must not survive.
        out = Outcome{};
        out.letter = 'W';
        out.message = file.error();
    }
    return out;
}

}  // namespace report
