/*
 * Lets the user pick an export format and a destination, then runs the export over the rows
 * selected in the owning browser window. A radio button sets the kind, the destination button
 * opens a file or folder dialog whose accepted result lands in a read-only field, and the start
 * handler hands that text, the options and a set of callbacks to runExport. Through the callbacks
 * the run opens its log, switches the cursor and sets the flag that blocks closing. Clicking a
 * format empties the destination, so the format has to be chosen first.
 */
#include "output/exportwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "cavetable/cavebrowserwin.h"
#include "cavetable/cavecommands.h"
#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/strings.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "ui/commands.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/kelsinglelineedit.h"
#include "ui/logwindow.h"
#include "winlib/modal.h"

using kv::output::ExportKind;
using kv::output::kindInfo;

namespace {

// The kinds that pressedKind and BUTTONCLICK search. A new format needs an entry here as well as a
// case in radio(), or its button is never recognised as pressed.
constexpr ExportKind kKinds[] = {ExportKind::Karto, ExportKind::Pcx5, ExportKind::Exchange,
                                 ExportKind::Csv,   ExportKind::Kml,  ExportKind::Gpx};

QString programFolder() { return KELAPPOBJ() ? KELAPPOBJ()->GLOCPROGRAMDIR : QString(); }
QString temporaryFolder() { return KELAPPOBJ() ? KELAPPOBJ()->GLOCTEMPDIR : QString(); }

// Resolves links and ".." so that two spellings of one folder compare equal. canonicalFilePath
// gives an empty string for a path that does not exist, so the cleaned text stands in; otherwise
// two different missing folders would both come out empty and look the same.
QString canonical(const QString& folder) {
    const QString c = QFileInfo(kv::nativePath(folder)).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(folder) : c;
}

// The run's log in the log window.
class WindowLog : public kv::output::ExportLog {
public:
    explicit WindowLog(LOGWINDOW& window) : window_(window) {}
    void addLine(const QString& text, bool error) override { window_.ADDLOGLINE(text, error); }
    void addLines(const QStringList& lines) override { window_.addLogLines(lines); }
    bool closeAsked() const override { return window_.LCLOSEASKED; }
    void finished() override {
        window_.LCONFIRM = false;
        window_.setCMESSAGE(KELTXT(4113));
        window_.ACTIVATESAVELOGBUTTON();
        KELDONEBEEP();
    }

private:
    // Borrowed: the dialog holds the window in log_, so the log can stay on screen after the run
    // has dropped this adapter.
    LOGWINDOW& window_;
};

}  // namespace

