/*
 * Composes the filter of the owner's table from two expressions: a basic one made from four code
 * boxes and an additional one built condition by condition. The two read-only edits hold the
 * working state. COMPOSEBASICFILTER writes the boxes into the basic edit and REPOSBASICCOMBOS sets
 * the boxes from it, while the condition buttons rewrite the additional edit. The owner's
 * expressions change only in PBOK and PBCLEAR, which then call SETCAVEFILTER. Choices in the boxes
 * arrive in LISTBOXSELECT, and POSTINIT fills the lists and edits from the application object, the
 * favourites file and the owner.
 */
#include "cavetable/filterwin.h"
#include "cavetable/filtersavewin.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

#include "cavetable/cavebrowserwin.h"
#include "cavetable/filtercompose.h"
#include "common/appobject.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "ui/cavestatus.h"
#include "ui/datesle.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "ui/uppercaseedit.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"

namespace {

// LISTBOXSELECT compares the first three characters of an entry with this text, so it has to stay
// three characters long.
const QString kNoFavourite = QStringLiteral("...");

// One opener for all windows of this class. As a static inside the function it is built on the
// first call, so it can be set at any time, even during static initialisation. It starts empty,
// which PBSAVEFILTER takes as the sign to open FILTERSAVEWIN.
FILTERWIN::FavouritesOpener& favouritesOpener() {
    static FILTERWIN::FavouritesOpener opener;
    return opener;
}

QFont sansSerif(int points, bool bold, bool underline = false) {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

QLabel* label(QWidget* parent, const QString& name, int text) {
    auto* l = new QLabel(KELTXT(text), parent);
    l->setObjectName(name);
    l->setFont(sansSerif(8, false));
    return l;
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& text, const QFont& font) {
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(name);
    b->setFont(font);
    return b;
}

// These boxes have no label beside them, so the tooltip text also serves as their name for screen
// readers.
KELCOMBOBOX* codeCombo(QWidget* parent, const QString& name, int tip) {
    auto* box = new KELCOMBOBOX(parent, name);
    box->setToolTip(KELTXT(tip));
    box->setAccessibleName(KELTXT(tip).trimmed());
    box->setFont(sansSerif(8, false));
    return box;
}

// A choice list in the box, sorted by text when asked, under the entry for all codes.
void fillCodes(QComboBox& box, kv::ChoiceList list, bool sorted, int allText) {
    // The list is a copy, so the caller's list keeps its order. Case is ignored, and the stable
    // sort leaves texts that differ only in case as they came: "b", "A", "a" becomes "A", "a",
    // "b".
    if (sorted)
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
    box.clear();
    // Added after the sort, so the entry for all codes is at index 0 whatever its text. selectCode
    // relies on that place.
    box.addItem(KELTXT(allText), kv::filter::kAllCodes);
    for (const auto& [text, code] : list) box.addItem(text, code);
}

// The box's code: its value, empty without a selection.
QString codeOf(const QComboBox& box) { return box.currentIndex() < 0 ? QString() : box.currentData().toString(); }

// Sets the box from what was read out of an expression: First selects the entry for all codes,
// Code looks for its value, and any other kind leaves the box without a selection.
void selectCode(QComboBox& box, const kv::filter::CodeRead& read) {
    using kv::filter::CodeRead;
    if (read.kind == CodeRead::First) {
        box.setCurrentIndex(box.count() > 0 ? 0 : -1);
        return;
    }
    int found = -1;
    if (read.kind == CodeRead::Code) {
        const QString code = read.code.trimmed();
        // Starts at 1 to pass over the entry for all codes and stops at the first match. Both
        // sides are trimmed, so a padded "A " in the list is found for "A". With the codes "A" and
        // "B" below the first entry, "B" gives index 2.
        for (int i = 1; i < box.count() && found < 0; ++i)
            if (box.itemData(i).toString().trimmed() == code) found = i;
    }
    // Still -1 for a code that is not in the list: the box then shows nothing rather than a code
    // the expression does not hold, and codeOf gives an empty text for it.
    box.setCurrentIndex(found);
}

}  // namespace

// Applies to every window of this class; an empty function brings back FILTERSAVEWIN.
void FILTERWIN::setFavouritesOpener(FavouritesOpener opener) { favouritesOpener() = std::move(opener); }

// Makes the controls without contents. The lists and expressions follow in POSTINIT.
FILTERWIN::FILTERWIN(CAVEBROWSERWIN* owner) : NEWDATADIALOG(owner), owner_(owner) {
    setObjectName(QStringLiteral("FILTERWIN"));
    setWindowTitle(KELTXT(1295));
    setModal(true);
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());
    buildControls();
}

