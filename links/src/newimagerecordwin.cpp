/*
 * Lets the user edit one picture link: category, folder, name, author, description and date, with
 * a preview and an optional copy of the file to another folder. POSTINIT fills the edits from the
 * server's current record, or blank for a new one, and takes a snapshot; browsing fills them from
 * a chosen file and its EXIF tags. PBSAVE checks the input, copies the file if asked and only then
 * writes the record through writeAndReport, so a failed copy leaves the table alone. changed
 * compares the edits with the snapshot, and closing or ending the session asks before differing
 * input is dropped.
 */
#include "links/newimagerecordwin.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "image/exiftags.h"
#include "links/linkowner.h"
#include "links/linkrecord.h"
#include "ui/datesle.h"
#include "ui/fabpaintlibctrl.h"
#include "ui/iconbuttons.h"
#include "ui/kelfabpaintlib.h"
#include "ui/kellookupsle.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/dbserver.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"

using namespace kv::links;

namespace {

// Also the name under which the author edit keeps its history, so a change would cut it off from
// the remembered entries.
const QString kWindow = QStringLiteral("NEWIMAGERECORDWIN");

// The filters of the open-file dialog, the first one chosen.
const char* const kFilters[][2] = {
    {"*.bmp;*.jpg;*.jpeg;*.pcx;*.tga;*.tif;*.tiff;*.png;*.pct;*.dib", "All Pictures"},
    {"*", "All files"},  // "*.*" on Linux leaves out names without a dot
    {"*.bmp", "BMP - OS/2 or Windows Bitmap"},
    {"*.jpg", "JPG - JFIF Compliant"},
    {"*.jpeg", "JPEG - JFIF Compliant"},
    {"*.pcx", "PCX - Zsoft Paintbrush"},
    {"*.tga", "TGA - Truevision Targa"},
    {"*.tif", "TIF - Tagged Image File Format"},
    {"*.tiff", "TIFF - Tagged Image File Format"},
    {"*.png", "PNG - Portable Network Graphics"},
    {"*.pct", "PCT - Macintosh PICT"},
    {"*.dib", "DIB - OS/2 or Windows DIB"},
};

// A caption or tip of 0 means none: the button is made without text or without a tooltip.
template <class Button>
Button* button(QWidget* owner, const char* command, int caption, int tip) {
    auto* b = new Button(owner, QString::fromLatin1(command), QPoint(), QSize(), caption ? KELTXT(caption) : QString());
    if (tip) b->setToolTip(KELTXT(tip));
    return b;
}

// The same folder, however spelled: the program folder or one in it.
QString canonicalFolder(const QString& storedOrNative) {
    const QString native = kv::nativePath(KELREL2ABSPATH(programDir(), storedOrNative));
    if (native.isEmpty()) return {};
    // canonicalFilePath resolves links and dots but is empty for a path that does not exist, where
    // the absolute path has to do. The slash at the end lets forbiddenCopyFolder compare whole
    // folder names: "/tmp/kv/" is no prefix of "/tmp/kv2/".
    const QString canonical = QFileInfo(native).canonicalFilePath();
    return (canonical.isEmpty() ? QFileInfo(native).absoluteFilePath() : canonical) + u'/';
}

// A folder where copies must not go: the program folder itself, or the temporary folder whose
// pictures the program erases.
bool forbiddenCopyFolder(const QString& folder) {
    const QString f = canonicalFolder(folder);
    // A path that gives no native form is not forbidden here; PBSAVE tests before this call that
    // the folder exists.
    if (f.isEmpty()) return false;
    const QString program = canonicalFolder(programDir());
    // The program folder is barred by equality, so a folder inside it may take copies; the
    // temporary folder is barred with what lies below it.
    if (!program.isEmpty() && f == program) return true;
    const MYAPP* app = KELAPPOBJ();
    const QString temp = app && !app->GLOCTEMPDIR.isEmpty() ? canonicalFolder(app->GLOCTEMPDIR) : QString();
    return !temp.isEmpty() && f.startsWith(temp);
}

bool sameFile(const QString& a, const QString& b) {
    const QString na = kv::nativePath(a), nb = kv::nativePath(b);
    if (na.isEmpty() || nb.isEmpty()) return false;
    if (na == nb) return true;
    // Two spellings of one file, such as through a symbolic link, meet in the canonical path. It
    // is empty for a missing file, and without the test for that two missing files would count as
    // the same.
    const QString ca = QFileInfo(na).canonicalFilePath(), cb = QFileInfo(nb).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

}  // namespace

NEWIMAGERECORDWIN::NEWIMAGERECORDWIN(LinkEditorOwner* owner, void*, DBSERVER* server, void*)
    : NEWDTADLGSIZEABLE(owner ? owner->pageWidget() : nullptr), owner_(owner), server_(server) {
    prepareEditor(this, kWindow, 1145);

    ODCRBGCATEGORIE = new QGroupBox(KELTXT(1138), this);
    ODCRBGCATEGORIE->setObjectName(QStringLiteral("RBGCATEGORIE"));
    OCCRBCATPHOTO = new QRadioButton(KELTXT(1139), ODCRBGCATEGORIE);
    OCCRBCATPHOTO->setObjectName(QStringLiteral("RBCATPHOTO"));
    OCCRBCATTOPO = new QRadioButton(KELTXT(1140), ODCRBGCATEGORIE);
    OCCRBCATTOPO->setObjectName(QStringLiteral("RBCATTOPO"));
    OCCRBCATDIVERS = new QRadioButton(KELTXT(1141), ODCRBGCATEGORIE);
    OCCRBCATDIVERS->setObjectName(QStringLiteral("RBCATDIVERS"));
    // The group lets POSTINIT switch exclusiveness off while it sets the buttons.
    categories_ = new QButtonGroup(this);
    for (QRadioButton* r : {OCCRBCATPHOTO, OCCRBCATTOPO, OCCRBCATDIVERS}) categories_->addButton(r);
    auto* radios = new QHBoxLayout(ODCRBGCATEGORIE);
    for (QRadioButton* r : {OCCRBCATPHOTO, OCCRBCATTOPO, OCCRBCATDIVERS}) radios->addWidget(r);
    radios->addStretch(1);

    ODCSLEIMPATH = new QLineEdit(this);
    ODCSLEIMPATH->setObjectName(QStringLiteral("SLEIMPATH"));
    ODCSLEIMPATH->setToolTip(KELTXT(1132));
    // QLineEdit applies this limit to setText as well as to typing, so PBSAVE has to test only the
    // sum of folder and name.
    ODCSLEIMPATH->setMaxLength(kFolderWidth);
    ODCSLEIMNAME = new QLineEdit(this);
    ODCSLEIMNAME->setObjectName(QStringLiteral("SLEIMNAME"));
    ODCSLEIMNAME->setToolTip(KELTXT(1134));
    ODCSLEIMNAME->setMaxLength(kNameWidth);
    ODCSLEIMAUTHOR = new KELLOOKUPSLE(this, QStringLiteral("SLEIMAUTHOR"));
    ODCSLEIMAUTHOR->setHistoryWindow(kWindow);
    ODCSLEIMAUTHOR->setToolTip(KELTXT(1135));
    ODCSLEIMAUTHOR->setMaxLength(60);
    ODCSLEIMDESCR = makeEdit<KELSINGLELINEEDIT>(this, "SLEIMDESCR", 1136, 80);
    ODCSLEIMDATE = makeEdit<DATESLE>(this, "SLEIMDATE", 1131);
    if (server_) {
        ODCSLEIMAUTHOR->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("IMAUTHOR")));
        ODCSLEIMDESCR->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("IMDESCR")));
    }

    ODCCHBSAVECOPY = new QCheckBox(KELTXT(1501), this);
    ODCCHBSAVECOPY->setObjectName(QStringLiteral("CHBSAVECOPY"));
    ODCSLESAVECOPYPATH = new QLineEdit(this);
    ODCSLESAVECOPYPATH->setObjectName(QStringLiteral("SLESAVECOPYPATH"));
    ODCSLESAVECOPYPATH->setToolTip(KELTXT(1502));
    ODCSLESAVECOPYPATH->setAccessibleName(KELTXT(1501));
    // It stays disabled, so its text comes from copySwitchClicked or PBBESTEMMING and not from
    // typing.
    ODCSLESAVECOPYPATH->setEnabled(false);

    OCCPBCHERCHER = button<FILEOPENPUSHBUTTON>(this, "PBCHERCHER", 1339, 1133);
    OCCPBSCAN = button<SCANPUSHBUTTON>(this, "PBSCAN", 1340, 1341);
    OCCPBSELECTSOURCE = button<SCANSELECTPUSHBUTTON>(this, "PBSELECTSOURCE", 1342, 1343);
    OCCPBBESTEMMING = new QPushButton(KELTXT(1272), this);
    OCCPBBESTEMMING->setObjectName(QStringLiteral("PBBESTEMMING"));
    OCCPBBESTEMMING->setToolTip(KELTXT(1273));
    OCCPBEXIFWINDOW = button<INFOPUSHBUTTON>(this, "PBEXIFWINDOW", 0, 0);
    OCCPBEXIFWINDOW->setToolTip(QStringLiteral("EXIF-Info"));
    OCCPBEXIFWINDOW->setAccessibleName(QStringLiteral("EXIF-Info"));
    ODCCHBFITTOWINDOW = new QCheckBox(KELTXT(1146), this);
    ODCCHBFITTOWINDOW->setObjectName(QStringLiteral("CHBFITTOWINDOW"));
    ODCZOOMGROUP = new QGroupBox(QStringLiteral("Zoom Factor :"), this);
    ODCZOOMGROUP->setObjectName(QStringLiteral("ZOOMGROUP"));
    QFont bold8(QStringLiteral("Microsoft Sans Serif"), 8);
    bold8.setBold(true);
    OCCPBZOOMPLUS = new QPushButton(QStringLiteral("+"), ODCZOOMGROUP);
    OCCPBZOOMPLUS->setObjectName(QStringLiteral("PBZOOMPLUS"));
    OCCPBZOOMLESS = new QPushButton(QStringLiteral("-"), ODCZOOMGROUP);
    OCCPBZOOMLESS->setObjectName(QStringLiteral("PBZOOMLESS"));
    for (QPushButton* b : {OCCPBZOOMPLUS, OCCPBZOOMLESS}) b->setFont(bold8);
    OCCPBZOOMPLUS->setAccessibleName(QStringLiteral("Zoom +"));
    OCCPBZOOMLESS->setAccessibleName(QStringLiteral("Zoom -"));
    auto* zoom = new QHBoxLayout(ODCZOOMGROUP);
    zoom->addWidget(OCCPBZOOMPLUS);
    zoom->addWidget(OCCPBZOOMLESS);
    OCCPRINTERSETUP = button<PRTSETUPPUSHBUTTON>(this, "PRINTERSETUP", 1147, 1148);
    OCCIMAGEPRINT = button<PRINTERPUSHBUTTON>(this, "IMAGEPRINT", 1149, 1150);
    OCCPBEXTVIEW = button<PAINTPUSHBUTTON>(this, "PBEXTVIEW", 1114, 1119);
    OCCPBSAVE = button<OKPUSHBUTTON>(this, "PBSAVE", 1008, 1008);
    OCCPBSAVE->setDefault(true);
    OCCENDWINDOW = button<CANCELPUSHBUTTON>(this, "ENDWINDOW", 1005, 1020);

    buildPreview();

    ODCFIXEDTEXT3 = fieldLabel(this, "FIXEDTEXT3", KELTXT(1127), ODCSLEIMPATH);
    ODCFIXEDTEXT4 = fieldLabel(this, "FIXEDTEXT4", KELTXT(1128), ODCSLEIMNAME);
    ODCFIXEDTEXT6 = fieldLabel(this, "FIXEDTEXT6", KELTXT(1129), ODCSLEIMAUTHOR);
    ODCFIXEDTEXT6->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    ODCFIXEDTEXT2 = fieldLabel(this, "FIXEDTEXT2", KELTXT(1130), ODCSLEIMDESCR);
    ODCFIXEDTEXT5 = fieldLabel(this, "FIXEDTEXT5", KELTXT(1126), ODCSLEIMDATE);
    ODCFTMESSAGE = new QLabel(QStringLiteral("Error"), this);
    ODCFTMESSAGE->setObjectName(QStringLiteral("FTMESSAGE"));
    ODCFTMESSAGE->setFont(bold8);
    ODCFI_FILETYPE = new QLabel(this);
    ODCFI_FILETYPE->setObjectName(QStringLiteral("FI_FILETYPE"));
    ODCFI_FILETYPE->setFixedSize(34, 34);

    // Left: the fields over the preview; right: the buttons, Save and Close at the bottom.
    auto* fields = new QGridLayout;
    fields->addWidget(ODCRBGCATEGORIE, 0, 0, 1, 3);
    fields->addWidget(ODCFI_FILETYPE, 0, 3, Qt::AlignRight | Qt::AlignVCenter);
    fields->addWidget(ODCFIXEDTEXT3, 1, 0);
    fields->addWidget(ODCSLEIMPATH, 1, 1, 1, 3);
    fields->addWidget(ODCFIXEDTEXT4, 2, 0);
    fields->addWidget(ODCSLEIMNAME, 2, 1, 1, 3);
    fields->addWidget(ODCFIXEDTEXT6, 3, 0);
    fields->addWidget(ODCSLEIMAUTHOR, 3, 1, 1, 3);
    fields->addWidget(ODCFIXEDTEXT2, 4, 0);
    fields->addWidget(ODCSLEIMDESCR, 4, 1, 1, 3);
    fields->addWidget(ODCFIXEDTEXT5, 5, 0);
    fields->addWidget(ODCSLEIMDATE, 5, 1);
    fields->addWidget(ODCCHBSAVECOPY, 6, 0, 1, 2);
    fields->addWidget(OCCPBBESTEMMING, 6, 3);
    fields->addWidget(ODCSLESAVECOPYPATH, 7, 0, 1, 4);
    fields->setColumnStretch(2, 1);
    ODCSLEIMDATE->setFixedWidth(110);

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(ODCFTMESSAGE);
    left->addWidget(ODCVIEWERCC, 1);

    auto* right = new QVBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{OCCPBCHERCHER, OCCPBSCAN, OCCPBSELECTSOURCE, OCCPBEXIFWINDOW,
                                         ODCCHBFITTOWINDOW, ODCZOOMGROUP, OCCPRINTERSETUP, OCCIMAGEPRINT, OCCPBEXTVIEW})
        right->addWidget(w);
    right->addStretch(1);
    right->addWidget(OCCPBSAVE);
    right->addWidget(OCCENDWINDOW);
    for (QPushButton* b :
         std::initializer_list<QPushButton*>{OCCPBCHERCHER, OCCPBSCAN, OCCPBSELECTSOURCE, OCCPBEXIFWINDOW,
                                             OCCPRINTERSETUP, OCCIMAGEPRINT, OCCPBEXTVIEW, OCCPBSAVE, OCCENDWINDOW})
        b->setMinimumSize(150, 32);

    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(right);

    // Each call puts its second widget right after its first, so the chain has to be built from
    // front to back.
    setTabOrder(ODCSLEIMPATH, ODCSLEIMNAME);
    setTabOrder(ODCSLEIMNAME, ODCSLEIMAUTHOR);
    setTabOrder(ODCSLEIMAUTHOR, ODCSLEIMDESCR);
    setTabOrder(ODCSLEIMDESCR, ODCSLEIMDATE);
    setTabOrder(ODCSLEIMDATE, ODCCHBSAVECOPY);
    setTabOrder(ODCCHBSAVECOPY, OCCPBBESTEMMING);
    setTabOrder(OCCPBBESTEMMING, OCCPBCHERCHER);

    // The check boxes are the dialog's click event, not commands.
    connect(ODCCHBSAVECOPY, &QCheckBox::clicked, this, [this] { copySwitchClicked(); });
}

