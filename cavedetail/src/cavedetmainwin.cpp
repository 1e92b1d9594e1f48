/*
 * Runs the modal window for one cave: six pages in a tab control, with the cave's key, print, save
 * and close below them. The key field is shared state: the link pages limit their tables by it,
 * printing passes it on, and saving a new cave fills it. The owner's LNEWRECORD tells a new cave
 * from an existing one. PBSAVE hands the controls to kv::cavesave through FrameView and acts on
 * the outcome: a new cave keeps the window open and gains its link pages, an existing one updates
 * the owner's grid and closes the window.
 */
#include "cavedetail/cavedetmainwin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

#include "cavedetail/cavebindings.h"
#include "cavedetail/cavedetlinkpages.h"
#include "cavedetail/cavedetpag1win.h"
#include "cavedetail/cavedetpag23win.h"
#include "cavetable/cavebrowserwin.h"
#include "cavetable/cavecommands.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "tables/definitions.h"
#include "tables/fieldspecs.h"
#include "tables/servers.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/kelsinglelineedit.h"
#include "ui/keltabcontrol.h"
#include "ui/numbersle.h"
#include "winlib/dbserver.h"
#include "winlib/modal.h"
#include "xbase/settings.h"

namespace {

// Posted to itself before the modal loop starts: page 1 and its number get the focus once shown.
constexpr auto kFocusNumber = QEvent::Type(1125);

// Shares its index with kPageCaptions and appendPage. The names serve as tab symbols and must
// match the pages' object names, by which PBSAVE enables the link tabs.
const char* const kPageNames[] = {"CAVEDETPAG1WIN", "CAVEDETPAG2WIN", "CAVEDETPAG3WIN",
                                  "CAVEDETPAG4WIN", "CAVEDETPAG5WIN", "CAVEDETPAG6WIN"};
const int kPageCaptions[] = {1009, 1010, 1011, 1012, 1013, 1014};

QFont numberAndNameFont() {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    return f;
}

// Adds a slash only where one is needed: "/data" gives "/data/CAPRINT.DBF", while an empty folder
// gives the bare name, relative to the current directory.
QString printTablePath() {
    QString folder = QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder));
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("CAPRINT.DBF");
}

// The save's view of the window: each control read from the page that has it.
class FrameView : public kv::cavesave::View {
public:
    explicit FrameView(CAVEDETMAINWIN& w) : w_(w) {}

    kv::cavesave::FormValue value(const QString& control) const override {
        if (control == QLatin1String("SLECAINTKEY")) {
            // A cave without a key yields an empty value, not the 0 that SLECAINTKEY() would
            // return for it.
            if (!w_.hasKey()) return {};
            return {w_.SLECAINTKEY(), w_.ODCSLECAINTKEY->text()};
        }
        // Controls without a binding, for which pageOf gives -1, are looked for on page 1 as well.
        switch (kv::cavedetail::pageOf(control)) {
            case 2: return w_.OTPCAVEDETPAG2WIN->formValue(control);
            case 3: return w_.OTPCAVEDETPAG3WIN->formValue(control);
            default: return w_.OTPCAVEDETPAG1WIN->formValue(control);
        }
    }
    void setNumber(const QString& control, double value) override {
        w_.OTPCAVEDETPAG1WIN->setFormNumber(control, value);
    }
    void rejectAt(const QString& control, const QString& text) override {
        // Page 1 is brought to the front first, so the refused control is visible when it gets the
        // focus and the message appears.
        w_.ODCTABCONTROL1->SELECTTAB(QStringLiteral("CAVEDETPAG1WIN"));
        if (QWidget* c = w_.OTPCAVEDETPAG1WIN->control(control)) c->setFocus(Qt::OtherFocusReason);
        KELERRORBOX(text);
    }
    void showError(const QString& text) override { KELERRORBOX(text); }
    void setKey(double key) override { w_.setSLECAINTKEY(key); }
    void rememberHistory(const QString& control) override { w_.OTPCAVEDETPAG1WIN->rememberHistory(control); }
    bool confirmOverwrite(const QString& text) override { return KELYESNOBOX(w_.windowTitle(), text) == 6; }

private:
    CAVEDETMAINWIN& w_;
};

// What places a cave among the owner's grid rows: its key in the grid's order, what the filter
// says of it and its group value. Empty when one of them cannot be worked out.
QVariantList gridPlace(DBSERVER* server, const CAVEBROWSERWIN* owner, long recno) {
    // An empty list means that the place is unknown, and the caller must then treat the cave as
    // moved.
    if (!server || !server->USED() || recno <= 0) return {};
    QVariantList place;
    const QString texts[] = {server->ORDERINFO(DBSERVER::DBOI_EXPRESSION).toString(), server->FILTERTEXT(),
                             owner ? owner->CGROUPFIELDNAME : QString()};
    for (const QString& text : texts) {
        if (text.trimmed().isEmpty()) {
            // An unused expression still takes its position, so two lists compare item by item. A
            // cave with order key 12, no filter and no group gives 12, "-", "-".
            place << QStringLiteral("-");
            continue;
        }
        const DBSERVER::RecordExpression e = server->compileExpression(text);
        const QVariant v = e ? e(int(recno)) : QVariant();
        if (!v.isValid()) return {};
        place << v;
    }
    return place;
}

}  // namespace

