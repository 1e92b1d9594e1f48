#pragma once
// The modal list of a picture's EXIF tags, owned by the image link editor: one list in report view
// with the columns "Item", "Value" and "Description", full-row selection and grid lines, and the
// Close button. It holds no state and writes nothing; its opener appends the rows (group rows with
// image 1 of the small-image list, ICON_GREEN; tag rows ask for image 2, which the list lacks, and
// so show none). Captions are fixed in English.
#include <QIcon>
#include <QList>

#include "ui/newdialogwindow.h"

class CANCELPUSHBUTTON;
class QTableWidget;

class EXIFWINDOW : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    explicit EXIFWINDOW(QWidget* owner, void* extra = nullptr);
    ~EXIFWINDOW() override;

    // Modal (through the box service); returns when it is closed.
    int SHOW();

    QTableWidget* ODCEXIFLISTVIEW = nullptr;  // control 100
    CANCELPUSHBUTTON* OCCENDDIALOG = nullptr;  // control 101, "Close"
    // The list's small images, 16 x 16; image n of a row is entry n - 1, none when out of range.
    QList<QIcon> smallImages;

protected:
    // Adds the three columns (15, 20 and 20 characters wide) and the small-image list.
    void POSTINIT() override;
};
