// The language choice window: its controls in dialog units and fixed texts in every language,
// French pressed at first, the modal run centred on the screen, and the letter stored however the
// window is closed; the keyboard in the suite for keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "common/texts.h"
#include "shell/taalkeuzewin.h"
#include "tests/support/app_test.h"
#include "ui/dialogunits.h"
#include "ui/windowgeometry.h"
#include "winlib/modal.h"

namespace {

// Opens the language window, presses its buttons by code, mouse or keyboard, and checks which
// letter comes out. The tests of layout and group value call ensurePostInit and never show the
// window; the tests of a run call SHOW, usually after giving script a handler that receives the
// dialog and plays the user. The outcome is read from GLOCLANGUAGE on the application object, from
// the Language key in the ini file, or from both. The fixture clears GLOCLANGUAGE before a test
// and puts the global LanguageLibraryHandle back after it, since one test replaces it.
class TaalkeuzeWinTest : public kvtest::AppObjectTest {
protected:
    void SetUp() override {
        AppObjectTest::SetUp();
        KELAPPOBJ()->GLOCLANGUAGE.clear();
    }
    void TearDown() override {
        LanguageLibraryHandle = savedLibrary;
        AppObjectTest::TearDown();
    }
    // The search goes through nested children too, so a button inside the group box is found; an
    // unknown name gives null.
    static QRadioButton* radio(QDialog& d, const char* name) { return d.findChild<QRadioButton*>(QLatin1String(name)); }
    // Reads the ini file and not the application object, so it shows what was really written. With
    // no such key the optional is empty and compares unequal to any letter.
    std::optional<QString> storedLanguage() {
        return winlib::IniFile(iniPath()).profileString(QStringLiteral("Default"), QStringLiteral("Language"));
    }

    // Read while the fixture object is being built, so before SetUp or a test body can change the
    // global.
    kv::LanguageLibrary* savedLibrary = LanguageLibraryHandle;
    winlib::ModalScript script;
};

struct Control {
    const char* name;
    const char* text;  // UTF-8
    // Left, top, width and height in dialog units. The origin is the window even for a button that
    // sits in the group box.
    QRect units;  // in the window
};
// The French text is split in two literals because a hex escape takes in all hex digits that
// follow: the "a" of "ais" would otherwise become part of \xA7.
const Control kControls[] = {
    {"RADIOBUTTONGROUP1", "Choose your language / Choisissez votre langue/Seleccione el idioma", {22, 22, 258, 50}},
    {"RBENGLISH", "English", {40, 41, 70, 11}},
    {"RBFRENCH",
     "Fran\xC3\xA7"
     "ais",
     {116, 41, 54, 11}},
    {"RBESPAGNOL", "Espagnol", {192, 41, 54, 11}},
    {"ENDWINDOW", "OK", {109, 81, 53, 18}},
};

// A group box keeps its caption as a title and is no QAbstractButton, hence the two casts. Another
// kind of widget gives an empty string, which matches none of the texts in kControls.
QString textOf(const QWidget* w) {
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    return QString();
}

// The same controls, places and texts whatever language library is loaded (none is, at a first start).
TEST_F(TaalkeuzeWinTest, FixedControlsAtTheirDialogUnitsInEveryLanguage) {
    // The cast gives the null entry the type const char*; a bare nullptr beside string literals
    // would leave the list without one common element type.
    for (const char* library : {static_cast<const char*>(nullptr), "KVEnglish.DLL", "KVFrench.DLL", "KVSpanish.DLL"}) {
        SCOPED_TRACE(library ? library : "none");
        LanguageLibraryHandle =
            library ? kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(library)) : nullptr;
        TAALKEUZEWIN w(nullptr);
        w.ensurePostInit();
        // The units come from the window's own font, so the expected pixels follow whatever font
        // the machine supplies.
        const ui::DialogUnits du(w.font());
        EXPECT_EQ(w.size(), QSize(du.x(290), du.y(121)));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Language"));
        EXPECT_EQ(w.objectName(), QStringLiteral("TAALKEUZEWIN"));
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.parentWidget(), nullptr);
        for (const Control& c : kControls) {
            const QWidget* widget = w.findChild<QWidget*>(QLatin1String(c.name));
            ASSERT_NE(widget, nullptr) << c.name;
            EXPECT_EQ(textOf(widget), QString::fromUtf8(c.text)) << c.name;
            // A child's own position is relative to its parent, so it is mapped to the window
            // before it is compared with the table.
            const QRect at(widget->mapTo(&w, QPoint(0, 0)), widget->size());
            EXPECT_EQ(at, du.rect(c.units.x(), c.units.y(), c.units.width(), c.units.height())) << c.name;
            if (qobject_cast<const QAbstractButton*>(widget)) {
                EXPECT_LE(widget->fontMetrics().horizontalAdvance(textOf(widget)), widget->width()) << c.name;
            }
        }
        EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("ENDWINDOW"))->isDefault());
        EXPECT_TRUE(radio(w, "RBFRENCH")->isChecked());
        EXPECT_EQ(w.RADIOBUTTONGROUP1(), QStringLiteral("rbFrench"));
    }
}

