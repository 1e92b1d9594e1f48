/*
 * Runs the dialog that converts link folders in one of two ways: the first radio button hands the
 * job to the shell's CONVERTLINKS command, the second replaces one typed folder text by another
 * through a ReplacePathsRun. That replacement goes open, preview, question, backup, write, close,
 * and a stop at any stage before the write leaves the link folders as they are. Both ways share
 * running_, which RunGuard holds true for as long as the work lasts: events are still pumped then,
 * and the flag keeps a second start or a close of the window from getting through.
 */
#include "maintenance/convertlinkswin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/appobject.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "maintenance/linkfolderrule.h"
#include "maintenance/replacepathsrun.h"
#include "tables/fieldspecs.h"
#include "ui/commands.h"
#include "ui/dialogunits.h"
#include "ui/hourglass.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelsinglelineedit.h"
#include "ui/pump.h"
#include "ui/sefixedtext.h"
#include "winlib/inifile.h"

namespace {

const QString kBreak = QStringLiteral("\r\n");
constexpr int kFolderWidth = 254;

// The tables a backup generation holds, for taking away one that was not made whole.
const char* const kGenerationTables[] = {"CaveMain",  "CaveImag", "CaveTopo", "CaveDocs",
                                         "Countries", "Perspect", "TypeEntr", "Corsys"};

SEFIXEDTEXT* label(QWidget* parent, int id, const char* name, const QString& text) {
    auto* l = new SEFIXEDTEXT(parent, id);
    l->setObjectName(QLatin1String(name));
    l->setText(text);
    return l;
}

// The caption needs its text before this call, as the trimmed text becomes the accessible name of
// the edit. Both edits take the field spec of the image path, though the typed text is applied to
// the documents and survey tables as well.
KELSINGLELINEEDIT* folderEdit(QWidget* parent, const char* name, const QString& tip, SEFIXEDTEXT* caption) {
    auto* e = new KELSINGLELINEEDIT(parent, QLatin1String(name));
    e->setFIELDSPEC(std::make_shared<CAVEIMAGSRV_IMPATH>());
    e->setMaxLength(kFolderWidth);
    e->setToolTip(tip);
    e->setAccessibleName(caption->text().trimmed());
    caption->setBuddy(e);
    return e;
}

// The pointer and the controls while a run lasts: the window takes no input, events pass.
class RunGuard {
public:
    // Notes only the controls that were enabled on entry, so one that was already disabled is not
    // switched on at the end. Null entries are passed over.
    RunGuard(bool& running, std::initializer_list<QWidget*> controls) : running_(running) {
        running_ = true;
        for (QWidget* w : controls)
            if (w && w->isEnabled()) {
                w->setEnabled(false);
                disabled_.push_back(w);
            }
    }
    // A control destroyed while events were pumped has turned its QPointer null and is skipped.
    // The flag is a reference into the window, so the guard must not outlive it.
    ~RunGuard() {
        for (const QPointer<QWidget>& w : disabled_)
            if (w) w->setEnabled(true);
        running_ = false;
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    bool& running_;
    std::vector<QPointer<QWidget>> disabled_;
};

// One line per table, such as "CaveImag.DBF: 12 of 40 link folders change" for the preview, or
// "changed" when done is true. With c.tooLong at 2 the line goes on "; 2 left as they were" and
// names the limit of 254.
QString countLines(const std::vector<kv::paths::TableCount>& counts, bool done) {
    QStringList lines;
    for (const kv::paths::TableCount& c : counts) {
        QString line = QStringLiteral("%1: %2 of %3 link folders %4")
                           .arg(c.file)
                           .arg(c.changed)
                           .arg(c.folders)
                           .arg(done ? QStringLiteral("changed") : QStringLiteral("change"));
        if (c.tooLong)
            line += QStringLiteral("; %1 left as %2 (the result would be longer than %3 characters)")
                        .arg(c.tooLong)
                        .arg(c.tooLong == 1 ? QStringLiteral("it was") : QStringLiteral("they were"))
                        .arg(kFolderWidth);
        lines << line;
    }
    return lines.join(kBreak);
}

QString examplesText(const std::vector<kv::paths::FolderChange>& examples) {
    QStringList lines;
    for (const kv::paths::FolderChange& c : examples) lines << c.before + QStringLiteral("  \u2192  ") + c.after;
    return lines.join(kBreak);
}

QString restoreWindowName() { return QStringLiteral("\"") + KELTXT(7003).trimmed() + QStringLiteral("\""); }

// Reads the backup sequence number from the ini file; empty when there is no application object or
// no ini file. REPLACEPATHS calls it on both sides of the backup to see whether the number moved.
QString lastGeneration() {
    MYAPP* app = KELAPPOBJ();
    return app && app->GLOOINIFILE ? app->GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr)
                                   : QString();
}

// A generation that lacks a table would be offered for a restore as if whole.
void removeGeneration(const QString& nn) {
    MYAPP* app = KELAPPOBJ();
    // The length test matters: with an empty number the comparison below would match files named
    // plainly after a table, such as CaveMain.DBF.
    if (!app || nn.size() != 2) return;
    QDir folder(app->GLOCPROGRAMDIR + QStringLiteral("KVSave"));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        // Only the last extension is dropped, so for number 07 both 07CaveMain.DBF and
        // 07CaveMain.FPT give the stem 07CaveMain and are removed, while 07CaveMain.old.DBF is
        // kept.
        const QString stem = QFileInfo(name).completeBaseName();
        for (const char* table : kGenerationTables)
            if (stem.compare(nn + QLatin1String(table), Qt::CaseInsensitive) == 0) QFile::remove(folder.filePath(name));
    }
}

}  // namespace