void FILTERWIN::buildControls() {
    const QFont normal = sansSerif(8, false), groupFont = sansSerif(8, true), exprFont = sansSerif(10, true),
                opFont = sansSerif(12, true), heading = sansSerif(8, true, true);

    // Favourites on top.
    ODCFIXEDTEXT10 = label(this, QStringLiteral("FIXEDTEXT10"), 1392);
    ODCCBSAVEDFILTERS = new KELCOMBOBOX(this, QStringLiteral("CBSAVEDFILTERS"));
    ODCCBSAVEDFILTERS->setFont(normal);
    ODCFIXEDTEXT10->setBuddy(ODCCBSAVEDFILTERS);
    OCCPBSAVEFILTER = new FAVOURITEPUSHBUTTON(this, QStringLiteral("PBSAVEFILTER"), {}, {}, KELTXT(1394));
    OCCPBSAVEFILTER->setToolTip(KELTXT(1395));
    ODCFIXEDTEXT11 = label(this, QStringLiteral("FIXEDTEXT11"), 1393);

    // The basic filter. The group boxes' fonts would reach their controls: each control has its own.
    ODCGROUPBOX2 = new QGroupBox(KELTXT(1380), this);
    ODCGROUPBOX2->setObjectName(QStringLiteral("GROUPBOX2"));
    ODCGROUPBOX2->setFont(groupFont);
    ODCCBCACYCODE = codeCombo(ODCGROUPBOX2, QStringLiteral("CBCACYCODE"), 1016);
    ODCCBCAPERSPECT = codeCombo(ODCGROUPBOX2, QStringLiteral("CBCAPERSPECT"), 1017);
    ODCCBCASTATUS = new QComboBox(ODCGROUPBOX2);
    ODCCBCASTATUS->setObjectName(QStringLiteral("CBCASTATUS"));
    ODCCBCASTATUS->setToolTip(KELTXT(1094));
    ODCCBCASTATUS->setAccessibleName(KELTXT(1094).trimmed());
    ODCCBCASTATUS->setFont(normal);
    ODCCBCATYPEENTR = codeCombo(ODCGROUPBOX2, QStringLiteral("CBCATYPEENTR"), 1019);
    ODCMLEBASICFILTER = new KELMULTILINEEDIT(ODCGROUPBOX2, QStringLiteral("MLEBASICFILTER"));
    ODCMLEBASICFILTER->setReadOnly(true);
    ODCMLEBASICFILTER->setFont(exprFont);
    ODCMLEBASICFILTER->setAccessibleName(KELTXT(1380));
    ODCMLEBASICFILTER->setFixedHeight(54);
    {
        auto* g = new QGridLayout(ODCGROUPBOX2);
        g->addWidget(ODCCBCACYCODE, 0, 0);
        g->addWidget(ODCCBCAPERSPECT, 0, 1);
        g->addWidget(ODCCBCASTATUS, 1, 0);
        g->addWidget(ODCCBCATYPEENTR, 1, 1);
        g->addWidget(ODCMLEBASICFILTER, 2, 0, 1, 2);
        g->setColumnStretch(0, 1);
        g->setColumnStretch(1, 1);
    }

    // The additional filter.
    ODCGROUPBOX1 = new QGroupBox(KELTXT(1379), this);
    ODCGROUPBOX1->setObjectName(QStringLiteral("GROUPBOX1"));
    ODCGROUPBOX1->setFont(groupFont);
    ODCFIXEDTEXT4 = label(ODCGROUPBOX1, QStringLiteral("FIXEDTEXT4"), 1381);
    ODCFIXEDTEXT4->setFont(heading);
    ODCCBCOMPAREFIELD = new KELCOMBOBOX(ODCGROUPBOX1, QStringLiteral("CBCOMPAREFIELD"));
    ODCCBCOMPAREFIELD->setFont(normal);
    ODCFIXEDTEXT4->setBuddy(ODCCBCOMPAREFIELD);
    ODCFIXEDTEXT5 = label(ODCGROUPBOX1, QStringLiteral("FIXEDTEXT5"), 1382);
    ODCFIXEDTEXT5->setFont(heading);
    ODCRADIOBUTTONGROUP1 = new QGroupBox(ODCGROUPBOX1);
    ODCRADIOBUTTONGROUP1->setObjectName(QStringLiteral("RADIOBUTTONGROUP1"));
    ODCRADIOBUTTONGROUP1->setAccessibleName(KELTXT(1382));
    OCCRBEQ = radio(ODCRADIOBUTTONGROUP1, QStringLiteral("RBEQ"), QStringLiteral("="), opFont);
    OCCRBGE = radio(ODCRADIOBUTTONGROUP1, QStringLiteral("RBGE"), QStringLiteral(">="), opFont);
    OCCRBLE = radio(ODCRADIOBUTTONGROUP1, QStringLiteral("RBLE"), QStringLiteral("<="), opFont);
    OCCRBNE = radio(ODCRADIOBUTTONGROUP1, QStringLiteral("RBNE"), QStringLiteral("<>"), opFont);
    {
        // The group makes the four operators exclude one another without touching the true/false
        // pair, which has a group of its own below.
        auto* ops = new QButtonGroup(ODCRADIOBUTTONGROUP1);
        auto* g = new QGridLayout(ODCRADIOBUTTONGROUP1);
        int i = 0;
        for (QRadioButton* b : {OCCRBEQ, OCCRBGE, OCCRBLE, OCCRBNE}) {
            ops->addButton(b);
            // Two buttons to a row: "<=" is number 2 and lands in row 1, column 0.
            g->addWidget(b, i / 2, i % 2);
            ++i;
        }
    }
    ODCFIXEDTEXT1 = label(ODCGROUPBOX1, QStringLiteral("FIXEDTEXT1"), 1383);
    ODCFIXEDTEXT1->setFont(heading);
    ODCFIXEDTEXT6 = label(ODCGROUPBOX1, QStringLiteral("FIXEDTEXT6"), 1384);
    ODCSLECOMPARETXT = new KELSINGLELINEEDIT(ODCGROUPBOX1, QStringLiteral("SLECOMPARETXT"));
    ODCSLECOMPARETXT->setFont(normal);
    ODCSLECOMPARETXT->setToolTip(KELTXT(1299));
    ui::setUpperCaseEntry(ODCSLECOMPARETXT);
    ODCFIXEDTEXT6->setBuddy(ODCSLECOMPARETXT);
    ODCFIXEDTEXT8 = label(ODCGROUPBOX1, QStringLiteral("FIXEDTEXT8"), 1385);
    ODCSLECOMPAREDATE = new DATESLE(ODCGROUPBOX1, QStringLiteral("SLECOMPAREDATE"));
    ODCSLECOMPAREDATE->setFont(normal);
    ODCFIXEDTEXT8->setBuddy(ODCSLECOMPAREDATE);
    ODCFIXEDTEXT9 = label(ODCGROUPBOX1, QStringLiteral("FIXEDTEXT9"), 1386);
    ODCRADIOBUTTONGROUP2 = new QGroupBox(ODCGROUPBOX1);
    ODCRADIOBUTTONGROUP2->setObjectName(QStringLiteral("RADIOBUTTONGROUP2"));
    ODCRADIOBUTTONGROUP2->setAccessibleName(KELTXT(1386));
    OCCRBCOMPARETRUE = radio(ODCRADIOBUTTONGROUP2, QStringLiteral("RBCOMPARETRUE"), KELTXT(1387), normal);
    OCCRBCOMPAREFALSE = radio(ODCRADIOBUTTONGROUP2, QStringLiteral("RBCOMPAREFALSE"), KELTXT(1388), normal);
    {
        auto* values = new QButtonGroup(ODCRADIOBUTTONGROUP2);
        values->addButton(OCCRBCOMPARETRUE);
        values->addButton(OCCRBCOMPAREFALSE);
        auto* h = new QHBoxLayout(ODCRADIOBUTTONGROUP2);
        h->addWidget(OCCRBCOMPARETRUE);
        h->addWidget(OCCRBCOMPAREFALSE);
        h->addStretch();
    }
    OCCPBADDCONDITION = new QPushButton(KELTXT(1375), ODCGROUPBOX1);
    OCCPBADDCONDITION->setObjectName(QStringLiteral("PBADDCONDITION"));
    OCCPBADDCONDITION->setToolTip(KELTXT(1376));
    OCCPBADDCONDITION->setFont(normal);
    // In a dialog a focused auto-default button takes the Enter key. It is off for this button and
    // for the remove, clear and save buttons, so Enter there reaches PBOK, the default button.
    OCCPBADDCONDITION->setAutoDefault(false);
    OCCPBREMOVECONDITION = new QPushButton(KELTXT(1377), ODCGROUPBOX1);
    OCCPBREMOVECONDITION->setObjectName(QStringLiteral("PBREMOVECONDITION"));
    OCCPBREMOVECONDITION->setToolTip(KELTXT(1378));
    OCCPBREMOVECONDITION->setFont(normal);
    OCCPBREMOVECONDITION->setAutoDefault(false);
    ODCFIXEDTEXT3 = label(ODCGROUPBOX1, QStringLiteral("FIXEDTEXT3"), 1379);
    ODCMLEEXTRAFILTER = new KELMULTILINEEDIT(ODCGROUPBOX1, QStringLiteral("MLEEXTRAFILTER"));
    ODCMLEEXTRAFILTER->setReadOnly(true);
    ODCMLEEXTRAFILTER->setFont(exprFont);
    ODCMLEEXTRAFILTER->setAccessibleName(KELTXT(1379));
    ODCMLEEXTRAFILTER->setMinimumHeight(72);
    ODCFIXEDTEXT3->setBuddy(ODCMLEEXTRAFILTER);
    {
        auto* g = new QGridLayout(ODCGROUPBOX1);
        g->addWidget(ODCFIXEDTEXT4, 0, 0);
        g->addWidget(ODCFIXEDTEXT5, 0, 1);
        g->addWidget(ODCFIXEDTEXT1, 0, 2, 1, 2);
        g->addWidget(ODCCBCOMPAREFIELD, 1, 0, Qt::AlignTop);
        // Spans three rows, beside the text, date and true/false rows of the value columns.
        g->addWidget(ODCRADIOBUTTONGROUP1, 1, 1, 3, 1, Qt::AlignTop);
        g->addWidget(ODCFIXEDTEXT6, 1, 2);
        g->addWidget(ODCSLECOMPARETXT, 1, 3);
        g->addWidget(ODCFIXEDTEXT8, 2, 2);
        g->addWidget(ODCSLECOMPAREDATE, 2, 3);
        g->addWidget(ODCFIXEDTEXT9, 3, 2);
        g->addWidget(ODCRADIOBUTTONGROUP2, 3, 3);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(OCCPBADDCONDITION);
        buttons->addWidget(OCCPBREMOVECONDITION);
        buttons->addStretch();
        g->addLayout(buttons, 4, 0, 1, 4);
        g->addWidget(ODCFIXEDTEXT3, 5, 0, 1, 4);
        g->addWidget(ODCMLEEXTRAFILTER, 6, 0, 1, 4);
        g->setColumnStretch(0, 2);
        g->setColumnStretch(3, 2);
    }

    OCCPBCLEAR = new UNDOPUSHBUTTON(this, QStringLiteral("PBCLEAR"), {}, {}, KELTXT(1297));
    OCCPBCLEAR->setToolTip(KELTXT(1298));
    OCCPBCLEAR->setAutoDefault(false);
    OCCPBOK = new OKPUSHBUTTON(this, QStringLiteral("PBOK"), {}, {}, KELTXT(1296));
    OCCPBOK->setToolTip(KELTXT(1296));
    OCCPBOK->setDefault(true);
    OCCPBSAVEFILTER->setAutoDefault(false);

    auto* top = new QGridLayout;
    top->addWidget(ODCFIXEDTEXT10, 0, 0);
    top->addWidget(ODCCBSAVEDFILTERS, 0, 1);
    top->addWidget(OCCPBSAVEFILTER, 0, 2, 2, 1);
    top->addWidget(ODCFIXEDTEXT11, 1, 0, 1, 2);
    top->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(OCCPBCLEAR);
    bottom->addWidget(OCCPBOK);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(ODCGROUPBOX2);
    // The stretch gives spare height to this group, whose expression edit has a minimum height but
    // not a fixed one.
    v->addWidget(ODCGROUPBOX1, 1);
    v->addLayout(bottom);
    resize(640, 600);

    // activated comes only from a choice by the user, not from setCurrentIndex, so code that fills
    // or sets a box does not run LISTBOXSELECT. The casts give the list one element type, as
    // ODCCBCASTATUS is a plain QComboBox and the others are not.
    for (QComboBox* box : {static_cast<QComboBox*>(ODCCBSAVEDFILTERS), static_cast<QComboBox*>(ODCCBCACYCODE),
                           static_cast<QComboBox*>(ODCCBCAPERSPECT), ODCCBCASTATUS,
                           static_cast<QComboBox*>(ODCCBCATYPEENTR), static_cast<QComboBox*>(ODCCBCOMPAREFIELD)})
        connect(box, &QComboBox::activated, this,
                [this, box] { ui::callCommand(this, QStringLiteral("LISTBOXSELECT"), box); });

    // Keyboard order as the window reads: favourites, codes, condition, expressions, buttons.
    QWidget* const order[] = {ODCCBSAVEDFILTERS, OCCPBSAVEFILTER,   ODCCBCACYCODE,
                              ODCCBCAPERSPECT,   ODCCBCASTATUS,     ODCCBCATYPEENTR,
                              ODCMLEBASICFILTER, ODCCBCOMPAREFIELD, OCCRBEQ,
                              OCCRBGE,           OCCRBLE,           OCCRBNE,
                              ODCSLECOMPARETXT,  ODCSLECOMPAREDATE, OCCRBCOMPARETRUE,
                              OCCRBCOMPAREFALSE, OCCPBADDCONDITION, OCCPBREMOVECONDITION,
                              ODCMLEEXTRAFILTER, OCCPBCLEAR,        OCCPBOK};
    // Each pair continues the chain of the pair before it, so the calls have to follow the array
    // from start to end.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

QComboBox* FILTERWIN::codeBox(int i) const {
    // The order here ties a box to its place in the codes given to composeBasic and in the result
    // of readBasic. Swapping two boxes would put one field's code into another. The index is not
    // checked and must lie from 0 to kCodeFields - 1.
    const std::array<QComboBox*, kv::filter::kCodeFields> boxes{ODCCBCACYCODE, ODCCBCAPERSPECT, ODCCBCASTATUS,
                                                                ODCCBCATYPEENTR};
    return boxes[static_cast<std::size_t>(i)];
}

// The pointer is borrowed from the owner. It is null without an owner or without a file, so each
// caller tests it.
winlib::IniFile* FILTERWIN::filterIni() const { return owner_ ? owner_->OFILTERINI.get() : nullptr; }

// toRawText keeps characters such as the no-break space, which toPlainText would turn into an
// ordinary space, so the expression is read back as it was set.
QString FILTERWIN::basicExpression() const { return ODCMLEBASICFILTER->document()->toRawText(); }
QString FILTERWIN::extraExpression() const { return ODCMLEEXTRAFILTER->document()->toRawText(); }

// The perspective list keeps the order the application object gives it, while the other two lists
// from there are sorted by text. Without that object these three boxes hold only their entry for
// all codes.
void FILTERWIN::fillCodeBoxes() {
    MYAPP* app = KELAPPOBJ();
    fillCodes(*ODCCBCACYCODE, app ? app->GLOACBCACYCODEACTIVE : kv::ChoiceList{}, true, 4040);
    fillCodes(*ODCCBCAPERSPECT, app ? app->GLOACBCAPERSPECTACTIVE : kv::ChoiceList{}, false, 4041);
    fillCodes(*ODCCBCATYPEENTR, app ? app->GLOACBCATYPEENTRACTIVE : kv::ChoiceList{}, true, 4043);
    ui::fillCaveStatusList(ODCCBCASTATUS);
    // Inserted after the status list is filled, to give this box the same first entry as fillCodes
    // gives the others.
    ODCCBCASTATUS->insertItem(0, KELTXT(4042), kv::filter::kAllCodes);
}

// The shown text is what fieldTypeOf works from, and the item's data is the field that goes into
// the condition. The first field is selected so that ENABLECONTROLS has a type to act on.
void FILTERWIN::fillCompareFields() {
    MYAPP* app = KELAPPOBJ();
    kv::ChoiceList fields = app ? app->FILLCBCOMPAREFIELD() : kv::ChoiceList{};
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    ODCCBCOMPAREFIELD->clear();
    for (const auto& [text, field] : fields) ODCCBCOMPAREFIELD->addItem(text, field);
    ODCCBCOMPAREFIELD->setCurrentIndex(ODCCBCOMPAREFIELD->count() > 0 ? 0 : -1);
}

// Without a file the box still gets the entry for no favourite, so it is not left empty.
void FILTERWIN::FILLFAVOURITES(const QString& text) {
    if (winlib::IniFile* ini = filterIni())
        kv::favourites::fillBox(*ODCCBSAVEDFILTERS, kv::favourites::boxEntries(*ini), text);
    else kv::favourites::fillBox(*ODCCBSAVEDFILTERS, {kv::favourites::noneEntry()}, text);
}

// The order matters: REPOSBASICCOMBOS needs both the filled code boxes and the text of the basic
// edit, and ENABLECONTROLS needs a selected compare field. The edits receive copies of the owner's
// expressions, so closing the window without PBOK leaves the owner's as they were.
void FILTERWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    fillCodeBoxes();
    fillCompareFields();
    FILLFAVOURITES(owner_ && owner_->ODCCBSAVEDFILTERS ? owner_->ODCCBSAVEDFILTERS->currentText() : QString());
    ODCMLEBASICFILTER->setPlainText(owner_ ? owner_->CBASICFILTEREXPR : QString());
    ODCMLEEXTRAFILTER->setPlainText(owner_ ? owner_->CEXTRAFILTEREXPR : QString());
    REPOSBASICCOMBOS();
    ENABLECONTROLS();
}

