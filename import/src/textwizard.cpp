/*
 * Runs a four-step wizard that turns a delimited text file into a table and hands that table to
 * IMPORTWIZMAINWIN. One in-memory list, fields_, carries the user's choices: page 1 ticks fields
 * in it, page 2 filters it to the ticked ones and sets their sequence, and STARTCONVERSION on page
 * 3 reads it back in that sequence. ISTEP holds the current step and SETPAGE brings tabs, buttons
 * and list into line with it, so a step change is always followed by SETPAGE. LDOLOOPRUNNING is
 * true while a conversion runs and makes Next, Previous and closing refuse. Leaving page 3
 * forwards needs a conversion that did not fail, and its table path is what page 4 opens.
 */
#include "import/textwizard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/appobject.h"
#include "common/messagebox.h"
#include "common/strings.h"
#include "common/texts.h"
#include "import/importwindows.h"
#include "import/textconversion.h"
#include "logwindowsink.h"
#include "tables/servers.h"
#include "ui/bcolorcondition.h"
#include "ui/bdatacolumn.h"
#include "ui/filesle.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/keltabcontrol.h"
#include "ui/logwindow.h"
#include "winlib/barrayserver.h"
#include "winlib/modal.h"
#include "winlib/pump.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

// File names are appended to the result without a separator, so GLOCTEMPDIR has to end in one.
// Without an application object the result is empty and the names become relative to the current
// directory.
QString tempFolder() { return KELAPPOBJ() ? KELAPPOBJ()->GLOCTEMPDIR : QString(); }

// The step title in blue and the red instructions above each page's own controls.
void heading(QWidget* page, QVBoxLayout* into, int title, const QString& text) {
    auto* step = new QLabel(KELTXT(title), page);
    step->setObjectName(QStringLiteral("FTETAPPE"));
    QFont big(QStringLiteral("Comic Sans MS"), 14, QFont::Bold);
    step->setFont(big);
    step->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    into->addWidget(step);
    auto* mle = new QPlainTextEdit(text, page);
    mle->setObjectName(QStringLiteral("MLEINFO"));
    mle->setReadOnly(true);
    mle->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8, QFont::Bold));
    mle->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    mle->setMaximumHeight(90);
    mle->setAccessibleName(KELTXT(title));
    mle->setAccessibleDescription(text);
    into->addWidget(mle);
}

// Shared by both grids and set before any server is bound; the grid of page 2 has none until
// PREPAREBROWSER first runs.
void gridTexts(KELBROWSER* grid) {
    grid->SETINFO(BBROWSER::INFONOROWS, KELTXT(4019));
    grid->SETINFO(BBROWSER::INFONOSERVER, KELTXT(4020));
    grid->SETINFO(BBROWSER::INFONOTUSED, KELTXT(4021));
}

// A width of 0 leaves the column at its own default. The checkBox flag also decides editing: a
// check box column can be changed, any other is read-only.
void addColumn(KELBROWSER* grid, const char* field, int caption, int width, bool checkBox = false) {
    auto* c = grid->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(field), KELTXT(caption)));
    if (!c) return;
    if (width > 0) c->setWIDTH(width);
    c->setReadOnly(!checkBox);
    c->setCheckBox(checkBox);
}

}  // namespace

