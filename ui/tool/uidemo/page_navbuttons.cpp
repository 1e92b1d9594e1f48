// Page "navbuttons": a small list with the four navigation buttons beside it, and a caption row
// with sort markers: the list is sorted by name (red, upward triangle); a click on another caption
// sorts by it, a second click turns the direction.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "common/texts.h"
#include "ui/browserowner.h"
#include "ui/navbuttons.h"
#include "ui/navigationgrid.h"
#include "ui/newdialogwindow.h"
#include "ui/sortcaptionheader.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

// The moves all go through go(), which keeps the column and changes only the row. The window hands
// this grid out through BROWSER() as a NavigationGrid.
class DemoGrid : public QTableView, public ui::NavigationGrid {
public:
    explicit DemoGrid(QWidget* parent) : QTableView(parent) {}
    bool navHasServer() const override { return model() != nullptr; }
    void navGoTop() override { go(0); }
    void navGoBottom() override { go(model()->rowCount() - 1); }
    // The target row is held within the list: in 40 rows, a skip of 10 from row 35 stops at 39,
    // and one of -10 from row 3 stops at 0. Without a current cell row() is -1, so a skip of 1
    // lands on row 0.
    void navSkip(int n) override { go(std::clamp(currentIndex().row() + n, 0, model()->rowCount() - 1)); }
    QWidget* navFocusWidget() override { return this; }

private:
    // An invalid current index has column -1, which would make the new index invalid too; column 0
    // is taken instead.
    void go(int row) { setCurrentIndex(model()->index(row, std::max(0, currentIndex().column()))); }
};

class UIDEMONAVBUTTONSWIN : public NEWDIALOGWINDOW, public ui::BrowserOwner {
    Q_OBJECT
public:
    UIDEMONAVBUTTONSWIN() {
        static const char* const names[] = {"Gouffre Berger", "Aven Armand",        "Grotte de Clamouse",
                                            "Trou du Toro",   "Puits de Padirac",   "Grotte Chauvet",
                                            "Aven d'Orgnac",  "Grotte de Lombrives"};
        model_ = new QStandardItemModel(40, 3, this);
        model_->setHorizontalHeaderLabels({QStringLiteral("Number"), QStringLiteral("Name"), QStringLiteral("Length")});
        for (int r = 0; r < 40; ++r) {
            model_->setItem(r, 0, new QStandardItem(QStringLiteral("F%1").arg(1000 + r * 7)));
            // The eight names repeat with a counter, five times each, so no two rows have the same
            // name: r = 9 gives "Aven Armand 2", with number F1063 and length 3433.
            model_->setItem(r, 1,
                            new QStandardItem(QString::fromUtf8(names[r % 8]) + QStringLiteral(" %1").arg(r / 8 + 1)));
            model_->setItem(r, 2, new QStandardItem(QString::number((r * 937) % 5000)));
        }
        grid_ = new DemoGrid(this);
        grid_->setObjectName(QStringLiteral("BROWSER"));
        header_ = new ui::SortCaptionHeader(grid_);
        // The header goes in before setModel(), so that the view gives the model to this header
        // along with the grid.
        grid_->setHorizontalHeader(header_);
        grid_->setModel(model_);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid_->verticalHeader()->setDefaultSectionSize(20);
        grid_->setColumnWidth(0, 80);
        grid_->setColumnWidth(1, 200);
        header_->setStretchLastSection(true);
        int height = 0;
        for (int c = 0; c < 3; ++c) {
            const ui::MarkerCaption caption =
                ui::markerCaption(model_->headerData(c, Qt::Horizontal).toString(), header_->font());
            header_->setMarkerCaption(c, caption);
            height = caption.rowHeight();
        }
        header_->setCaptionHeight(height);
        // A header built by hand is not clickable by default in Qt, unlike the one a table view
        // makes for itself; sectionClicked comes only from clickable sections.
        header_->setSectionsClickable(true);
        // Only a click on the column now sorted turns the direction; any other column starts
        // ascending. From the start state (1, ascending), a click on 1 gives descending, a click
        // on 0 then sorts 0 ascending, and a click on 1 sorts that ascending again.
        connect(header_, &QHeaderView::sectionClicked, this,
                [this](int c) { sortBy(c, c == sorted_ ? !ascending_ : true); });
        // Sorted before the current cell is set: sorting carries the current index along with its
        // record, so a cell chosen earlier could end up away from the top row.
        sortBy(1, true);
        grid_->setCurrentIndex(model_->index(0, 0));

        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(2);
        const std::pair<ui::NavButton*, int> navs[] = {
            {new NAVGOTOPBUTTON(this, QStringLiteral("PBTOP")), 1198},
            {new NAVSKIPPREVBUTTON(this, QStringLiteral("PBPREV")), 1199},
            {new NAVSKIPNEXTBUTTON(this, QStringLiteral("PBNEXT")), 1200},
            {new NAVGOBOTTOMBUTTON(this, QStringLiteral("PBBOTTOM")), 1201},
        };
        for (const auto& [b, text] : navs) {
            b->setFixedSize(26, 20);  // 17 x 12 dialog units
            b->setToolTip(KELTXT(text));
            buttons->addWidget(b);
        }
        buttons->addStretch();
        auto* row = new QHBoxLayout;
        row->addWidget(grid_);
        row->addLayout(buttons);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(row);
        status_ = new QLabel(this);
        layout->addWidget(status_);
        // The selection model exists only once the model is set, and another setModel() would
        // replace it and lose this connection. The current cell was set before connecting, so the
        // first text is written by hand below.
        connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& i) { status_->setText(QStringLiteral("Record %1 of 40").arg(i.row() + 1)); });
        status_->setText(QStringLiteral("Record 1 of 40"));
        resize(420, 320);
    }
    ui::NavigationGrid* BROWSER() const override { return grid_; }

private:
    // Colour, marker, row order and the two state fields change together here; the click handler
    // reads the fields to choose the next direction, so sorting the model directly would leave
    // them out of step.
    void sortBy(int column, bool ascending) {
        for (int c = 0; c < 3; ++c) {
            // The invalid QVariant takes the red off the column sorted before; without it each
            // caption once clicked would stay red.
            model_->setHeaderData(c, Qt::Horizontal, c == column ? QVariant(QBrush(Qt::red)) : QVariant(),
                                  Qt::ForegroundRole);
            header_->setMarker(c, c == column ? (ascending ? ui::kMarkerUp : ui::kMarkerDown) : QString());
        }
        model_->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        sorted_ = column;
        ascending_ = ascending;
    }

    QStandardItemModel* model_;
    DemoGrid* grid_;
    ui::SortCaptionHeader* header_;
    QLabel* status_;
    // -1 matches no column; the constructor's first sortBy() replaces it before a click can
    // arrive.
    int sorted_ = -1;
    bool ascending_ = true;
};

QWidget* openNavButtons(const QStringList&) { return new UIDEMONAVBUTTONSWIN; }

const uidemo::PageRegistration page{"navbuttons", "the grid navigation buttons beside a list with sort markers",
                                    openNavButtons};

}  // namespace

#include "page_navbuttons.moc"
