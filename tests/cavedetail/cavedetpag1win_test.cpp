// The detail window's first page: its 87 controls, the kinds' input rules, the status picture, the
// three load paths with the last-save values, the code boxes and the focus handler.
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QValidator>

#include <cmath>
#include <set>
#include <typeinfo>

#include "cavedetail/cavebindings.h"
#include "cavedetail/cavedetpag1win.h"
#include "cavedetail/maplink.h"
#include "common/editstr.h"
#include "tables/fieldspecs.h"
#include "tests/cavedetail/cavedetail_fixture_test.h"
#include "ui/datesle.h"
#include "ui/iconbuttons.h"
#include "ui/inputhistory.h"
#include "ui/kelcombobox.h"
#include "ui/kelcomboboxauto.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "ui/numbersle.h"
#include "winlib/inifile.h"
#include "xbase/date.h"

namespace page1test {

using detailtest::Cave;
using detailtest::CodeTables;

// Builds the detail window on tables made for the test and reads its first page back through the
// page's own lookups by name and by id. A test calls open, or calls makeTables, openBrowser and
// reopen itself when settings, dates or history strings must be in place first. The mode letter
// picks the load path: U shows the stored cave, C starts an empty one and K copies one. Caves are
// addressed by their record number, so the order in which a test lists them decides the key it
// opens. The expected-controls table drives the checks of construction and label colours.
class Page1Test : public detailtest::DetailTest {
protected:
    // The detail window is opened on this window and is declared after it, so it is destroyed
    // first when the test ends. Keep that order, or the detail window outlives the one it was
    // given.
    std::unique_ptr<CAVEBROWSERWIN> browser;
    std::unique_ptr<CAVEDETMAINWIN> detail;

