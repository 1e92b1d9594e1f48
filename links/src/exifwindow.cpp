/*
 * Shows a modal window with a read-only table of three columns and a Close button. The constructor
 * builds the widgets and the layout; POSTINIT then gives the table its columns and derives the
 * column widths and the table's smallest size from its font. SHOW makes sure that step is done,
 * centres the window and returns the result of the modal run. The code sets headings and sizes but
 * puts no rows in the table.
 */
#include "links/exifwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogunits.h"
#include "ui/iconbuttons.h"
#include "ui/iconclasses.h"
#include "winlib/modal.h"

namespace {

// The width is held in characters, not pixels, so that the columns grow with the font.
struct Column {
    const char* caption;
    int characters;
};
constexpr Column kColumns[] = {{"Item", 15}, {"Value", 20}, {"Description", 20}};

}  // namespace

EXIFWINDOW::EXIFWINDOW(QWidget* owner, void*) : NEWDIALOGWINDOW(owner, true) {
    setObjectName(QStringLiteral("EXIFWindow"));
    setWindowTitle(QStringLiteral("EXIF INFO"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    ODCEXIFLISTVIEW = new QTableWidget(this);
    ODCEXIFLISTVIEW->setObjectName(QStringLiteral("EXIFLISTVIEW"));
    ODCEXIFLISTVIEW->setAccessibleName(QStringLiteral("EXIF INFO"));
    ODCEXIFLISTVIEW->setSelectionBehavior(QAbstractItemView::SelectRows);
    ODCEXIFLISTVIEW->setSelectionMode(QAbstractItemView::SingleSelection);
    ODCEXIFLISTVIEW->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ODCEXIFLISTVIEW->setShowGrid(true);
    ODCEXIFLISTVIEW->setSortingEnabled(false);
    ODCEXIFLISTVIEW->setWordWrap(false);
    ODCEXIFLISTVIEW->setTabKeyNavigation(false);
    ODCEXIFLISTVIEW->verticalHeader()->hide();
    // With fixed sections the rows keep the default height set below, which POSTINIT multiplies by
    // sixteen for the minimum height.
    ODCEXIFLISTVIEW->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows as close as a list view's: the text and its 16-pixel icon.
    ODCEXIFLISTVIEW->verticalHeader()->setDefaultSectionSize(std::max(18, ODCEXIFLISTVIEW->fontMetrics().height() + 4));
    ODCEXIFLISTVIEW->horizontalHeader()->setHighlightSections(false);
    ODCEXIFLISTVIEW->setIconSize(QSize(16, 16));

    OCCENDDIALOG = new CANCELPUSHBUTTON(this, QStringLiteral("ENDDIALOG"), {}, {}, QStringLiteral("Close"));
    OCCENDDIALOG->setMinimumSize(110, 28);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OCCENDDIALOG);
    auto* all = new QVBoxLayout(this);
    all->addWidget(ODCEXIFLISTVIEW, 1);
    all->addLayout(buttons);
}

EXIFWINDOW::~EXIFWINDOW() = default;

void EXIFWINDOW::POSTINIT() {
    ODCEXIFLISTVIEW->setColumnCount(int(std::size(kColumns)));
    // Widths in characters of the list's font, as a list view measures them.
    const ui::DialogUnits units(ODCEXIFLISTVIEW->font());
    int width = 0;
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        ODCEXIFLISTVIEW->setHorizontalHeaderItem(i, new QTableWidgetItem(QString::fromLatin1(kColumns[i].caption)));
        // With a base width of 6 pixels the columns get 90, 120 and 120 pixels, and width ends at
        // 330.
        const int w = kColumns[i].characters * units.baseWidth();
        ODCEXIFLISTVIEW->setColumnWidth(i, w);
        width += w;
    }
    ODCEXIFLISTVIEW->horizontalHeader()->setStretchLastSection(false);
    smallImages = {ICON_GREEN(0, 16, 16).handle()};
    // Room for the three columns and about sixteen rows.
    const int frame = 2 * ODCEXIFLISTVIEW->frameWidth();
    // The vertical scroll bar's width is added in advance, so that its appearance does not take
    // room from the columns and bring up a horizontal one.
    ODCEXIFLISTVIEW->setMinimumSize(width + frame + ODCEXIFLISTVIEW->verticalScrollBar()->sizeHint().width(),
                                    ODCEXIFLISTVIEW->horizontalHeader()->sizeHint().height() +
                                        16 * ODCEXIFLISTVIEW->verticalHeader()->defaultSectionSize() + frame);
    NEWDIALOGWINDOW::POSTINIT();
}

int EXIFWINDOW::SHOW() {
    // The minimum size is set in POSTINIT, so centring before it would work with the wrong size.
    ensurePostInit();
    CENTER();
    return winlib::execDialog(*this);
}
