#pragma once
// The modal editor of one image link: category, folder and file name, author, description and
// date, a preview of the picture, fields filled from a browsed picture and its EXIF tags, and the
// copy of the file into a chosen folder, linked in place of the file chosen. Resizable; its size
// is kept. Closing with changes asks first (also when the session ends).
#include <QDate>
#include <QString>

#include <memory>

#include "ui/newdtadlgsizeable.h"

class DBSERVER;
class DATESLE;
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
class QScrollArea;
class QSessionManager;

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
    // Loads the linked picture into the preview, fitted, without progress; false (and text 4051 in
    // red) when it cannot be shown.
    bool REFRESHPREVIEW2();
    // Come with the scanning, EXIF window, zoom, print and viewer: placed, doing nothing yet.
    Q_INVOKABLE void PBEXIFWINDOW() {}
    Q_INVOKABLE void PBZOOMPLUS() {}
    Q_INVOKABLE void PBZOOMLESS() {}
    Q_INVOKABLE void PRINTERSETUP() {}
    Q_INVOKABLE void IMAGEPRINT() {}
    Q_INVOKABLE void PBEXTVIEW() {}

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
    QLabel* ODCVIEWERCC = nullptr;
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Snapshot {
        QString name, folder, date, author, descr;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot current() const;
    void takeSnapshot() { snapshot_ = current(); }
    void copySwitchClicked();
    void showPicture();
    void applyExif(const QString& file);
    void commitData(QSessionManager& manager);

    kv::links::LinkEditorOwner* owner_;
    DBSERVER* server_;
    QScrollArea* viewerArea_ = nullptr;
    QButtonGroup* categories_ = nullptr;
    std::unique_ptr<KELFABPAINTLIB> image_;
    Snapshot snapshot_;
};