// Builds and wires the controls; their starting states are set in POSTINIT. The owner may be null,
// which the later methods check for.
TEXTEXPORTWIN::TEXTEXPORTWIN(CAVEBROWSERWIN* owner) : NEWDATADIALOG(owner), owner_(owner) {
    setObjectName(QStringLiteral("TEXTEXPORTWIN"));
    setWindowTitle(KELTXT(1264));
    setModal(true);
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());

    ODCRADIOBUTTONGROUP1 = new QGroupBox(KELTXT(1265), this);
    ODCRADIOBUTTONGROUP1->setObjectName(QStringLiteral("RADIOBUTTONGROUP1"));
    // The shared parent is what makes Qt treat the radio buttons as mutually exclusive. The
    // clicked signal comes from the user's action and not from setChecked, so code that checks a
    // button must also set the dependent states itself.
    const auto makeRadio = [this](const char* name, int caption, int tip) {
        auto* r = new QRadioButton(KELTXT(caption), ODCRADIOBUTTONGROUP1);
        r->setObjectName(QLatin1String(name));
        r->setToolTip(KELTXT(tip));
        connect(r, &QRadioButton::clicked, this, [this, r] { BUTTONCLICK(r); });
        return r;
    };
    // BUTTONCLICK matches no format for a check box, so ticking an option keeps the destination
    // already chosen.
    const auto makeCheck = [this](const char* name, int caption, int tip) {
        auto* c = new QCheckBox(KELTXT(caption), ODCRADIOBUTTONGROUP1);
        c->setObjectName(QLatin1String(name));
        c->setToolTip(KELTXT(tip));
        connect(c, &QCheckBox::clicked, this, [this, c] { BUTTONCLICK(c); });
        return c;
    };
    ODCRBKARTO = makeRadio("RBKARTO", 1266, 1269);
    ODCRBPCX5 = makeRadio("RBPCX5", 1267, 1270);
    ODCCHBSYMBOLS = makeCheck("CHBSYMBOLS", 1370, 1371);
    ODCRBKORVELLA = makeRadio("RBKORVELLA", 1268, 1271);
    ODCRBCSVFILE = makeRadio("RBCSVFILE", 1372, 1373);
    ODCCHBDECIMALCOMMA = makeCheck("CHBDECIMALCOMMA", 1374, 1374);
    ODCRBGEFILE = makeRadio("RBGEFILE", 1412, 1412);
    ODCRBGPX = makeRadio("RBGPX", 1519, 1519);
    auto* kinds = new QVBoxLayout(ODCRADIOBUTTONGROUP1);
    for (QWidget* w : std::initializer_list<QWidget*>{ODCRBKARTO, ODCRBPCX5, ODCCHBSYMBOLS, ODCRBKORVELLA, ODCRBCSVFILE,
                                                      ODCCHBDECIMALCOMMA, ODCRBGEFILE, ODCRBGPX}) {
        // Options are told from formats by widget type and indented below the format they belong
        // to, so the order of the list above is also the order on screen.
        if (qobject_cast<QCheckBox*>(w)) {
            auto* indented = new QHBoxLayout;
            indented->addSpacing(28);
            indented->addWidget(w);
            kinds->addLayout(indented);
        } else {
            kinds->addWidget(w);
        }
    }

    OCCPBBESTEMMING = new QPushButton(KELTXT(1272), this);
    OCCPBBESTEMMING->setObjectName(QStringLiteral("PBBESTEMMING"));
    OCCPBBESTEMMING->setToolTip(KELTXT(1273));
    // A focused auto-default button would take over the Enter key; with this off, Enter still goes
    // to the start button.
    OCCPBBESTEMMING->setAutoDefault(false);
    connect(OCCPBBESTEMMING, &QPushButton::clicked, this, [this] {
        BUTTONCLICK(OCCPBBESTEMMING);
        PBBESTEMMING();
    });
    // Wired here, so the window's binding by name must not run the command a second time.
    ui::keepOwnWiring(OCCPBBESTEMMING);
    ODCSLEFILENAME = new KELSINGLELINEEDIT(this, QStringLiteral("SLEFILENAME"));
    // Text can only come from the two choose methods, so a path shown here has passed their
    // checks.
    ODCSLEFILENAME->setReadOnly(true);
    ODCSLEFILENAME->setAccessibleName(KELTXT(1272));
    OCCPBSTARTEXPORT = new OKPUSHBUTTON(this, QStringLiteral("PBSTARTEXPORT"), {}, {}, KELTXT(1242));
    OCCPBSTARTEXPORT->setToolTip(KELTXT(1275));
    OCCPBSTARTEXPORT->setDefault(true);
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    OCCENDWINDOW->setAutoDefault(false);
    for (QPushButton* b : {OCCPBSTARTEXPORT, OCCENDWINDOW}) b->setMinimumSize(110, 30);

    ODCFIXEDTEXT1 = new QLabel(KELTXT(1274), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCFIXEDTEXT1->setWordWrap(true);
    QFont bold(QStringLiteral("Microsoft Sans Serif"));
    bold.setPointSize(8);
    bold.setBold(true);
    ODCFTAANTAL = new QLabel(this);
    ODCFTAANTAL->setObjectName(QStringLiteral("FTAANTAL"));
    ODCFTAANTAL->setFont(bold);
    ODCFIXEDTEXT2 = new QLabel(KELTXT(1152), this);
    ODCFIXEDTEXT2->setObjectName(QStringLiteral("FIXEDTEXT2"));
    ODCFIXEDTEXT2->setFont(bold);
    ODCFIXEDTEXT2->setBuddy(ODCFTAANTAL);

    auto* grid = new QGridLayout(this);
    auto* count = new QHBoxLayout;
    count->addWidget(ODCFIXEDTEXT2);
    count->addWidget(ODCFTAANTAL);
    count->addStretch(1);
    grid->addLayout(count, 0, 0, 1, 3);
    grid->addWidget(ODCRADIOBUTTONGROUP1, 1, 0, 1, 3);
    grid->addWidget(OCCPBBESTEMMING, 2, 0);
    grid->addWidget(ODCSLEFILENAME, 2, 1, 1, 2);
    grid->addWidget(ODCFIXEDTEXT1, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OCCPBSTARTEXPORT);
    buttons->addWidget(OCCENDWINDOW);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    resize(650, 500);

    // Each call places its second widget directly after its first, so the chain must run from
    // front to back. A control added in between has to be linked on both sides.
    setTabOrder(ODCRBKARTO, ODCRBPCX5);
    setTabOrder(ODCRBPCX5, ODCCHBSYMBOLS);
    setTabOrder(ODCCHBSYMBOLS, ODCRBKORVELLA);
    setTabOrder(ODCRBKORVELLA, ODCRBCSVFILE);
    setTabOrder(ODCRBCSVFILE, ODCCHBDECIMALCOMMA);
    setTabOrder(ODCCHBDECIMALCOMMA, ODCRBGEFILE);
    setTabOrder(ODCRBGEFILE, ODCRBGPX);
    setTabOrder(ODCRBGPX, OCCPBBESTEMMING);
    setTabOrder(OCCPBBESTEMMING, ODCSLEFILENAME);
    setTabOrder(ODCSLEFILENAME, OCCPBSTARTEXPORT);
    setTabOrder(OCCPBSTARTEXPORT, OCCENDWINDOW);
}