// However the window ends, the pressed letter reaches the application object and the settings.
TEST_F(TaalkeuzeWinTest, ClosingStoresThePressedLetter) {
    enum class End { Ok, CloseBox, Escape };
    const struct {
        const char* press;  // nothing: left as it opened
        End end;
        const char* letter;
    } cases[] = {
        {nullptr, End::Ok, "F"},         {"RBESPAGNOL", End::CloseBox, "S"}, {"RBENGLISH", End::Ok, "E"},
        {"RBENGLISH", End::Escape, "E"}, {nullptr, End::CloseBox, "F"},      {"RBFRENCH", End::Ok, "F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.press ? c.press : "-") + " " + std::to_string(int(c.end)));
        // EN is none of the letters E, F and S, so a value left unwritten fails. Both stores are
        // reset on each pass; otherwise a case could succeed on the letter of the case before it.
        writeIni("[Default]\nLanguage=EN\n");
        KELAPPOBJ()->GLOCLANGUAGE.clear();
        bool seen = false;
        // Must be set before SHOW, which runs it. It captures c and seen by reference, which holds
        // because SHOW returns within the same pass of the loop.
        script.onDialog([&](QDialog& d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            const QRect desktop = ui::desktopRect();
            // Centres are whole pixels, so odd sizes can be off by one; a difference of up to 2 is
            // accepted.
            EXPECT_LE(std::abs(d.frameGeometry().center().x() - desktop.center().x()), 2);
            EXPECT_LE(std::abs(d.frameGeometry().center().y() - desktop.center().y()), 2);
            if (c.press) QTest::mouseClick(radio(d, c.press), Qt::LeftButton);
            switch (c.end) {
                case End::Ok:
                    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("ENDWINDOW")), Qt::LeftButton);
                    break;
                case End::CloseBox: d.close(); break;
                case End::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
            }
            EXPECT_FALSE(d.isVisible());
            seen = true;
            return winlib::ModalScript::kUseDialogResult;
        });
        TAALKEUZEWIN w(nullptr);
        w.SHOW();
        // The checks in the handler count only if it ran; a SHOW that never reached it would
        // otherwise go unnoticed.
        EXPECT_TRUE(seen);
        EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGE, QLatin1String(c.letter));
        EXPECT_EQ(storedLanguage(), QLatin1String(c.letter));
    }
    // The script belongs to the fixture and collects over the whole loop: six cases, six dialogs.
    // The assert also guards the index 0 below.
    ASSERT_EQ(script.dialogs().size(), std::size(cases));
    EXPECT_EQ(script.dialogs()[0].className, QStringLiteral("TAALKEUZEWIN"));
    EXPECT_EQ(script.dialogs()[0].title, QStringLiteral("Language"));
}

// A run that nobody answers still ends with a letter: French, as the window opened.
TEST_F(TaalkeuzeWinTest, AnUnansweredRunChoosesFrench) {
    // The fixture's script is alive but has no handler here, so SHOW must return without any
    // input.
    TAALKEUZEWIN w(nullptr);
    w.SHOW();
    EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGE, QStringLiteral("F"));
    EXPECT_EQ(storedLanguage(), QStringLiteral("F"));
}

