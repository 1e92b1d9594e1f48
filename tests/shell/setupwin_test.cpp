// The configuration window: its controls at their dialog-unit places, the settings it shows, the
// checks that refuse a save before anything is written, the survey viewers it keeps, the extension
// edits, the language change, the themes switch, and the keyboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include "common/appobject.h"
#include "common/settings.h"
#include "common/texts.h"
#include "shell/setupwin.h"
#include "tests/support/app_test.h"
#include "ui/dialogunits.h"
#include "ui/filesle.h"
#include "ui/foldersle.h"
#include "ui/iconpushbutton.h"
#include "winlib/modal.h"

namespace {

namespace k = kv::ini;

// The window works on state shared by the whole process: the language library, the application's
// style and the application object. The fixture saves the first two and puts them back, so a test
// may change the language or the theme freely.
class SetupWinTest : public kvtest::AppObjectTest {
protected:
    void SetUp() override {
        AppObjectTest::SetUp();
        savedLibrary = LanguageLibraryHandle;
        savedStyle = QApplication::style()->name();
        QString error;
        // The English library is loaded before a window is made, so the window's texts and those
        // KELTXT returns to the tests come from the same place.
        LanguageLibraryHandle = kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/KVEnglish.DLL"), &error);
        ASSERT_NE(LanguageLibraryHandle, nullptr) << error.toStdString();
    }
    void TearDown() override {
        // The window goes first, while the style, the library and the application object it was
        // made with are still there. If it has already closed itself, the pointer is null and the
        // delete does nothing.
        delete window.data();
        // The style is remembered by name and made anew, because setStyle deletes the style it
        // replaces, so a saved pointer would dangle.
        QApplication::setStyle(QStyleFactory::create(savedStyle));
        LanguageLibraryHandle = savedLibrary;
        AppObjectTest::TearDown();
    }

    // The window has no owner and the fixture keeps only the latest one. A test that opens several
    // deletes each before the next, or the earlier one would be lost to TearDown.
    SETUPWIN* open() {
        window = new SETUPWIN(nullptr);
        return window;
    }
    // Finds a control by its object name. The result is null when the name is unknown or the
    // control is not a W.
    template <class W = QWidget>
    W* control(const char* name) const {
        return window->findChild<W*>(QString::fromLatin1(name));
    }
    // A missing key gives "<missing>" and an empty one gives "", so tests can tell the two apart.
    QString value(const QString& section, const QString& key) const {
        return ini().profileString(section, key).value_or(QStringLiteral("<missing>"));
    }
    // This is the application's own settings object, so a test reads what the window has written
    // through it.
    winlib::IniFile& ini() const { return *KELAPPOBJ()->GLOOINIFILE; }
    // The boxes asked, as caption|text.
    static std::vector<std::string> asked(const winlib::ModalScript& script) {
        std::vector<std::string> out;
        for (const auto& b : script.boxes()) out.push_back((b.request.caption + u'|' + b.request.text).toStdString());
        return out;
    }

