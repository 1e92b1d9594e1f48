// Page "resources": every icon and bitmap class's picture under its class name, the tool-bar strip
// with its picture numbers (from 1) and the two wait animations.
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/bitmapclasses.h"
#include "ui/newdialogwindow.h"
#include "ui/pictures.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

// The tip also serves as the accessible name, since a label that holds only a picture has no text
// to offer.
QLabel* pictureLabel(const QPixmap& pixmap, const QString& tip, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(pixmap);
    l->setAlignment(Qt::AlignCenter);
    l->setToolTip(tip);
    l->setAccessibleName(tip);
    return l;
}

// The strip at twice its size with each picture's number below it.
QPixmap numberedStrip() {
    RIBBONKEL strip;
    const int cell = 34;
    // Two rows of 33 cells, each 32 pixels of picture with 14 below for its number, give 1122 x 92
    // pixels. That holds 66 pictures; with more, the height must grow too.
    QPixmap out(cell * 33, 2 * (32 + 14));
    out.fill(Qt::white);
    QPainter p(&out);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    for (int n = 1; n <= RIBBONKEL::kPictures; ++n) {
        // Numbers start at 1 but cells at 0, hence n - 1: picture 33 ends the first row at column
        // 32, and picture 34 starts the second at column 0, drawn at y = 46 with its number at y =
        // 78.
        const int row = (n - 1) / 33, col = (n - 1) % 33;
        p.drawPixmap(QRect(col * cell + 1, row * 46, 32, 32), strip.picture(n));
        p.drawText(QRect(col * cell, row * 46 + 32, cell, 13), Qt::AlignCenter, QString::number(n));
    }
    return out;
}

class UIDEMORESOURCESWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UIDEMORESOURCESWIN() {
        auto* layout = new QVBoxLayout(this);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("SCROLLPICTURES"));
        auto* inner = new QWidget;
        auto* grid = new QGridLayout(inner);
        grid->setSpacing(2);
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.7);
        int i = 0;
        const int columns = 10;
        for (const ui::PictureClass& c : ui::pictureClasses()) {
            const QString name = QString::fromLatin1(c.className);
            // The strip is left out here because it gets its own numbered view below. The continue
            // comes before ++i, so it leaves no gap in the grid.
            if (name == QLatin1String("RIBBONKEL")) continue;
            const QPixmap pixmap = QPixmap::fromImage(ui::resourcePicture(QString::fromLatin1(c.resourceName)));
            auto* cell = new QWidget(inner);
            auto* v = new QVBoxLayout(cell);
            v->setContentsMargins(1, 1, 1, 1);
            v->setSpacing(0);
            v->addWidget(pictureLabel(
                pixmap, QStringLiteral("%1 (%2x%3)").arg(name).arg(pixmap.width()).arg(pixmap.height()), cell));
            auto* caption = new QLabel(name, cell);
            caption->setFont(small);
            caption->setAlignment(Qt::AlignCenter);
            v->addWidget(caption);
            // Ten cells of 114 with 2 pixels between them take 1158 pixels: enough for the 1122 of
            // the strip that spans them, and within the window's width of 1250.
            cell->setFixedWidth(114);
            grid->addWidget(cell, i / columns, i % columns);
            ++i;
        }
        // This row lies below the last cell in every case: 23 cells end in row 2 and the strip's
        // caption goes to row 3. With exactly 20, row 2 stays empty and the caption still goes to
        // row 3.
        const int stripRow = i / columns + 1;
        grid->addWidget(
            new QLabel(QStringLiteral("RIBBONKEL, pictures numbered from 1 as the tool bars use them:"), inner),
            stripRow, 0, 1, columns);
        grid->addWidget(pictureLabel(numberedStrip(), QStringLiteral("RIBBONKEL"), inner), stripRow + 1, 0, 1, columns,
                        Qt::AlignLeft);
        grid->addWidget(new QLabel(QStringLiteral("Wait animations ANIM_HOURGLASS and ANIM_ZOEKEN:"), inner),
                        stripRow + 2, 0, 1, columns);
        grid->addWidget(pictureLabel(QPixmap::fromImage(ui::resourcePicture(QStringLiteral("ANIM_HOURGLASS"))),
                                     QStringLiteral("ANIM_HOURGLASS"), inner),
                        stripRow + 3, 0, 1, 4, Qt::AlignLeft);
        // Shares the row with the first animation: that one spans columns 0 to 3, this one 4 to 7.
        grid->addWidget(pictureLabel(QPixmap::fromImage(ui::resourcePicture(QStringLiteral("ANIM_ZOEKEN"))),
                                     QStringLiteral("ANIM_ZOEKEN"), inner),
                        stripRow + 3, 4, 1, 4, Qt::AlignLeft | Qt::AlignTop);
        // Comes after the grid is filled, because the scroll area sizes the widget from its layout
        // at this call. It also takes ownership of inner, which had no parent until now.
        scroll->setWidget(inner);
        layout->addWidget(scroll);
        resize(1250, 760);
    }

protected:
    void POSTINIT() override {
        NEWDIALOGWINDOW::POSTINIT();
        // Set after the base class has done its own start-up, so that this choice of focus comes
        // last; the keys then scroll the pictures at once.
        findChild<QScrollArea*>()->setFocus();
    }
};

QWidget* openResources(const QStringList&) { return new UIDEMORESOURCESWIN; }

const uidemo::PageRegistration page{"resources", "every icon and bitmap of the resources", openResources};

}  // namespace

#include "page_resources.moc"
