/*
 * Shows the dialog that mails one cave's report and carries the mailing out. The constructor
 * builds the controls, and POSTINIT ticks the defaults and fills the subject from the cave's
 * current record. PBMAIL runs the report into the temporary folder in the chosen format, makes the
 * message text and attachments from it, adds the files linked to the cave and passes everything to
 * the mailer. The controls hold the user's choices, and linkedFiles() and PBMAIL read them
 * directly.
 */
#include "output/mailwin.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/appobject.h"
#include "common/files.h"
#include "common/texts.h"
#include "mapi/mapi.h"
#include "output/printrun.h"
#include "tables/servers.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "winlib/codepage.h"

namespace {

// The files of one link table for the cave, in the order of its key tag.
template <class SERVER>
void appendLinks(const char* bag, const char* tag, const char* prefix, double key, bool skipWeb, QStringList* out) {
    // A server object of its own, so walking the links doesn't move the record of another one.
    SERVER links;
    if (!links.USED()) return;
    const QString p = QLatin1String(prefix);
    // Each step needs the one before it: the index file, then the tag in it, then the seek on that
    // tag. If one fails, nothing is added and the table is still closed below.
    if (links.SETINDEX(QLatin1String(bag)) && links.SETORDER(QLatin1String(tag)) && links.SEEK(key)) {
        const QString program = KELAPPOBJ() ? KELAPPOBJ()->GLOCPROGRAMDIR : QString();
        // The seek stands on the first link and the tag keeps equal keys together, so the walk
        // ends at the first other key. The prefix completes the field names: "IM" reads IMINTKEY,
        // IMPATH and IMNAME.
        for (; !links.ATEOF() && links.FIELDGET(p + QStringLiteral("INTKEY")).toDouble() == key; links.SKIP()) {
            // The field is read only when skipWeb is set, as it is for the documents table; a web
            // link has no file to attach.
            if (skipWeb && links.FIELDGET(QStringLiteral("DCWEBLINK")).toBool()) continue;
            // Path and name are joined without a separator, so the stored path must end with one.
            const QString stored = links.FIELDGET(p + QStringLiteral("PATH")).toString().trimmed() +
                                   links.FIELDGET(p + QStringLiteral("NAME")).toString().trimmed();
            const QString absolute = KELREL2ABSPATH(program, stored);
            if (absolute.isEmpty()) continue;
            const QString file = kv::nativePath(absolute);
            // Links whose file is missing, or that lead to a folder, are left out without a
            // message.
            if (!file.isEmpty() && QFileInfo(file).isFile()) out->append(file);
        }
    }
    links.CLOSE();
}

}  // namespace

// The server may be null; the methods that read from it test for that.
SENDMAILWIN::SENDMAILWIN(QWidget* owner, DBSERVER* server) : NEWDATADIALOG(owner), server_(server) {
    setObjectName(QStringLiteral("SENDMAILWIN"));
    setWindowTitle(KELTXT(1175));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());

    ODCFIXEDTEXT1 = new QLabel(KELTXT(1164), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCSLESUBJECT = new QLineEdit(this);
    ODCSLESUBJECT->setObjectName(QStringLiteral("SLESUBJECT"));
    ODCSLESUBJECT->setAccessibleName(KELTXT(1164));
    ODCFIXEDTEXT1->setBuddy(ODCSLESUBJECT);

    ODCRADIOBUTTONGROUP1 = new QGroupBox(KELTXT(1165), this);
    ODCRADIOBUTTONGROUP1->setObjectName(QStringLiteral("RADIOBUTTONGROUP1"));
    ODCRBPDF = new QRadioButton(KELTXT(1367), ODCRADIOBUTTONGROUP1);
    ODCRBPDF->setObjectName(QStringLiteral("RBPDF"));
    ODCRBPDF->setToolTip(KELTXT(1367));
    ODCRBTEXT = new QRadioButton(KELTXT(1166), ODCRADIOBUTTONGROUP1);
    ODCRBTEXT->setObjectName(QStringLiteral("RBTEXT"));
    ODCRBTEXT->setToolTip(KELTXT(1167));
    ODCRBRTF = new QRadioButton(KELTXT(1168), ODCRADIOBUTTONGROUP1);
    ODCRBRTF->setObjectName(QStringLiteral("RBRTF"));
    ODCRBRTF->setToolTip(KELTXT(1169));
    auto* kinds = new QVBoxLayout(ODCRADIOBUTTONGROUP1);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* r : {ODCRBPDF, ODCRBTEXT, ODCRBRTF}) {
        kinds->addWidget(r);
        group->addButton(r);
    }
    ODCCHBIMAGES = new QCheckBox(KELTXT(1170), this);
    ODCCHBIMAGES->setObjectName(QStringLiteral("CHBIMAGES"));
    ODCCHBTOPOS = new QCheckBox(KELTXT(1171), this);
    ODCCHBTOPOS->setObjectName(QStringLiteral("CHBTOPOS"));
    ODCCHBDOCS = new QCheckBox(KELTXT(1172), this);
    ODCCHBDOCS->setObjectName(QStringLiteral("CHBDOCS"));

    OCCPBMAIL = new MAPIMAILPUSHBUTTON(this, QStringLiteral("PBMAIL"), {}, {}, KELTXT(1173));
    OCCPBMAIL->setToolTip(KELTXT(1174));
    // Enter in the dialog triggers the mail button.
    OCCPBMAIL->setDefault(true);
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    for (QPushButton* b : {OCCPBMAIL, OCCENDWINDOW}) b->setMinimumSize(120, 32);

    auto* grid = new QGridLayout(this);
    grid->addWidget(ODCFIXEDTEXT1, 0, 0);
    grid->addWidget(ODCSLESUBJECT, 0, 1);
    grid->addWidget(ODCRADIOBUTTONGROUP1, 1, 0, 1, 2);
    grid->addWidget(ODCCHBIMAGES, 2, 0, 1, 2);
    grid->addWidget(ODCCHBTOPOS, 3, 0, 1, 2);
    grid->addWidget(ODCCHBDOCS, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OCCPBMAIL);
    buttons->addWidget(OCCENDWINDOW);
    grid->addLayout(buttons, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // Of the three kinds only the PDF button is in this chain. Within an exclusive group Qt moves
    // between radio buttons with the arrow keys, so Tab goes on to the check boxes.
    setTabOrder(ODCSLESUBJECT, ODCRBPDF);
    setTabOrder(ODCRBPDF, ODCCHBIMAGES);
    setTabOrder(ODCCHBIMAGES, ODCCHBTOPOS);
    setTabOrder(ODCCHBTOPOS, ODCCHBDOCS);
    setTabOrder(ODCCHBDOCS, OCCPBMAIL);
    setTabOrder(OCCPBMAIL, OCCENDWINDOW);
    resize(520, 320);
}