    // The tables with these caves, the cave table window, and the detail window in the mode.
    CAVEDETPAG1WIN* open(const std::vector<Cave>& caves, const QString& mode, int key = 1,
                         const CodeTables& codes = {}) {
        // A fatal assertion inside a helper ends only that helper. The failure is therefore asked
        // for here, and the null page stops the calling test at its own assertion.
        makeTables(caves, codes);
        if (HasFatalFailure()) return nullptr;
        browser = openBrowser();
        if (!browser) return nullptr;
        return reopen(mode, key);
    }
    // The old window is destroyed before the next one is built, so two never exist at once. A page
    // pointer taken from an earlier call is dead after this one, and tests fetch the page again.
    CAVEDETPAG1WIN* reopen(const QString& mode, int key = 1) {
        detail.reset();
        detail = openDetail(*browser, mode, key);
        return detail ? detail->OTPCAVEDETPAG1WIN : nullptr;
    }
    // The default status O is one the status list offers and has a picture of its own; tests of
    // other statuses pass theirs.
    static Cave cave(const std::string& number, const std::string& name, const std::string& status = "O") {
        Cave c;
        c.number = number;
        c.name = name;
        c.status = status;
        return c;
    }
    // What the user sees, in contrast to value below: for the country box of a French cave this is
    // "FR - France", while the value is the bare code "FR".
    static QString text(CAVEDETPAG1WIN& p, const char* control) {
        return p.formValue(QString::fromLatin1(control)).shown;
    }
    // What is handed over for the field, with its type kept: a double for a number, a date for a
    // date, CR LF text for a memo. For a number that does not fit it is NaN.
    static QVariant value(CAVEDETPAG1WIN& p, const char* control) {
        return p.formValue(QString::fromLatin1(control)).value;
    }
};

// ---- the controls

enum class Kind { Text, Number, Date, Memo, Code, History, Status, Map, Check, Label, Group, Picture };

// One row for each control of the page. A zero in label or tip means there must be none, while a
// zero caption only means that no text is compared.
struct Expected {
    int id;
    const char* name;
    Kind kind;
    int label;  // the label's id beside it
    // Negative values stand for unit texts that have no message number: -1 is "m." and -2 is "km".
    int caption;  // a label's, group box's or check box's text
    int tip;
    // Null demands that the control has no field spec, which is a check of its own and not a gap
    // in the table.
    const std::type_info* spec;
};

// Gives a pointer because a type_info cannot be copied into a row. The object lives until the
// program ends, so the static table may keep its address.
template <class S>
const std::type_info* is() {
    return &typeid(S);
}

// The rows run without a gap from id 100 to 186, which makes 87. Ids 100 to 140 can take the focus
// and the rest are labels, group boxes and the picture. Two edits may share one label: 107 and 108
// both name 143.
const std::vector<Expected>& expectedControls() {
    static const std::vector<Expected> rows = {
        {100, "SLECANUMBER", Kind::Text, 142, 0, 1052, is<CAVEMAIN_CANUMBER>()},
        {101, "SLECANAME", Kind::Text, 141, 0, 1053, is<CAVEMAIN_CANAME>()},
        {102, "SLECAENTDATE", Kind::Date, 173, 0, 1286, is<KELDATEFS>()},
        {103, "SLECAINVNR", Kind::Text, 176, 0, 1312, is<CAVEMAINSRV_CAINVNR>()},
        {104, "SLECANAMESYN", Kind::Text, 175, 0, 1309, is<CAVEMAINSRV_CANAMESYN>()},
        {105, "SLECAMODDATE", Kind::Date, 174, 0, 1288, is<KELDATEFS>()},
        {106, "SLECASYSTEM", Kind::Text, 147, 0, 1054, is<CAVEMAIN_CASYSTEM>()},
        {107, "SLECAOLDNR1", Kind::Text, 143, 0, 1055, is<CAVEMAIN_CAOLDNR1>()},
        {108, "SLECAOLDNR2", Kind::Text, 143, 0, 1056, is<CAVEMAIN_CAOLDNR2>()},
        {109, "CBCAAUTHOR", Kind::History, 186, 0, 1292, is<CAVEMAINSRV_CAAUTHOR>()},
        {110, "SLECADEPTH", Kind::Number, 160, 0, 1057, is<CAVEMAIN_CADEPTH>()},
        {111, "SLECADEV", Kind::Number, 162, 0, 1059, is<CAVEMAIN_CADEV>()},
        {112, "SLECADEPTH2", Kind::Number, 161, 0, 1058, is<CAVEMAIN_CADEPTH2>()},
        {113, "SLECADEV2", Kind::Number, 163, 0, 1060, is<CAVEMAIN_CADEV2>()},
        {114, "MLECAMETINF", Kind::Memo, 172, 0, 1061, is<KELMEMOFS>()},
        {115, "MLECAMETINF2", Kind::Memo, 178, 0, 1326, is<KELMEMOFS>()},
        {116, "CBCACYCODE", Kind::Code, 144, 0, 1062, nullptr},
        {117, "CBCALOCAL", Kind::History, 146, 0, 1063, is<CAVEMAIN_CALOCAL>()},
        {118, "CBCAPROVDEP", Kind::History, 145, 0, 1064, is<CAVEMAIN_CAPROVDEP>()},
        {119, "CBCAMASSIF", Kind::History, 177, 0, 1314, is<CAVEMAINSRV_CAMASSIF>()},
        {120, "CBCAAREA", Kind::History, 148, 0, 1065, is<CAVEMAIN_CAAREA>()},
        {121, "CBCAMAP", Kind::History, 150, 0, 1075, is<CAVEMAINSRV_CAMAP>()},
        {122, "SLECAXCOORD", Kind::Number, 151, 0, 1066, is<CAVEMAIN_CAXCOORD>()},
        {123, "SLECAYCOORD", Kind::Number, 168, 0, 1067, is<CAVEMAIN_CAYCOORD>()},
        {124, "PBMAPCOORDINATES", Kind::Map, 0, 0, 1506, nullptr},
        {125, "CBCAXYMETHOD", Kind::History, 153, 0, 1068, is<CAVEMAIN_CAXYMETHOD>()},
        {126, "CBCAZONE", Kind::History, 149, 0, 1074, is<CAVEMAIN_CAZONE>()},
        {127, "SLECAZCOORD", Kind::Number, 152, 0, 1069, is<CAVEMAIN_CAZCOORD>()},
        {128, "SLECAZCARTO", Kind::Number, 158, 0, 1070, is<CAVEMAIN_CAZCARTO>()},
        {129, "CBCAZMETHOD", Kind::History, 154, 0, 1071, is<CAVEMAIN_CAZMETHOD>()},
        {130, "CBCACORSYS", Kind::Code, 155, 0, 1072, is<CAVEMAIN_CACORSYS>()},
        {131, "CBCACORPREC", Kind::Code, 156, 0, 1073, is<CAVEMAIN_CACORPREC>()},
        {132, "MLECACORINFO", Kind::Memo, 157, 0, 1078, is<KELMEMOFS>()},
        {133, "MLECADESCPOS", Kind::Memo, 159, 0, 1077, is<KELMEMOFS>()},
        {134, "CBCAEXPLNAME", Kind::History, 182, 0, 1083, is<CAVEMAIN_CAEXPLNAME>()},
        {135, "CBCAPERSPECT", Kind::Code, 181, 0, 1076, is<CAVEMAIN_CAPERSPECT>()},
        {136, "CBCAWORKCODE", Kind::History, 180, 0, 1091, is<CAVEMAIN_CAWORKCODE>()},
        {137, "SLECAWORKDESC", Kind::Text, 183, 0, 1092, is<CAVEMAIN_CAWORKDESC>()},
        {138, "SLECAAIROBS", Kind::Text, 184, 0, 1093, is<CAVEMAIN_CAAIROBS>()},
        {139, "CBCASTATUS", Kind::Status, 185, 0, 1094, is<CAVEMAIN_CASTATUS>()},
        {140, "CHBCACONFID", Kind::Check, 0, 1327, 1328, is<KELLOGICFS>()},
        {141, "SC_CANAME", Kind::Label, 0, 1026, 0, nullptr},
        {142, "SC_CANUMBER", Kind::Label, 0, 1025, 0, nullptr},
        {143, "SC_CAOLDNR1", Kind::Label, 0, 1028, 0, nullptr},
        {144, "SC_CACYCODE", Kind::Label, 0, 1036, 0, nullptr},
        {145, "SC_CAPROVDEP", Kind::Label, 0, 1038, 0, nullptr},
        {146, "SC_CALOCAL", Kind::Label, 0, 1037, 0, nullptr},
        {147, "SC_CASYSTEM", Kind::Label, 0, 1027, 0, nullptr},
        {148, "SC_CAAREA", Kind::Label, 0, 1039, 0, nullptr},
        {149, "SC_CAZONE", Kind::Label, 0, 1048, 0, nullptr},
        {150, "SC_CAZONE1", Kind::Label, 0, 1049, 0, nullptr},
        {151, "SC_CAXCOORD", Kind::Label, 0, 1040, 0, nullptr},
        {152, "SC_CAZCOORD", Kind::Label, 0, 1043, 0, nullptr},
        {153, "SC_CAXYMETHOD", Kind::Label, 0, 1042, 0, nullptr},
        {154, "SC_CAZMETHOD", Kind::Label, 0, 1045, 0, nullptr},
        {155, "SC_CACORSYS", Kind::Label, 0, 1046, 0, nullptr},
        {156, "SC_CACORPREC", Kind::Label, 0, 1047, 0, nullptr},
        {157, "SC_CACORINFO", Kind::Label, 0, 1050, 0, nullptr},
        {158, "SC_CAZCARTO", Kind::Label, 0, 1044, 0, nullptr},
        {159, "SC_CADESCPOS", Kind::Label, 0, 1051, 0, nullptr},
        {160, "SC_CADEPTH", Kind::Label, 0, 1031, 0, nullptr},
        {161, "SC_CADEPTH2", Kind::Label, 0, 1032, 0, nullptr},
        {162, "SC_CADEV", Kind::Label, 0, 1033, 0, nullptr},
        {163, "SC_CADEV2", Kind::Label, 0, 1034, 0, nullptr},
        {164, "GROUPBOX1", Kind::Group, 0, 1024, 0, nullptr},
        {165, "GROUPBOX2", Kind::Group, 0, 1029, 0, nullptr},
        {166, "GROUPBOX3", Kind::Group, 0, 1035, 0, nullptr},
        {167, "FIXEDTEXT33", Kind::Label, 0, -1, 0, nullptr},  // "m."
        {168, "FIXEDTEXT34", Kind::Label, 0, 1041, 0, nullptr},
        {169, "FIXEDTEXT35", Kind::Label, 0, -2, 0, nullptr},  // "km"
        {170, "FIXEDTEXT36", Kind::Label, 0, -1, 0, nullptr},
        {171, "FBBITMAP", Kind::Picture, 0, 0, 0, nullptr},
        {172, "FIXEDTEXT27", Kind::Label, 0, 1030, 0, nullptr},
        {173, "FIXEDTEXT28", Kind::Label, 0, 1289, 0, nullptr},
        {174, "FIXEDTEXT29", Kind::Label, 0, 1290, 0, nullptr},
        {175, "SC_CANAMESYN", Kind::Label, 0, 1310, 0, nullptr},
        {176, "SC_CAINVNR", Kind::Label, 0, 1311, 0, nullptr},
        {177, "SC_CAMASSIF", Kind::Label, 0, 1313, 0, nullptr},
        {178, "FIXEDTEXT30", Kind::Label, 0, 1325, 0, nullptr},
        {179, "GROUPBOX4", Kind::Group, 0, 1081, 0, nullptr},
        {180, "FIXEDTEXT4", Kind::Label, 0, 1085, 0, nullptr},
        {181, "FIXEDTEXT3", Kind::Label, 0, 1084, 0, nullptr},
        {182, "FIXEDTEXT6", Kind::Label, 0, 1082, 0, nullptr},
        {183, "FIXEDTEXT5", Kind::Label, 0, 1086, 0, nullptr},
        {184, "FIXEDTEXT2", Kind::Label, 0, 1087, 0, nullptr},
        {185, "FIXEDTEXT7", Kind::Label, 0, 1088, 0, nullptr},
        {186, "FIXEDTEXT9", Kind::Label, 0, 1291, 0, nullptr},
    };
    return rows;
}

// Answers whether the widget has the class its kind calls for, plus the trait that separates kinds
// sharing a class. Label and Picture have the same test, so the picture itself is covered by the
// status picture test.
bool hasKind(QWidget* w, Kind kind) {
    switch (kind) {
        case Kind::Text: return qobject_cast<KELSINGLELINEEDIT*>(w) != nullptr;
        case Kind::Number: return qobject_cast<NUMBERSLE*>(w) != nullptr;
        case Kind::Date: return qobject_cast<DATESLE*>(w) != nullptr;
        case Kind::Memo: return qobject_cast<KELMULTILINEEDIT*>(w) != nullptr;
        // The second half keeps a history box from passing as a plain code box, since both are
        // combo boxes of the same family.
        case Kind::Code: return qobject_cast<KELCOMBOBOX*>(w) && !qobject_cast<KELCOMBOBOXAUTO*>(w);
        // The static cast is reached only after the first cast succeeded, so the widget is known
        // to be a combo box by then.
        case Kind::History: return qobject_cast<KELCOMBOBOXAUTO*>(w) && static_cast<QComboBox*>(w)->isEditable();
        case Kind::Status: return qobject_cast<QComboBox*>(w) && !static_cast<QComboBox*>(w)->isEditable();
        case Kind::Map: return dynamic_cast<EARTHPUSHBUTTON*>(w) != nullptr;
        case Kind::Check: return qobject_cast<QCheckBox*>(w) != nullptr;
        case Kind::Label: return qobject_cast<QLabel*>(w) && w->focusPolicy() == Qt::NoFocus;
        case Kind::Group: return qobject_cast<QGroupBox*>(w) != nullptr;
        case Kind::Picture: return qobject_cast<QLabel*>(w) && w->focusPolicy() == Qt::NoFocus;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind is added without a case.
    return false;
}

// QWidget has no common accessor for a caption, so each class is asked in turn. The check box is
// reached through QAbstractButton; an edit has no caption and gives an empty string.
QString captionOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return {};
}

TEST_F(Page1Test, EveryControlIsBuiltAsTheTemplateGivesIt) {
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->objectName(), QStringLiteral("CAVEDETPAG1WIN"));
    // The loop can only check rows that exist, so a row lost from the table would go unnoticed
    // without this count.
    EXPECT_EQ(expectedControls().size(), 87u);
    for (const Expected& e : expectedControls()) {
        SCOPED_TRACE(e.id);
        QWidget* w = p->controlById(e.id);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->objectName(), QLatin1String(e.name));
        // Both lookups must end at the same widget, as some callers use the name and others the
        // id.
        EXPECT_EQ(p->control(QLatin1String(e.name)), w);
        EXPECT_TRUE(hasKind(w, e.kind));
        EXPECT_EQ(w->toolTip(), e.tip ? KELTXT(e.tip) : QString());
        // Positive numbers go through KELTXT and the two negative codes become their unit text.
        // Zero gives an empty string, which the next check skips.
        const QString caption = e.caption > 0     ? KELTXT(e.caption)
                                : e.caption == -1 ? QStringLiteral("m.")
                                : e.caption == -2 ? QStringLiteral("km")
                                                  : QString();
        if (!caption.isEmpty()) {
            EXPECT_EQ(captionOf(w), caption);
        }
        // A screen reader announces the accessible name, so each edit carries its label's text
        // with runs of blanks reduced to one. The check for emptiness is needed as well, because
        // two empty strings would also compare equal.
        if (e.label) {
            auto* label = qobject_cast<QLabel*>(p->controlById(e.label));
            ASSERT_TRUE(label);
            EXPECT_EQ(w->accessibleName(), label->text().simplified());
            EXPECT_FALSE(w->accessibleName().isEmpty());
        }
        const std::shared_ptr<FIELDSPEC> spec = p->fieldSpecOf(QLatin1String(e.name));
        if (e.spec) {
            ASSERT_TRUE(spec);
            // Comparing the dynamic type demands exactly this class; a spec derived from it, or
            // its base, fails. The type_info objects are compared by value, not by address.
            EXPECT_TRUE(typeid(*spec) == *e.spec) << typeid(*spec).name();
        } else {
            // The country box is the one data field without a spec. The map button, labels, group
            // boxes and picture have none either.
            EXPECT_FALSE(spec);
        }
    }
    // The map button has no label beside it to borrow a name from, so the loop passes over it and
    // it is checked here.
    EXPECT_FALSE(p->control<QPushButton>("PBMAPCOORDINATES")->accessibleName().isEmpty());
    EXPECT_EQ(p->control<KELSINGLELINEEDIT>("SLECANUMBER"), p->controlById(100));
    EXPECT_EQ(p->control<QLabel>("FIXEDTEXT9"), p->controlById(186));
}