// Builds the frame first, then the pages in tab order, and starts POSTINIT last because that reads
// page 1 and disables tabs by index.
CAVEDETMAINWIN::CAVEDETMAINWIN(CAVEBROWSERWIN* owner, const QVariant& id, DBSERVER* server, const QString& mode)
    : NEWDTADLGSIZEABLE(owner), owner_(owner), server_(server) {
    Q_UNUSED(id);
    CPARINUEXTRA = mode;
    LSETTINGUPWINDOW = true;
    setObjectName(QStringLiteral("CAVEDETMAINWIN"));
    setModal(true);

    ODCTABCONTROL1 = new KELTABCONTROL(this, QStringLiteral("TABCONTROL1"));
    auto* print = new PRINTERPUSHBUTTON(this, QStringLiteral("PBAFDRUKKEN"), {}, {}, KELTXT(1149));
    print->setToolTip(KELTXT(1154));
    OCCPBAFDRUKKEN = print;
    auto* save = new OKPUSHBUTTON(this, QStringLiteral("PBSAVE"), {}, {}, KELTXT(1008));
    save->setToolTip(KELTXT(1008));
    save->setDefault(true);
    OCCPBSAVE = save;
    auto* close = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    close->setToolTip(KELTXT(1023));
    OCCENDWINDOW = close;
    auto* key = new KELSINGLELINEEDIT(this, QStringLiteral("SLECAINTKEY"));
    key->setFIELDSPEC(std::make_shared<CAVEMAIN_CAINTKEY>());
    key->setReadOnly(true);
    key->setAlignment(Qt::AlignRight);
    key->setMaximumWidth(90);
    ODCSLECAINTKEY = key;
    ODCFTNUMBERANDNAME = new QLabel(this);
    ODCFTNUMBERANDNAME->setObjectName(QStringLiteral("FTNUMBERANDNAME"));
    ODCFTNUMBERANDNAME->setFont(numberAndNameFont());
    QPalette blue = ODCFTNUMBERANDNAME->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    ODCFTNUMBERANDNAME->setPalette(blue);
    ODCFIXEDTEXT1 = new QLabel(KELTXT(1007), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCFIXEDTEXT1->setBuddy(key);
    key->setAccessibleName(KELTXT(1007).trimmed());

    // The pages take every added pixel; the buttons keep to the bottom right, the key and the
    // number and name to the bottom.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ODCTABCONTROL1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ODCFIXEDTEXT1);
    bottom->addWidget(ODCSLECAINTKEY);
    bottom->addSpacing(12);
    bottom->addWidget(ODCFTNUMBERANDNAME);
    bottom->addStretch(1);
    bottom->addWidget(OCCPBAFDRUKKEN);
    bottom->addWidget(OCCPBSAVE);
    bottom->addWidget(OCCENDWINDOW);
    layout->addLayout(bottom);

    setWindowTitle(KELTXT(1015));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());

    // Page 1 puts an existing cave's key in place before pages 4 to 6 scope their links to it.
    OTPCAVEDETPAG1WIN = new CAVEDETPAG1WIN(this, 0, nullptr, {});
    appendPage(0, OTPCAVEDETPAG1WIN);
    OTPCAVEDETPAG2WIN = new CAVEDETPAG2WIN(this, 0, nullptr, {});
    appendPage(1, OTPCAVEDETPAG2WIN);
    OTPCAVEDETPAG3WIN = new CAVEDETPAG3WIN(this, 0, nullptr, {});
    appendPage(2, OTPCAVEDETPAG3WIN);
    OTPCAVEDETPAG4WIN = new CAVEDETPAG4WIN(this, 0, nullptr);
    appendPage(3, OTPCAVEDETPAG4WIN);
    OTPCAVEDETPAG5WIN = new CAVEDETPAG5WIN(this, 0, nullptr);
    appendPage(4, OTPCAVEDETPAG5WIN);
    OTPCAVEDETPAG6WIN = new CAVEDETPAG6WIN(this, 0, nullptr);
    appendPage(5, OTPCAVEDETPAG6WIN);
    ODCTABCONTROL1->SELECTTAB(QStringLiteral("CAVEDETPAG1WIN"));
    // Tab runs through the pages first, then the key and the buttons.
    QWidget* last = previousInFocusChain();
    while (last != this && last->focusPolicy() == Qt::NoFocus) last = last->previousInFocusChain();
    // The key and the buttons were created before the pages' controls and are moved behind them
    // here. last was found by walking the focus chain backwards from the window; reaching the
    // window itself means that nothing takes the focus, and then there is nothing to follow.
    if (last != this) setTabOrder(last, ODCSLECAINTKEY);
    setTabOrder(ODCSLECAINTKEY, OCCPBAFDRUKKEN);
    setTabOrder(OCCPBAFDRUKKEN, OCCPBSAVE);
    setTabOrder(OCCPBSAVE, OCCENDWINDOW);
    ensurePostInit();
}