TEXTEXPORTWIN::~TEXTEXPORTWIN() = default;

// Karto is the starting format. Because setChecked does not pass through BUTTONCLICK, both options
// are disabled by hand here, yet they stay ticked for when their format is chosen.
void TEXTEXPORTWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    LDOLOOPRUNNING = false;
    ODCRBKARTO->setChecked(true);
    ODCCHBSYMBOLS->setChecked(true);
    ODCCHBSYMBOLS->setEnabled(false);
    ODCCHBDECIMALCOMMA->setChecked(true);
    ODCCHBDECIMALCOMMA->setEnabled(false);
    const KELBROWSER* grid = owner_ ? owner_->ODCBROWSER : nullptr;
    ODCFTAANTAL->setText(QString::number(grid ? grid->SELECTIONROWCOUNT() : 0));
    // Joins caption and number so that a screen reader announces both; it must follow setText,
    // whose result it reads.
    ODCFTAANTAL->setAccessibleName(ODCFIXEDTEXT2->text() + u' ' + ODCFTAANTAL->text());
    ODCSLEFILENAME->clear();
    ODCRBKARTO->setFocus();
}

int TEXTEXPORTWIN::SHOW() {
    ensurePostInit();
    // Queued to run once the dialog's event loop is going, since showing the window can move the
    // focus set in POSTINIT. With the button as context, the call is dropped if the button is
    // destroyed first.
    QTimer::singleShot(0, ODCRBKARTO, [r = ODCRBKARTO] { r->setFocus(); });
    return winlib::execDialog(*this);
}

QRadioButton* TEXTEXPORTWIN::radio(ExportKind kind) const {
    switch (kind) {
        case ExportKind::Karto: return ODCRBKARTO;
        case ExportKind::Pcx5: return ODCRBPCX5;
        case ExportKind::Exchange: return ODCRBKORVELLA;
        case ExportKind::Csv: return ODCRBCSVFILE;
        case ExportKind::Kml: return ODCRBGEFILE;
        case ExportKind::Gpx: return ODCRBGPX;
    }
    // Reached only for a value outside the listed kinds, so callers always get a button.
    return ODCRBKARTO;
}

ExportKind TEXTEXPORTWIN::pressedKind() const {
    for (const ExportKind k : kKinds)
        if (radio(k)->isChecked()) return k;
    return ExportKind::Karto;
}

// Clicking the CSV button, for instance, enables the decimal comma, disables the symbols option
// and clears the path, which was chosen under the previous format's rules. Clicking the format
// that is already checked clears it too.
void TEXTEXPORTWIN::BUTTONCLICK(QWidget* control) {
    for (const ExportKind k : kKinds) {
        if (control != radio(k)) continue;
        ODCCHBSYMBOLS->setEnabled(k == ExportKind::Pcx5);
        ODCCHBDECIMALCOMMA->setEnabled(k == ExportKind::Csv);
        ODCSLEFILENAME->clear();
        return;
    }
}

void TEXTEXPORTWIN::PBBESTEMMING() {
    // Cleared before asking, so a cancelled or refused choice leaves no old path behind.
    ODCSLEFILENAME->clear();
    const kv::output::ExportKindInfo& info = kindInfo(pressedKind());
    if (info.folder) chooseFolder();
    else chooseFile(info);
}