    // A QPointer turns null when the window is destroyed from elsewhere; the closing tests rely on
    // this to see that the window is gone.
    QPointer<SETUPWIN> window;
    // Answers and dialog callbacks are put in here before the action that needs them, and the
    // boxes asked are read from it afterwards.
    winlib::ModalScript script;
    kv::LanguageLibrary* savedLibrary = nullptr;
    QString savedStyle;
};

// Check boxes, radio buttons and push buttons share the first cast. A control of another kind,
// such as an edit, gives an empty string.
QString text(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return {};
}

// --- Layout -----------------------------------------------------------------------------------

struct ControlCase {
    int id;
    const char* name;
    const char* kind;  // class name, or a base it must inherit
    // Dialog units, measured from the window's corner even for a control that lies inside a group
    // box.
    int x, y, w, h;
    int text;  // language text, 0 for none
    int tip;  // language text, 0 for none
};

// The text and tip columns are numbers for KELTXT. A 0 means that nothing is compared here, not
// that the control has no text: the language buttons have 0 in both columns and are checked with
// literal texts in the next test.
const ControlCase kControls[] = {
    {100, "GROUPBOX3", "QGroupBox", 6, 7, 401, 83, 1178, 0},
    {101, "CHBUSESAVEINI", "QCheckBox", 9, 22, 388, 11, 1353, 1354},
    {102, "CHBXPTHEMES", "QCheckBox", 9, 38, 383, 11, 1323, 1324},
    {103, "CHBTOOLTIPCAVEBROWSER", "QCheckBox", 9, 54, 393, 11, 1335, 1336},
    {104, "CHBSHOWSPLASHSCREEN", "QCheckBox", 9, 69, 393, 11, 1356, 1356},
    {105, "GROUPBOX4", "QGroupBox", 8, 104, 464, 56, 1503, 0},
    {106, "SLEEXTERNALVIEWER", "FILESLE", 188, 118, 263, 12, 0, 1190},
    {107, "SLEBASEIMAGESFOLDER", "FOLDERSLE", 188, 136, 263, 12, 0, 1505},
    {108, "GROUPBOX2", "QGroupBox", 8, 172, 332, 108, 1191, 0},
    {109, "SLEEXTENSION1", "QLineEdit", 26, 199, 37, 12, 0, 1194},
    {110, "SLEEXTERNALPROGRAM1", "FILESLE", 66, 199, 264, 12, 0, 1195},
    {111, "SLEEXTENSION2", "QLineEdit", 26, 214, 37, 12, 0, 1194},
    {112, "SLEEXTERNALPROGRAM2", "FILESLE", 66, 214, 264, 12, 0, 1195},
    {113, "SLEEXTENSION3", "QLineEdit", 26, 228, 37, 12, 0, 1194},
    {114, "SLEEXTERNALPROGRAM3", "FILESLE", 66, 228, 264, 12, 0, 1195},
    {115, "SLEEXTENSION4", "QLineEdit", 26, 243, 37, 12, 0, 1194},
    {116, "SLEEXTERNALPROGRAM4", "FILESLE", 66, 243, 264, 12, 0, 1195},
    {117, "SLEEXTENSION5", "QLineEdit", 26, 258, 37, 12, 0, 1194},
    {118, "SLEEXTERNALPROGRAM5", "FILESLE", 66, 258, 264, 12, 0, 1195},
    {119, "RADIOBUTTONGROUP1", "QGroupBox", 357, 219, 110, 56, 1196, 0},
    {120, "RBFRANCAIS", "QRadioButton", 370, 231, 80, 11, 0, 0},
    {121, "RBANGLAIS", "QRadioButton", 370, 243, 80, 11, 0, 0},
    {122, "RBESPAGNOL", "QRadioButton", 370, 256, 80, 11, 0, 0},
    {123, "PBSAVE", "OKPUSHBUTTON", 340, 290, 60, 20, 1008, 1008},
    {124, "ENDWINDOW", "CANCELPUSHBUTTON", 408, 290, 60, 20, 1005, 1023},
    {125, "FIXEDTEXT1", "QLabel", 24, 184, 36, 12, 1192, 0},
    {126, "FIXEDTEXT2", "QLabel", 64, 184, 106, 12, 1193, 0},
    {127, "FIXEDTEXT3", "QLabel", 13, 199, 11, 12, 0, 0},
    {128, "FIXEDTEXT4", "QLabel", 13, 214, 11, 12, 0, 0},
    {129, "FIXEDTEXT5", "QLabel", 13, 228, 11, 12, 0, 0},
    {130, "FIXEDTEXT6", "QLabel", 13, 243, 11, 12, 0, 0},
    {131, "FIXEDTEXT7", "QLabel", 13, 258, 11, 12, 0, 0},
    {132, "FIXEDTEXT8", "QLabel", 12, 118, 172, 12, 1189, 0},
    {133, "FIXEDTEXT9", "QLabel", 12, 136, 172, 12, 1504, 0},
};

TEST_F(SetupWinTest, EveryControlSitsAtItsPlaceWithItsTexts) {
    SETUPWIN* w = open();
    // Dialog units depend on the font, so the expected pixels are computed from the window's own
    // font and hold on machines with other fonts.
    const ui::DialogUnits units(w->font());
    EXPECT_EQ(w->size(), units.rect(0, 0, 495, 316).size());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Configuration"));
    EXPECT_FALSE(w->isModal());
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        auto* widget = control(c.name);
        ASSERT_NE(widget, nullptr);
        // OKPUSHBUTTON and CANCELPUSHBUTTON are not found through inherits here: they are names
        // that an ICONPUSHBUTTON reports through buttonClass, so the kind is checked either way.
        const auto* button = qobject_cast<ICONPUSHBUTTON*>(widget);
        EXPECT_TRUE(widget->inherits(c.kind) || (button && button->buttonClass() == QLatin1String(c.kind)))
            << widget->metaObject()->className();
        // A widget's own position counts from its parent. Mapping it to the window makes controls
        // inside a group box comparable with the table as well.
        EXPECT_EQ(QRect(widget->mapTo(w, QPoint()), widget->size()), units.rect(c.x, c.y, c.w, c.h));
        if (c.text) {
            EXPECT_EQ(text(widget), KELTXT(c.text));
        }
        if (c.tip) {
            EXPECT_EQ(widget->toolTip(), KELTXT(c.tip));
        }
    }
}

// These texts are compared with literals because they do not follow the language: the button for
// French has a French tool tip although the English library is loaded.
TEST_F(SetupWinTest, FixedTextsRowLabelsAndButtons) {
    open();
    const struct {
        const char* name;
        const char* text;
        const char* tip;
    } fixed[] = {
        {"RBFRANCAIS", "Français", "Choissisez la langue de Korvella"},
        {"RBANGLAIS", "English", "Choose the language of Korvella"},
        {"RBESPAGNOL", "Espagnol", "Choose the language of Korvella"},
        {"FIXEDTEXT3", "1.", ""},
        {"FIXEDTEXT7", "5.", ""},
    };
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(text(control(f.name)), QString::fromUtf8(f.text));
        EXPECT_EQ(control(f.name)->toolTip(), QString::fromUtf8(f.tip));
    }
    for (int n = 3; n <= 7; ++n) {
        // FIXEDTEXT3 to FIXEDTEXT7 are the labels "1." to "5." of the viewer rows. The temporary
        // byte array lives until the end of the statement, long enough for the lookup by name.
        const QFont font = control(QStringLiteral("FIXEDTEXT%1").arg(n).toLatin1())->font();
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(font.pointSize(), 10);
    }
    // The default button is the one Return presses from an edit, which the keyboard tests below
    // depend on.
    EXPECT_TRUE(control<QPushButton>("PBSAVE")->isDefault());
    EXPECT_FALSE(control<QPushButton>("ENDWINDOW")->isDefault());
    // Both buttons run the window's command of their name.
    EXPECT_TRUE(ui::hasCommand(window, QStringLiteral("PBSAVE")));
    EXPECT_TRUE(ui::hasCommand(window, QStringLiteral("ENDWINDOW")));
}

