/*
 * The print dialog: the user picks a report type, a title and a destination, and the choices
 * become a ReportRun for runReport. The constructor builds and connects the controls, and POSTINIT
 * then sets the starting choices. From there BUTTONCLICK keeps the thumbnail box and the file
 * button in step with the radios. The mode text given at construction carries a three-character
 * kind followed by the number to show.
 */
#include "output/printwin.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "output/printrun.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/modal.h"

namespace {

// The owner is the group box, so the radio is disabled or hidden along with it; the text number is
// looked up through KELTXT.
QRadioButton* radio(QWidget* owner, const char* name, int text) {
    auto* r = new QRadioButton(KELTXT(text), owner);
    r->setObjectName(QLatin1String(name));
    return r;
}

}  // namespace

AFDRUKWIN::AFDRUKWIN(QWidget* owner, const QString& mode) : NEWDATADIALOG(owner), mode_(mode) {
    setObjectName(QStringLiteral("AFDRUKWIN"));
    setWindowTitle(KELTXT(1176));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());

    ODCRBGTYPE = new QGroupBox(KELTXT(1153), this);
    ODCRBGTYPE->setObjectName(QStringLiteral("RBGTYPE"));
    ODCRBFICHE = radio(ODCRBGTYPE, "RBFICHE", 1154);
    ODCRBLISTE = radio(ODCRBGTYPE, "RBLISTE", 1155);
    ODCRBLISTESVY = radio(ODCRBGTYPE, "RBLISTESVY", 1337);
    ODCRBFICHECOMP = radio(ODCRBGTYPE, "RBFICHECOMP", 1355);
    ODCCHBTHUMBNAILS = new QCheckBox(KELTXT(1162), this);
    ODCCHBTHUMBNAILS->setObjectName(QStringLiteral("CHBTHUMBNAILS"));
    ODCCHBTHUMBNAILS->setToolTip(KELTXT(1163));
    auto* typeBox = new QVBoxLayout(ODCRBGTYPE);
    auto* types = new QButtonGroup(this);
    for (QRadioButton* r : {ODCRBFICHE, ODCRBLISTE, ODCRBLISTESVY, ODCRBFICHECOMP}) {
        typeBox->addWidget(r);
        types->addButton(r);
    }
    // Adding the box to this layout also moves it from the dialog into the group box, its new
    // parent.
    typeBox->addWidget(ODCCHBTHUMBNAILS);

    ODCFIXEDTEXT1 = new QLabel(KELTXT(1156), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCSLETITRE = new KELSINGLELINEEDIT(this, QStringLiteral("SLETITRE"));
    ODCSLETITRE->setToolTip(KELTXT(1285));
    ODCSLETITRE->setAccessibleName(KELTXT(1156).trimmed());
    ODCFIXEDTEXT1->setBuddy(ODCSLETITRE);

    ODCRBGBESTEMMING = new QGroupBox(KELTXT(1157), this);
    ODCRBGBESTEMMING->setObjectName(QStringLiteral("RBGBESTEMMING"));
    ODCRBBEST1 = radio(ODCRBGBESTEMMING, "RBBEST1", 1158);
    ODCRBBEST2 = radio(ODCRBGBESTEMMING, "RBBEST2", 1159);
    ODCRBBEST3 = radio(ODCRBGBESTEMMING, "RBBEST3", 1367);
    ODCRBBEST3->setToolTip(KELTXT(1367));
    OCCPBBESTEMMING = new FILEOPENPUSHBUTTON(this, QStringLiteral("PBBESTEMMING"), {}, {}, KELTXT(1368));
    OCCPBBESTEMMING->setToolTip(KELTXT(1369));
    ODCSLEFILENAME = new QLineEdit(this);
    ODCSLEFILENAME->setObjectName(QStringLiteral("SLEFILENAME"));
    // The name can only come from the file dialog, so typing cannot bypass the checks made there.
    ODCSLEFILENAME->setReadOnly(true);
    ODCSLEFILENAME->setAccessibleName(KELTXT(1367));
    auto* destBox = new QGridLayout(ODCRBGBESTEMMING);
    auto* dests = new QButtonGroup(this);
    destBox->addWidget(ODCRBBEST1, 0, 0, 1, 2);
    destBox->addWidget(ODCRBBEST2, 1, 0, 1, 2);
    destBox->addWidget(ODCRBBEST3, 2, 0, 1, 2);
    destBox->addWidget(OCCPBBESTEMMING, 3, 0);
    destBox->addWidget(ODCSLEFILENAME, 3, 1);
    destBox->setColumnStretch(1, 1);
    for (QRadioButton* r : {ODCRBBEST1, ODCRBBEST2, ODCRBBEST3}) dests->addButton(r);

    OCCPBSTARTAFDRUK = new OKPUSHBUTTON(this, QStringLiteral("PBSTARTAFDRUK"), {}, {}, KELTXT(1160));
    OCCPBSTARTAFDRUK->setToolTip(KELTXT(1161));
    OCCPBSTARTAFDRUK->setDefault(true);
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    for (QPushButton* b : {OCCPBSTARTAFDRUK, OCCENDWINDOW}) b->setMinimumSize(120, 32);

    QFont bold = font();
    bold.setBold(true);
    ODCFIXEDTEXT2 = new QLabel(KELTXT(1152), this);
    ODCFIXEDTEXT2->setObjectName(QStringLiteral("FIXEDTEXT2"));
    ODCFIXEDTEXT2->setFont(bold);
    ODCFTAANTAL = new QLabel(this);
    ODCFTAANTAL->setObjectName(QStringLiteral("FTAANTAL"));
    ODCFTAANTAL->setFont(bold);
    ODCFIXEDTEXT2->setBuddy(ODCFTAANTAL);

    // Three columns: the last one takes the spare width, which keeps the labels and the count
    // together on the left.
    auto* grid = new QGridLayout(this);
    grid->addWidget(ODCFIXEDTEXT2, 0, 0);
    grid->addWidget(ODCFTAANTAL, 0, 1);
    grid->addWidget(ODCRBGTYPE, 1, 0, 1, 3);
    grid->addWidget(ODCFIXEDTEXT1, 2, 0);
    grid->addWidget(ODCSLETITRE, 2, 1, 1, 2);
    grid->addWidget(ODCRBGBESTEMMING, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OCCPBSTARTAFDRUK);
    buttons->addWidget(OCCENDWINDOW);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);

    // A change of choice also signals the radio being released; that signal arrives with on false
    // and is ignored. Checking a radio from code takes the same path.
    for (QRadioButton* r : {ODCRBFICHE, ODCRBLISTE, ODCRBLISTESVY, ODCRBFICHECOMP, ODCRBBEST1, ODCRBBEST2, ODCRBBEST3})
        // By mouse, by the arrows or by a screen reader's action alike: a radio that becomes pressed.
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            if (on) BUTTONCLICK(r);
        });

    // Each call puts the second control right after the first, so the pairs must run from front to
    // back to form one chain.
    setTabOrder(ODCRBFICHE, ODCCHBTHUMBNAILS);
    setTabOrder(ODCCHBTHUMBNAILS, ODCSLETITRE);
    setTabOrder(ODCSLETITRE, ODCRBBEST2);
    setTabOrder(ODCRBBEST2, OCCPBBESTEMMING);
    setTabOrder(OCCPBBESTEMMING, ODCSLEFILENAME);
    setTabOrder(ODCSLEFILENAME, OCCPBSTARTAFDRUK);
    setTabOrder(OCCPBSTARTAFDRUK, OCCENDWINDOW);
    resize(520, 420);
}