int FILTERWIN::SHOW() {
    ensurePostInit();
    // Once the window is up (a posted call, as the window message was), the compare-field box has
    // the focus.
    QMetaObject::invokeMethod(
        ODCCBCOMPAREFIELD, [box = ODCCBCOMPAREFIELD] { box->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    // ENABLECONTROLS may have given the focus to the date edit while the window was prepared, so
    // it is set here as well as by the posted call.
    ODCCBCOMPAREFIELD->setFocus();
    return winlib::execDialog(*this);
}

// Fits the operators and value controls to the chosen field: a logical field takes "=" with true
// or false, a date field all four operators with the date edit, other known types all four with
// the text edit. An unknown type changes nothing.
void FILTERWIN::ENABLECONTROLS() {
    using kv::filter::FieldType;
    const FieldType type = kv::filter::fieldTypeOf(ODCCBCOMPAREFIELD->currentText());
    if (type == FieldType::Unknown) return;
    // Comes before the other operators are disabled. If ">=" was checked when a logical field is
    // chosen, it would otherwise stay checked though disabled, and PBADDCONDITION reads the
    // checked state.
    OCCRBEQ->setChecked(true);
    // A value entered for the previous field is dropped, so it cannot slip into a condition on the
    // new one.
    ODCSLECOMPARETXT->clear();
    ODCSLECOMPAREDATE->clear();
    const bool logical = type == FieldType::Logical, date = type == FieldType::Date;
    for (QRadioButton* b : {OCCRBGE, OCCRBLE, OCCRBNE}) b->setEnabled(!logical);
    OCCRBEQ->setEnabled(true);
    ODCSLECOMPARETXT->setEnabled(!logical && !date);
    ODCSLECOMPAREDATE->setEnabled(date);
    OCCRBCOMPARETRUE->setEnabled(logical);
    OCCRBCOMPAREFALSE->setEnabled(logical);
    if (logical) OCCRBCOMPARETRUE->setChecked(true);
    if (date) ODCSLECOMPAREDATE->setFocus();
}

// Writes the whole basic expression anew from all the code boxes, whichever of them changed, so
// nothing of the old text remains.
void FILTERWIN::COMPOSEBASICFILTER() {
    kv::filter::Codes codes;
    for (int i = 0; i < kv::filter::kCodeFields; ++i) codes[static_cast<std::size_t>(i)] = codeOf(*codeBox(i));
    // Without a result the edit keeps its old text, and that text is then the source for putting
    // the boxes back.
    const std::optional<QString> basic = kv::filter::composeBasic(codes);
    if (!basic) {
        // The boxes go back to what the expression holds.
        KELERRORBOX(kv::filter::unquotableText());
        REPOSBASICCOMBOS();
        return;
    }
    ODCMLEBASICFILTER->setPlainText(*basic);
}

// The reverse of COMPOSEBASICFILTER. It changes only the boxes and leaves the expression alone,
// and as setCurrentIndex does not emit activated, it does not start a new composition.
void FILTERWIN::REPOSBASICCOMBOS() {
    const auto read = kv::filter::readBasic(basicExpression());
    for (int i = 0; i < kv::filter::kCodeFields; ++i) selectCode(*codeBox(i), read[static_cast<std::size_t>(i)]);
}

// Handles a choice in any of the boxes, told apart by the control passed in. A favourite is only
// loaded into the edits here; the table keeps its filter until PBOK.
void FILTERWIN::LISTBOXSELECT(QObject* control) {
    if (control == ODCCBCOMPAREFIELD) {
        ENABLECONTROLS();
    } else if (control == ODCCBSAVEDFILTERS) {
        const QString chosen = ODCCBSAVEDFILTERS->currentText();
        // Only the start of the entry counts, so one such as "...old" would clear the edits too.
        if (chosen.left(3) == kNoFavourite) {
            ODCMLEBASICFILTER->clear();
            ODCMLEEXTRAFILTER->clear();
        } else if (winlib::IniFile* ini = filterIni()) {
            // The favourite's name is the key in both sections. The basic text has to be in the
            // edit before REPOSBASICCOMBOS, which reads it from there.
            ODCMLEBASICFILTER->setPlainText(ini->readString(QStringLiteral("BasicFilters"), chosen));
            REPOSBASICCOMBOS();
            ODCMLEEXTRAFILTER->setPlainText(ini->readString(QStringLiteral("ExtraFilters"), chosen));
        }
    } else {
        for (int i = 0; i < kv::filter::kCodeFields; ++i)
            if (control == codeBox(i)) COMPOSEBASICFILTER();
    }
}

// An opener that has been set replaces the built-in window altogether.
void FILTERWIN::PBSAVEFILTER() {
    if (const FavouritesOpener& open = favouritesOpener()) {
        open(*this);
        return;
    }
    // The functions read the edits whenever the save window asks. They capture this window, which
    // is possible because the save window is local and gone when this method returns. Both
    // favourites boxes go along, so that a deletion can be shown in this window and in the
    // owner's.
    FILTERSAVEWIN save(
        this, {[this] { return basicExpression(); }, [this] { return extraExpression(); },
               owner_ ? owner_->OFILTERINI : nullptr, ODCCBSAVEDFILTERS, owner_ ? owner_->ODCCBSAVEDFILTERS : nullptr});
    save.SHOW();
}

// Builds one condition from the field, operator and value controls and adds it to the additional
// expression. The text, date and true/false values are all passed along together with the field's
// type.
void FILTERWIN::PBADDCONDITION() {
    kv::filter::Condition c;
    c.type = kv::filter::fieldTypeOf(ODCCBCOMPAREFIELD->currentText());
    if (c.type == kv::filter::FieldType::Unknown) return;
    c.field = ODCCBCOMPAREFIELD->currentData().toString();
    // The arguments run =, <>, >=, <=, which is not the order of the buttons on screen (=, >=, <=,
    // <>).
    c.op =
        kv::filter::operatorOf(OCCRBEQ->isChecked(), OCCRBNE->isChecked(), OCCRBGE->isChecked(), OCCRBLE->isChecked());
    c.text = ODCSLECOMPARETXT->text();
    c.date = ODCSLECOMPAREDATE->VALUE();
    c.isTrue = OCCRBCOMPARETRUE->isChecked();
    const std::optional<QString> condition = kv::filter::composeCondition(c);
    // The additional expression is still unchanged here, and the focus goes to the text edit so
    // that the value can be corrected at once.
    if (!condition) {
        KELERRORBOX(kv::filter::unquotableText());
        ODCSLECOMPARETXT->setFocus();
        return;
    }
    ODCMLEEXTRAFILTER->setPlainText(kv::filter::appendCondition(extraExpression(), *condition));
}

// Takes back the last condition by working on the text itself, so it also shortens an expression
// that came from a favourite or from the owner.
void FILTERWIN::PBREMOVECONDITION() {
    ODCMLEEXTRAFILTER->setPlainText(kv::filter::removeLastCondition(extraExpression()));
}

// Takes the filter off the table and closes the window. Both expressions are emptied before
// SETCAVEFILTER is called, and this window's own edits are left alone as it closes anyway. Without
// an owner it only closes.
void FILTERWIN::PBCLEAR() {
    if (owner_) {
        owner_->CEXTRAFILTEREXPR.clear();
        owner_->CBASICFILTEREXPR.clear();
        if (owner_->ODCCBSAVEDFILTERS) owner_->ODCCBSAVEDFILTERS->setCurrentIndex(0);
        owner_->SETCAVEFILTER();
    }
    ENDDIALOG(0);
}

// Hands the expressions to the owner and has the table filtered, but does not end the dialog, so
// the user can try one filter after another.
void FILTERWIN::PBOK() {
    const QString basic = basicExpression(), extra = extraExpression();
    // Checked before anything is handed over, so a filter that is too long leaves the owner's as
    // it was. The untrimmed texts are measured; trimming below can only shorten them.
    if (!kv::filter::fitsLength(basic, extra)) {
        KELERRORBOX(KELTXT(4044));
        return;
    }
    if (!owner_) return;
    owner_->CBASICFILTEREXPR = basic.trimmed();
    owner_->CEXTRAFILTEREXPR = extra.trimmed();
    // The file is read again because favourites may have been added or removed in the save window.
    // The owner's box then shows the same choice as this one.
    if (winlib::IniFile* ini = filterIni(); ini && owner_->ODCCBSAVEDFILTERS)
        kv::favourites::fillBox(*owner_->ODCCBSAVEDFILTERS, kv::favourites::boxEntries(*ini),
                                ODCCBSAVEDFILTERS->currentText());
    // Noted before SETCAVEFILTER, since that call moves the focus away and the control could not
    // be told afterwards.
    QWidget* focused = focusWidget();
    owner_->SETCAVEFILTER();
    // The owner gave its grid the focus; the user goes on composing here.
    if (isVisible()) {
        activateWindow();
        if (focused) focused->setFocus();
    }
}