NEWIMAGERECORDWIN::~NEWIMAGERECORDWIN() = default;

void NEWIMAGERECORDWIN::POSTINIT() {
    NEWDTADLGSIZEABLE::POSTINIT();
    INIRESTOREWINDOWSIZE();
    ODCFTMESSAGE->clear();
    ODCCHBFITTOWINDOW->setChecked(true);
    OCCPBZOOMPLUS->setEnabled(false);
    OCCPBZOOMLESS->setEnabled(false);
    resetPreview();
    ODCCHBSAVECOPY->setChecked(false);
    ODCSLESAVECOPYPATH->clear();
    OCCPBBESTEMMING->setEnabled(false);
    INITTWAIN();

    const bool isNew = owner_ && owner_->newRecordFlag();
    // Stored values are read only when there is a record to show: a new link, no server or a
    // server past its last record gives an empty form with today's date and the photo category.
    if (isNew || !server_ || server_->ATEOF()) {
        OCCRBCATPHOTO->setChecked(true);
        ODCSLEIMDESCR->clear();
        ODCSLEIMAUTHOR->clear();
        ODCSLEIMPATH->clear();
        ODCSLEIMNAME->clear();
        ODCSLEIMDATE->setVALUE(QDate::currentDate());
    } else {
        const QString categ = trimBlanks(server_->FIELDGET(QStringLiteral("IMCATEG")).toString());
        // An exclusive group does not let its checked button be unchecked, so exclusiveness is off
        // while the three are set. A code other than PH, TP or DI then leaves them all clear
        // instead of keeping an earlier choice.
        categories_->setExclusive(false);
        OCCRBCATPHOTO->setChecked(categ == u"PH");
        OCCRBCATTOPO->setChecked(categ == u"TP");
        OCCRBCATDIVERS->setChecked(categ == u"DI");
        categories_->setExclusive(true);
        const auto text = [this](const char* field) {
            return trimBlanks(server_->FIELDGET(QString::fromLatin1(field)).toString());
        };
        ODCSLEIMDESCR->setText(text("IMDESCR"));
        ODCSLEIMAUTHOR->setText(text("IMAUTHOR"));
        ODCSLEIMPATH->setText(text("IMPATH"));
        ODCSLEIMNAME->setText(text("IMNAME"));
        ODCSLEIMDATE->setVALUE(server_->FIELDGET(QStringLiteral("IMDATE")).toDate());
        showTypeIcon(ODCFI_FILETYPE, ODCSLEIMPATH->text() + ODCSLEIMNAME->text());
        REFRESHPREVIEW2();
    }
    // Taken last, so that filling the edits does not count as a change by the user.
    takeSnapshot();
}