TEXTWIZMAINWIN::TEXTWIZMAINWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("TEXTWIZMAINWIN"));
    setWindowTitle(KELTXT(4144));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new KELTABCONTROL(this, QStringLiteral("TABCONTROL1"));
    layout->addWidget(tabs_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    previous_ = new QPushButton(KELTXT(1338), this);
    previous_->setObjectName(QStringLiteral("PBPREVIOUS"));
    next_ = new QPushButton(KELTXT(1252), this);
    next_->setObjectName(QStringLiteral("PBNEXT"));
    close_ = ui::createIconButton(QStringLiteral("CANCELPUSHBUTTON"), this, QStringLiteral("ENDWINDOW"));
    close_->setText(KELTXT(1005));
    close_->setToolTip(KELTXT(1020));
    buttons->addWidget(previous_);
    buttons->addWidget(next_);
    buttons->addSpacing(40);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    // The tabs must be appended in step order, because SETPAGE and STARTCONVERSION's callers rely
    // on step n being tab n - 1. page1() also builds fields_, which the later steps use.
    tabs_->APPENDTAB(QStringLiteral("TEXTWIZPAGE1"), QStringLiteral("1"), page1());
    tabs_->APPENDTAB(QStringLiteral("TEXTWIZPAGE2"), QStringLiteral("2"), page2());
    tabs_->APPENDTAB(QStringLiteral("TEXTWIZPAGE3"), QStringLiteral("3"), page3());
    tabs_->APPENDTAB(QStringLiteral("TEXTWIZPAGE4"), QStringLiteral("4"), page4());
    tabs_->setCurrentIndex(0);
    resize(880, 640);
    // The buttons reach their commands by their names (PBNEXT, PBUP, ...), bound here once: a
    // second wiring of their own ran each command twice a click.
    ensurePostInit();
}

// The grids are child widgets and are deleted by the Qt base class, after this class's own members
// are gone. Unbinding them here keeps them from pointing at a field list that no longer exists.
TEXTWIZMAINWIN::~TEXTWIZMAINWIN() {
    browser1_->USE(static_cast<BARRAYSERVER*>(nullptr));
    browser2_->USE(static_cast<BARRAYSERVER*>(nullptr));
}

// The grid is created before the field list is tried, so browser1_ is valid even when
// buildFieldList fails; the destructor and QUERYCLOSE use it without a null check. On failure the
// page stays without columns and showEvent closes the wizard.
QWidget* TEXTWIZMAINWIN::page1() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TEXTWIZPAGE1"));
    auto* v = new QVBoxLayout(page);
    heading(page, v, 4180, KELTXT(4146) + KELTXT(4147) + QStringLiteral("\r\n") + KELTXT(4148));
    browser1_ = new KELBROWSER(page);
    browser1_->setObjectName(QStringLiteral("BROWSER"));
    browser1_->setAccessibleName(KELTXT(4180));
    gridTexts(browser1_);
    v->addWidget(browser1_, 1);
    if (!buildFieldList()) return page;
    browser1_->USE(fields_.get());
    browser1_->CLEAR(true);
    addColumn(browser1_, "VELDNAAM", 4179, 110);
    addColumn(browser1_, "VELDDESC", 4177, 250);
    addColumn(browser1_, "VELDSEL", 4178, 0, true);
    addColumn(browser1_, "VELDTYPE", 4174, 0);
    addColumn(browser1_, "VELDLEN", 4175, 0);
    addColumn(browser1_, "VELDDEC", 4176, 0);
    // The grid as a whole is editable, but addColumn made every column except VELDSEL read-only,
    // so the tick is the one thing a user can change here.
    browser1_->setEditable(true);
    browser1_->setAUTOEDIT(true);
    // The condition looks at VELDSEL in the bound server, which makes ticked rows stand out.
    browser1_->addColorCondition(
        BCOLORCONDITION(QStringLiteral("Server:Veldsel"), QColor(0, 0, 0), QColor(255, 255, 128)));
    browser1_->RECALCULATE();
    browser1_->GOTOP();
    browser1_->REFRESH();
    return page;
}

