// Page "grid-rowheights": rows of variable height. A grid over an array server of six rows whose
// PICTURE column draws a magenta block 40 pixels wide and as high as the row's H field at the
// cell's top-left, and measures its cells by H; the rows are at most 100 pixels high and never
// lower than the grid's height, the frozen NAME column keeping the same heights; no cell lines
// (they would cover the pictures' last lines). Escape closes.
//   uidemo grid-rowheights   heights 10, 40, 100, 150, 70, 25: the blocks cover 40 × 345 pixels
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "ui/bbrowser.h"
#include "ui/bdatacolumn.h"
#include "ui/gridevent.h"
#include "ui/tool/uidemo/uidemo.h"
#include "winlib/barrayserver.h"

namespace {

class RowHeightsPage : public QWidget {
public:
    RowHeightsPage() : server_({{QStringLiteral("NAME"), 'C', 20}, {QStringLiteral("H"), 'N', 4}}) {
        for (int h : {10, 40, 100, 150, 70, 25}) {
            server_.APPEND();
            server_.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("Row %1 px").arg(h));
            server_.FIELDPUT(QStringLiteral("H"), h);
        }
        server_.COMMIT();
        auto* layout = new QVBoxLayout(this);
        grid_ = new BBROWSER(this, 100);
        grid_->setObjectName(QStringLiteral("ROWHEIGHTSGRID"));
        layout->addWidget(grid_);
        grid_->USE(&server_);
        auto name = std::make_unique<BDATACOLUMN>(QStringLiteral("NAME"), QStringLiteral("Name"));
        name->setWIDTH(120);
        grid_->ADDCOLUMN(std::move(name));
        auto height = [this](int) { return server_.FIELDGET(QStringLiteral("H")).toInt(); };
        auto picture = std::make_unique<BDATACOLUMN>(
            QStringLiteral("PICTURE"), [height](int r) { return QVariant(height(r)); }, QStringLiteral("Picture"));
        picture->setWIDTH(100);
        picture->setCellHeight(height);
        picture->setDrawValue([](ui::GridEvent& e) {
            e.painter->fillRect(QRect(e.area.topLeft(), QSize(40, std::min(e.value.toInt(), e.area.height()))),
                                QColor(255, 0, 255));
            return true;
        });
        grid_->ADDCOLUMN(std::move(picture));
        grid_->setFreeze(1);
        grid_->setMAXROWHEIGHT(100);
        grid_->setShowGrid(false);  // the pictures alone, to be counted
        grid_->setTITLE(QStringLiteral("Rows as high as their pictures, at most 100 pixels"));
        auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(close, &QShortcut::activated, this, &QWidget::close);
        resize(420, 560);
    }

private:
    BARRAYSERVER server_;
    BBROWSER* grid_;
};

QWidget* openRowHeights(const QStringList&) { return new RowHeightsPage; }
const uidemo::PageRegistration page{"grid-rowheights", "grid rows of variable height, at most 100 pixels",
                                    openRowHeights};

}  // namespace