TEST_F(SetupWinTest, EditsAreNamedForScreenReaders) {
    open();
    // The arrays count from 0 and the spoken names from 1: index 0 is "Extension 1" and index 4 is
    // program 5.
    EXPECT_EQ(window->SLEEXTENSION[0]->accessibleName(), QStringLiteral("Extension 1"));
    EXPECT_EQ(window->SLEEXTERNALPROGRAM[4]->accessibleName(), QStringLiteral("Path and name of the program 5"));
    EXPECT_EQ(control<QLabel>("FIXEDTEXT8")->buddy(), control("SLEEXTERNALVIEWER"));
    EXPECT_EQ(control<QLabel>("FIXEDTEXT9")->buddy(), control("SLEBASEIMAGESFOLDER"));
    // The label's number is two more than its row: FIXEDTEXT5 reads "3." and belongs to the third
    // row, index 2.
    EXPECT_EQ(control<QLabel>("FIXEDTEXT5")->buddy(), window->SLEEXTENSION[2]);
}

TEST_F(SetupWinTest, ShowIsNotModalAndCentredOverTheOwner) {
    QWidget owner;
    owner.setGeometry(100, 80, 1024, 768);
    owner.show();
    // The owner must be on the screen first, since its frame geometry is final only then and the
    // centres are compared with it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // The owner is a local and is destroyed before TearDown runs. A window that is its child goes
    // with it, and the fixture's pointer is then null.
    window = new SETUPWIN(&owner);
    window->SHOW();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Two pixels, horizontal and vertical together, leave room for rounding when a size is odd.
    EXPECT_LE((window->geometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
}

TEST_F(SetupWinTest, ChoosersGoThroughTheDialogService) {
    open();
    const QString program = folder.file(QStringLiteral("aven"));
    // The file has to exist, because the chooser is expected in ExistingFile mode.
    QFile(program).open(QIODevice::WriteOnly);
    QFileDialog::FileMode fileMode{}, folderMode{};
    // The callbacks are used in the order they are added, so the file chooser has to be triggered
    // before the folder chooser. Each notes the mode, selects a path and returns the result the
    // dialog would have given.
    script.onDialog([&](QDialog& d) {
        auto& chooser = static_cast<QFileDialog&>(d);
        fileMode = chooser.fileMode();
        chooser.selectFile(program);
        return int(QDialog::Accepted);
    });
    script.onDialog([&](QDialog& d) {
        auto& chooser = static_cast<QFileDialog&>(d);
        folderMode = chooser.fileMode();
        chooser.selectFile(folder.path());
        return int(QDialog::Accepted);
    });
    window->SLEEXTERNALPROGRAM[2]->browseAction()->trigger();
    control<FOLDERSLE>("SLEBASEIMAGESFOLDER")->browseAction()->trigger();
    // Two dialogs in the script show that both choosers went through the service and that neither
    // opened by another way.
    ASSERT_EQ(script.dialogs().size(), 2u);
    EXPECT_EQ(fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(folderMode, QFileDialog::Directory);
    EXPECT_EQ(window->SLEEXTERNALPROGRAM[2]->text(), QDir::toNativeSeparators(program));
    EXPECT_EQ(control<QLineEdit>("SLEBASEIMAGESFOLDER")->text(), QDir::toNativeSeparators(folder.path()));
}

// --- What the window shows --------------------------------------------------------------------

struct LanguageShown {
    const char* stored;
    const char* pressed;  // "" for none
};

// The stored letter must match exactly: "f" and "EN" press no button, and neither do an unknown
// letter or an empty value.
TEST_F(SetupWinTest, LanguagePressesTheButtonOfExactlyItsLetter) {
    const LanguageShown cases[] = {
        {"F", "RBFRANCAIS"}, {"E", "RBANGLAIS"}, {"S", "RBESPAGNOL"}, {"X", ""}, {"", ""}, {"f", ""}, {"EN", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The value is written before the window is made, because the window takes its settings
        // when it is created.
        ini().writeString(k::kDefault, k::kLanguage, QString::fromLatin1(c.stored));
        open();
        // The three buttons are checked in each case. An empty pressed name equals none of them,
        // so then all three must be unchecked.
        for (const char* name : {"RBFRANCAIS", "RBANGLAIS", "RBESPAGNOL"})
            EXPECT_EQ(control<QRadioButton>(name)->isChecked(), qstrcmp(name, c.pressed) == 0) << name;
        delete window.data();
    }
}

struct SwitchCase {
    const char* stored;  // nullptr: the key is missing
    bool checked;
    const char* saved;  // written by a save that leaves the box as it is
};

// The rule is that "1", an empty value and a missing key mean on, and anything else means off.
// Saving writes what the box shows, so "yes" is shown as off and comes back as "0".
TEST_F(SetupWinTest, SwitchesShowTheSwitchRuleAndSaveWhatTheyShow) {
    // A value is read without its surrounding blanks, so " " reads as empty.
    const SwitchCase cases[] = {
        {"1", true, "1"},    {"", true, "1"},   {nullptr, true, "1"}, {"0", false, "0"},
        {"yes", false, "0"}, {"2", false, "0"}, {" ", true, "1"},
    };
    const struct {
        const char* box;
        const QString& key;
    } switches[] = {
        {"CHBUSESAVEINI", k::kUseLastSaveValues},
        {"CHBXPTHEMES", k::kUseXPThemes},
        {"CHBTOOLTIPCAVEBROWSER", k::kUseToolTipsinCaveBrowser},
        {"CHBSHOWSPLASHSCREEN", k::kShowSplashscreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        // The four switches get the same state in each pass, so a box tied to the wrong key would
        // not show here; the layout and splash tests touch single boxes.
        for (const auto& s : switches) {
            if (c.stored) ini().writeString(k::kDefault, s.key, QString::fromLatin1(c.stored));
            else ini().deleteEntry(k::kDefault, s.key);
        }
        open();
        for (const auto& s : switches) {
            EXPECT_EQ(control<QCheckBox>(s.box)->isChecked(), c.checked) << s.box;
            // The read writes a missing key back empty.
            if (!c.stored) {
                EXPECT_EQ(value(k::kDefault, s.key), QString()) << s.box;
            }
        }
        ASSERT_TRUE(window->PBSAVE());
        for (const auto& s : switches) EXPECT_EQ(value(k::kDefault, s.key), QString::fromLatin1(c.saved)) << s.box;
        // The flag in the application object follows the save at once, without a new start.
        EXPECT_EQ(KELAPPOBJ()->GLOLUSELASTSAVEVALUES, c.checked);
        delete window.data();
    }
}

TEST_F(SetupWinTest, ViewerAndFolderAreShownAndSavedAsTheyAre) {
    writeIni("[Default]\nExternalViewer=/usr/bin/eog\nBaseImagesFolder=/home/me/Cave pictures\n");
    open();
    EXPECT_EQ(control<QLineEdit>("SLEEXTERNALVIEWER")->text(), QStringLiteral("/usr/bin/eog"));
    EXPECT_EQ(control<QLineEdit>("SLEBASEIMAGESFOLDER")->text(), QStringLiteral("/home/me/Cave pictures"));
    control<QLineEdit>("SLEEXTERNALVIEWER")->setText(QStringLiteral("  /opt/viewer/bin/view  "));
    control<QLineEdit>("SLEBASEIMAGESFOLDER")->setText(QStringLiteral("/data/images"));
    ASSERT_TRUE(window->PBSAVE());
    // The raw bytes are checked because a read through the settings object strips the blanks. The
    // file keeps them as typed, while the application's copy asserted next is trimmed.
    EXPECT_TRUE(iniBytes().contains("ExternalViewer=  /opt/viewer/bin/view  \r\n")) << iniBytes().constData();
    EXPECT_EQ(KELAPPOBJ()->GLOCEXTERNALVIEWER, QStringLiteral("/opt/viewer/bin/view"));
    EXPECT_EQ(value(k::kDefault, k::kBaseImagesFolder), QStringLiteral("/data/images"));
}

// --- Survey viewers ---------------------------------------------------------------------------

TEST_F(SetupWinTest, SevenViewersShowFiveAndSaveKeepsThoseFive) {
    writeIni(
        "[SurveyViewers]\nTRO=/opt/vtopo/vt\nMAK=/opt/compass/c\nDAT=/opt/compass/d\n"
        "SVX=/usr/bin/aven\nTH=/usr/bin/therion\nTOP=/opt/pockettopo\nXVI=/usr/bin/xtherion\n");
    open();
    const char* shown[][2] = {{"TRO", "/opt/vtopo/vt"},
                              {"MAK", "/opt/compass/c"},
                              {"DAT", "/opt/compass/d"},
                              {"SVX", "/usr/bin/aven"},
                              {"TH", "/usr/bin/therion"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(window->SLEEXTENSION[i]->text(), QString::fromLatin1(shown[i][0]));
        EXPECT_EQ(window->SLEEXTERNALPROGRAM[i]->text(), QString::fromLatin1(shown[i][1]));
    }
    ASSERT_TRUE(window->PBSAVE());
    // The section is replaced, not merged: TOP and XVI, which had no row in the window, are gone
    // after the save, and the five shown keep their order.
    EXPECT_EQ(ini().keys(k::kSurveyViewers), (QStringList{"TRO", "MAK", "DAT", "SVX", "TH"}));
    EXPECT_EQ(value(k::kSurveyViewers, QStringLiteral("TH")), QStringLiteral("/usr/bin/therion"));
    EXPECT_TRUE(script.boxes().empty());
}

struct RowsCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> rows;  // extension, program per row
    QStringList keys;  // section afterwards
    std::vector<const char*> values;
};

// Rows are trimmed, and a row with both fields blank is skipped. When an extension occurs twice,
// the key keeps its first place and takes the last program: DAT, MAK, DAT gives DAT with
// "/second", then MAK.
TEST_F(SetupWinTest, SaveWritesOneKeyPerRowWithAnExtension) {
    const RowsCase cases[] = {
        {"gaps between rows",
         {{"TRO", "/a"}, {"", ""}, {"DAT", "/b"}, {"  ", "  "}, {"", ""}},
         {"TRO", "DAT"},
         {"/a", "/b"}},
        {"blanks around the extension", {{" TH ", " /usr/bin/therion "}}, {"TH"}, {"/usr/bin/therion"}},
        {"a later row wins", {{"DAT", "/first"}, {"MAK", "/m"}, {"DAT", "/second"}}, {"DAT", "MAK"}, {"/second", "/m"}},
        {"every row empty", {}, {}, {}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old entry is there to be removed: the window shows it in its first row, and the rows
        // set below overwrite it.
        writeIni("[SurveyViewers]\nOLD=/old/viewer\n[Default]\nLanguage=E\n");
        open();
        for (int i = 0; i < 5; ++i) {
            // A case lists only the rows it needs; the rest of the five are set empty, which also
            // clears what was loaded from the file.
            const auto row =
                i < static_cast<int>(c.rows.size()) ? c.rows[i] : std::pair<const char*, const char*>{"", ""};
            window->SLEEXTENSION[i]->setText(QString::fromLatin1(row.first));
            window->SLEEXTERNALPROGRAM[i]->setText(QString::fromLatin1(row.second));
        }
        ASSERT_TRUE(window->PBSAVE());
        // The full list of keys is compared, so a left-over OLD fails the test, and the case
        // without rows must leave the section without keys.
        EXPECT_EQ(ini().keys(k::kSurveyViewers), c.keys);
        for (int i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(value(k::kSurveyViewers, c.keys[i]), QString::fromLatin1(c.values[i]));
        delete window.data();
    }
}

struct RefusedCase {
    const char* name;
    int row;  // 0-based
    const char* extension;
    const char* program;
};

// A row with just one field filled stops the save before anything is written, and blanks count as
// empty. The focus goes to the row's extension even when the program is the missing part.
TEST_F(SetupWinTest, AnIncompleteRowRefusesTheWholeSave) {
    const RefusedCase cases[] = {
        {"program only", 0, "", "/usr/bin/aven"},
        {"blank extension", 2, "   ", "/usr/bin/aven"},
        {"extension only", 4, "SVX", ""},
        {"extension with a blank program", 1, "SVX", "   "},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(
            "[Default]\nLanguage=E\nUseXPThemes=1\nShowSplashscreen=1\nExternalViewer=/usr/bin/eog\n"
            "[SurveyViewers]\nTRO=/opt/vtopo/vt\n");
        open();
        // Taken after the window is open, because opening it can itself change the file: missing
        // switch keys are written back empty.
        const QByteArray before = iniBytes();
        // Everything else changed too: none of it may reach the file.
        control<QRadioButton>("RBFRANCAIS")->setChecked(true);
        control<QCheckBox>("CHBXPTHEMES")->setChecked(false);
        control<QCheckBox>("CHBSHOWSPLASHSCREEN")->setChecked(false);
        control<QLineEdit>("SLEEXTERNALVIEWER")->setText(QStringLiteral("/other"));
        window->SLEEXTENSION[c.row]->setText(QString::fromLatin1(c.extension));
        window->SLEEXTERNALPROGRAM[c.row]->setText(QString::fromLatin1(c.program));
        const QString style = QApplication::style()->name();

        script.answer(winlib::BoxOk);
        EXPECT_FALSE(window->PBSAVE());
        // No answer left over means that the box really was asked and took the one prepared.
        EXPECT_EQ(script.unanswered(), 0);
        EXPECT_EQ(asked(script), std::vector<std::string>{"ERROR|Extension AND program are mandatory!"});
        // The window is not shown here, so the test asks the window for its focus widget; the
        // application's focus widget is set only for an active window.
        EXPECT_EQ(window->focusWidget(), window->SLEEXTENSION[c.row]);
        EXPECT_EQ(iniBytes(), before);
        EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGE, QStringLiteral("E"));
        EXPECT_EQ(QApplication::style()->name(), style);
        EXPECT_FALSE(window.isNull());
        // The boxes seen in this case are dropped, since the next one again expects a list with
        // exactly one.
        script.clear();
        delete window.data();
    }
}

// A path the settings file cannot hold is named, and nothing at all is saved: no row is lost.
TEST_F(SetupWinTest, APathTheSettingsCannotHoldIsNamedAndNothingIsSaved) {
    struct Case {
        const char* edit;
        const char* text;  // UTF-8
        const char* shown;  // the characters the box names
    };
    // Each character that does not fit is named once, in order of appearance: "Пещеры" has its
    // second letter twice, but the box lists five characters. The bat takes two UTF-16 units and
    // must still be named as one character.
    const Case cases[] = {
        {"SLEEXTERNALVIEWER", "/home/αβ/bin/viewer", "\"α\", \"β\""},
        {"SLEBASEIMAGESFOLDER", "/data/Пещеры", "\"П\", \"е\", \"щ\", \"р\", \"ы\""},
        {"SLEEXTERNALPROGRAM2", "/opt/洞窟/aven", "\"洞\", \"窟\""},
        {"SLEEXTERNALPROGRAM1", "/opt/\U0001F987/therion", "\"\U0001F987\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        writeIni(
            "[Default]\nLanguage=E\nExternalViewer=/usr/bin/eog\n[SurveyViewers]\nTRO=/opt/vtopo/vt\nSVX=/usr/bin/aven\n");
        open();
        const QByteArray before = iniBytes();
        // The language and a complete third row are changed as well. Both would be valid on their
        // own, so the unchanged bytes below show that one bad path holds back the whole save.
        control<QRadioButton>("RBFRANCAIS")->setChecked(true);
        window->SLEEXTENSION[2]->setText(QStringLiteral("TH"));
        window->SLEEXTERNALPROGRAM[2]->setText(QStringLiteral("/usr/bin/therion"));
        const QString typed = QString::fromUtf8(c.text);
        auto* edit = control<QLineEdit>(c.edit);
        edit->setText(typed);

        script.answer(winlib::BoxOk);
        EXPECT_FALSE(window->PBSAVE());
        ASSERT_EQ(script.boxes().size(), 1u);
        const QString said = script.boxes()[0].request.text;
        EXPECT_TRUE(said.contains(u'"' + typed + u'"')) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.shown))) << said.toStdString();
        EXPECT_EQ(iniBytes(), before);
        EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGE, QStringLiteral("E"));
        // The focus goes to the edit with the bad path, and the text stays as typed so that the
        // user can correct it.
        EXPECT_EQ(window->focusWidget(), edit);
        EXPECT_EQ(edit->text(), typed);
        EXPECT_FALSE(window.isNull());
        script.clear();
        delete window.data();
    }
}

// A settings file that cannot be saved is told with its cause; the window keeps the user's values
// and nothing takes effect.
TEST_F(SetupWinTest, ASaveTheFileRefusesIsToldAndTakesNoEffect) {
    // A save that passes the window's checks but fails in the file must leave the settings, the
    // application object and the edits as they were.
    writeIni(
        "[Default]\nLanguage=E\nUseLastSaveValues=1\nExternalViewer=/usr/bin/eog\n[SurveyViewers]\nTRO=/opt/vtopo/vt\n");
    open();
    const QByteArray before = iniBytes();
    // The lock beside the file leads nowhere: no change of the file can be made.
    QFile::remove(iniPath() + QStringLiteral(".lock"));
    // The link points into a folder that does not exist, so a file cannot be created through it.
    // An existing lock file is removed first, because link does not replace one.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/nonexistent-folder/Korvella.INI.lock"), iniPath() + QStringLiteral(".lock")));
    control<QLineEdit>("SLEEXTERNALVIEWER")->setText(QStringLiteral("/opt/other"));
    control<QCheckBox>("CHBUSESAVEINI")->setChecked(false);
    script.answer(winlib::BoxOk);
    EXPECT_FALSE(window->PBSAVE());
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_TRUE(script.boxes()[0].request.text.contains(QStringLiteral("Korvella.INI.lock")))
        << script.boxes()[0].request.text.toStdString();
    EXPECT_EQ(iniBytes(), before);
    // Empty, not "/usr/bin/eog": the fixture has not loaded the viewer into the application
    // object, and the failed save must not set it.
    EXPECT_EQ(KELAPPOBJ()->GLOCEXTERNALVIEWER, QString());
    EXPECT_EQ(control<QLineEdit>("SLEEXTERNALVIEWER")->text(), QStringLiteral("/opt/other"));
    EXPECT_FALSE(window.isNull());
    // Once the lock can be made again the same window saves.
    ASSERT_TRUE(QFile::remove(iniPath() + QStringLiteral(".lock")));
    // The box of the failed save is forgotten, so the emptiness check below speaks of the second
    // save alone.
    script.clear();
    EXPECT_TRUE(window->PBSAVE());
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(value(k::kDefault, k::kExternalViewer), QStringLiteral("/opt/other"));
    // The viewers are checked too, since a save replaces their section and a failed attempt could
    // otherwise have cost the old entry.
    EXPECT_EQ(value(k::kSurveyViewers, QStringLiteral("TRO")), QStringLiteral("/opt/vtopo/vt"));
    EXPECT_EQ(KELAPPOBJ()->GLOCEXTERNALVIEWER, QStringLiteral("/opt/other"));
}

// The row check is tested without a window or settings file. It returns the index of the first row
// with one field only, or -1 when each row is either complete or blank.
TEST(SetupViewerRows, IncompleteRowIsTheFirstWithOneFieldOnly) {
    using kv::setup::ViewerRows;
    // Blank means any white space, so a space with a tab is an empty row. With rows 1 and 2 both
    // incomplete the answer is 1, and a program of one blank leaves row 4 incomplete.
    const struct {
        ViewerRows rows;
        int expected;
    } cases[] = {
        {ViewerRows{}, -1},
        {ViewerRows{{{"DAT", "/d"}, {"", ""}, {" ", "\t"}}}, -1},
        {ViewerRows{{{"DAT", "/d"}, {"", "/x"}, {"MAK", ""}}}, 1},
        {ViewerRows{{{"", ""}, {"", ""}, {"", ""}, {"", ""}, {"TH", " "}}}, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::setup::incompleteViewerRow(c.rows), c.expected);
}

// --- Extension edits --------------------------------------------------------------------------

struct TypedCase {
    const char* typed;
    const char* shown;
};

// The characters =, [ and ; have a meaning in an INI file and are dropped while typing. The limit
// of four counts after the change to upper case: ß after "ab" fits as SS, but after "abc" it would
// make five and is refused whole.
TEST_F(SetupWinTest, ExtensionEditsTakeFourUpperCaseCharacters) {
    const TypedCase cases[] = {
        {"dat", "DAT"}, {"th2", "TH2"}, {"abcde", "ABCD"},      {"tro", "TRO"},         {"a=b", "AB"},
        {"[x", "X"},    {";x", "X"},    {"ab\xc3\x9f", "ABSS"}, {"abc\xc3\x9f", "ABC"},  // ß grows to SS
    };
    open();
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* edit = window->SLEEXTENSION[0];
        edit->clear();
        // Typed key by key, so that the edit's treatment of input is tested as a user meets it.
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
    }
    window->SLEEXTENSION[0]->clear();
    // The typed extension is followed into the file, where the key is in upper case too.
    QTest::keyClicks(window->SLEEXTENSION[0], QStringLiteral("dat"));
    window->SLEEXTERNALPROGRAM[0]->setText(QStringLiteral("/opt/compass/c"));
    ASSERT_TRUE(window->PBSAVE());
    EXPECT_EQ(ini().keys(k::kSurveyViewers), QStringList{QStringLiteral("DAT")});
}

// The limit of four applies to typing, not to loading. Cutting a longer key on display would make
// the next save store it under another name.
TEST_F(SetupWinTest, StoredExtensionsAreShownWholeInUpperCase) {
    writeIni("[SurveyViewers]\ndat=/opt/compass/c\nTHCONFIG=/usr/bin/therion\n");
    open();
    QLineEdit* lower = window->SLEEXTENSION[0];
    QLineEdit* longKey = window->SLEEXTENSION[1];
    EXPECT_EQ(lower->text(), QStringLiteral("DAT"));
    // A key longer than four characters, put there by hand, is kept, and cannot grow.
    EXPECT_EQ(longKey->text(), QStringLiteral("THCONFIG"));
    // The cursor goes to the end without selecting anything; with a selection the typed letter
    // would replace text and so not test growth.
    longKey->end(false);
    QTest::keyClicks(longKey, QStringLiteral("x"));
    EXPECT_EQ(longKey->text(), QStringLiteral("THCONFIG"));
    ASSERT_TRUE(window->PBSAVE());
    // The lower case key is written back as "DAT", since a save stores the text the edit shows.
    EXPECT_EQ(ini().keys(k::kSurveyViewers), (QStringList{"DAT", "THCONFIG"}));
    EXPECT_EQ(value(k::kSurveyViewers, QStringLiteral("THCONFIG")), QStringLiteral("/usr/bin/therion"));
}

// --- Language ---------------------------------------------------------------------------------

struct LanguageCase {
    const char* name;
    const char* stored;  // Language in the file
    // Kept apart from the stored letter, because the two can differ: with an unknown letter in the
    // file the program may be running in English.
    const char* inUse;  // GLOCLANGUAGE
    const char* press;  // nullptr: leave the buttons as shown
    const char* written;  // Language afterwards
    const char* letter;  // GLOCLANGUAGE afterwards
    bool restartMessage;
};

// The restart message depends on the letter in use, not on the stored one: with "X" stored and "E"
// in use, choosing English rewrites the file without a message. With no button pressed, the stored
// value is left as it is.
TEST_F(SetupWinTest, LanguageIsWrittenAndAChangeAsksForARestart) {
    const LanguageCase cases[] = {
        {"same language pressed again", "E", "E", "RBANGLAIS", "E", "E", false},
        {"untouched", "F", "F", nullptr, "F", "F", false},
        {"another language", "E", "E", "RBFRANCAIS", "F", "F", true},
        {"to Spanish", "F", "F", "RBESPAGNOL", "S", "S", true},
        {"unknown letter, none pressed", "X", "E", nullptr, "X", "E", false},
        {"empty, none pressed", "", "E", nullptr, "", "E", false},
        {"unknown letter, then chosen", "X", "E", "RBANGLAIS", "E", "E", false},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni((QByteArray("[Default]\nLanguage=") + c.stored + "\n").constData());
        // Set before the window is made, so the case's letter in use is in place both when it
        // opens and when it saves.
        KELAPPOBJ()->GLOCLANGUAGE = QString::fromLatin1(c.inUse);
        open();
        if (c.press) control<QRadioButton>(c.press)->setChecked(true);
        // An answer is prepared only where a box is expected; in the other cases the list of boxes
        // must stay empty.
        if (c.restartMessage) script.answer(winlib::BoxOk);
        ASSERT_TRUE(window->PBSAVE());
        EXPECT_EQ(value(k::kDefault, k::kLanguage), QString::fromLatin1(c.written));
        EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGE, QString::fromLatin1(c.letter));
        if (c.restartMessage) {
            ASSERT_EQ(script.boxes().size(), 1u);
            // Scripted tells that the box took the prepared answer.
            EXPECT_TRUE(script.boxes()[0].scripted);
            EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(4079));
            EXPECT_EQ(script.boxes()[0].request.text,
                      QString::fromUtf8("Il faut redémarrer Korvella maintenant!  Please restart Korvella now!"));
            EXPECT_EQ(script.boxes()[0].request.icon, winlib::BoxIcon::Information);
        } else {
            EXPECT_TRUE(script.boxes().empty());
        }
        // The texts stay those of the library loaded at start.
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Configuration"));
        script.clear();
        delete window.data();
    }
}