// Sets the starting state: preview, detail layout, thumbnails on, no title and no file. The base
// class goes first.
void AFDRUKWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    // Checking a radio calls BUTTONCLICK only when its state changes, so the dependent controls
    // are also set explicitly below.
    ODCRBBEST2->setChecked(true);
    ODCRBFICHE->setChecked(true);
    ODCCHBTHUMBNAILS->setChecked(true);
    ODCCHBTHUMBNAILS->setEnabled(true);
    ODCSLETITRE->clear();
    ODCSLEFILENAME->clear();
    // The PDF destination stays: our runtime writes PDF here, whatever the system's version.
    OCCPBBESTEMMING->setEnabled(false);
    // A mode starting with DET leaves only the first report type open.
    if (mode_.left(3) == u"DET")
        for (QRadioButton* r : {ODCRBLISTE, ODCRBLISTESVY, ODCRBFICHECOMP}) r->setEnabled(false);
    // The rest of the mode is the count: DET1 shows 1. A mode of three characters or fewer shows
    // nothing, which later counts as 0.
    ODCFTAANTAL->setText(mode_.mid(3));
    ODCRBFICHE->setFocus();
}

// Only the enabled state changes. The thumbnail tick survives a visit to another type and is back
// in use when the first type is chosen again.
void AFDRUKWIN::BUTTONCLICK(QWidget* control) {
    if (control == ODCRBFICHE) ODCCHBTHUMBNAILS->setEnabled(true);
    else if (control == ODCRBLISTE || control == ODCRBLISTESVY || control == ODCRBFICHECOMP)
        ODCCHBTHUMBNAILS->setEnabled(false);
    else if (control == ODCRBBEST3) OCCPBBESTEMMING->setEnabled(true);
    else if (control == ODCRBBEST1 || control == ODCRBBEST2) OCCPBBESTEMMING->setEnabled(false);
}