// Fills fields_ with one record per importable field of CaveMain. The structure is written out as
// a temporary table that has a record for each field, and CAVEMAINSRV supplies the captions.
// fields_ is assigned only after all tables have opened, so a null fields_ means failure to the
// rest of the class, and the user has then already seen an error box.
bool TEXTWIZMAINWIN::buildFieldList() {
    const QString structure = tempFolder() + QStringLiteral("StructTmp.DBF");
    const std::string structurePath = QFile::encodeName(structure).toStdString();
    {
        // The inner block closes CaveMain as soon as its structure has been written, before the
        // listing and CAVEMAINSRV are opened.
        xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared, true});
        if (!cave.used()) {
            KELERRORBOX(KELTXT(4024) + QStringLiteral(" CaveMain.DBF"));
            return false;
        }
        try {
            cave.copyStructureExtended(structurePath);
        } catch (const std::exception&) {
            // The list is built from what is there; a missing listing fails to open below.
        }
    }
    xb::Table list(structurePath, {xb::OpenMode::Shared, true});
    if (!list.used()) {
        KELERRORBOX(kv::import::failedOpenText(QStringLiteral("StructTmp")));
        return false;
    }
    CAVEMAINSRV captions;
    if (!captions.USED()) {
        KELERRORBOX(kv::import::failedOpenText(QStringLiteral("CaveMain")));
        return false;
    }
    fields_ = std::make_unique<BARRAYSERVER>(std::vector<BARRAYSERVER::Field>{{QStringLiteral("VELDNAAM"), 'C', 10},
                                                                              {QStringLiteral("VELDDESC"), 'C', 50},
                                                                              {QStringLiteral("VELDTYPE"), 'C', 1},
                                                                              {QStringLiteral("VELDLEN"), 'N', 3},
                                                                              {QStringLiteral("VELDDEC"), 'N', 3},
                                                                              {QStringLiteral("VELDSEQ"), 'N', 9},
                                                                              {QStringLiteral("VELDSEL"), 'L', 1}},
                                             QStringLiteral("AVELDSRV"));
    for (uint32_t r = 1; r <= list.recCount(); ++r) {
        list.goTo(r);
        const QString name = QString::fromStdString(list.getText("FIELD_NAME")).trimmed();
        // These three fields are never offered, so a text file cannot supply values for them. The
        // comparison is exact and expects upper-case names.
        if (name == QLatin1String("CAINTKEY") || name == QLatin1String("CAENTDATE") ||
            name == QLatin1String("CAMODDATE"))
            continue;
        if (!fields_->APPEND()) continue;
        fields_->FIELDPUT(QStringLiteral("VELDNAAM"), name);
        fields_->FIELDPUT(QStringLiteral("VELDTYPE"), QString::fromStdString(list.getText("FIELD_TYPE")).trimmed());
        fields_->FIELDPUT(QStringLiteral("VELDLEN"), list.getNumber("FIELD_LEN"));
        fields_->FIELDPUT(QStringLiteral("VELDDEC"), list.getNumber("FIELD_DEC"));
        fields_->FIELDPUT(QStringLiteral("VELDSEL"), false);
        const auto spec = captions.FIELDSPEC(name);
        // remove() edits in place, so it works on a QString of its own, and it takes out every
        // blank, not just the outer ones: "Cave name" would become "Cavename". A field without a
        // specification gets an empty description.
        fields_->FIELDPUT(QStringLiteral("VELDDESC"),
                          spec ? QString(spec->HYPERLABEL().CAPTION()).remove(u' ') : QString());
        fields_->FIELDPUT(QStringLiteral("VELDSEQ"), 0);
    }
    fields_->COMMIT();
    fields_->GOTOP();
    // Closed before the removal, since Windows does not normally delete a file that is still open.
    list.close();
    QFile::remove(structure);
    return true;
}