TEST_F(Page1Test, FontsAndColoursMarkTheKeyFieldsTheHistoryLabelsAndTheGroups) {
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    struct FontCase {
        int id;
        const char* family;
        int points;
    };
    // The first entry spells out its type so that the braces form a list of FontCase; the others
    // convert to it.
    for (const FontCase& c : {FontCase{100, "MS Sans Serif", 10},
                              {101, "MS Sans Serif", 10},
                              {141, "MS Sans Serif", 10},
                              {142, "MS Sans Serif", 10},
                              {164, "Microsoft Sans Serif", 9},
                              {165, "Microsoft Sans Serif", 8},
                              {166, "Microsoft Sans Serif", 8},
                              {179, "Microsoft Sans Serif", 8}}) {
        SCOPED_TRACE(c.id);
        const QFont f = p->controlById(c.id)->font();
        // QFont::family gives the family asked for and not the one the system found to draw with,
        // so this holds on a machine where the font is not installed.
        EXPECT_EQ(f.family(), QLatin1String(c.family));
        EXPECT_EQ(f.pointSize(), c.points);
        EXPECT_TRUE(f.bold());
    }
    // An ordinary edit and its label serve as the counter-check: a font set on the whole page
    // would satisfy the loop above but fail here.
    EXPECT_FALSE(p->control<KELSINGLELINEEDIT>("SLECASYSTEM")->font().bold());
    EXPECT_FALSE(p->control<QLabel>("SC_CASYSTEM")->font().bold());

    const QColor blue(0, 0, 255), red(255, 0, 0);
    // An edit draws its text with the Text role, whereas labels and group titles use WindowText.
    // Asking for the wrong role would read a colour that is not on the screen.
    EXPECT_EQ(p->control<KELSINGLELINEEDIT>("SLECANUMBER")->palette().color(QPalette::Text), blue);
    EXPECT_EQ(p->control<KELSINGLELINEEDIT>("SLECANAME")->palette().color(QPalette::Text), blue);
    EXPECT_NE(p->control<KELSINGLELINEEDIT>("SLECASYSTEM")->palette().color(QPalette::Text), blue);
    // The labels of the eleven history boxes, and no other.
    const std::set<int> blueLabels{186, 146, 145, 177, 148, 150, 153, 149, 154, 182, 180};
    for (const Expected& e : expectedControls()) {
        if (e.kind != Kind::Label) continue;
        SCOPED_TRACE(e.id);
        // Comparing two truth values checks both directions at once: a listed label that is not
        // blue fails, and so does a blue label that is not listed.
        EXPECT_EQ(p->controlById(e.id)->palette().color(QPalette::WindowText) == blue, blueLabels.count(e.id) == 1);
    }
    for (int id : {164, 165, 166, 179}) EXPECT_EQ(p->controlById(id)->palette().color(QPalette::WindowText), red);
}

// ---- the kinds' input rules