void NEWIMAGERECORDWIN::SHOW() {
    ensurePostInit();
    // Once the dialog is on screen.
    QTimer::singleShot(0, this, [this] { FIRSTFOCUS(); });
    winlib::execDialog(*this);
}

void NEWIMAGERECORDWIN::FIRSTFOCUS() {
    activateWindow();
    ODCSLEIMPATH->setFocus(Qt::OtherFocusReason);
}

// Overwrites an edit only where the file carries the tag, so other input stays. The user comment
// and the model are appended to what the edit holds by then, which is why description and artist
// come first: "Gallery" and "wet" give "Gallery - wet", artist "A" and model "X1" give "A-> X1". A
// model also selects the photo category.
void NEWIMAGERECORDWIN::applyExif(const QString& file) {
    const image::ExifDefaults tags = image::readExifDefaults(file);
    if (!tags.description.isEmpty()) ODCSLEIMDESCR->setText(tags.description);
    if (!tags.userComment.isEmpty()) ODCSLEIMDESCR->setText(ODCSLEIMDESCR->text() + " - " + tags.userComment);
    if (!tags.artist.isEmpty()) ODCSLEIMAUTHOR->setText(tags.artist);
    if (!tags.model.isEmpty()) {
        ODCSLEIMAUTHOR->setText(ODCSLEIMAUTHOR->text() + "-> " + tags.model);
        OCCRBCATPHOTO->setChecked(true);
    }
    if (!tags.dateTimeOriginal.isEmpty()) {
        // An EXIF time such as "2004:05:17 10:22:01" is cut to its first ten characters, the date.
        // An impossible one, such as "0000:00:00", leaves the edit as it was.
        const QDate d = QDate::fromString(tags.dateTimeOriginal.left(10), QStringLiteral("yyyy:MM:dd"));
        if (d.isValid()) ODCSLEIMDATE->setVALUE(d);
    }
}