void TEXTEXPORTWIN::chooseFile(const kv::output::ExportKindInfo& info) {
    QString chosen;
    {
        QFileDialog dialog(this, KELTXT(info.choiceText));
        dialog.setObjectName(QStringLiteral("SAVEFILEDIALOG"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
        // Lists the pattern as given and in lower case, so "*.CSV" also yields "*.csv" and files
        // of either spelling show where the file system tells them apart.
        dialog.setNameFilter(KELTXT(info.filterText).trimmed() + QStringLiteral(" (") + info.pattern + u' ' +
                             info.pattern.toLower() + u')');
        // Added by Qt when the typed name has no extension, so the check below mostly meets names
        // with a different one.
        dialog.setDefaultSuffix(info.extension);
        const QString temp = temporaryFolder();
        QDir().mkpath(temp);
        dialog.setDirectory(temp);
        dialog.selectFile(info.defaultName);
        if (winlib::execDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    chosen = chosen.trimmed();
    if (chosen.isEmpty()) return;
    // Only the chosen name is put in capitals, so info.extension must already be upper case and
    // without its dot: with CSV, "caves.csv" becomes ".CSV" and passes, while "caves.txt" is
    // refused.
    if (KELEXTRACTFILEEXT(chosen).toUpper() != u'.' + info.extension) {
        KELERRORBOX(KELTXT(info.wrongExtensionText));
        return;
    }
    ODCSLEFILENAME->setText(chosen);
}

void TEXTEXPORTWIN::chooseFolder() {
    // Joined without a separator, so the program folder is expected to end in one.
    const QString proposed = programFolder() + QStringLiteral("KVExchange");
    // Created before the dialog opens so that it can start there; the folder remains even if the
    // user cancels.
    if (!KELISDIR(proposed)) QDir().mkpath(proposed);
    QString chosen;
    {
        QFileDialog dialog(this, KELTXT(4157) + QDir::toNativeSeparators(proposed));
        dialog.setObjectName(QStringLiteral("FOLDERDIALOG"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(proposed);
        if (winlib::execDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    chosen = KELADDSLASH(chosen);
    if (chosen.isEmpty()) return;
    // The program folder itself, however it is written (a link, "..", a trailing separator).
    if (canonical(chosen) == canonical(programFolder())) {
        KELERRORBOX(KELTXT(4158));
        return;
    }
    ODCSLEFILENAME->setText(chosen);
}

void TEXTEXPORTWIN::PBSTARTEXPORT() {
    const ExportKind kind = pressedKind();
    KELBROWSER* grid = owner_ ? owner_->ODCBROWSER : nullptr;
    DBSERVER* caves = grid ? grid->dbServer() : nullptr;
    // Without an owner, a grid or its server there is nothing to export; this test also covers the
    // owner_ uses below.
    if (!caves) return;
    kv::output::ExportSources sources;
    sources.caves = caves;
    // These pointers are lent by the owner, which keeps the servers.
    sources.images = owner_->ODBCAVEIMAG.get();
    sources.topos = owner_->ODBCAVETOPO.get();
    sources.docs = owner_->ODBCAVEDOCS.get();
    // The run steps through the selection on the live grid, not through a copied list of rows.
    sources.firstRow = [grid] { return grid->SELECTIONFIRSTROW(); };
    sources.nextRow = [grid] { return grid->SELECTIONNEXTROW(); };
    kv::output::ExportOptions options;
    // Read whatever the format is: a disabled box keeps its tick, so a KML run may still receive
    // both options as true.
    options.symbols = ODCCHBSYMBOLS->isChecked();
    options.decimalComma = ODCCHBDECIMALCOMMA->isChecked();

    kv::output::ExportHooks hooks;
    hooks.openLog = [this](const QString& caption, const QString& logName) {
        // Replaces the log window of an earlier run from this dialog, if there was one.
        log_ = std::make_unique<LOGWINDOW>(this);
        log_->setCAPTION(caption);
        log_->setCMESSAGE(QString());
        log_->CLANGUAGE = KELAPPOBJ() ? KELAPPOBJ()->GLOCLANGUAGE : QStringLiteral("E");
        log_->CLOGNAME = logName;
        log_->show();
        return std::unique_ptr<kv::output::ExportLog>(std::make_unique<WindowLog>(*log_));
    };
    // While this flag is set, QUERYCLOSE refuses to close the dialog, so the grid and servers in
    // use stay available to the walk.
    hooks.walking = [this](bool on) { LDOLOOPRUNNING = on; };
    hooks.hourglass = [this](bool on) {
        if (on) setCursor(Qt::WaitCursor);
        else unsetCursor();
    };
    const kv::output::ExportEnd end = kv::output::runExport(kind, ODCSLEFILENAME->text(), options, sources, hooks);
    // For some combinations of kind and outcome the path is dropped, so the next run needs a fresh
    // choice.
    if (kv::output::emptiesDestination(kind, end)) ODCSLEFILENAME->clear();
}

// The base class is asked first, and its refusal stands without the message about a running
// export.
bool TEXTEXPORTWIN::QUERYCLOSE() {
    if (!NEWDATADIALOG::QUERYCLOSE()) return false;
    if (LDOLOOPRUNNING) {
        KELERRORBOX(KELTXT(4186));
        return false;
    }
    return true;
}

namespace kv::output {

void openExportWindow(CAVEBROWSERWIN* owner) {
    TEXTEXPORTWIN window(owner);
    window.SHOW();
}

}  // namespace kv::output