CONVERTLINKSWIN::CONVERTLINKSWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("CONVERTLINKSWIN"));
    setWindowTitle(KELTXT(1300));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());
    setFont(ui::layoutFont(QStringLiteral("MS Shell Dlg"), 8));
    // The dialog units are measured from the font of the window, so the font has to be set before
    // this.
    const ui::DialogUnits du(font());

    ODCRADIOBUTTONGROUP1 = new QGroupBox(KELTXT(1301), this);
    ODCRADIOBUTTONGROUP1->setObjectName(QStringLiteral("RADIOBUTTONGROUP1"));
    QWidget* group = ODCRADIOBUTTONGROUP1;
    OCCRB1 = new QRadioButton(KELTXT(1302), group);
    OCCRB1->setObjectName(QStringLiteral("RB1"));
    OCCRB2 = new QRadioButton(KELTXT(1304), group);
    OCCRB2->setObjectName(QStringLiteral("RB2"));
    for (QRadioButton* b : {OCCRB1, OCCRB2}) {
        ui::keepOwnWiring(b);
        // clicked comes from a press by the user and not from setChecked(), so the initial choice
        // made in POSTINIT does not pass through BUTTONCLICK.
        connect(b, &QRadioButton::clicked, this, [this, b] { BUTTONCLICK(b); });
    }
    ODCFIXEDTEXT1 = label(group, 107, "FIXEDTEXT1", KELTXT(1303));
    ODCFIXEDTEXT3 = label(group, 108, "FIXEDTEXT3", KELTXT(1306));
    ODCFIXEDTEXT2 = label(group, 109, "FIXEDTEXT2", KELTXT(1305));
    ODCFIXEDTEXT4 = label(group, 110, "FIXEDTEXT4", KELTXT(1307));
    ODCFIXEDTEXT5 = label(group, 111, "FIXEDTEXT5", KELTXT(1308));
    QPalette red = ODCFIXEDTEXT5->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    ODCFIXEDTEXT5->setPalette(red);
    // Fixed French texts, whatever the language.
    ODCSLEOLDPATH =
        folderEdit(group, "SLEOLDPATH",
                   QStringLiteral("Rentrez la série de caractères à remplaçer. Attention: doît terminer sur '\\')"),
                   ODCFIXEDTEXT3);
    ODCSLENEWPATH =
        folderEdit(group, "SLENEWPATH",
                   QStringLiteral("Rentrez la série de caractères de remplaçement. Attention: doît terminer sur '\\')"),
                   ODCFIXEDTEXT4);

    OCCPBSTART = new OKPUSHBUTTON(this, QStringLiteral("PBSTART"), {}, {}, KELTXT(1242));
    OCCPBSTART->setDefault(true);
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    for (QWidget* b : {static_cast<QWidget*>(OCCPBSTART), static_cast<QWidget*>(OCCENDWINDOW)})
        b->setMinimumSize(du.x(60), du.y(18));

    auto* grid = new QGridLayout(group);
    const int indent = du.x(12);
    // The radio buttons span from column 0 while the texts and edits start at column 1, so the
    // minimum width of column 0 indents what belongs to a choice beneath its button.
    grid->addWidget(OCCRB1, 0, 0, 1, 3);
    grid->addWidget(ODCFIXEDTEXT1, 1, 1, 1, 2);
    grid->addWidget(OCCRB2, 2, 0, 1, 3);
    grid->addWidget(ODCFIXEDTEXT2, 3, 1, 1, 2);
    grid->addWidget(ODCFIXEDTEXT3, 4, 1);
    grid->addWidget(ODCSLEOLDPATH, 4, 2);
    grid->addWidget(ODCFIXEDTEXT4, 5, 1);
    grid->addWidget(ODCSLENEWPATH, 5, 2);
    grid->addWidget(ODCFIXEDTEXT5, 6, 1, 1, 2);
    grid->setColumnMinimumWidth(0, indent);
    grid->setColumnStretch(2, 1);
    grid->setRowMinimumHeight(2, du.y(16));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OCCPBSTART);
    buttons->addWidget(OCCENDWINDOW);
    auto* main = new QVBoxLayout(this);
    main->addWidget(ODCRADIOBUTTONGROUP1);
    main->addStretch(1);
    main->addLayout(buttons);
    ODCSLEOLDPATH->setMinimumWidth(du.x(180));

    // The calls form a chain, each starting from the widget the one before ended on; a control put
    // in between needs the links on both its sides changed.
    setTabOrder(OCCRB1, OCCRB2);
    setTabOrder(OCCRB2, ODCSLEOLDPATH);
    setTabOrder(ODCSLEOLDPATH, ODCSLENEWPATH);
    setTabOrder(ODCSLENEWPATH, OCCPBSTART);
    setTabOrder(OCCPBSTART, OCCENDWINDOW);
}