// The base class does its own setup first, and the defaults here are set on top of it.
void SENDMAILWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    // PDF is offered here on every system: our runtime writes it.
    ODCRBPDF->setChecked(true);
    for (QCheckBox* c : {ODCCHBIMAGES, ODCCHBTOPOS, ODCCHBDOCS}) c->setChecked(true);
    QString number, name;
    if (server_) {
        number = server_->FIELDGET(QStringLiteral("CANUMBER")).toString().trimmed();
        name = server_->FIELDGET(QStringLiteral("CANAME")).toString().trimmed();
    }
    // Just a proposal: PBMAIL reads the field again, so what the user types is what gets sent.
    // Without a server the text is followed by a single blank.
    ODCSLESUBJECT->setText(KELTXT(4074) + number + u' ' + name);
    ODCSLESUBJECT->setFocus();
}

// Attachments come in the order images, topos, documents. Each kind has its own table, index file,
// tag and field prefix, which must be changed together.
QStringList SENDMAILWIN::linkedFiles(double key) const {
    QStringList files;
    if (ODCCHBIMAGES->isChecked()) appendLinks<CAVEIMAGSRV>("CAVEIMAG.CDX", "CaveImagX1", "IM", key, false, &files);
    if (ODCCHBTOPOS->isChecked()) appendLinks<CAVETOPOSRV>("CAVETOPO.CDX", "CaveTopoX1", "TP", key, false, &files);
    if (ODCCHBDOCS->isChecked()) appendLinks<CAVEDOCSSRV>("CAVEDOCS.CDX", "CaveDocsX1", "DC", key, true, &files);
    return files;
}

void SENDMAILWIN::PBMAIL() {
    const kv::output::Hourglass hourglass;
    const MYAPP* app = KELAPPOBJ();
    const QString temp = app ? app->GLOCTEMPDIR : QString();
    kv::output::ReportRun run;
    run.parm[0] = QStringLiteral(" ");
    run.parm[1] = ODCRBPDF->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    run.parm[2] = app ? app->GLOCPROGRAMDIR : QString();
    run.parm[3] = app ? app->GLOCLANGUAGEDLL : QString();
    run.tableSettings = false;
    run.mail = true;
    run.layout = kv::shippedFile(QStringLiteral("CaveDet.RRW"));
    // This choice and the one for the destination test the buttons in the same order, with PDF as
    // the remaining case, so the extension and the format written agree.
    const char* file = ODCRBTEXT->isChecked()  ? "TempCaveMail.TXT"
                       : ODCRBRTF->isChecked() ? "TempCaveMail.RTF"
                                               : "TempCaveMail.PDF";
    run.destination = ODCRBTEXT->isChecked()  ? kv::output::ReportRun::Text
                      : ODCRBRTF->isChecked() ? kv::output::ReportRun::Rtf
                                              : kv::output::ReportRun::MailPdf;
    // The name is appended directly, so the temporary folder must end with a separator. It is also
    // fixed, so a later mail of the same kind uses the same file.
    run.outputFile = temp + QLatin1String(file);
    const kv::output::ReportResult result = kv::output::runReport(run);
    // A report that did not open, or whose result is 0, ends the action before any mail is made.
    if (!result.opened || result.result == 0) return;

    QString text;
    QStringList attachments;
    // A text report becomes the message itself and is not attached, decoded from code page 1252.
    // The other two kinds are attached, with a standard text as the message.
    if (ODCRBTEXT->isChecked()) {
        QFile f(run.outputFile);
        if (f.open(QIODevice::ReadOnly)) text = winlib::fromCp1252(f.readAll()).trimmed();
    } else if (ODCRBRTF->isChecked()) {
        text = KELTXT(4229) + QStringLiteral("\r\n") + KELTXT(4230);
        attachments << run.outputFile;
    } else {
        text = KELTXT(4236);
        attachments << run.outputFile;
    }
    const QString subject = ODCSLESUBJECT->text().trimmed();
    // Without a server the key is 0, and the links are then looked up under that key.
    const double key = server_ ? server_->FIELDGET(QStringLiteral("CAINTKEY")).toDouble() : 0;
    // Added after the report, so the report stays the first attachment when there is one.
    attachments << linkedFiles(key);
    // Set before the send call below, so that the mailer has its folder by then.
    mapi::mailer().mailFolder = temp + QStringLiteral("mail/");
    SENDMAILMAPI({}, subject, text, attachments);
}
