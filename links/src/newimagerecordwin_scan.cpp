// The image link editor's scanning: the scanner object, Select Source, Acquire, the image
// received and its save as a file the link then points at.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "links/fabtwain.h"
#include "links/linkrecord.h"
#include "links/newimagerecordwin.h"
#include "links/scanfile.h"
#include "scan/scanfailure.h"
#include "ui/datesle.h"
#include "ui/iconbuttons.h"
#include "ui/kelfabpaintlib.h"
#include "ui/kellookupsle.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"

using namespace kv::links;

namespace {

// The filters of the save dialog; the third is chosen.
const char* const kSaveFilters[][2] = {
    {"*.bmp;*.jpg;*.pcx;*.tga;*.tif;*.png;*.pct;*.dib", "All Pictures"},
    {"*", "All files"},  // "*.*" on Linux leaves out names without a dot
    {"*.jpg", "JPG - JPEG - JFIF Compliant"},
    {"*.bmp", "BMP - OS/2 or Windows Bitmap"},
    {"*.tif", "TIF - Tagged Image File Format"},
    {"*.png", "PNG - Portable Network Graphics"},
    {"*.dib", "DIB - OS/2 or Windows DIB"},
};

winlib::IniFile* settingsFile() {
    const MYAPP* app = KELAPPOBJ();
    return app ? app->GLOOINIFILE.get() : nullptr;
}

void showRed(QLabel* line, const QString& text) {
    line->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    line->setText(text);
}

}  // namespace

void NEWIMAGERECORDWIN::INITTWAIN() {
    if (!OTWAIN) {
        // The stored name as it is (no probing while the editor opens): what Select Source writes
        // back when it is cancelled.
        winlib::IniFile* ini = settingsFile();
        const QString stored =
            ini ? ini->profileString(kv::ini::kScanner, kv::ini::kSource).value_or(QString()) : QString();
        OTWAIN = new FABTWAIN(this, stored.trimmed());
        OTWAIN->ONTWAINDIBACQUIRE = [this](const QImage& picture) { ONTWAINDIBACQUIRE(picture); };
        OTWAIN->ONTWAINERROR = [this](const scan::ScanFailure& failure) { ONTWAINERROR(failure); };
    }
    const bool available = OTWAIN->ISTWAINAVAILABLE();
    OCCPBSCAN->setEnabled(available);
    OCCPBSELECTSOURCE->setEnabled(available);
}

void NEWIMAGERECORDWIN::PBSELECTSOURCE() {
    if (!OTWAIN) return;
    OTWAIN->SELECTSOURCE();
    // Under the settings file's lock: another program's keys written meanwhile stay.
    if (winlib::IniFile* ini = settingsFile())
        ini->writeString(kv::ini::kScanner, kv::ini::kSource, OTWAIN->SOURCENAME());
}

void NEWIMAGERECORDWIN::PBSCAN() {
    if (!OTWAIN) return;
    winlib::IniFile* ini = settingsFile();
    QString name = ini ? ini->readString(kv::ini::kScanner, kv::ini::kSource) : QString();
    if (name.isEmpty() || name.startsWith(u'<')) name.clear();
    OTWAIN->setSOURCENAME(name);
    OTWAIN->MODALACQUIRE();
}

void NEWIMAGERECORDWIN::ONTWAINDIBACQUIRE(const QImage& picture) {
    auto scanned = std::make_unique<KELFABPAINTLIB>(this);
    scanned->CREATEFROMHANDLE(picture);
    image_ = std::move(scanned);
    showPicture();
    if (image_->ISVALID()) {
        ODCFTMESSAGE->clear();
        const QPointer<NEWIMAGERECORDWIN> self(this);  // a logout may close the editor meanwhile
        if (SAVEIMAGENASCAN() || !self) return;
        image_->DESTROY();
        showPicture();
    }
    showRed(ODCFTMESSAGE, KELTXT(4051));
}

bool NEWIMAGERECORDWIN::SAVEIMAGENASCAN() {
    QStringList filters;
    for (const auto& f : kSaveFilters)
        filters << QStringLiteral("%1 (%2)").arg(QLatin1String(f[1]), QString::fromLatin1(f[0]).replace(u';', u' '));
    // Asked again after a refused name or a failed write, until the user gives up: the scan is not lost.
    for (;;) {
        OwnedFileDialog dialog(this, KELTXT(1345));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilters(filters);
        dialog->selectNameFilter(filters.value(2));
        dialog->setDefaultSuffix(QStringLiteral("JPG"));
        dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog->selectFile(QStringLiteral("*.jpg"));
        const std::optional<QString> picked = dialog.run();
        if (!picked) return false;
        QString chosen = trimBlanks(*picked);
        if (chosen.isEmpty()) return false;
        if (KELEXTRACTFILEEXT(chosen).isEmpty()) chosen += QStringLiteral(".JPG");
        const QString folder = KELABS2RELPATH(programDir(), KELFOLDEROFPATH(chosen));
        const QString name = KELFILENAMEOFPATH(chosen);
        // The edits would cut a longer folder or name, the tables could not hold the characters.
        if (folder.size() > kFolderWidth || name.size() > kNameWidth || folder.size() + name.size() > kLinkWidth) {
            refuse({4055, nullptr});
            continue;
        }
        if (!storable(folder) || !storable(name)) {
            refuse({4187, nullptr});
            continue;
        }
        if (!writeScannedImage(*image_, chosen)) {
            KELERRORBOX(KELTXT(4070));
            continue;
        }
        ODCSLEIMNAME->setText(name);
        ODCSLEIMPATH->setText(folder);
        showTypeIcon(ODCFI_FILETYPE, chosen);
        ODCSLEIMDATE->setVALUE(QDate::currentDate());
        ODCSLEIMAUTHOR->setFocus(Qt::OtherFocusReason);
        return true;
    }
}

void NEWIMAGERECORDWIN::ONTWAINERROR(const scan::ScanFailure& failure) {
    winlib::BoxRequest box;
    box.caption = QStringLiteral("ERROR");
    box.text = failure.message();
    box.icon = winlib::BoxIcon::Error;
    box.owner = this;
    winlib::messageBox(box);
}