// --- Themes -----------------------------------------------------------------------------------

TEST_F(SetupWinTest, ThemesSwitchSetsTheApplicationStyle) {
    // Style names are compared without regard to case here and in lower case below, so their
    // spelling in Qt does not matter.
    const QStringList styles = QStyleFactory::keys();
    ASSERT_TRUE(styles.contains(QStringLiteral("Fusion"), Qt::CaseInsensitive)) << styles.join(u',').toStdString();
    ASSERT_TRUE(styles.contains(QStringLiteral("Windows"), Qt::CaseInsensitive)) << styles.join(u',').toStdString();
    // Off, on and off again in one window, so the switch is seen to work both ways whatever style
    // the test started with.
    const struct {
        bool checked;
        const char* written;
        const char* style;
    } cases[] = {{false, "0", "windows"}, {true, "1", "fusion"}, {false, "0", "windows"}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        control<QCheckBox>("CHBXPTHEMES")->setChecked(c.checked);
        ASSERT_TRUE(window->PBSAVE());
        EXPECT_EQ(value(k::kDefault, k::kUseXPThemes), QString::fromLatin1(c.written));
        EXPECT_EQ(QApplication::style()->name().toLower(), QString::fromLatin1(c.style));
    }
}

// --- Closing ----------------------------------------------------------------------------------