void NEWIMAGERECORDWIN::PBCHERCHER() {
    QStringList filters;
    // Qt wants the patterns in brackets and separated by blanks, so "*.bmp;*.jpg" with the caption
    // "All Pictures" would become "All Pictures (*.bmp *.jpg)".
    for (const auto& f : kFilters)
        filters << QStringLiteral("%1 (%2)").arg(QLatin1String(f[1]), QString::fromLatin1(f[0]).replace(u';', u' '));
    const auto chosen = browseForFile(this, filters, ODCSLEIMNAME);
    if (!chosen) return;
    ODCSLEIMNAME->setText(chosen->name);
    ODCSLEIMPATH->setText(chosen->folder);
    // Today's date is only a default: applyExif comes later and replaces it when the picture tells
    // when it was taken.
    ODCSLEIMDATE->setVALUE(QDate::currentDate());
    ODCSLEIMAUTHOR->setFocus(Qt::OtherFocusReason);
    showTypeIcon(ODCFI_FILETYPE, chosen->full);
    REFRESHPREVIEW2();
    applyExif(kv::nativePath(chosen->full));
}

// Bound to clicked, which setChecked does not emit, so POSTINIT can clear the box without running
// this. Switching on offers the image folder from the settings, relative to the program folder;
// switching off drops the path, also one the user picked.
void NEWIMAGERECORDWIN::copySwitchClicked() {
    if (ODCCHBSAVECOPY->isChecked()) {
        OCCPBBESTEMMING->setEnabled(true);
        const MYAPP* app = KELAPPOBJ();
        const QString base = app && app->GLOOINIFILE
                                 ? app->GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kBaseImagesFolder)
                                 : QString();
        ODCSLESAVECOPYPATH->setText(trimBlanks(base).isEmpty() ? QString()
                                                               : KELABS2RELPATH(programDir(), KELADDSLASH(base)));
    } else {
        ODCSLESAVECOPYPATH->clear();
        OCCPBBESTEMMING->setEnabled(false);
    }
}