CAVEDETMAINWIN::~CAVEDETMAINWIN() = default;

void CAVEDETMAINWIN::appendPage(int tab, QWidget* page) {
    ODCTABCONTROL1->APPENDTAB(QString::fromLatin1(kPageNames[tab]), KELTXT(kPageCaptions[tab]), page);
}

// Asks the owner each time, so the answer turns to false as soon as a save or the closing lowers
// the flag. Without an owner the cave counts as existing.
bool CAVEDETMAINWIN::newCave() const { return owner_ && owner_->LNEWRECORD; }

void CAVEDETMAINWIN::POSTINIT() {
    NEWDTADLGSIZEABLE::POSTINIT();
    showNumberAndName();
    if (newCave()) {
        // Counted from 0, so these are pages 4 to 6. Links and printing need a key, which a new
        // cave gets when it is saved; PBSAVE then enables them.
        for (int tab : {3, 4, 5}) ODCTABCONTROL1->DISABTAB(tab);
        static_cast<ICONPUSHBUTTON*>(OCCPBAFDRUKKEN)->DISABLE();
    }
    INIRESTOREWINDOWSIZE();
}

int CAVEDETMAINWIN::SHOW() {
    LSETTINGUPWINDOW = false;
    QCoreApplication::postEvent(this, new QEvent(kFocusNumber));
    return winlib::execDialog(*this);
}

bool CAVEDETMAINWIN::event(QEvent* e) {
    if (e->type() == kFocusNumber) {
        ODCTABCONTROL1->SELECTTAB(QStringLiteral("CAVEDETPAG1WIN"));
        // The page's first control in tab order: the number.
        if (QWidget* first = OTPCAVEDETPAG1WIN ? OTPCAVEDETPAG1WIN->controlById(100) : nullptr)
            first->setFocus(Qt::OtherFocusReason);
    }
    return NEWDTADLGSIZEABLE::event(e);
}

// An empty field reads as 0, so use hasKey() to tell a missing key from a number.
double CAVEDETMAINWIN::SLECAINTKEY() const { return ODCSLECAINTKEY->text().trimmed().toDouble(); }

// Written without decimals or an exponent: 1234567 stays "1234567", where the default format would
// give "1.23457e+06", and SLECAINTKEY() would read a different key back.
void CAVEDETMAINWIN::setSLECAINTKEY(double key) { ODCSLECAINTKEY->setText(QString::number(key, 'f', 0)); }

bool CAVEDETMAINWIN::hasKey() const { return !ODCSLECAINTKEY->text().trimmed().isEmpty(); }

// Takes both values from page 1's controls, not from the table, and joins them trimmed with one
// blank: "12 " and "Grotte" give "12 Grotte".
void CAVEDETMAINWIN::showNumberAndName() {
    const auto shown = [this](const char* control) {
        return OTPCAVEDETPAG1WIN ? OTPCAVEDETPAG1WIN->formValue(QString::fromLatin1(control)).shown : QString();
    };
    const QString number = shown("SLECANUMBER"), name = shown("SLECANAME");
    ODCFTNUMBERANDNAME->setText(number.trimmed() + u' ' + name.trimmed());
}

// The cast leaves out a page that is null or no link page, so callers can use the pointers without
// a test.
std::vector<CAVEDETLINKPAGE*> CAVEDETMAINWIN::linkPages() const {
    std::vector<CAVEDETLINKPAGE*> pages;
    for (QWidget* p : {OTPCAVEDETPAG4WIN, OTPCAVEDETPAG5WIN, OTPCAVEDETPAG6WIN})
        if (auto* page = qobject_cast<CAVEDETLINKPAGE*>(p)) pages.push_back(page);
    return pages;
}

bool CAVEDETMAINWIN::QUERYCLOSE() {
    const bool answer = NEWDTADLGSIZEABLE::QUERYCLOSE();
    LCLOSEASKED = true;
    if (owner_) owner_->LNEWRECORD = false;
    // A page without an open table never had its columns set up, so it has no positions to store.
    for (CAVEDETLINKPAGE* page : linkPages())
        if (page->opened()) page->grid()->REMEMBERCOLUMNPOSITIONS();
    INIREMEMBERWINDOWSIZE();
    ODCTABCONTROL1->hide();
    return answer;
}