// Types the text key by key, letters beyond ASCII included (QTest::keyClicks takes ASCII only).
void typeText(QWidget* w, const QString& text) {
    // The events go straight to the widget, so neither the focus nor an active window is needed.
    // The key code is unknown on purpose: the edit takes the character from the event's text.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

TEST_F(Page1Test, UpperCaseEditsTypeCapitalsAndTheNameTakesFiftyCharacters) {
    CAVEDETPAG1WIN* p = open({cave("", "")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    struct Case {
        QLineEdit* edit;
        QString typed, shown;
    };
    // The sample has a plain letter, an accented one, a blank and a sharp s. In capitals é becomes
    // É, while ß stays one letter; turning it into SS would make the text longer than what was
    // typed.
    const QString mixed = QString::fromUtf8("aé ßz");
    for (const Case& c : {Case{p->control<KELSINGLELINEEDIT>("SLECANUMBER"), mixed, QString::fromUtf8("AÉ ßZ")},
                          Case{p->control<KELSINGLELINEEDIT>("SLECAOLDNR1"), mixed, QString::fromUtf8("AÉ ßZ")},
                          Case{p->control<KELSINGLELINEEDIT>("SLECAOLDNR2"), mixed, QString::fromUtf8("AÉ ßZ")},
                          Case{p->control<KELSINGLELINEEDIT>("SLECANAME"), mixed, mixed},
                          Case{p->control<KELSINGLELINEEDIT>("SLECASYSTEM"), mixed, mixed},
                          Case{p->control<KELSINGLELINEEDIT>("SLECAINVNR"), mixed, mixed}}) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        // The text must be gone first, since typing adds to what the edit already holds.
        c.edit->clear();
        typeText(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.shown);
    }
    p->control<KELSINGLELINEEDIT>("SLECANAME")->clear();
    // Sixty letters are typed and fifty stay: the edit stops at the width of the name column, so
    // the user sees the cut while typing and not after the save.
    QTest::keyClicks(p->control<KELSINGLELINEEDIT>("SLECANAME"), QString(60, u'x'));
    EXPECT_EQ(p->control<KELSINGLELINEEDIT>("SLECANAME")->text(), QString(50, u'x'));
    EXPECT_EQ(p->control<KELSINGLELINEEDIT>("SLECANAME")->maxLength(), 50);
}

TEST_F(Page1Test, NumberEditsRefuseWhatTheirFieldCannotHold) {
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    struct Case {
        const char* edit;
        const char* text;
        bool takes;
    };
    // The sign and the point count towards the width. The depth holds seven characters with one
    // decimal: 99999.9 and -9999.9 fill it exactly, while -99999.9 needs eight. 100000 fails as
    // well, because it would be stored as 100000.0. By the same count the X coordinate has twelve
    // characters with four decimals, so 12345678 would need thirteen.
    const Case cases[] = {
        {"SLECADEPTH", "99999.9", true},    {"SLECADEPTH", "100000", false},
        {"SLECADEPTH", "-9999.9", true},    {"SLECADEPTH", "-99999.9", false},
        {"SLECADEPTH", "12.34", false},     {"SLECADEPTH", "1e5", false},
        {"SLECADEV", "999999.9", true},     {"SLECADEV", "1000000", false},
        {"SLECADEPTH2", "-0.5", true},      {"SLECAXCOORD", "9999999.9999", true},
        {"SLECAXCOORD", "12345678", false}, {"SLECAXCOORD", "-999999.9999", true},
        {"SLECAYCOORD", "1.23456", false},  {"SLECAZCOORD", "9999.9999", true},
        {"SLECAZCOORD", "-999.9999", true}, {"SLECAZCOORD", "-9999.9999", false},
        {"SLECAZCARTO", "10000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.text);
        auto* e = qobject_cast<NUMBERSLE*>(p->control(QLatin1String(c.edit)));
        ASSERT_TRUE(e);
        // Setting the text goes through even when it does not fit; only ACCEPTABLE tells the two
        // apart. That is why the outcome is asked for and not read from the text.
        e->setText(QLatin1String(c.text));
        EXPECT_EQ(e->ACCEPTABLE(), c.takes);
    }
    // Typed key by key, nothing is dropped: what does not fit stays as typed and yields no number.
    p->control<NUMBERSLE>("SLECADEPTH")->clear();
    QTest::keyClicks(p->control<NUMBERSLE>("SLECADEPTH"), QStringLiteral("1234567"));
    EXPECT_EQ(p->control<NUMBERSLE>("SLECADEPTH")->text(), QStringLiteral("1234567"));
    // Not-a-number keeps an entry that does not fit apart from a real zero. A plain 0 here would
    // let a save overwrite the stored depth.
    EXPECT_TRUE(std::isnan(value(*p, "SLECADEPTH").toDouble()));
    p->control<NUMBERSLE>("SLECADEPTH")->clear();
    // The comma is kept although the decimal point is in force. Dropping it while typing would
    // turn 12,5 into 125 without a word to the user.
    QTest::keyClicks(p->control<NUMBERSLE>("SLECADEPTH"), QStringLiteral("12,5"));
    EXPECT_EQ(p->control<NUMBERSLE>("SLECADEPTH")->text(), QStringLiteral("12,5"));
    EXPECT_FALSE(p->control<NUMBERSLE>("SLECADEPTH")->ACCEPTABLE());
    // The number is set by the control's name and read back through the same form interface, so
    // both directions must agree on 123.5.
    p->setFormNumber(QStringLiteral("SLECADEPTH2"), 123.5);
    EXPECT_DOUBLE_EQ(value(*p, "SLECADEPTH2").toDouble(), 123.5);
}

TEST_F(Page1Test, DatesMayBeEmptyAndTheModificationDateIsReadOnlyButReachable) {
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    p->control<DATESLE>("SLECAENTDATE")->clear();
    // A cleared date must come back as a null date, so that an empty entry date stays distinct
    // from any real day.
    EXPECT_TRUE(value(*p, "SLECAENTDATE").toDate().isNull());
    EXPECT_TRUE(p->control<DATESLE>("SLECAMODDATE")->isReadOnly());
    // Read-only must not take the edit out of the tab order: the user can still reach the date to
    // read or copy it.
    EXPECT_TRUE(p->control<DATESLE>("SLECAMODDATE")->focusPolicy() & Qt::TabFocus);
    const QString before = p->control<DATESLE>("SLECAMODDATE")->text();
    QTest::keyClicks(p->control<DATESLE>("SLECAMODDATE"), QStringLiteral("01/01/2000"));
    EXPECT_EQ(p->control<DATESLE>("SLECAMODDATE")->text(), before);
}

TEST_F(Page1Test, MemoEditsStartALineOnEnterAndHandCrLfToTheTable) {
    Cave c = cave("1", "A");
    c.texts = {{"CACORINFO", "first\r\nsecond"}, {"CAMETINF", "été"}};
    CAVEDETPAG1WIN* p = open({c}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    // The edit's document separates lines with a bare line feed, so the CR LF of the table is
    // converted on loading and put back when the value is read. Reading the plain text for storage
    // would lose the carriage return.
    EXPECT_EQ(p->control<KELMULTILINEEDIT>("MLECACORINFO")->toPlainText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(value(*p, "MLECACORINFO").toString(), QStringLiteral("first\r\nsecond"));
    EXPECT_EQ(value(*p, "MLECAMETINF").toString(), QString::fromUtf8("été"));
    p->control<KELMULTILINEEDIT>("MLECAMETINF2")->clear();
    QTest::keyClicks(p->control<KELMULTILINEEDIT>("MLECAMETINF2"), QStringLiteral("a"));
    // The window has a default button, so Enter must be used up by the memo and start a line
    // there.
    QTest::keyClick(p->control<KELMULTILINEEDIT>("MLECAMETINF2"), Qt::Key_Return);
    QTest::keyClicks(p->control<KELMULTILINEEDIT>("MLECAMETINF2"), QStringLiteral("b"));
    EXPECT_EQ(p->control<KELMULTILINEEDIT>("MLECAMETINF2")->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(value(*p, "MLECAMETINF2").toString(), QStringLiteral("a\r\nb"));
    // Tab has to move on to the next control. Without this setting the memo would take it as text
    // and hold the keyboard user inside.
    EXPECT_TRUE(p->control<KELMULTILINEEDIT>("MLECAMETINF2")->tabChangesFocus());
}

TEST_F(Page1Test, EveryControlTheSaveReadsAnswers) {
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    // The save's own list: every page-1 field it writes has its control, and the control answers.
    int fields = 0;
    // Walking the same bindings as the save ties the two together: a field added there without a
    // control on this page fails here.
    for (const kv::cavedetail::Binding& b : kv::cavedetail::bindings()) {
        if (b.page != 1) continue;
        SCOPED_TRACE(b.control);
        ++fields;
        ASSERT_TRUE(p->control(b.control));
        // A binding marked Today is let off, and every other one must give a valid value. An
        // invalid value would mean that the name reached no control the form can read.
        EXPECT_TRUE(value(*p, b.control).isValid() || b.take == kv::cavedetail::Take::Today);
    }
    // The ids 100 to 140 are 41 controls, and without the map button 40 remain. The count also
    // shows that the loop did not skip everything.
    EXPECT_EQ(fields, 40);
    // The types matter as much as the values: a number or date handed over as text would still
    // print correctly but would depend on a later conversion.
    EXPECT_EQ(value(*p, "CHBCACONFID").typeId(), QMetaType::Bool);
    EXPECT_EQ(value(*p, "SLECADEPTH").typeId(), QMetaType::Double);
    EXPECT_EQ(value(*p, "SLECAENTDATE").typeId(), QMetaType::QDate);
}

TEST_F(Page1Test, TheMapButtonHandsOverXYAndTheCoordinateSystem) {
    Cave c = cave("1", "A");
    // X is zero while Y and the system are filled in, so the refusal can only come from the
    // missing X.
    c.x = 0;
    c.y = 5;
    c.corsys = "UTM31";
    CAVEDETPAG1WIN* p = open({c}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    std::vector<QUrl> opened;
    kv::maplink::setUrlOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    p->control<QPushButton>("PBMAPCOORDINATES")->click();  // X 0: the map command refuses
    // Removed directly after the click and ahead of the assertions. A failing assertion leaves the
    // test at once, and the opener would then keep a reference to a dead vector.
    kv::maplink::setUrlOpener({});
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4246));
    EXPECT_TRUE(opened.empty());
}

// ---- the exploration-status picture

TEST_F(Page1Test, StatusPictureFollowsTheStoredStatus) {
    struct Case {
        const char* status;
        const char* picture;  // "" none
    };
    // The question mark and a blank status share one picture, and the unknown Z has none. The
    // entries double as the record order: the first becomes cave 1 and the last cave 7.
    const Case cases[] = {{"X", "TERMINE"}, {"O", "REPERE"},  {"/", "INEXPLO"}, {"*", "NEVE"},
                          {"?", "INCONNU"}, {" ", "INCONNU"}, {"Z", ""}};
    std::vector<Cave> caves;
    for (const Case& c : cases) caves.push_back(cave("1", "A", c.status));
    makeTables(caves);
    browser = openBrowser();
    ASSERT_TRUE(browser);
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The key is raised before use, so the first case opens record 1. Skipping a case would
        // shift every later status onto the wrong cave.
        CAVEDETPAG1WIN* p = reopen(QStringLiteral("U"), ++key);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->shownStatusPicture(), QLatin1String(c.picture));
        if (*c.picture) {
            const QPixmap shown = p->control<QLabel>("FBBITMAP")->pixmap();
            EXPECT_EQ(shown.size(), QSize(32, 32));
            // Pixmaps are compared as images, pixel by pixel. The name alone would not show that
            // the label displays what it claims.
            EXPECT_EQ(shown.toImage(), CAVEDETPAG1WIN::statusPicture(QLatin1String(c.picture)).toImage());
        } else {
            EXPECT_TRUE(p->control<QLabel>("FBBITMAP")->pixmap().isNull());
        }
    }
    // Even the unknown status is passed over in silence: it leaves the picture empty and raises no
    // message.
    EXPECT_TRUE(script.boxes().empty());

    // Choosing another status leaves the picture; a new cave shows none; a copy shows the copied one.
    CAVEDETPAG1WIN* p = reopen(QStringLiteral("U"), 1);
    // Entry 1 of the list is the slash, whose picture would be INEXPLO. The picture stays TERMINE
    // because it shows what is stored and not what is chosen.
    p->control<KELCOMBOBOX>("CBCASTATUS")->setCurrentIndex(1);
    EXPECT_EQ(p->shownStatusPicture(), QStringLiteral("TERMINE"));
    EXPECT_EQ(reopen(QStringLiteral("C"), 1)->shownStatusPicture(), QString());
    // The page is fetched through the window again, because the reopen just above destroyed the
    // one the local pointer refers to.
    EXPECT_TRUE(detail->OTPCAVEDETPAG1WIN->control<QLabel>("FBBITMAP")->pixmap().isNull());
    EXPECT_EQ(reopen(QStringLiteral("K"), 4)->shownStatusPicture(), QStringLiteral("NEVE"));
}

// The pictures come from a static function, so no tables or windows are needed, only the
// application for its palette.
TEST(Page1Pictures, FivePicturesOnTheFaceColourAndNoneForAnotherName) {
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // Holds one hash of each whole picture. Equal pictures give equal hashes, and the second
    // insertion then reports false, which is how two names sharing a drawing are caught.
    std::set<QRgb> centres;
    for (const char* name : {"TERMINE", "REPERE", "INEXPLO", "NEVE", "INCONNU"}) {
        SCOPED_TRACE(name);
        const QImage image = CAVEDETPAG1WIN::statusPicture(QLatin1String(name)).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32));
        // The upper corners must have the button colour of the palette, so that the figure has no
        // visible square around it on the page.
        EXPECT_EQ(image.pixelColor(0, 0), face);
        EXPECT_EQ(image.pixelColor(31, 0), face);
        // Each draws a figure of its own.
        EXPECT_TRUE(
            centres
                .insert(qHash(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()))))
                .second);
    }
    EXPECT_TRUE(CAVEDETPAG1WIN::statusPicture(QStringLiteral("ICOREPERE")).isNull());
}

