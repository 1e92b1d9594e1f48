// The image link editor's preview: the load with the progress window, fit and zoom, printing on
// the application's printer, its set-up, and the external viewer.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/appobject.h"
#include "common/files.h"
#include "common/linkfiles.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "links/linkrecord.h"
#include "links/newimagerecordwin.h"
#include "ui/fabpaintlibctrl.h"
#include "ui/fabprinter.h"
#include "ui/hourglass.h"
#include "ui/kelfabpaintlib.h"
#include "ui/progress.h"
#include "winlib/modal.h"
#include "winlib/system.h"

using namespace kv::links;

namespace {

const QString kPrintJob = QStringLiteral("Image viewer Print Job");

}  // namespace

void NEWIMAGERECORDWIN::buildPreview() {
    ODCVIEWERCC = new FABPAINTLIBCTRL(this);
    ODCVIEWERCC->setObjectName(QStringLiteral("VIEWERCC"));
    ODCVIEWERCC->setAccessibleName(KELTXT(1145));
    ODCVIEWERCC->setMinimumSize(360, 240);
    ODCVIEWERCC->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Only the user's own clicks send this signal; a setChecked from code does not run fitClicked.
    connect(ODCCHBFITTOWINDOW, &QCheckBox::clicked, this, [this] { fitClicked(); });
}

void NEWIMAGERECORDWIN::resetPreview() {
    ODCVIEWERCC->IMAGEFIT(true);
    ODCVIEWERCC->WANTSCROLLBAR(true);
    ODCVIEWERCC->TRACKSELECTION(true);
}

// Hands the viewer a raw pointer while image_ stays the owner, and null for a missing or invalid
// picture. Needed again after each change of image_.
void NEWIMAGERECORDWIN::showPicture() { ODCVIEWERCC->IMAGE(image_ && image_->ISVALID() ? image_.get() : nullptr); }

// Returns whether the viewer ended up with a valid picture. An empty link skips the load and so
// ends in the same red message as a failed one.
bool NEWIMAGERECORDWIN::REFRESHPREVIEW2() {
    const QString folder = trimBlanks(ODCSLEIMPATH->text()), name = trimBlanks(ODCSLEIMNAME->text());
    if (image_) image_->DESTROY();
    // The viewer lets go of the old picture before the assignment to image_ below deletes that
    // object.
    ODCVIEWERCC->IMAGE(nullptr);
    bool shown = false;
    if (!(folder + name).isEmpty()) {
        // A file that leads nowhere is read as no file: the same message as a missing one.
        const QString file = linkFile(folder, name);
        // Lives to the end of this block, so the wait covers both the load and the first display.
        const ui::Hourglass wait;
        image_ = std::make_unique<KELFABPAINTLIB>(this);
        kv::loadWithProgress(this, *image_, file);
        showPicture();
        shown = ODCVIEWERCC->ISVALID();
    }
    if (shown) {
        // The red of an earlier failure stays in the style sheet until it is replaced, so black is
        // set back here.
        ODCFTMESSAGE->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));
        ODCFTMESSAGE->clear();
    } else {
        ODCFTMESSAGE->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        ODCFTMESSAGE->setText(KELTXT(4051));
    }
    return shown;
}

// Fitting and zooming by hand exclude each other: while the box is ticked both zoom buttons are
// disabled.
void NEWIMAGERECORDWIN::fitClicked() {
    const bool fit = ODCCHBFITTOWINDOW->isChecked();
    ODCVIEWERCC->IMAGEFIT(fit);
    OCCPBZOOMPLUS->setEnabled(!fit);
    OCCPBZOOMLESS->setEnabled(!fit);
}

void NEWIMAGERECORDWIN::PBZOOMPLUS() { ODCVIEWERCC->ZOOM(ui::zoomPlus(ODCVIEWERCC->ZOOM())); }

void NEWIMAGERECORDWIN::PBZOOMLESS() { ODCVIEWERCC->ZOOM(ui::zoomLess(ODCVIEWERCC->ZOOM())); }

void NEWIMAGERECORDWIN::PRINTERSETUP() {
    if (MYAPP* app = KELAPPOBJ()) app->PRTSETUP();
}

void NEWIMAGERECORDWIN::IMAGEPRINT() {
    if (!image_ || !image_->ISVALID()) return;
    const int answer = winlib::askYesNo(this, KELTXT(4063), KELTXT(4064));
    // Yes fits the picture to the page, No prints it without fitting, and any other answer prints
    // nothing.
    if (answer != winlib::BoxYes && answer != winlib::BoxNo) return;
    const MYAPP* app = KELAPPOBJ();
    FABPRINTER printer(kPrintJob, app ? app->GLOOPRINTDEV.get() : nullptr);
    printer.IMAGE(image_.get());
    printer.FITTOPAGE(answer == winlib::BoxYes);
    printer.GDI(false);
    printer.COPIES(1);
    bool printed = false;
    {
        // The inner block ends the hourglass before the error box below can open.
        const ui::Hourglass wait;
        printed = printer.START();
    }
    if (!printed) KELERRORBOX(KELTXT(4052));
}

void NEWIMAGERECORDWIN::PBEXTVIEW() {
    const MYAPP* app = KELAPPOBJ();
    const QString viewer = kv::findViewer(app ? app->GLOCEXTERNALVIEWER : QString());
    if (viewer.isEmpty()) {
        KELERRORBOX(KELTXT(4060));
        return;
    }
    const QString folder = trimBlanks(ODCSLEIMPATH->text()), name = trimBlanks(ODCSLEIMNAME->text());
    QString file = linkFile(folder, name);
    // A link that leads to no file still goes out as an absolute path, so the viewer is started
    // all the same.
    if (file.isEmpty()) file = kv::nativePath(absoluteLink(folder, name));
    winlib::startProgram(viewer, {file});
}
