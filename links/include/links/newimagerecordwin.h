#pragma once
// The modal editor of one image link: category, folder and file name, author, description and
// date, a preview of the picture, fields filled from a browsed picture and its EXIF tags, and the
// copy of the file into a chosen folder, linked in place of the file chosen. Resizable; its size
// is kept. Closing with changes asks first (also when the session ends).
#include <QDate>
#include <QString>

#include <memory>

#include "ui/newdtadlgsizeable.h"
#include "ui/sessionguard.h"

class DBSERVER;
class DATESLE;
class FABPAINTLIBCTRL;
class FABTWAIN;
class ICONPUSHBUTTON;
class KELFABPAINTLIB;
class KELLOOKUPSLE;
class KELSINGLELINEEDIT;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv::links {
class LinkEditorOwner;
}
namespace scan {
struct ScanFailure;
}

class NEWIMAGERECORDWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    NEWIMAGERECORDWIN(kv::links::LinkEditorOwner* owner, void* id, DBSERVER* server, void* extra = nullptr);
    ~NEWIMAGERECORDWIN() override;

    // Shows the dialog modally; returns when it has closed.
    void SHOW();
    // The first focus, queued by SHOW once the dialog is on screen: the folder edit.
    void FIRSTFOCUS();

    Q_INVOKABLE void PBCHERCHER();
    Q_INVOKABLE void PBBESTEMMING();
    Q_INVOKABLE void PBSAVE();
    Q_INVOKABLE void PBEXIFWINDOW();

    // ---- preview, zoom, printing and the external viewer (newimagerecordwin_preview.cpp)
    // Loads the linked picture into the preview with the progress window; false (and text 4051 in
    // red) when it cannot be shown.
    bool REFRESHPREVIEW2();
    Q_INVOKABLE void PBZOOMPLUS();
    Q_INVOKABLE void PBZOOMLESS();
    Q_INVOKABLE void PRINTERSETUP();
    Q_INVOKABLE void IMAGEPRINT();
    Q_INVOKABLE void PBEXTVIEW();
    // The fit switch clicked (the dialog's click event).
    void fitClicked();

    // Scanning (newimagerecordwin_scan.cpp): the scanner object made by POSTINIT, the two buttons,
    // the image received, its save and the scanner's errors.
    void INITTWAIN();
    Q_INVOKABLE void PBSELECTSOURCE();
    Q_INVOKABLE void PBSCAN();
    void ONTWAINDIBACQUIRE(const QImage& picture);
    bool SAVEIMAGENASCAN();
    void ONTWAINERROR(const scan::ScanFailure& failure);
    FABTWAIN* OTWAIN = nullptr;

    // The close guard: true when nothing differs from the snapshot or the user agreed to discard.
    bool discardAllowed();
    // What the end of the session asks: false when the dialog must stay (the session is told).
    bool sessionMayEnd(bool mayAsk);
    // Whether the controls differ from the snapshot (file name, folder, date, author, description).
    bool changed() const;

    // ---- controls 100 to 132
    QGroupBox* ODCRBGCATEGORIE = nullptr;
    QRadioButton* OCCRBCATPHOTO = nullptr;
    QRadioButton* OCCRBCATTOPO = nullptr;
    QRadioButton* OCCRBCATDIVERS = nullptr;
    QLineEdit* ODCSLEIMPATH = nullptr;
    QLineEdit* ODCSLEIMNAME = nullptr;
    KELLOOKUPSLE* ODCSLEIMAUTHOR = nullptr;
    KELSINGLELINEEDIT* ODCSLEIMDESCR = nullptr;
    DATESLE* ODCSLEIMDATE = nullptr;
    QCheckBox* ODCCHBSAVECOPY = nullptr;
    QLineEdit* ODCSLESAVECOPYPATH = nullptr;
    ICONPUSHBUTTON* OCCPBCHERCHER = nullptr;
    ICONPUSHBUTTON* OCCPBSCAN = nullptr;
    ICONPUSHBUTTON* OCCPBSELECTSOURCE = nullptr;
    QPushButton* OCCPBBESTEMMING = nullptr;
    ICONPUSHBUTTON* OCCPBEXIFWINDOW = nullptr;
    QCheckBox* ODCCHBFITTOWINDOW = nullptr;
    QGroupBox* ODCZOOMGROUP = nullptr;
    QPushButton* OCCPBZOOMPLUS = nullptr;
    QPushButton* OCCPBZOOMLESS = nullptr;
    ICONPUSHBUTTON* OCCPRINTERSETUP = nullptr;
    ICONPUSHBUTTON* OCCIMAGEPRINT = nullptr;
    ICONPUSHBUTTON* OCCPBEXTVIEW = nullptr;
    ICONPUSHBUTTON* OCCPBSAVE = nullptr;
    ICONPUSHBUTTON* OCCENDWINDOW = nullptr;
    FABPAINTLIBCTRL* ODCVIEWERCC = nullptr;
    QLabel* ODCFIXEDTEXT3 = nullptr;
    QLabel* ODCFIXEDTEXT4 = nullptr;
    QLabel* ODCFIXEDTEXT6 = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;
    QLabel* ODCFIXEDTEXT5 = nullptr;
    QLabel* ODCFTMESSAGE = nullptr;
    QLabel* ODCFI_FILETYPE = nullptr;

    // The picture on show (empty when none).
    KELFABPAINTLIB* OIMAGE() const { return image_.get(); }

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;

private:
    struct Snapshot {
        QString name, folder, date, author, descr;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot current() const;
    void takeSnapshot() { snapshot_ = current(); }
    void copySwitchClicked();
    // The preview control, made and connected; its start as the dialog is filled; the picture
    // held shown in it.
    void buildPreview();
    void resetPreview();
    void showPicture();
    void applyExif(const QString& file);

    kv::links::LinkEditorOwner* owner_;
    DBSERVER* server_;
    QButtonGroup* categories_ = nullptr;
    std::unique_ptr<KELFABPAINTLIB> image_;
    Snapshot snapshot_;
    // Asked by the main window at the end of the session, before its own question.
    ui::SessionGuard sessionGuard_{[this](bool mayAsk) { return !isVisible() || sessionMayEnd(mayAsk); }};
};