// ---- loading

TEST_F(Page1Test, AnExistingCaveLoadsItsFieldsAndPaddedCodesSelectTheirEntries) {
    // The number is in small letters on purpose: capitals are made while typing, and loading must
    // not alter what is stored.
    Cave c = cave("p-12", "Grotte", "/");
    c.country = "FR";
    c.corsys = "UTM31";
    c.x = 152.5;
    c.y = -3.25;
    c.confidential = true;
    c.texts = {{"CACORPREC", "10"},   {"CAPERSPECT", "GOOD"}, {"CALOCAL", "Han"},
               {"CAWORKCODE", "dig"}, {"CANAMESYN", "Trou"},  {"CADESCPOS", "line1\r\nline2"}};
    c.numbers = {{"CADEPTH", 123.5}, {"CADEV2", 10}};
    // The cave under test is the second record. A page that read the first one, whatever the key
    // says, would show "1" and "First".
    CAVEDETPAG1WIN* p = open({cave("1", "First"), c}, QStringLiteral("U"), 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(detail->ICAVERECNO, 2);
    EXPECT_DOUBLE_EQ(detail->SLECAINTKEY(), 2.0);
    EXPECT_EQ(text(*p, "SLECANUMBER"), QStringLiteral("p-12"));  // as stored, blanks dropped
    EXPECT_EQ(text(*p, "SLECANAME"), QStringLiteral("Grotte"));
    EXPECT_EQ(text(*p, "SLECANAMESYN"), QStringLiteral("Trou"));
    // Code columns are padded with blanks in the table. The stored code has to match its list
    // entry in spite of that and comes back without the blanks.
    EXPECT_EQ(value(*p, "CBCACYCODE").toString(), QStringLiteral("FR"));
    EXPECT_EQ(text(*p, "CBCACYCODE"), QStringLiteral("FR - France"));
    EXPECT_EQ(value(*p, "CBCACORSYS").toString(), QStringLiteral("UTM31"));
    EXPECT_EQ(text(*p, "CBCACORSYS"), QStringLiteral("UTM 31"));
    EXPECT_EQ(value(*p, "CBCACORPREC").toString(), QStringLiteral("10"));
    EXPECT_EQ(text(*p, "CBCACORPREC"), QStringLiteral("+/- 10m"));
    EXPECT_EQ(value(*p, "CBCAPERSPECT").toString(), QStringLiteral("GOOD"));
    EXPECT_EQ(value(*p, "CBCASTATUS").toString(), QStringLiteral("/"));
    // The status texts run from 1449 in list order, O first, so the slash in second place has
    // 1450.
    EXPECT_EQ(text(*p, "CBCASTATUS"), KELTXT(1450));
    EXPECT_EQ(text(*p, "CBCALOCAL"), QStringLiteral("Han"));
    EXPECT_EQ(value(*p, "CBCAWORKCODE").toString(), QStringLiteral("dig"));
    EXPECT_DOUBLE_EQ(value(*p, "SLECADEPTH").toDouble(), 123.5);
    EXPECT_DOUBLE_EQ(value(*p, "SLECADEV2").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(value(*p, "SLECAXCOORD").toDouble(), 152.5);
    EXPECT_DOUBLE_EQ(value(*p, "SLECAYCOORD").toDouble(), -3.25);
    EXPECT_EQ(value(*p, "CHBCACONFID").toBool(), true);
    EXPECT_EQ(p->control<KELMULTILINEEDIT>("MLECADESCPOS")->toPlainText(), QStringLiteral("line1\nline2"));
    EXPECT_EQ(p->shownStatusPicture(), QStringLiteral("INEXPLO"));
}

TEST_F(Page1Test, ListsHoldTheActiveEntriesStatusesAndPrecisionsInTheirOrder) {
    CodeTables codes;
    // The third value marks an entry as no longer active. It stays in the code table but must be
    // missing from the list offered for a new cave.
    codes.coordinateSystems.push_back({"OLDSYS", "Old system", true});
    codes.perspectives.push_back({"GONE", "Gone", true});
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("C"), 1, codes);
    ASSERT_TRUE(p);
    auto items = [](QComboBox* box) {
        QStringList l;
        // The item data is the code, whereas the item text is its description. The blanks are
        // trimmed, since the check is about which codes are offered and not their padding.
        for (int i = 0; i < box->count(); ++i) l << box->itemData(i).toString().trimmed();
        return l;
    };
    EXPECT_EQ(items(p->control<KELCOMBOBOX>("CBCACYCODE")), (QStringList{"BE", "FR"}));
    EXPECT_EQ(items(p->control<KELCOMBOBOX>("CBCACORSYS")), (QStringList{"LAMBERT72", "UTM31"}));
    EXPECT_EQ(items(p->control<KELCOMBOBOX>("CBCAPERSPECT")), (QStringList{"GOOD", "NONE"}));
    // The precisions run by size and not as text, where 10 would come before 5. The open-ended
    // value closes the list at index 12.
    EXPECT_EQ(items(p->control<KELCOMBOBOX>("CBCACORPREC")),
              (QStringList{"1", "5", "10", "15", "20", "30", "40", "50", "75", "100", "150", "200", ">200"}));
    EXPECT_EQ(p->control<KELCOMBOBOX>("CBCACORPREC")->itemText(0), QStringLiteral("+/- 1m"));
    EXPECT_EQ(p->control<KELCOMBOBOX>("CBCACORPREC")->itemText(12), QStringLiteral(">200m"));
    EXPECT_EQ(items(p->control<KELCOMBOBOX>("CBCASTATUS")), (QStringList{"O", "/", "X", "*", "?"}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p->control<KELCOMBOBOX>("CBCASTATUS")->itemText(i), KELTXT(1449 + i));
        EXPECT_FALSE(p->control<KELCOMBOBOX>("CBCASTATUS")->itemIcon(i).isNull());
    }
    EXPECT_EQ(p->control<KELCOMBOBOX>("CBCASTATUS")->iconSize(), QSize(16, 16));
    // The boxes have different classes, and the casts give the list a single element type. For a
    // new cave none may have an entry selected, as a first entry chosen by default would be saved
    // unnoticed.
    for (QComboBox* box : {static_cast<QComboBox*>(p->control<KELCOMBOBOX>("CBCACORPREC")),
                           static_cast<QComboBox*>(p->control<KELCOMBOBOX>("CBCAPERSPECT")),
                           static_cast<QComboBox*>(p->control<KELCOMBOBOX>("CBCASTATUS")),
                           static_cast<QComboBox*>(p->control<KELCOMBOBOXAUTO>("CBCAWORKCODE"))})
        EXPECT_TRUE(box->currentText().isEmpty()) << box->objectName().toStdString();
}

TEST_F(Page1Test, AStoredCodeNoLongerOfferedIsKeptForTheCaveButNotOfferedToANewOne) {
    CodeTables codes;
    codes.coordinateSystems.push_back({"OLDSYS", "Old system", true});
    codes.perspectives.push_back({"GONE", "Gone", true});
    Cave c = cave("1", "A");
    // The stored codes are unoffered in different ways: the country XX is in no table, the system
    // and the perspective are marked inactive, and the precision 3 is not in the fixed list.
    c.country = "XX";
    c.corsys = "OLDSYS";
    c.texts = {{"CAPERSPECT", "GONE"}, {"CACORPREC", "3"}};
    CAVEDETPAG1WIN* p = open({c}, QStringLiteral("U"), 1, codes);
    ASSERT_TRUE(p);
    EXPECT_EQ(value(*p, "CBCACYCODE").toString(), QStringLiteral("XX"));
    // With no description to show, the box must still show something, or the user would take the
    // country for empty.
    EXPECT_FALSE(text(*p, "CBCACYCODE").isEmpty());
    EXPECT_EQ(value(*p, "CBCACORSYS").toString(), QStringLiteral("OLDSYS"));
    EXPECT_EQ(value(*p, "CBCAPERSPECT").toString(), QStringLiteral("GONE"));
    EXPECT_EQ(value(*p, "CBCACORPREC").toString(), QStringLiteral("3"));

    // A copy behaves like an empty new cave here: the outdated code is neither offered nor carried
    // over, so it cannot spread to further records.
    for (const char* mode : {"C", "K"}) {
        SCOPED_TRACE(mode);
        p = reopen(QLatin1String(mode), 1);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->control<KELCOMBOBOX>("CBCACYCODE")->findData(QStringLiteral("XX")), -1);
        EXPECT_EQ(value(*p, "CBCACYCODE").toString(), QString());
        EXPECT_EQ(value(*p, "CBCAPERSPECT").toString(), QString());
        // The two active entries remain. The extra entry made for the existing cave belonged to
        // that window and is not left in the list.
        EXPECT_EQ(p->control<KELCOMBOBOX>("CBCAPERSPECT")->count(), 2);
    }
}