// Cancelling, or choosing a file that cannot be written, keeps the earlier name; a wrong extension
// clears it.
void AFDRUKWIN::PBBESTEMMING() {
    QFileDialog dialog(this, KELTXT(4232));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{KELTXT(4231) + QStringLiteral(" (*)"),
                              QStringLiteral("PDF - Adobe Acrobat (*.PDF *.pdf)")};
    dialog.setNameFilters(filters);
    // This must follow setNameFilters, which supplies the list to select from.
    dialog.selectNameFilter(filters[1]);
    // Completes a name typed without an extension: caves becomes caves.PDF.
    dialog.setDefaultSuffix(QStringLiteral("PDF"));
    dialog.selectFile(QStringLiteral("*.PDF"));
    // Keeps the dialog's own question before an existing file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (winlib::execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = dialog.selectedFiles().constFirst().trimmed();
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    // The folder must exist, and a read-only file cannot be replaced.
    if (!info.absoluteDir().exists() || (info.exists() && !info.isWritable())) return;
    ODCSLEFILENAME->setText(info.absoluteFilePath());
    // The comparison ignores case, so caves.pdf passes, while caves.txt gives the error and
    // empties the field filled just above.
    if (info.suffix().toUpper() != u"PDF") {
        KELERRORBOX(KELTXT(4233));
        ODCSLEFILENAME->clear();
    }
}

// The detail layout is the fallback when none of the other three types is checked.
QString AFDRUKWIN::layoutFile() const {
    const char* name = ODCRBLISTE->isChecked()       ? "CaveLst.RRW"
                       : ODCRBLISTESVY->isChecked()  ? "CaveSvy.RRW"
                       : ODCRBFICHECOMP->isChecked() ? "CaveCom.RRW"
                                                     : "CaveDet.RRW";
    // The shipped layouts: the program folder, else beside the executable.
    return kv::shippedFile(QString::fromLatin1(name));
}

// Collects the choices and runs the report before returning; the dialog is not closed here, so
// another report can follow.
void AFDRUKWIN::PBSTARTAFDRUK() {
    const MYAPP* app = KELAPPOBJ();
    kv::output::ReportRun run;
    // The order is fixed by position, as runReport passes these on as PARM1 to PARM4: title,
    // thumbnail flag, program folder, language library.
    run.parm[0] = ODCSLETITRE->text().trimmed();
    run.parm[1] = QStringLiteral("0");
    run.parm[2] = app ? app->GLOCPROGRAMDIR : QString();
    run.parm[3] = app ? app->GLOCLANGUAGEDLL : QString();
    if (ODCRBFICHE->isChecked()) {
        // The tick is read only for this type, because the box can stay ticked while disabled for
        // the others.
        if (ODCCHBTHUMBNAILS->isChecked()) run.parm[1] = QStringLiteral("1");
        // Above 50 caves the user must agree first: 50 starts at once, 51 asks. Refusing leaves
        // before anything has been started.
        if (ODCFTAANTAL->text().toInt() > 50 && !KELPROCEED(KELTXT(4037), KELTXT(3540))) return;
    }
    // Created after the question, so that one appears with the normal cursor; the wait cursor then
    // lasts until this method ends.
    const kv::output::Hourglass hourglass;
    run.layout = layoutFile();
    // Preview is what remains when neither the printer nor the PDF file is chosen.
    run.destination = ODCRBBEST1->isChecked()   ? kv::output::ReportRun::Printer
                      : ODCRBBEST3->isChecked() ? kv::output::ReportRun::Pdf
                                                : kv::output::ReportRun::Preview;
    // Passed for every destination, but runReport does not use it for printer or preview. For a
    // PDF an empty name ends the run there with a message.
    run.outputFile = ODCSLEFILENAME->text();
    kv::output::runReport(run);
}