TEST_F(SetupWinTest, CloseWritesNothingAndDestroysTheWindow) {
    writeIni("[Default]\nLanguage=E\n");
    open();
    window->SHOW();
    const QByteArray before = iniBytes();
    // Two unsaved changes, which closing has to drop without a question.
    control<QRadioButton>("RBFRANCAIS")->setChecked(true);
    window->SLEEXTENSION[0]->setText(QStringLiteral("DAT"));
    QTest::mouseClick(control<QPushButton>("ENDWINDOW"), Qt::LeftButton);
    // A window deleted with deleteLater goes only when its deferred delete event is handled. No
    // event loop runs here, so the event is sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(iniBytes(), before);
    EXPECT_TRUE(script.boxes().empty());
}

TEST_F(SetupWinTest, SaveButtonSavesAndTheWindowStaysOpen) {
    open();
    window->SHOW();
    window->SLEEXTENSION[0]->setText(QStringLiteral("SVX"));
    window->SLEEXTERNALPROGRAM[0]->setText(QStringLiteral("/usr/bin/aven"));
    // Pressed twice, to show that the same window can save again after a save.
    for (int press = 0; press < 2; ++press) QTest::mouseClick(control<QPushButton>("PBSAVE"), Qt::LeftButton);
    // Pending deletions are carried out first, so a window that had closed itself on saving would
    // be gone by the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(value(k::kSurveyViewers, QStringLiteral("SVX")), QStringLiteral("/usr/bin/aven"));
}

