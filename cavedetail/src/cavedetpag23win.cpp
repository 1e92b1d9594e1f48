/*
 * Builds the second and third detail pages, which hold memo edits in group boxes and, on page two,
 * a box for the entrance type. Two static tables drive the work: the constructors create the edits
 * from their rows, and the binding functions at the end pair the same control names with record
 * fields. Each constructor lists its edits in memos_ and then calls ensurePostInit; POSTINIT fills
 * them from the record or leaves them empty. formValue later reads them back, with line breaks
 * turned into the record's form.
 */
#include "cavedetail/cavedetpag23win.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "cavedetail/cavebindings.h"
#include "cavedetail/cavedetmainwin.h"
#include "cavedetpages.h"
#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "winlib/dbserver.h"

namespace {

// A memo holds CR LF; the edit holds "\n" (a lone CR, as old rows may have, is a break too).
QString memoToEdit(QString text) {
    // The pairs must go first. If lone CRs were replaced before them, "A", CR LF, "B" would end up
    // with two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString editToMemo(QString text) {
    // Expects text with plain "\n" only, as the edit supplies it; a CR LF already present would
    // gain a second CR.
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

QFont groupFont() {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    return f;
}

// A group box with the red bold caption; what it holds keeps the page's own font and colours.
QGroupBox* groupBox(QWidget* parent, const char* name, int text) {
    auto* box = new QGroupBox(KELTXT(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(groupFont());
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    box->setPalette(p);
    return box;
}

// Set as the widget's own, so the group box's caption look does not reach it.
void plainLook(QWidget* w, const QWidget* page) {
    QFont f = page->font();
    // Qt lets a child widget inherit each font property that is not marked as set. Marking them
    // all stops the bold caption font of the group box from coming through.
    f.setResolveMask(QFont::AllPropertiesResolved);
    w->setFont(f);
    QPalette p = page->palette();
    // The same for colours: with each bit of the mask set, the red caption colour is not
    // inherited.
    p.setResolveMask(~QPalette::ResolveMask(0));
    w->setPalette(p);
}

KELMULTILINEEDIT* memoEdit(QGroupBox* box, const QWidget* page, const char* name, int tip) {
    auto* e = new KELMULTILINEEDIT(box, QString::fromLatin1(name));
    e->setToolTip(KELTXT(tip));
    e->setAccessibleName(KELTXT(tip).trimmed());
    e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    plainLook(e, page);
    return e;
}

// The buddy has to exist already, so labels are made after the controls they name.
QLabel* label(QGroupBox* box, const QWidget* page, const char* name, int text, QWidget* buddy) {
    auto* l = new QLabel(KELTXT(text), box);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    plainLook(l, page);
    return l;
}

CAVEBROWSERWIN* tableWindow(const CAVEDETMAINWIN* owner) { return owner ? owner->ownerWindow() : nullptr; }

// A server passed in wins over the owner's; the result is null when there is neither, which
// recordText allows for.
DBSERVER* boundServer(const CAVEDETMAINWIN* owner, DBSERVER* server) {
    return server ? server : (owner ? owner->server() : nullptr);
}

// How a page loads: from the record (an existing cave, or the copied one), or empty.
bool loadsFromRecord(const CAVEDETMAINWIN* owner) {
    const CAVEBROWSERWIN* table = tableWindow(owner);
    // Without a table window, or when the record is not a new one, the page shows what the record
    // holds.
    if (!table || !table->LNEWRECORD) return true;
    // For a new record the first letter of the parameter decides: "C" or "c" means empty controls,
    // anything else, an empty parameter included, means that the current record's texts are taken
    // over.
    return !(owner && owner->CPARINUEXTRA.left(1).compare(QLatin1String("C"), Qt::CaseInsensitive) == 0);
}

// A missing or closed server and a position past the last record all give an empty text, so
// callers need no tests of their own.
QString recordText(DBSERVER* server, const QString& field) {
    if (!server || !server->USED() || server->ATEOF()) return {};
    return server->FIELDGET(field).toString();
}

// The description of an entrance type that is no longer active, from the code table itself.
QString inactiveEntranceText(const QString& code) {
    // Uses a table object of its own, so the search moves no record position on the page's server.
    // If the table cannot be opened, the result is empty and the caller falls back to the code.
    TYPEENTRSRV types;
    if (types.NETERR() || !types.USED()) return {};
    types.SETORDER(0);
    // Goes through the records one by one and returns the first undeleted match. The table's code
    // is trimmed before comparing, so the caller must pass a trimmed code too.
    for (types.GOTOP(); !types.ATEOF(); types.SKIP())
        if (!types.DELETED() && types.FIELDGET(QStringLiteral("TECODE")).toString().trimmed() == code)
            return types.FIELDGET(QStringLiteral("TEDESCFR")).toString().trimmed();
    return {};
}

using Memo = kv::cavedetail::MemoField;
using kv::cavedetail::Take;

// Page 2: its four memo edits, each in its group box (1: the history, 2: the description column),
// and the entrance-type box.
struct Page2Memo {
    // A pointer to the page's member, so that the constructor's loop can store each new edit in
    // the member named by its row.
    KELMULTILINEEDIT* CAVEDETPAG2WIN::*edit;
    const char* name;
    const char* field;
    int tip;
    int box;
};
// The row order is also the order of creation, of memos_ and of the bindings. A box value of 1
// puts the edit in the first group box, any other value in the second.
const Page2Memo kPage2Memos[] = {
    {&CAVEDETPAG2WIN::ODCMLECAHISTORY, "MLECAHISTORY", "CAHISTORY", 1108, 1},
    {&CAVEDETPAG2WIN::ODCMLECADESCRIP, "MLECADESCRIP", "CADESCRIP", 1109, 2},
    {&CAVEDETPAG2WIN::ODCMLECAPROTECT, "MLECAPROTECT", "CAPROTECT", 1330, 2},
    {&CAVEDETPAG2WIN::ODCMLECATODO, "MLECATODO", "CATODO", 1095, 2},
};
constexpr const char* kTypeBox = "CBCATYPEENTR";
constexpr const char* kTypeField = "CATYPEENTR";

// Page 3: its memo edits in edit order (100 to 107), each with the box it sits in and that box's
// place.
struct Page3Box {
    KELMULTILINEEDIT* CAVEDETPAG3WIN::*edit;
    QGroupBox* CAVEDETPAG3WIN::*box;
    const char *editName, *field;
    int tip;
    const char* boxName;
    int caption, row, column;
};
// Box numbers do not follow the edit order: the fifth row, MLECASVYCODE, sits in GROUPBOX3 at row
// 2, column 0. The place in the grid comes from the last two numbers alone, the Tab order from the
// order of the rows.
const Page3Box kPage3Boxes[] = {
    {&CAVEDETPAG3WIN::ODCMLECABIBLIO, &CAVEDETPAG3WIN::ODCGROUPBOX1, "MLECABIBLIO", "CABIBLIO", 1102, "GROUPBOX1", 1096,
     0, 0},
    {&CAVEDETPAG3WIN::ODCMLECAEQUIP, &CAVEDETPAG3WIN::ODCGROUPBOX2, "MLECAEQUIP", "CAEQUIP", 1103, "GROUPBOX2", 1097, 0,
     1},
    {&CAVEDETPAG3WIN::ODCMLECAHYDRO, &CAVEDETPAG3WIN::ODCGROUPBOX4, "MLECAHYDRO", "CAHYDRO", 1104, "GROUPBOX4", 1098, 1,
     0},
    {&CAVEDETPAG3WIN::ODCMLECASIFONS, &CAVEDETPAG3WIN::ODCGROUPBOX5, "MLECASIFONS", "CASIFONS", 1105, "GROUPBOX5", 1099,
     1, 1},
    {&CAVEDETPAG3WIN::ODCMLECASVYCODE, &CAVEDETPAG3WIN::ODCGROUPBOX3, "MLECASVYCODE", "CASVYCODE", 1106, "GROUPBOX3",
     1100, 2, 0},
    {&CAVEDETPAG3WIN::ODCMLECAACCESS, &CAVEDETPAG3WIN::ODCGROUPBOX6, "MLECAACCESS", "CAACCESS", 1107, "GROUPBOX6", 1101,
     2, 1},
    {&CAVEDETPAG3WIN::ODCMLECAREMARK, &CAVEDETPAG3WIN::ODCGROUPBOX7, "MLECAREMARK", "CAREMARK", 1332, "GROUPBOX7", 1331,
     3, 0},
    {&CAVEDETPAG3WIN::ODCMLECAINTREST, &CAVEDETPAG3WIN::ODCGROUPBOX8, "MLECAINTREST", "CAINTREST", 1334, "GROUPBOX8",
     1333, 3, 1},
};

// The first part has the record's CR LF breaks, the second the edit's own "\n". Names are compared
// without regard to case, and an unknown one gives an empty result.
kv::cavesave::FormValue memoValue(const std::vector<Memo>& memos, const QString& control) {
    for (const Memo& m : memos)
        if (m.edit->objectName().compare(control, Qt::CaseInsensitive) == 0)
            return {editToMemo(m.edit->toPlainText()), m.edit->toPlainText()};
    return {};
}

// Each edit is set in either case, so nothing from an earlier load stays behind when the page is
// to be empty.
void loadMemos(const std::vector<Memo>& memos, const CAVEDETMAINWIN* owner, DBSERVER* server) {
    const bool fromRecord = loadsFromRecord(owner);
    for (const Memo& m : memos)
        m.edit->setPlainText(fromRecord ? memoToEdit(recordText(server, QString::fromLatin1(m.field))) : QString());
}

}  // namespace

// ---- page 2

CAVEDETPAG2WIN::CAVEDETPAG2WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server, const QVariant& extra)
    : NEWDATAWINDOW(owner), owner_(owner), server_(boundServer(owner, server)) {
    Q_UNUSED(id);
    Q_UNUSED(extra);
    setObjectName(QStringLiteral("CAVEDETPAG2WIN"));
    QWidget* page = form();
    ODCGROUPBOX1 = groupBox(page, "GROUPBOX1", 1079);
    ODCGROUPBOX2 = groupBox(page, "GROUPBOX2", 1080);
    for (const Page2Memo& m : kPage2Memos) {
        // Creates the edit and stores it through the member pointer. The labels, layouts and Tab
        // order below use these members and so must come after the loop.
        this->*m.edit = memoEdit(m.box == 1 ? ODCGROUPBOX1 : ODCGROUPBOX2, this, m.name, m.tip);
        memos_.push_back({this->*m.edit, m.field});
    }
    ODCCBCATYPEENTR = new KELCOMBOBOX(ODCGROUPBOX2, QString::fromLatin1(kTypeBox), false);
    ODCCBCATYPEENTR->setToolTip(KELTXT(1076));
    plainLook(ODCCBCATYPEENTR, this);
    ODCFIXEDTEXT1 = label(ODCGROUPBOX2, this, "FIXEDTEXT1", 1090, ODCMLECATODO);
    ODCFIXEDTEXT8 = label(ODCGROUPBOX2, this, "FIXEDTEXT8", 1089, ODCCBCATYPEENTR);
    ODCFIXEDTEXT10 = label(ODCGROUPBOX2, this, "FIXEDTEXT10", 1329, ODCMLECAPROTECT);
    ODCCBCATYPEENTR->setAccessibleName(ODCFIXEDTEXT8->text().trimmed());

    // History on the left, the description column on the right; both share added width in
    // proportion. The description takes the added height; the lower edits keep theirs.
    auto* history = new QVBoxLayout(ODCGROUPBOX1);
    history->addWidget(ODCMLECAHISTORY);
    auto* right = new QVBoxLayout(ODCGROUPBOX2);
    right->addWidget(ODCMLECADESCRIP, 1);
    auto* type = new QHBoxLayout;
    type->addWidget(ODCFIXEDTEXT8);
    type->addWidget(ODCCBCATYPEENTR);
    type->addStretch(1);
    ODCCBCATYPEENTR->setMinimumWidth(220);
    ODCCBCATYPEENTR->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    right->addLayout(type);
    right->addWidget(ODCFIXEDTEXT10);
    right->addWidget(ODCMLECAPROTECT);
    right->addWidget(ODCFIXEDTEXT1);
    right->addWidget(ODCMLECATODO);
    for (KELMULTILINEEDIT* e : {ODCMLECAPROTECT, ODCMLECATODO}) {
        // With a fixed height here and the only stretch factor on the description, added height
        // all goes to the description.
        e->setFixedHeight(70);
        e->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    auto* columns = new QHBoxLayout(page);
    // The stretch factors share the width 40 to 60: 1000 pixels for the two boxes become about 400
    // and 600, unless a minimum size prevents it.
    columns->addWidget(ODCGROUPBOX1, 40);
    columns->addWidget(ODCGROUPBOX2, 60);
    // The type box is created after the four edits, so the chain is set by hand to put it between
    // the description and the protection notes, where it is seen.
    setTabOrder(ODCMLECAHISTORY, ODCMLECADESCRIP);
    setTabOrder(ODCMLECADESCRIP, ODCCBCATYPEENTR);
    setTabOrder(ODCCBCATYPEENTR, ODCMLECAPROTECT);
    setTabOrder(ODCMLECAPROTECT, ODCMLECATODO);
    // Comes last because POSTINIT works on the widgets and on memos_, which must be complete by
    // then.
    ensurePostInit();
}

void CAVEDETPAG2WIN::POSTINIT() {
    NEWDATAWINDOW::POSTINIT();
    ALLOWSCROLL(false);
    formFrame()->setFocusPolicy(Qt::NoFocus);  // nothing to scroll: no Tab stop of its own
    // The list must be filled before a type is selected: filling clears the selection, and
    // selectEntranceType searches the entries.
    fillEntranceTypes();
    loadMemos(memos_, owner_, server_);
    if (loadsFromRecord(owner_)) selectEntranceType(recordText(server_, QString::fromLatin1(kTypeField)));
    else ODCCBCATYPEENTR->setCurrentIndex(-1);
}

// Offers the active types from the application object, trimmed and sorted by shown text. Without
// an application object the list is simply empty.
void CAVEDETPAG2WIN::fillEntranceTypes() {
    std::vector<KELCOMBOBOX::Entry> entries;
    if (MYAPP* app = KELAPPOBJ())
        for (const auto& [text, code] : app->GLOACBCATYPEENTRACTIVE)
            entries.emplace_back(text.trimmed(), code.trimmed());
    // Entries with equal text keep their given order. selectEntranceType relies on this sorting
    // when it looks for the place of an additional entry.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    ODCCBCATYPEENTR->FILLUSING(entries);
    // Leaves nothing chosen, so that a type is not taken over merely because it is first in the
    // list.
    ODCCBCATYPEENTR->setCurrentIndex(-1);
}

void CAVEDETPAG2WIN::selectEntranceType(const QString& stored) {
    const QString code = stored.trimmed();
    if (code.isEmpty()) {
        ODCCBCATYPEENTR->setCurrentIndex(-1);
        return;
    }
    // Searches the codes stored with the entries, not their shown texts.
    int i = ODCCBCATYPEENTR->findData(code);
    if (i < 0) {
        // A type deactivated since, or unknown: shown all the same so the save keeps it.
        QString text = inactiveEntranceText(code);
        // With no description found, the code itself is shown, so the user still sees what the
        // record holds.
        if (text.isEmpty()) text = code;
        i = 0;
        // Finds the sorted place, after entries with equal text. With "Doline", "Grotte" and
        // "Puits" in the list, "Gouffre" passes "Doline", stops at "Grotte" and is inserted at
        // index 1.
        while (i < ODCCBCATYPEENTR->count() && QString::localeAwareCompare(ODCCBCATYPEENTR->itemText(i), text) <= 0)
            ++i;
        ODCCBCATYPEENTR->insertItem(i, text, code);
    }
    ODCCBCATYPEENTR->setCurrentIndex(i);
}

// The type box answers with its code and text, or with two empty strings when nothing is chosen;
// each other name is looked up among the memo edits.
kv::cavesave::FormValue CAVEDETPAG2WIN::formValue(const QString& control) const {
    if (control.compare(QLatin1String(kTypeBox), Qt::CaseInsensitive) == 0) {
        if (ODCCBCATYPEENTR->currentIndex() < 0) return {QString(), QString()};
        return {ODCCBCATYPEENTR->currentData().toString(), ODCCBCATYPEENTR->currentText()};
    }
    return memoValue(memos_, control);
}

// ---- page 3

CAVEDETPAG3WIN::CAVEDETPAG3WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server, const QVariant& extra)
    : NEWDATAWINDOW(owner), owner_(owner), server_(boundServer(owner, server)) {
    Q_UNUSED(id);
    Q_UNUSED(extra);
    setObjectName(QStringLiteral("CAVEDETPAG3WIN"));
    QWidget* page = form();
    // Every box keeps its share of the page's width and height.
    auto* grid = new QGridLayout(page);
    KELMULTILINEEDIT* previous = nullptr;
    for (const Page3Box& b : kPage3Boxes) {
        // The new box is stored in the page's member first and then in the local variable, so both
        // point to the same widget.
        QGroupBox* box = this->*b.box = groupBox(page, b.boxName, b.caption);
        KELMULTILINEEDIT* edit = this->*b.edit = memoEdit(box, this, b.editName, b.tip);
        // Replaces the name that memoEdit took from the tooltip, as here the box title serves as
        // the caption.
        edit->setAccessibleName(box->title().trimmed());
        (new QVBoxLayout(box))->addWidget(edit);
        grid->addWidget(box, b.row, b.column);
        memos_.push_back({edit, b.field});
        // Links each edit to the one before it, so Tab goes from left to right and then down, as
        // the table lists them.
        if (previous) setTabOrder(previous, edit);
        previous = edit;
    }
    // Equal factors for the four rows and two columns the table uses. A box placed outside them
    // would get no share of the stretch.
    for (int i = 0; i < 4; ++i) grid->setRowStretch(i, 1);
    for (int i = 0; i < 2; ++i) grid->setColumnStretch(i, 1);
    ensurePostInit();
}

void CAVEDETPAG3WIN::POSTINIT() {
    NEWDATAWINDOW::POSTINIT();
    ALLOWSCROLL(false);
    formFrame()->setFocusPolicy(Qt::NoFocus);  // nothing to scroll: no Tab stop of its own
    loadMemos(memos_, owner_, server_);
}

kv::cavesave::FormValue CAVEDETPAG3WIN::formValue(const QString& control) const { return memoValue(memos_, control); }

namespace kv::cavedetail {

// Pairs each record field with its control and the page number. The control names come from the
// rows the constructor uses, so formValue finds them. The type code is taken with Take::Upper, the
// memos with Take::Text.
std::vector<Binding> page2Bindings() {
    std::vector<Binding> out;
    for (const Page2Memo& m : kPage2Memos) out.push_back({m.field, m.name, Take::Text, 2});
    out.push_back({kTypeField, kTypeBox, Take::Upper, 2});
    return out;
}

// As for page two, but with memo edits only, so a new row in kPage3Boxes brings its binding with
// it.
std::vector<Binding> page3Bindings() {
    std::vector<Binding> out;
    for (const Page3Box& b : kPage3Boxes) out.push_back({b.field, b.editName, Take::Text, 3});
    return out;
}

}  // namespace kv::cavedetail