// Hands the cave over through a table with one record: it is emptied, gets this key as PRINTKEY
// and is closed, and then the output window is opened.
void CAVEDETMAINWIN::PBAFDRUKKEN() {
    if (!KELFILEEXISTS(printTablePath())) CREATECAPRINT();
    std::unique_ptr<CAPRINTSRV> print;
    {
        // Exclusive for this open only: the switch is the whole process's.
        const xb::SettingGuard<bool> exclusive(xb::settings().exclusiveDefault, true);
        // Opened exclusively because ZAP needs the table to itself.
        print = std::make_unique<CAPRINTSRV>();
    }
    if (print->NETERR() || !print->USED()) {
        KELERRORBOX(kv::openFailureText(*print));
        return;
    }
    if (!print->ZAP()) {
        print->CLOSE();
        return;
    }
    // A selection that did not reach the disk would print nothing, or another cave.
    const bool written =
        print->APPEND() && print->FIELDPUT(QStringLiteral("PRINTKEY"), SLECAINTKEY()).isValid() && print->COMMIT();
    // Read before the table is closed, while the status still belongs to the failed step.
    const QString reason = print->STATUS() ? print->STATUS()->DESCRIPTION() : QString();
    // Closed before the output window opens, so the exclusive hold does not stand in its way.
    print->CLOSE();
    if (!written) {
        KELERRORBOX(KELTXT(4023) + QStringLiteral("\r\n") + reason + QStringLiteral(" (CAPRINT.DBF)"));
        return;
    }
    kv::cave::OutputWindows::open(QStringLiteral("AFDRUKWIN"), {owner_, QStringLiteral("DET1"), nullptr});
}

void CAVEDETMAINWIN::PBSAVE() {
    FrameView view(*this);
    // A number edit holding no number of its field is refused before anything reads it.
    for (NUMBERSLE* e : OTPCAVEDETPAG1WIN->findChildren<NUMBERSLE*>()) {
        if (e->ACCEPTABLE()) continue;
        view.rejectAt(e->objectName(), e->REFUSAL());
        return;
    }
    kv::cavesave::Context context;
    context.gridServer = server_;
    context.newRecord = newCave();
    context.caveRecNo = ICAVERECNO;
    context.loaded = loadedRecord;
    // Has to be taken before the save, which may change the very values it is worked out from.
    const QVariantList placeBefore = context.newRecord ? QVariantList() : gridPlace(server_, owner_, ICAVERECNO);
    const kv::cavesave::Result result = kv::cavesave::save(view, context);
    // Copied back for every outcome, so a second attempt starts from what the save left in the
    // context.
    ICAVERECNO = context.caveRecNo;
    loadedRecord = context.loaded;
    switch (result.outcome) {
        case kv::cavesave::Outcome::SavedNew:
            if (owner_) owner_->LNEWRECORD = false;
            if (result.recno > 0) ICAVERECNO = result.recno;
            if (!hasKey() || SLECAINTKEY() != result.key) setSLECAINTKEY(result.key);
            // Follows the setting of the key, since each page reads the key from the window for
            // its scope. The tabs are enabled after that, when the pages already show the right
            // cave.
            for (CAVEDETLINKPAGE* page : linkPages()) page->ACTUALISEERFILTER();
            // A link page whose table is not open keeps its tab disabled: it has nothing to show.
            for (CAVEDETLINKPAGE* page : linkPages())
                if (page->opened()) ODCTABCONTROL1->ENABTAB(page->objectName());
            static_cast<ICONPUSHBUTTON*>(OCCPBAFDRUKKEN)->ENABLE();
            if (owner_) owner_->ICREATEDRECNO = int(ICAVERECNO);
            break;
        case kv::cavesave::Outcome::SavedExisting:
            if (owner_) owner_->LNEWRECORD = false;
            // The save wrote through a server of its own: the grid's server reads its record again.
            if (server_ && server_->USED() && !server_->ATEOF()) server_->GOTO(server_->RECNO());
            if (owner_ && owner_->BROWSER()) {
                // The rows stand when the cave keeps its place among them: only their values are read
                // again. Otherwise all rows are read again, as after any change of the order.
                const QVariantList placeAfter = gridPlace(server_, owner_, ICAVERECNO);
                // In number order without filter or group, a new name leaves the place equal and a
                // redraw is enough, while a new number calls for a refresh. An empty place is
                // ruled out first, because two unknown places would compare equal.
                if (!placeBefore.isEmpty() && placeBefore == placeAfter) owner_->BROWSER()->REDRAW();
                else owner_->BROWSER()->REFRESH();
            }
            ENDWINDOW();
            break;
        // Any other outcome leaves the window open with its contents, so the user can correct them
        // and save again.
        default: break;
    }
}