QWidget* TEXTWIZMAINWIN::page2() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TEXTWIZPAGE2"));
    auto* v = new QVBoxLayout(page);
    heading(page, v, 4116, KELTXT(4114) + QStringLiteral("\r\n") + KELTXT(4115));
    auto* row = new QHBoxLayout;
    browser2_ = new KELBROWSER(page);
    browser2_->setObjectName(QStringLiteral("BROWSER"));
    browser2_->setAccessibleName(KELTXT(4116));
    gridTexts(browser2_);
    row->addWidget(browser2_, 1);
    auto* arrows = new QVBoxLayout;
    auto* up = ui::createIconButton(QStringLiteral("ARROW04UPPB"), page, QStringLiteral("PBUP"));
    up->setToolTip(QStringLiteral("Move up"));
    up->setAccessibleName(QStringLiteral("Move up"));
    auto* down = ui::createIconButton(QStringLiteral("ARROW04DOWNPB"), page, QStringLiteral("PBDOWN"));
    down->setToolTip(QStringLiteral("Move down"));
    down->setAccessibleName(QStringLiteral("Move down"));
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch(1);
    row->addLayout(arrows);
    v->addLayout(row, 1);
    count_ = new QLabel(KELTXT(4117) + u'0', page);
    count_->setObjectName(QStringLiteral("FTSELAANTAL"));
    count_->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10, QFont::Bold));
    v->addWidget(count_);
    return page;
}

QWidget* TEXTWIZMAINWIN::page3() {
    auto* page = new QWidget(this);
    page3_ = page;
    page->setObjectName(QStringLiteral("TEXTWIZPAGE3"));
    auto* v = new QVBoxLayout(page);
    heading(page, v, 4118, KELTXT(4119) + QStringLiteral("\r\n") + KELTXT(4120));
    auto* label = new QLabel(KELTXT(1253), page);
    label->setObjectName(QStringLiteral("FIXEDTEXT2"));
    v->addWidget(label);
    fileName_ = new FILESLE(page, QStringLiteral("SLEFILENAME"));
    fileName_->setToolTip(KELTXT(1262));
    fileName_->setAccessibleName(KELTXT(1253));
    label->setBuddy(fileName_);
    v->addWidget(fileName_);
    // Builds a box with two radio buttons and stores them in the members passed by reference.
    // Radio buttons exclude each other within one parent, so a separate box per pair keeps the
    // decimal choice independent of the delimiter choice.
    const auto group = [page](const char* name, int caption, QRadioButton*& a, int aText, const char* aName,
                              const QString& aExample, QRadioButton*& b, int bText, const char* bName,
                              const QString& bExample) {
        auto* box = new QGroupBox(KELTXT(caption), page);
        box->setObjectName(QString::fromLatin1(name));
        auto* g = new QGridLayout(box);
        a = new QRadioButton(KELTXT(aText), box);
        a->setObjectName(QString::fromLatin1(aName));
        b = new QRadioButton(KELTXT(bText), box);
        b->setObjectName(QString::fromLatin1(bName));
        g->addWidget(a, 0, 0);
        g->addWidget(b, 1, 0);
        if (!aExample.isEmpty()) g->addWidget(new QLabel(aExample, box), 0, 1);
        if (!bExample.isEmpty()) g->addWidget(new QLabel(bExample, box), 1, 1);
        return box;
    };
    auto* formats = new QHBoxLayout;
    formats->addWidget(group("RADIOBUTTONGROUP1", 1254, comma_, 1255, "RBCOMMA", QStringLiteral("123,45"), point_, 1256,
                             "RBPOINT", QStringLiteral("123.45")));
    formats->addWidget(group("RADIOBUTTONGROUP2", 1257, bar_, 1258, "RBVERTBAR", QString(), semicolon_, 1259,
                             "RBPUNTKOMMA", QString()));
    formats->addStretch(1);
    v->addLayout(formats);
    skipLine_ = new QCheckBox(KELTXT(1507), page);
    skipLine_->setObjectName(QStringLiteral("CHBSKIPLINE1"));
    v->addWidget(skipLine_);
    v->addStretch(1);
    // Both pairs need a starting choice: STARTCONVERSION looks only at point_ and bar_ and takes
    // "not checked" to mean the other button of the pair.
    point_->setChecked(true);
    bar_->setChecked(true);
    return page;
}