// Tests the picked folder before it reaches the edit, so a cancel or a refusal leaves the earlier
// destination standing.
void NEWIMAGERECORDWIN::PBBESTEMMING() {
    const QString current = ODCSLESAVECOPYPATH->text();
    OwnedFileDialog dialog(this, KELTXT(4253) + current);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (const QString start = kv::nativePath(KELREL2ABSPATH(programDir(), current)); !start.isEmpty())
        dialog->setDirectory(start);
    const std::optional<QString> picked = dialog.run();
    if (!picked) return;
    const QString folder = KELADDSLASH(*picked);
    if (folder.isEmpty()) return;
    if (forbiddenCopyFolder(folder)) {
        KELERRORBOX(KELTXT(4158));
        return;
    }
    const QString stored = KELABS2RELPATH(programDir(), folder);
    if (stored.size() > kFolderWidth) {
        KELERRORBOX(KELTXT(4055));
        return;
    }
    ODCSLESAVECOPYPATH->setText(stored);
}

// A refusal returns with the dialog open and the focus on the widget concerned. The order matters:
// first the tests, then the copy, and the record last, so that the table does not point to a copy
// that could not be made.
void NEWIMAGERECORDWIN::PBSAVE() {
    ODCSLEIMPATH->setText(trimBlanks(ODCSLEIMPATH->text()));
    ODCSLEIMNAME->setText(trimBlanks(ODCSLEIMNAME->text()));
    ODCSLESAVECOPYPATH->setText(trimBlanks(ODCSLESAVECOPYPATH->text()));
    // The blanks are gone by now; with one left at the end the slash would follow the blank and
    // name another folder.
    ODCSLEIMPATH->setText(KELADDSLASH(ODCSLEIMPATH->text()));
    // Read back from the edits, so that the tests and the record use the text that is on screen.
    const QString folder = ODCSLEIMPATH->text(), name = ODCSLEIMNAME->text();
    if (folder.size() + name.size() > kLinkWidth) return refuse({4055, ODCSLEIMNAME});
    if (!storable(folder)) return refuse({4187, ODCSLEIMPATH});
    if (!storable(name)) return refuse({4187, ODCSLEIMNAME});
    if (const auto refusal = checkDate(ODCSLEIMDATE)) return refuse(*refusal);
    // Does not stop the save, so a link may point to a file that is not there, such as one on a
    // drive not connected.
    warnWhenMissing(folder, ODCSLEIMNAME);

    const bool copy = ODCCHBSAVECOPY->isChecked();
    const QString copyFolder = KELADDSLASH(ODCSLESAVECOPYPATH->text());
    if (copy) {
        // The copy folder edit never takes the focus (always disabled): Destination, which changes
        // it, gets it. No folder at all would copy to the bare name: refused like a missing one.
        if (copyFolder.isEmpty() || !KELISDIR(KELREL2ABSPATH(programDir(), copyFolder)))
            return refuse({4187, OCCPBBESTEMMING});
        // The edit can hold the folder from the settings, which did not pass through PBBESTEMMING,
        // so its tests are made here again.
        if (forbiddenCopyFolder(copyFolder)) return refuse({4158, OCCPBBESTEMMING});
        if (copyFolder.size() > kFolderWidth || copyFolder.size() + name.size() > kLinkWidth)
            return refuse({4055, OCCPBBESTEMMING});
        if (!storable(copyFolder)) return refuse({4187, OCCPBBESTEMMING});
        const QString source = absoluteLink(folder, name), target = absoluteLink(copyFolder, name);
        // Copied under a temporary name and renamed, so a kill leaves no half file under the name.
        // Only a regular file is copied: reading a FIFO or a device would never end.
        const bool regular = QFileInfo(kv::nativePath(source)).isFile();
        // A file that already lies in the copy folder is not copied onto itself; the link is just
        // stored with that folder.
        if (!sameFile(source, target) && (!regular || !KELFILECOPYSILENTWITHCONFIRM(source, target))) {
            return refuse({4070, OCCPBBESTEMMING});
        }
        saveStep("copied");
    }

    if (!server_) return;
    const bool isNew = owner_ && owner_->newRecordFlag();
    FieldValues values{{"IMINTKEY", owner_ ? owner_->caveKey() : 0.0}};
    // With no button checked IMCATEG is left out of the values, and writeLink then leaves the
    // stored code, known or not, as it is.
    if (OCCRBCATPHOTO->isChecked()) values.emplace_back("IMCATEG", QStringLiteral("PH"));
    else if (OCCRBCATTOPO->isChecked()) values.emplace_back("IMCATEG", QStringLiteral("TP"));
    else if (OCCRBCATDIVERS->isChecked()) values.emplace_back("IMCATEG", QStringLiteral("DI"));
    // After a copy the link points to the copy, not to the file it was made from.
    values.emplace_back("IMPATH", copy ? copyFolder : folder);
    values.emplace_back("IMDESCR", trimBlanks(ODCSLEIMDESCR->text()));
    values.emplace_back("IMNAME", name);
    values.emplace_back("IMAUTHOR", trimBlanks(ODCSLEIMAUTHOR->text()));
    const QDate date = ODCSLEIMDATE->VALUE();
    // checkDate let through a blank date or a valid one, so an invalid value here is a blank and
    // is stored as a null date.
    values.emplace_back("IMDATE", date.isValid() ? date : QDate());
    // A refusal keeps the input for another try (the image editor under its close guard).
    if (!writeAndReport(*server_, isNew, values)) return;
    // The saved input becomes the new baseline; otherwise closing would ask about changes that are
    // already stored.
    takeSnapshot();
    rememberHistory({ODCSLEIMAUTHOR});
    ENDWINDOW();
}