// The two settings make four combinations, and the values appear in just one of them: with the
// option on and the section present.
struct LastSaveCase {
    const char* name;
    bool use;
    bool section;
    bool shown;  // the section's values appear
};
// GoogleTest finds this by the namespace of its argument, so it must stay beside the struct.
// Without it a failing case is printed as raw bytes.
void PrintTo(const LastSaveCase& c, std::ostream* os) {
    *os << c.name << " (use " << c.use << ", section " << c.section << ", shown " << c.shown << ")";
}

// The fixture already derives from the test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class Page1LastSave : public Page1Test, public ::testing::WithParamInterface<LastSaveCase> {};

TEST_P(Page1LastSave, ANewEmptyCaveTakesTheLastSaveValuesOnlyWhenAsked) {
    const LastSaveCase& c = GetParam();
    if (c.section)
        writeIni(
            "[LastSaveValues]\nSavCaCyCode=BE\nSavCaLocal=Han\nSavCaProvDep=Namur\nSavCaArea=Lesse\n"
            "SavCaXYMethod=GPS\nSavCaCorSys=UTM31\nSavCaMassif=Ardenne\nSavCaMap=58/1\nSavCaZone=Z1\n"
            "SavCaZmethod=Altimeter\nSavCaAuthor=Jo\nSavCaExplName=Club\n");
    // The existing cave is filled with values of its own, so that a new cave which wrongly reads
    // the current record shows them and fails.
    Cave old = cave("7", "Old", "X");
    old.confidential = true;
    old.numbers = {{"CADEPTH", 50}};
    old.texts = {{"CASYSTEM", "Sys"}, {"CAWORKCODE", "DIG"}, {"CACORPREC", "10"}};
    makeTables({old});
    // Set before the detail window is opened, since the page loads its values while that window is
    // built.
    KELAPPOBJ()->GLOLUSELASTSAVEVALUES = c.use;
    browser = openBrowser();
    ASSERT_TRUE(browser);
    CAVEDETPAG1WIN* p = reopen(QStringLiteral("C"), 1);
    ASSERT_TRUE(p);

    // The twelve are the country, the coordinate system and the history boxes other than the work
    // code. The work code is therefore found among the boxes that must stay empty below.
    const std::pair<const char*, const char*> twelve[] = {
        {"CBCACYCODE", "BE"},  {"CBCACORSYS", "UTM31"},      {"CBCALOCAL", "Han"},      {"CBCAPROVDEP", "Namur"},
        {"CBCAAREA", "Lesse"}, {"CBCAXYMETHOD", "GPS"},      {"CBCAMASSIF", "Ardenne"}, {"CBCAMAP", "58/1"},
        {"CBCAZONE", "Z1"},    {"CBCAZMETHOD", "Altimeter"}, {"CBCAAUTHOR", "Jo"},      {"CBCAEXPLNAME", "Club"}};
    for (const auto& [control, stored] : twelve) {
        SCOPED_TRACE(control);
        // When the values may not appear the boxes must be empty, which also catches one that fell
        // back on the old cave.
        EXPECT_EQ(value(*p, control).toString(), c.shown ? QLatin1String(stored) : QString());
    }
    for (const char* empty :
         {"SLECANUMBER", "SLECANAME", "SLECASYSTEM", "SLECAOLDNR1", "SLECAOLDNR2", "SLECAINVNR", "SLECANAMESYN",
          "MLECAMETINF", "MLECAMETINF2", "MLECACORINFO", "MLECADESCPOS", "SLECAAIROBS", "SLECAWORKDESC", "CBCACORPREC",
          "CBCAPERSPECT", "CBCAWORKCODE", "CBCASTATUS"})
        EXPECT_EQ(text(*p, empty), QString()) << empty;
    for (const char* zero : {"SLECADEPTH", "SLECADEV", "SLECADEPTH2", "SLECADEV2", "SLECAXCOORD", "SLECAYCOORD",
                             "SLECAZCOORD", "SLECAZCARTO"})
        EXPECT_EQ(value(*p, zero).toDouble(), 0.0) << zero;
    EXPECT_EQ(value(*p, "SLECAENTDATE").toDate(), QDate::currentDate());
    EXPECT_EQ(value(*p, "SLECAMODDATE").toDate(), QDate::currentDate());
    // The old cave is confidential, so a flag left over from it would show here.
    EXPECT_FALSE(value(*p, "CHBCACONFID").toBool());
    // A new cave has neither a record number nor a key; the source record is only the place the
    // window was opened from.
    EXPECT_EQ(detail->ICAVERECNO, 0);
    EXPECT_FALSE(detail->hasKey());

    // Read with the setting on, every key exists afterwards: one Z-method key, whatever its case.
    const QStringList keys = ini().keys(QStringLiteral("LastSaveValues"));
    // The condition reads as "either of the two, then twelve". Reading with the option on creates
    // missing keys, while off and without a section nothing may be written. A second spelling of
    // the Z-method key would make thirteen.
    EXPECT_EQ(keys.size(), c.use || c.section ? 12 : 0);
    if (c.use && !c.section) {
        for (const QString& k : keys)
            EXPECT_EQ(ini().profileString(QStringLiteral("LastSaveValues"), k).value_or(QStringLiteral("missing")),
                      QString());
    }
}