CONVERTLINKSWIN::~CONVERTLINKSWIN() = default;

// Starts on the first choice, for which the two edits have no use. They are disabled here by hand
// because checking the button in code does not run BUTTONCLICK.
void CONVERTLINKSWIN::POSTINIT() {
    NEWDTADLGSIZEABLE::POSTINIT();
    OCCRB1->setChecked(true);
    ODCSLEOLDPATH->DISABLE();
    ODCSLENEWPATH->DISABLE();
}

void CONVERTLINKSWIN::BUTTONCLICK(QObject* control) {
    if (control == OCCRB1) {
        ODCSLEOLDPATH->DISABLE();
        ODCSLENEWPATH->DISABLE();
    } else if (control == OCCRB2) {
        ODCSLEOLDPATH->ENABLE();
        ODCSLENEWPATH->ENABLE();
        ODCSLEOLDPATH->setFocus(Qt::OtherFocusReason);
        // An arrow key presses the button first and focuses it afterwards: the edit takes the
        // focus back once that is done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Both tests are made when the queued call runs, not when it is posted: if the
                // user has chosen the other button or moved the focus elsewhere by then, the focus
                // stays where it is.
                if (OCCRB2->isChecked() && OCCRB2->hasFocus()) ODCSLEOLDPATH->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

// During a run the answer is no, without asking the base class, since the run still uses the
// window and its controls.
bool CONVERTLINKSWIN::QUERYCLOSE() { return !running_ && NEWDTADLGSIZEABLE::QUERYCLOSE(); }

void CONVERTLINKSWIN::PBSTART() {
    if (running_) return;
    if (OCCRB1->isChecked()) {
        MYAPP* app = KELAPPOBJ();
        QObject* shell = app ? app->GLOOSHELL.data() : nullptr;
        if (!shell) return;
        // The two edits are not listed, as they are already disabled while the first choice is
        // set.
        RunGuard guard(running_, {OCCPBSTART, OCCENDWINDOW, OCCRB1, OCCRB2});
        ui::callCommand(shell, QStringLiteral("CONVERTLINKS"));
    } else if (OCCRB2->isChecked()) {
        // No guard is taken here: REPLACEPATHS returns at once when running_ is set, so it has to
        // set the flag itself.
        REPLACEPATHS();
    }
}

void CONVERTLINKSWIN::REPLACEPATHS() {
    if (running_) return;
    const QString oldText = kv::paths::typedFolder(ODCSLEOLDPATH->TEXTVALUE());
    const QString newText = kv::paths::typedFolder(ODCSLENEWPATH->TEXTVALUE());
    auto refuse = [](KELSINGLELINEEDIT* edit, int text) {
        edit->setFocus(Qt::OtherFocusReason);
        KELERRORBOX(KELTXT(text));
    };
    if (oldText.isEmpty()) return refuse(ODCSLEOLDPATH, 4053);
    if (newText.isEmpty()) return refuse(ODCSLENEWPATH, 4053);
    if (!kv::paths::endsInSeparator(oldText)) return refuse(ODCSLEOLDPATH, 4192);
    if (!kv::paths::endsInSeparator(newText)) return refuse(ODCSLENEWPATH, 4192);

    // Declared before run and so destroyed after it: on each return the tables are closed before
    // the controls come back.
    RunGuard guard(running_, {OCCPBSTART, OCCENDWINDOW, OCCRB1, OCCRB2, ODCSLEOLDPATH, ODCSLENEWPATH});
    const auto tick = [] { ui::pump(); };
    kv::paths::ReplacePathsRun run(oldText, newText);
    QString failed;
    {
        // The block ends the hourglass before a message box can open; the later blocks do the
        // same.
        ui::Hourglass hourGlass;
        failed = run.open();
        // open() gives back the name of the table it could not open, and an empty text on success.
        // After a failure no table is left open, so there is nothing to preview.
        if (failed.isEmpty()) run.preview(tick);
    }
    if (!failed.isEmpty()) {
        KELERRORBOX(KELTXT(4023) + kBreak + KELTXT(4024) + failed + kBreak + kBreak +
                    QStringLiteral("No link folder was changed."));
        return;
    }
    const QString preview = countLines(run.counts(), false);
    // Nothing to change means no question and no backup, so no place among the generations is used
    // up.
    if (run.changedTotal() == 0) {
        run.close();
        KELINFOBOX(KELTXT(3532), preview + kBreak + kBreak + QStringLiteral("No link folder changes."));
        return;
    }
    const QString question =
        preview + kBreak + kBreak + examplesText(run.examples()) + kBreak + kBreak + KELTXT(3539) + kBreak + kBreak +
        QStringLiteral(
            "Korvella makes that security copy itself before the first change: a backup generation of all "
            "tables in KVSave, which takes one of its fourteen places (the oldest one goes). Restoring it "
            "with %1 undoes the conversion.")
            .arg(restoreWindowName());
    // On a refusal the destructor of run closes the tables; the plan is dropped unwritten.
    if (!KELPROCEED(KELTXT(3532), question)) return;

    // The backup copies the link tables while this run holds them, so it is what the run changes.
    QString generation;
    bool backedUp = false;
    {
        ui::Hourglass hourGlass;
        MYAPP* app = KELAPPOBJ();
        QObject* shell = app ? app->GLOOSHELL.data() : nullptr;
        // Say the number is 07 before. If it is 08 after a failed backup, generation 08 is taken
        // away again; if it is still 07, the backup counts as failed even when the command
        // answered true, and 07 is kept.
        const QString previous = lastGeneration();
        backedUp = shell && ui::callCommand(shell, QStringLiteral("CREATEKVFILEBACKUP")).value.toBool();
        generation = lastGeneration();
        // A number that did not move on names an earlier generation: it is neither named nor removed.
        if (generation == previous) backedUp = false;
        else if (!backedUp) removeGeneration(generation);
    }
    if (!backedUp || generation.isEmpty()) {
        run.close();
        KELERRORBOX(KELTXT(1246) + kBreak +
                    QStringLiteral("The backup generation could not be made, so no link folder was changed."));
        return;
    }
    QString why;
    bool written = false;
    {
        ui::Hourglass hourGlass;
        written = run.write(&why, tick);
        // Closing lets go of the tables but leaves the counts in place, and the final message
        // still reads them.
        run.close();
    }
    // A failed write may have changed earlier tables already. Nothing is rolled back here, so the
    // message names the generation to restore.
    if (!written) {
        KELERRORBOX(KELTXT(1246) + kBreak + why + kBreak +
                    QStringLiteral("Backup generation %1 holds the link folders as they were; restoring it with %2 "
                                   "undoes what was written.")
                        .arg(generation, restoreWindowName()));
        return;
    }
    KELINFOBOX(KELTXT(3532),
               KELTXT(3536) + kBreak + kBreak + countLines(run.counts(), true) + kBreak + kBreak +
                   QStringLiteral("Backup generation %1 holds the link folders as they were; restoring it with %2 "
                                  "undoes the conversion.")
                       .arg(generation, restoreWindowName()));
}