// --- Keyboard ---------------------------------------------------------------------------------

class SetupWinKeys : public SetupWinTest {
protected:
    // The application reports a focus widget only while one of its windows is active, so the
    // keyboard tests wait for that before they read the focus or send keys to it.
    void activate() {
        window->SHOW();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
};

TEST_F(SetupWinKeys, TabVisitsTheControlsInOrder) {
    writeIni("[Default]\nLanguage=E\n");
    open();
    activate();
    // Nineteen stops, then the first again to show that the chain closes. The language group is a
    // single stop on its pressed button, RBANGLAIS here because the file says E.
    const char* order[] = {"CHBUSESAVEINI",       "CHBXPTHEMES",         "CHBTOOLTIPCAVEBROWSER",
                           "CHBSHOWSPLASHSCREEN", "SLEEXTERNALVIEWER",   "SLEBASEIMAGESFOLDER",
                           "SLEEXTENSION1",       "SLEEXTERNALPROGRAM1", "SLEEXTENSION2",
                           "SLEEXTERNALPROGRAM2", "SLEEXTENSION3",       "SLEEXTERNALPROGRAM3",
                           "SLEEXTENSION4",       "SLEEXTERNALPROGRAM4", "SLEEXTENSION5",
                           "SLEEXTERNALPROGRAM5", "RBANGLAIS",           "PBSAVE",
                           "ENDWINDOW",           "CHBUSESAVEINI"};
    control("CHBUSESAVEINI")->setFocus(Qt::TabFocusReason);
    for (const char* name : order) {
        // The test stops at the first wrong stop; going on would send Tab from the wrong control
        // and report each later one as wrong too.
        ASSERT_EQ(QApplication::focusWidget(), control(name))
            << name << " expected, got "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Back-tab goes the other way, round the end of the chain.
    for (const char* name : {"CHBUSESAVEINI", "ENDWINDOW", "PBSAVE", "RBANGLAIS"}) {
        // The loop above pressed Tab once more after its last check, so the focus is on
        // CHBXPTHEMES. The first back-tab therefore leads to CHBUSESAVEINI, and the second goes
        // round to ENDWINDOW.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), control(name)) << name;
    }
}

TEST_F(SetupWinKeys, ArrowKeysChooseTheLanguage) {
    writeIni("[Default]\nLanguage=F\n");
    open();
    activate();
    control("RBFRANCAIS")->setFocus(Qt::TabFocusReason);
    // An arrow key moves the focus and presses the button it reaches, so the next key is sent to
    // whatever has the focus now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(control<QRadioButton>("RBANGLAIS")->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(control<QRadioButton>("RBESPAGNOL")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("RBFRANCAIS")->isChecked());
    // The group keeps one tab stop, on the pressed button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control("PBSAVE"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // Coming back from the save button, the focus lands on the pressed button, and the next
    // back-tab leaves the group without stopping at the other two.
    EXPECT_EQ(QApplication::focusWidget(), control("RBESPAGNOL"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), control("SLEEXTERNALPROGRAM5"));
}

// With no button pressed the group must still be reachable by Tab. Entering it must not press the
// button that gets the focus, or a later save would set a language the user did not choose.
TEST_F(SetupWinKeys, WithoutALanguageTabEntersTheGroupAtItsFirstButton) {
    writeIni("[Default]\nLanguage=X\n");
    open();
    activate();
    window->SLEEXTERNALPROGRAM[4]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control("RBFRANCAIS"));
    EXPECT_FALSE(control<QRadioButton>("RBFRANCAIS")->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control("PBSAVE"));
}

TEST_F(SetupWinKeys, ReturnSavesAndEscapeClosesWithoutSaving) {
    writeIni("[Default]\nLanguage=E\n");
    open();
    activate();
    QLineEdit* extension = window->SLEEXTENSION[0];
    extension->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(extension, QStringLiteral("svx"));
    window->SLEEXTERNALPROGRAM[0]->setText(QStringLiteral("/usr/bin/aven"));
    // Return in an edit presses the default button, which saves. The typed "svx" has become "SVX"
    // by then, and the window stays open.
    QTest::keyClick(extension, Qt::Key_Return);
    EXPECT_EQ(value(k::kSurveyViewers, QStringLiteral("SVX")), QStringLiteral("/usr/bin/aven"));
    ASSERT_FALSE(window.isNull());

    // Space on a check box toggles it; Escape closes without writing it.
    const QByteArray before = iniBytes();
    control("CHBSHOWSPLASHSCREEN")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The box was on because the settings had no value for it, so the space turns it off. That
    // gives the window an unsaved change for Escape to drop.
    EXPECT_FALSE(control<QCheckBox>("CHBSHOWSPLASHSCREEN")->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(iniBytes(), before);
}

TEST_F(SetupWinKeys, ReturnOnARefusedRowKeepsTheWindowAndFocusesTheRow) {
    open();
    activate();
    window->SLEEXTERNALPROGRAM[3]->setFocus(Qt::TabFocusReason);
    // A program typed into the fourth row without an extension makes the row incomplete, so Return
    // has to be refused.
    QTest::keyClicks(window->SLEEXTERNALPROGRAM[3], QStringLiteral("/usr/bin/aven"));
    const QByteArray before = iniBytes();
    script.answer(winlib::BoxOk);
    QTest::keyClick(window->SLEEXTERNALPROGRAM[3], Qt::Key_Return);
    EXPECT_EQ(script.unanswered(), 0);
    ASSERT_EQ(script.boxes().size(), 1u);
    // The message comes from the language library by its number; the test of incomplete rows above
    // compares its English wording.
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4078));
    EXPECT_EQ(iniBytes(), before);
    ASSERT_FALSE(window.isNull());
    // The window is active here, so the application's own focus can be checked: it has moved from
    // the program edit, where Return was pressed, to the extension of the same row.
    EXPECT_EQ(QApplication::focusWidget(), window->SLEEXTENSION[3]);
}

}  // namespace