// The last argument names each run after its case, so a failure reads OnWithoutSection and not a
// bare index. GoogleTest needs these names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Modes, Page1LastSave,
                         ::testing::Values(LastSaveCase{"OnWithValues", true, true, true},
                                           LastSaveCase{"OffWithValues", false, true, false},
                                           LastSaveCase{"OnWithoutSection", true, false, false},
                                           LastSaveCase{"OffWithoutSection", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Page1Test, ACopyTakesTheCaveButTodayForBothDatesAndNoKey) {
    Cave c = cave("12", "Source", "*");
    c.country = "BE";
    c.texts = {{"CAAUTHOR", "Jo"}, {"CAWORKDESC", "Dig on"}, {"CAMETINF2", "note"}};
    c.numbers = {{"CADEV", 321.5}};
    c.confidential = true;
    makeTables({cave("1", "A"), c});
    {
        // The exclusive handle lives only in this block, so that it is gone before the cave table
        // window opens the same table.
        xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used());
        ASSERT_TRUE(t.goTo(2));
        // Both dates are long past and differ from each other, so neither can be taken for today
        // and a swap of the two would show.
        t.putDate("CAENTDATE", xb::julianFromYmd(2001, 2, 3));
        t.putDate("CAMODDATE", xb::julianFromYmd(2002, 3, 4));
        t.commit();
    }
    browser = openBrowser();
    ASSERT_TRUE(browser);
    // The cave is first opened as an existing one. This proves that the old dates are stored and
    // load, so finding today in the copy below is a real difference.
    CAVEDETPAG1WIN* u = reopen(QStringLiteral("U"), 2);
    ASSERT_TRUE(u);
    EXPECT_EQ(value(*u, "SLECAENTDATE").toDate(), QDate(2001, 2, 3));
    EXPECT_EQ(value(*u, "SLECAMODDATE").toDate(), QDate(2002, 3, 4));

    // This reopen destroys the page looked at before, so only the new pointer is used from here
    // on.
    CAVEDETPAG1WIN* p = reopen(QStringLiteral("K"), 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(text(*p, "SLECANUMBER"), QStringLiteral("12"));
    EXPECT_EQ(text(*p, "SLECANAME"), QStringLiteral("Source"));
    EXPECT_EQ(value(*p, "CBCACYCODE").toString(), QStringLiteral("BE"));
    EXPECT_EQ(text(*p, "CBCAAUTHOR"), QStringLiteral("Jo"));
    EXPECT_EQ(text(*p, "SLECAWORKDESC"), QStringLiteral("Dig on"));
    EXPECT_EQ(text(*p, "MLECAMETINF2"), QStringLiteral("note"));
    EXPECT_DOUBLE_EQ(value(*p, "SLECADEV").toDouble(), 321.5);
    EXPECT_TRUE(value(*p, "CHBCACONFID").toBool());
    EXPECT_EQ(value(*p, "CBCASTATUS").toString(), QStringLiteral("*"));
    EXPECT_EQ(value(*p, "SLECAENTDATE").toDate(), QDate::currentDate());
    EXPECT_EQ(value(*p, "SLECAMODDATE").toDate(), QDate::currentDate());
    EXPECT_EQ(detail->ICAVERECNO, 0);
    // Although the values come from record 2, the copy is not tied to it. A key kept here would
    // make a save overwrite the source.
    EXPECT_FALSE(detail->hasKey());
    EXPECT_EQ(p->shownStatusPicture(), QStringLiteral("NEVE"));
}

TEST_F(Page1Test, HistoryBoxesOfferTheirStringsAndAllButTheWorkCodeDropDown) {
    makeTables({cave("1", "A")});
    ASSERT_TRUE(openEditStr());
    // The strings must be stored before the page is opened; the box then finds them through the
    // window's name and its own.
    for (const char* s : {"Han", "Rochefort"})
        ASSERT_TRUE(ui::rememberString(ui::historyServer(), QStringLiteral("CAVEDETPAG1WIN"),
                                       QStringLiteral("CBCALOCAL"), QLatin1String(s)));
    // The box name is the same but the window differs. If the lookup went by box name alone, the
    // count below would be three and not two.
    ASSERT_TRUE(ui::rememberString(ui::historyServer(), QStringLiteral("OTHERWIN"), QStringLiteral("CBCALOCAL"),
                                   QStringLiteral("Elsewhere")));
    ASSERT_TRUE(KELAPPOBJ()->GLOOEDITSTRSRV->COMMIT());
    browser = openBrowser();
    ASSERT_TRUE(browser);
    CAVEDETPAG1WIN* p = reopen(QStringLiteral("U"), 1);
    ASSERT_TRUE(p);
    // The strings are read once the box is first used; what the cave put there stays.
    EXPECT_EQ(p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->count(), 0);
    // The text loaded from the cave is kept aside, because filling a combo box can easily select
    // the first entry and replace it.
    const QString loaded = p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->currentText();
    p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->ensureFilled();
    // Han and Rochefort are there and the string of the other window is not. Rochefort at index 1
    // shows that the order of storing is kept.
    EXPECT_EQ(p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->count(), 2);
    EXPECT_EQ(p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->itemText(1), QStringLiteral("Rochefort"));
    EXPECT_EQ(p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->currentText(), loaded);
    for (const char* name : {"CBCALOCAL", "CBCAPROVDEP", "CBCAAREA", "CBCAXYMETHOD", "CBCAMASSIF", "CBCAMAP",
                             "CBCAZONE", "CBCAZMETHOD", "CBCAEXPLNAME", "CBCAAUTHOR", "CBCAWORKCODE"}) {
        SCOPED_TRACE(name);
        auto* box = qobject_cast<KELCOMBOBOXAUTO*>(p->control(QLatin1String(name)));
        ASSERT_TRUE(box);
        // qstrcmp gives 0 for equal names, so the box is expected to drop down for every name
        // except the work code.
        EXPECT_EQ(box->autoDrop(), qstrcmp(name, "CBCAWORKCODE") != 0);
        EXPECT_EQ(box->historyWindow(), QStringLiteral("CAVEDETPAG1WIN"));
    }
    // What the save remembers goes under the page's name and the box's name.
    p->control<KELCOMBOBOXAUTO>("CBCAMAP")->setEditText(QStringLiteral("  IGN 58  "));
    // The box had no strings under this window, so a count of one shows that the text went to the
    // right pair of names. Only the count is checked, not what became of the outer blanks.
    p->rememberHistory(QStringLiteral("CBCAMAP"));
    EXPECT_EQ(
        ui::historyStrings(ui::historyServer(), QStringLiteral("CAVEDETPAG1WIN"), QStringLiteral("CBCAMAP")).size(), 1);
}

// ---- the focus handler

TEST_F(Page1Test, FocusChangesFollowTheNumberAndNameExceptDuringSetUpAndClose) {
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    ASSERT_TRUE(detail->LSETTINGUPWINDOW);  // built, not shown yet
    // The event is sent directly, which stands for leaving a control without showing the window.
    // Showing it would end the set-up state that the first part needs.
    auto leave = [](QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    };
    // A marker that the handler would never produce, so that an unchanged text can be recognised.
    detail->ODCFTNUMBERANDNAME->setText(QStringLiteral("before"));
    p->control<KELSINGLELINEEDIT>("SLECANUMBER")->setText(QStringLiteral("  N1 "));
    p->control<KELSINGLELINEEDIT>("SLECANAME")->setText(QStringLiteral(" Grotte  "));
    leave(p->control<KELSINGLELINEEDIT>("SLECANAME"));
    EXPECT_EQ(detail->ODCFTNUMBERANDNAME->text(), QStringLiteral("before"));

    // Cleared by hand in place of showing the window. The same event that was ignored above must
    // now take effect.
    detail->LSETTINGUPWINDOW = false;
    leave(p->control<KELSINGLELINEEDIT>("SLECANAME"));
    // The parts are trimmed and joined with one blank: "  N1 " and " Grotte  " become "N1 Grotte".
    EXPECT_EQ(detail->ODCFTNUMBERANDNAME->text(), QStringLiteral("N1 Grotte"));
    p->control<KELSINGLELINEEDIT>("SLECANUMBER")->clear();
    p->control<KELSINGLELINEEDIT>("SLECANAME")->clear();
    // A memo is left this time, so the update hangs on any focus change in the page and not only
    // on the two edits. With both empty, the joining blank alone remains.
    leave(p->control<KELMULTILINEEDIT>("MLECACORINFO"));
    EXPECT_EQ(detail->ODCFTNUMBERANDNAME->text(), QStringLiteral(" "));

    // Once the close is asked for, the handler must keep still, so the new name "Late" does not
    // reach the text.
    detail->LCLOSEASKED = true;
    p->control<KELSINGLELINEEDIT>("SLECANAME")->setText(QStringLiteral("Late"));
    leave(p->control<KELSINGLELINEEDIT>("SLECANAME"));
    EXPECT_EQ(detail->ODCFTNUMBERANDNAME->text(), QStringLiteral(" "));
}

// ---- resizing

TEST_F(Page1Test, ResizeRulesWidenTheGroupsAndShareTheWidthBetweenTheTwoNotes) {
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    detail->show();
    // Geometry is only final once the window is on the screen; measured earlier, the starting
    // rectangles would not be those the resize begins from.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(detail.get()));
    EXPECT_GE(p->form()->width(), p->designedSize().width());
    EXPECT_GE(p->form()->height(), p->designedSize().height());
    auto at = [](QWidget* w) { return w->geometry(); };
    // The starting sizes are taken before the resize, and each expectation below is built from
    // them and not from fixed pixel numbers.
    const QSize s0 = p->form()->size();
    const QRect g1 = at(p->control<QGroupBox>("GROUPBOX1")), g3 = at(p->control<QGroupBox>("GROUPBOX3")),
                g4 = at(p->control<QGroupBox>("GROUPBOX4")), pic = at(p->control<QLabel>("FBBITMAP")),
                n132 = at(p->control<KELMULTILINEEDIT>("MLECACORINFO")),
                n133 = at(p->control<KELMULTILINEEDIT>("MLECADESCPOS")), l159 = at(p->control<QLabel>("SC_CADESCPOS")),
                met = at(p->control<KELMULTILINEEDIT>("MLECAMETINF")),
                expl = at(p->control<KELCOMBOBOXAUTO>("CBCAEXPLNAME")), lab = at(p->control<QLabel>("FIXEDTEXT7")),
                x = at(p->control<NUMBERSLE>("SLECAXCOORD"));
    detail->resize(detail->size() + QSize(300, 100));
    // Lets pending events run, so that the page has laid out its controls again before they are
    // measured.
    QCoreApplication::processEvents();
    const QSize s1 = p->form()->size();
    const int dw = s1.width() - s0.width(), dh = s1.height() - s0.height();
    // The page must receive the whole growth. If some were lost in the frame, the checks below
    // would fail for a reason of their own, so the test stops here.
    ASSERT_EQ(dw, 300);
    ASSERT_EQ(dh, 100);
    // A proportional place or width grows with the page's width.
    const double r = double(s1.width()) / s0.width();
    EXPECT_EQ(p->control<QGroupBox>("GROUPBOX1")->geometry(), g1.adjusted(0, 0, dw, 0));
    EXPECT_EQ(p->control<KELMULTILINEEDIT>("MLECAMETINF")->geometry(), met.adjusted(0, 0, dw, 0));
    EXPECT_EQ(p->control<QGroupBox>("GROUPBOX3")->geometry(), g3.adjusted(0, 0, dw, dh));
    // Moved but not stretched: the picture keeps its size and its distance from the right edge.
    EXPECT_EQ(p->control<QLabel>("FBBITMAP")->geometry(), pic.translated(dw, 0));
    // The coordinate edits keep place and size, as a wider window gives a number no more digits to
    // show.
    EXPECT_EQ(p->control<NUMBERSLE>("SLECAXCOORD")->geometry(), x);
    // A page going from 900 to 1200 pixels, for instance, gives a ratio of 4/3, and a note of 301
    // would be 401.33 wide. Geometry is in whole pixels, hence the tolerance of 1.5.
    EXPECT_NEAR(p->control<KELMULTILINEEDIT>("MLECACORINFO")->width(), n132.width() * r, 1.5);
    // The height is not shared: the notes stand side by side, so each takes the full hundred
    // pixels.
    EXPECT_EQ(p->control<KELMULTILINEEDIT>("MLECACORINFO")->height(), n132.height() + dh);
    EXPECT_NEAR(p->control<KELMULTILINEEDIT>("MLECADESCPOS")->x(), n133.x() * r, 1.5);
    EXPECT_NEAR(p->control<KELMULTILINEEDIT>("MLECADESCPOS")->width(), n133.width() * r, 1.5);
    EXPECT_EQ(p->control<KELMULTILINEEDIT>("MLECADESCPOS")->height(), n133.height() + dh);
    EXPECT_NEAR(p->control<QLabel>("SC_CADESCPOS")->x(), l159.x() * r, 1.5);
    EXPECT_EQ(p->control<QLabel>("SC_CADESCPOS")->y(), l159.y());
    // The bottom group moves down by the height that the group above it gained; otherwise the
    // taller notes would cover it.
    EXPECT_EQ(p->control<QGroupBox>("GROUPBOX4")->y(), g4.y() + dh);
    EXPECT_NEAR(p->control<QGroupBox>("GROUPBOX4")->width(), g4.width() * r, 1.5);
    // The controls within the group only move down. They are placed on the page beside the group
    // box and not inside it, so they have to follow by a rule of their own.
    EXPECT_EQ(p->control<KELCOMBOBOXAUTO>("CBCAEXPLNAME")->geometry(), expl.translated(0, dh));
    EXPECT_EQ(p->control<QLabel>("FIXEDTEXT7")->geometry(), lab.translated(0, dh));
    // The two notes stay side by side within the group.
    EXPECT_LE(p->control<KELMULTILINEEDIT>("MLECACORINFO")->geometry().right(),
              p->control<KELMULTILINEEDIT>("MLECADESCPOS")->x());
    EXPECT_LE(p->control<KELMULTILINEEDIT>("MLECADESCPOS")->geometry().right(),
              p->control<QGroupBox>("GROUPBOX3")->geometry().right());
    detail->hide();
}

// The notes show whole lines: each metrics note both lines of a two-line text, and the rows below
// moved to make room, so no control covers another (the group boxes only frame theirs).
TEST_F(Page1Test, MetricsNotesShowTwoWholeLinesAndNothingOverlaps) {
    CAVEDETPAG1WIN* p = open({cave("1", "A")}, QStringLiteral("U"));
    ASSERT_TRUE(p);
    detail->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(detail.get()));
    for (const char* name : {"MLECAMETINF", "MLECAMETINF2"}) {
        SCOPED_TRACE(name);
        auto* note = qobject_cast<KELMULTILINEEDIT*>(p->control(QLatin1String(name)));
        ASSERT_TRUE(note);
        note->setPlainText(QStringLiteral("Length surveyed in 1956 to 1967\nmoyenne de 20 mesures"));
        // The caret goes to the top so that the view is not scrolled. In a scrolled note the
        // second line could be visible while the first is hidden, and the check would pass
        // wrongly.
        note->moveCursor(QTextCursor::Start);
        QCoreApplication::processEvents();
        // The rectangle of a caret in the last block, in the coordinates of the viewport, stands
        // for the second line. Its top and bottom must both lie inside for the line to show whole.
        const QRect second = note->cursorRect(QTextCursor(note->document()->lastBlock()));
        EXPECT_GE(second.top(), 0);
        EXPECT_LE(second.bottom(), note->viewport()->height());
    }
    // Only direct children of the form are collected, so their rectangles share one coordinate
    // system, and the inner parts of a combo box or memo are not mistaken for overlaps. Group
    // boxes are left out because they surround other controls by design.
    std::vector<QWidget*> placed;
    for (QWidget* w : p->form()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QGroupBox*>(w) && w->isVisibleTo(p->form())) placed.push_back(w);
    // The inner loop starts one past the outer, so each pair is compared once and no control with
    // itself: four controls would give six comparisons.
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                << placed[i]->objectName().toStdString() << " and " << placed[j]->objectName().toStdString();
}

}  // namespace page1test
