// The image link editor's EXIF button: the tags of the picture on show, listed by group in the
// EXIF window.
#include <QTableWidget>

#include <algorithm>

#include "links/exifwindow.h"
#include "links/newimagerecordwin.h"
#include "ui/kelfabpaintlib.h"

namespace {

constexpr qsizetype kTipLimit = 300;

// Appends one row: the texts across, image n of the window's small images in the first column
// (none when the list has no such image).
void appendRow(EXIFWINDOW& window, const QStringList& texts, int image) {
    QTableWidget* list = window.ODCEXIFLISTVIEW;
    const int row = list->rowCount();
    list->insertRow(row);
    for (int column = 0; column < texts.size() && column < list->columnCount(); ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        // A text too wide for its column is read in its tip, unless it is too long for one (the
        // maker note's bytes).
        if (column > 0 && texts[column].size() <= kTipLimit) item->setToolTip(texts[column]);
        if (column == 0 && image >= 1 && image <= window.smallImages.size())
            item->setIcon(window.smallImages[image - 1]);
        list->setItem(row, column, item);
    }
}

// Empty, or blanks only.
bool blank(const QString& value) {
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c == u' '; });
}

}  // namespace

void NEWIMAGERECORDWIN::PBEXIFWINDOW() {
    EXIFWINDOW window(this);
    window.ensurePostInit();
    // Before any picture was chosen or scanned an empty image object answers: no tags.
    KELFABPAINTLIB none;
    KELFABPAINTLIB& picture = OIMAGE() ? *OIMAGE() : none;
    struct Group {
        const char* name;
        int code;
    };
    for (const Group group : {Group{"Main", 1}, Group{"EXIF", 2}, Group{"MakerNote", 4}}) {
        picture.EXIFMODEL(group.code);
        const int count = picture.EXIFTAGCOUNT();
        const int places = group.code == 1 ? 10 : group.code == 2 ? 2 * count : count;
        appendRow(window, {QString::fromLatin1(group.name)}, 1);
        for (int place = 0; place < places; ++place) {
            const QString value = picture.EXIFGETTAGVALUE(place);
            if (blank(value)) continue;
            appendRow(window, {picture.EXIFGETTAGSHORTNAME(place), value, picture.EXIFGETTAGDESCRIPTION(place)}, 2);
        }
    }
    window.SHOW();
}