QWidget* TEXTWIZMAINWIN::page4() {
    auto* page = new QWidget(this);
    page4_ = page;
    page->setObjectName(QStringLiteral("TEXTWIZPAGE4"));
    auto* v = new QVBoxLayout(page);
    heading(page, v, 4209, KELTXT(4210) + QStringLiteral("\r\n\r\n") + KELTXT(4211) + QStringLiteral("\r\n"));
    v->addStretch(1);
    auto* open =
        ui::createIconButton(QStringLiteral("PREVIEWPUSHBUTTON"), page, QStringLiteral("PBOPENIMPORTWIZMAINWIN"));
    open->setText(KELTXT(1261));
    open->setToolTip(KELTXT(1263));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(open);
    v->addLayout(row);
    return page;
}

// SETPAGE works on the tabs, the buttons and the first grid, so this may run only when the
// constructor has built them all.
void TEXTWIZMAINWIN::POSTINIT() {
    NEWDTADLGSIZEABLE::POSTINIT();
    INIRESTOREWINDOWSIZE();
    ISTEP = 1;
    SETPAGE();
}

// The zero timer delays reject until control is back in the event loop, when showing the window is
// complete.
void TEXTWIZMAINWIN::showEvent(QShowEvent* event) {
    NEWDTADLGSIZEABLE::showEvent(event);
    // Without its field list the wizard closes at once (the box has been shown).
    if (!fields_) QTimer::singleShot(0, this, &QDialog::reject);
}

// Makes the window match ISTEP; a step outside 1 to 4 is ignored. Only the current tab stays
// enabled, so users move through PBNEXT and PBPREVIOUS and cannot skip the conversion by clicking
// a tab.
void TEXTWIZMAINWIN::SETPAGE() {
    if (ISTEP < 1 || ISTEP > 4) return;
    // The new tab is enabled and made current first, so that none of the tabs disabled below is
    // the current one.
    tabs_->ENABLE(ISTEP - 1);
    tabs_->setCurrentIndex(ISTEP - 1);
    for (int tab = 0; tab < 4; ++tab)
        if (tab != ISTEP - 1) tabs_->DISABLE(tab);
    previous_->setEnabled(ISTEP > 1);
    next_->setEnabled(ISTEP < 4);
    // Page 2 leaves a filter and an order on the shared list. Both are dropped so that page 1
    // shows every field again in its original order; the ticks are kept in VELDSEL.
    if (ISTEP == 1 && fields_) {
        fields_->CLEARFILTER();
        fields_->SETORDER(0);
        fields_->GOTOP();
        browser1_->REFRESH();
    } else if (ISTEP == 2) {
        PREPAREBROWSER();
    }
}

// The conversion runs inside this call while the step is still 3. If it returns false the step
// does not change and the user can correct the settings on page 3.
void TEXTWIZMAINWIN::PBNEXT() {
    if (LDOLOOPRUNNING) return;
    if (tabs_->currentWidget() == page3_ && !STARTCONVERSION()) return;
    if (ISTEP >= 4) return;
    ++ISTEP;
    SETPAGE();
}

void TEXTWIZMAINWIN::PBPREVIOUS() {
    if (LDOLOOPRUNNING || ISTEP <= 1) return;
    --ISTEP;
    SETPAGE();
}