TEST_F(TaalkeuzeWinTest, GroupValueReadsAndSetsThePressedButton) {
    TAALKEUZEWIN w(nullptr);
    w.ensurePostInit();
    // The window opens on French and each value differs from the one before, so each call has to
    // move the pressed button. Only the first pair names its type; the others take it from there.
    for (const auto& [value, letter] : {std::pair{"rbEspagnol", "S"}, {"rbEnglish", "E"}, {"rbFrench", "F"}}) {
        w.setRADIOBUTTONGROUP1(QLatin1String(value));
        EXPECT_EQ(w.RADIOBUTTONGROUP1(), QLatin1String(value));
        EXPECT_EQ(w.chosenLetter(), QLatin1String(letter));
    }
}

// --- Keyboard ---------------------------------------------------------------------------------

class TaalkeuzeWinKeys : public TaalkeuzeWinTest {};

// Focus starts on French; the arrows move round the three buttons, pressing each; Return is OK.
TEST_F(TaalkeuzeWinKeys, ArrowsMoveThePressedButtonAndReturnPressesOk) {
    // The buttons stand in the order English, French, Espagnol, and the arrows wrap at the ends.
    // Right from French gives Espagnol, and Right again gives English; Left twice gives English,
    // then Espagnol. Up acts as Left and Down as Right, so Up then Down is back on French.
    const struct {
        std::vector<Qt::Key> keys;
        const char* focused;
        const char* letter;
    } cases[] = {
        {{}, "RBFRENCH", "F"},
        {{Qt::Key_Right}, "RBESPAGNOL", "S"},
        {{Qt::Key_Right, Qt::Key_Right}, "RBENGLISH", "E"},
        {{Qt::Key_Left}, "RBENGLISH", "E"},
        {{Qt::Key_Left, Qt::Key_Left}, "RBESPAGNOL", "S"},
        {{Qt::Key_Down}, "RBESPAGNOL", "S"},
        {{Qt::Key_Up, Qt::Key_Down}, "RBFRENCH", "F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        script.onDialog([&](QDialog& d) {
            d.show();
            d.activateWindow();
            // focusWidget is null until a window of the application is active, so the keys below
            // have no target before this wait ends.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            EXPECT_EQ(QApplication::focusWidget(), radio(d, "RBFRENCH"));
            // The focus widget is asked for again at each key, because an arrow moves the focus to
            // another button.
            for (const Qt::Key key : c.keys) QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_EQ(QApplication::focusWidget(), radio(d, c.focused));
            EXPECT_TRUE(radio(d, c.focused)->isChecked());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_FALSE(d.isVisible());
            return winlib::ModalScript::kUseDialogResult;
        });
        TAALKEUZEWIN w(nullptr);
        w.SHOW();
        EXPECT_EQ(storedLanguage(), QLatin1String(c.letter));
    }
}

// Tab leaves the group for OK and comes back to the pressed button.
TEST_F(TaalkeuzeWinKeys, TabGoesBetweenTheGroupAndOk) {
    script.onDialog([&](QDialog& d) {
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // Moves off French first, so that the return by Tab shows it goes to the pressed button
        // and not to the one the window opened with.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d.findChild<QWidget*>(QStringLiteral("ENDWINDOW")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), radio(d, "RBESPAGNOL"));
        // Space on a radio button that is already pressed leaves it pressed, so the letter stays
        // S.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        return winlib::ModalScript::kUseDialogResult;
    });
    TAALKEUZEWIN w(nullptr);
    w.SHOW();
    EXPECT_EQ(storedLanguage(), QStringLiteral("S"));
}

// `shell_tests --kv-child taalkeuze-screenshot FILE`: a picture of the window for a person to look at.
int screenshot(int argc, char** argv) {
    if (argc < 2) return 2;
    // Has to come before the QApplication is built, which is when Qt picks its platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TAALKEUZEWIN w(nullptr);
    w.ensurePostInit();
    w.show();
    // Exit codes: 0 when the picture is saved, 1 when the window was not exposed or the save
    // failed, and 2 above when FILE is not given. The image format follows from the file's
    // extension.
    return QTest::qWaitForWindowExposed(&w) && w.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
const kvtest::ChildCommand screenshotCommand("taalkeuze-screenshot", screenshot);

}  // namespace