// Blanks at the ends and the spelling of the date do not count as changes: the date is compared as
// yyyyMMdd, and an invalid one as empty. Category and copy destination are not part of the
// snapshot, so altering just these brings up no question on closing.
NEWIMAGERECORDWIN::Snapshot NEWIMAGERECORDWIN::current() const {
    const QDate d = ODCSLEIMDATE->VALUE();
    return {trimBlanks(ODCSLEIMNAME->text()), trimBlanks(ODCSLEIMPATH->text()),
            d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(), trimBlanks(ODCSLEIMAUTHOR->text()),
            trimBlanks(ODCSLEIMDESCR->text())};
}

bool NEWIMAGERECORDWIN::changed() const { return !(current() == snapshot_); }

bool NEWIMAGERECORDWIN::discardAllowed() { return !changed() || KELPROCEED(QStringLiteral("Attention"), KELTXT(1346)); }

bool NEWIMAGERECORDWIN::QUERYCLOSE() {
    if (!discardAllowed()) return false;
    const bool answer = NEWDTADLGSIZEABLE::QUERYCLOSE();
    // The size is remembered whatever the base class answers, but not when the user chooses to go
    // on editing.
    INIREMEMBERWINDOWSIZE();
    return answer;
}

// False holds up the end of the session. Unchanged input lets it pass at once; with mayAsk false
// changed input blocks it, and otherwise the user decides.
bool NEWIMAGERECORDWIN::sessionMayEnd(bool mayAsk) {
    if (!changed()) return true;
    // Without a chance to ask, the changes are not thrown away behind the user's back.
    if (!mayAsk) return false;
    if (!discardAllowed()) return false;
    // Asked once: the close that follows does not ask again.
    takeSnapshot();
    return true;
}