// Numbers the ticked fields and shows only those on page 2. It runs at each entry, also when
// coming back from page 3, so the sequence starts again from the original field order and earlier
// moves are dropped.
void TEXTWIZMAINWIN::PREPAREBROWSER() {
    if (!fields_) return;
    fields_->SUSPENDNOTIFICATION();
    fields_->CLEARFILTER();
    fields_->SETORDER(0);
    int n = 0, c = 0;
    // With filter and order off, the loop reaches unticked records too and resets them to 0. Ticks
    // on the 2nd, 5th and 6th record give these 1000, 2000 and 3000, and the count label shows 3.
    for (fields_->GOTOP(); !fields_->ATEOF(); fields_->SKIP(1)) {
        const bool ticked = fields_->FIELDGET(QStringLiteral("VELDSEL")).toBool();
        if (ticked) {
            n += 1000;
            ++c;
        }
        fields_->FIELDPUT(QStringLiteral("VELDSEQ"), ticked ? n : 0);
    }
    fields_->COMMIT();
    fields_->SETFILTER(QStringLiteral("VELDSEL"));
    fields_->RESETNOTIFICATION();
    browser2_->USE(fields_.get());
    if (browser2_->COLUMNLIST().empty()) {  // bound anew on every entry; the columns stay
        addColumn(browser2_, "VELDNAAM", 4179, 110);
        addColumn(browser2_, "VELDDESC", 4177, 400);
    }
    // Created after the new numbers are committed, so the order sorts by them. From here on SKIP
    // follows the user's sequence, which both move and STARTCONVERSION depend on.
    fields_->CREATEORDER(QStringLiteral("VELDSEQ"), QStringLiteral("VELDSEQ"));
    fields_->GOTOP();
    browser2_->RECALCULATE();
    browser2_->GOTOP();
    browser2_->REFRESH();
    count_->setText(KELTXT(4117) + QString::number(c));
}

void TEXTWIZMAINWIN::PBUP() { move(-1); }
void TEXTWIZMAINWIN::PBDOWN() { move(1); }

// Moves the current field one place by swapping VELDSEQ with its neighbour in the active order;
// the records themselves stay where they are. With 2000 current and 3000 below it, direction 1
// writes 2000 to the neighbour and 3000 to the current record, which then sorts after it.
void TEXTWIZMAINWIN::move(int direction) {
    if (!fields_ || fields_->RECCOUNT() == 0 || fields_->ATEOF()) return;
    fields_->SUSPENDNOTIFICATION();
    const QVariant a = fields_->FIELDGET(QStringLiteral("VELDSEQ"));
    const int r = fields_->RECNO();
    fields_->SKIP(direction);
    // At either end there is no neighbour to swap with, so the position goes back to r and the
    // numbers stay unchanged.
    if (!fields_->ATEOF() && !fields_->ATBOF() && fields_->RECNO() != r) {
        const QVariant b = fields_->FIELDGET(QStringLiteral("VELDSEQ"));
        fields_->FIELDPUT(QStringLiteral("VELDSEQ"), a);
        fields_->COMMIT();
        fields_->GOTO(r);
        fields_->FIELDPUT(QStringLiteral("VELDSEQ"), b);
        fields_->COMMIT();
    } else {
        fields_->GOTO(r);
    }
    fields_->RESETNOTIFICATION();
    fields_->NOTIFY(DBSERVER::NOTIFYFILECHANGE);
    // The notification may have moved the position; returning to r keeps the moved field current,
    // so that repeated clicks carry the same field further.
    fields_->GOTO(r);
    browser2_->REFRESH();
}

// Collects the settings of page 3, checks them and runs the conversion with a log window. Returns
// true when PBNEXT may go on to page 4.
bool TEXTWIZMAINWIN::STARTCONVERSION() {
    if (LDOLOOPRUNNING || !fields_) return false;
    kv::import::TextConversionOptions o;
    o.delimiter = bar_->isChecked() ? '|' : ';';
    o.decimal = point_->isChecked() ? '.' : ',';
    xb::settings().decimalSeparator = o.decimal;  // stays until page 3 closes
    o.skipHeader = skipLine_->isChecked();
    o.textFile = fileName_->text();
    o.tempFolder = tempFolder();
    const int at = fields_->RECNO();
    // The filter and order from page 2 are still active, so this yields just the ticked fields in
    // the chosen sequence. Appending 'C' before taking the first character gives a fallback: "N"
    // becomes "NC" and yields 'N', while an empty type yields 'C' instead of reading past the end.
    for (fields_->GOTOP(); !fields_->ATEOF(); fields_->SKIP(1))
        o.fields.push_back({fields_->FIELDGET(QStringLiteral("VELDNAAM")).toString().trimmed().toUpper().toStdString(),
                            fields_->FIELDGET(QStringLiteral("VELDTYPE")).toString().toLatin1().append('C').at(0),
                            fields_->FIELDGET(QStringLiteral("VELDLEN")).toInt(),
                            fields_->FIELDGET(QStringLiteral("VELDDEC")).toInt()});
    fields_->GOTO(at);
    kv::import::TextConversion run(std::move(o));
    setCursor(Qt::WaitCursor);
    // The check comes before the log window is made, so rejected settings leave the user on page 3
    // without a log.
    const bool checked = run.check();
    unsetCursor();
    if (!checked) return false;
    // Kept in a member because the log stays open for reading after this method returns; the next
    // run replaces it.
    log_ = std::make_unique<LOGWINDOW>(page3_);
    log_->setCAPTION(QStringLiteral("Text Conversion Wizard - log"));
    log_->setCMESSAGE(QString());
    log_->CLOGNAME = tempFolder() + QStringLiteral("TxtConv.Log");
    log_->CLANGUAGE = KELAPPOBJ() ? KELAPPOBJ()->GLOCLANGUAGE : QStringLiteral("E");
    log_->show();
    // Events are pumped from here on, so button clicks and close requests can arrive before this
    // method has returned. The flag makes PBNEXT, PBPREVIOUS and QUERYCLOSE turn them away, and it
    // must be cleared on every path that follows.
    LDOLOOPRUNNING = true;
    // The wizard's own buttons wait for the run: the field list is read, and no second run starts.
    previous_->setEnabled(false);
    next_->setEnabled(false);
    close_->setEnabled(false);
    // Lets the log window and the disabled buttons be painted before the run starts.
    winlib::pumpEvents();
    kv::import::LogWindowSink sink(*log_);
    const kv::import::TextConversionResult r = run.execute(sink);
    LDOLOOPRUNNING = false;
    previous_->setEnabled(ISTEP > 1);
    next_->setEnabled(ISTEP < 4);
    close_->setEnabled(true);
    // Only Failed holds the wizard on page 3. Any other outcome passes the table path on to page
    // 4, but the closing message, the save button and the beep are reserved for Finished.
    if (r.outcome == kv::import::TextConversionResult::Failed) return false;
    CIMPORTPATHANDFILE = QDir::toNativeSeparators(r.tablePath);
    if (r.outcome == kv::import::TextConversionResult::Finished && log_) {
        log_->LCONFIRM = false;
        log_->setCMESSAGE(KELTXT(4113));
        log_->ACTIVATESAVELOGBUTTON();
        KELDONEBEEP();
    }
    return true;
}

// Page 4 can be reached only after STARTCONVERSION has returned true, so CIMPORTPATHANDFILE is set
// by then. The dialog lives on the stack and lasts until execDialog returns.
void TEXTWIZMAINWIN::PBOPENIMPORTWIZMAINWIN() {
    IMPORTWIZMAINWIN wizard(page4_, 0, nullptr, CIMPORTPATHANDFILE);
    winlib::execDialog(wizard);
}

// Refuses to close during a conversion, which still uses the log window and members of this
// object. The base class is asked before anything is undone, so a refusal there leaves the wizard
// fully usable.
bool TEXTWIZMAINWIN::QUERYCLOSE() {
    if (LDOLOOPRUNNING) {
        KELERRORBOX(KELTXT(4186));
        return false;
    }
    if (!NEWDTADLGSIZEABLE::QUERYCLOSE()) return false;
    // STARTCONVERSION may have set a comma in these shared settings, and that must not outlast the
    // wizard.
    xb::settings().decimalSeparator = '.';
    // Both grids let go of the list before it is closed, so neither can read from a closed server.
    browser1_->USE(static_cast<BARRAYSERVER*>(nullptr));
    browser2_->USE(static_cast<BARRAYSERVER*>(nullptr));
    if (fields_) fields_->CLOSE();
    // Without a field list the wizard closed by itself right after opening, and its size is then
    // not stored.
    if (fields_) INIREMEMBERWINDOWSIZE();
    return true;
}
