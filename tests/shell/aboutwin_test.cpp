// The About window: its 27 controls in dialog units, the fixed English texts and credit lines in
// every language, the version, our pictures (also when files are missing), the links opened
// through the desktop, and the modal run that Close or the system menu ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>

#include "common/texts.h"
#include "shell/aboutwin.h"
#include "shell/splashscreen.h"
#include "shell/version.h"
#include "tests/support/app_test.h"
#include "ui/dialogunits.h"
#include "ui/iconpushbutton.h"
#include "ui/kelfabpaintlib.h"
#include "ui/windowgeometry.h"
#include "winlib/modal.h"

namespace {

using Control = ABOUTWIN::Control;

// Puts a recording function in place of the window's link opener for as long as the object lives,
// so that a test can click links without starting a browser. The opener is shared by the whole
// program, hence the restore in the destructor.
class LinkRecorder {
public:
    LinkRecorder() : saved_(ABOUTWIN::linkOpener()) {
        // The function keeps a pointer to this object, so it must not stay installed once the
        // recorder is gone. It returns true as an opener that succeeded.
        ABOUTWIN::linkOpener() = [this](const QString& target) {
            opened.push_back(target);
            return true;
        };
    }
    ~LinkRecorder() { ABOUTWIN::linkOpener() = saved_; }
    // Targets in the order they were opened, repeats included, so a link that fires twice shows up
    // in a comparison.
    QStringList opened;

private:
    ABOUTWIN::LinkOpener saved_;
};

// Sets the language library that the windows read their texts from, and puts the earlier one back
// afterwards. The script member stands in for the user at modal dialogs and message boxes and
// keeps a record of them for the test's checks.
class AboutTest : public kvtest::AppObjectTest {
protected:
    void SetUp() override {
        AppObjectTest::SetUp();
        useLanguage("KVEnglish.DLL");
    }
    void TearDown() override {
        LanguageLibraryHandle = savedLibrary;
        AppObjectTest::TearDown();
    }
    // Takes effect for windows built afterwards, so call it before constructing an ABOUTWIN. A
    // failed assertion here leaves only this helper; the calling test goes on.
    void useLanguage(const char* file) {
        LanguageLibraryHandle = kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(file));
        ASSERT_NE(LanguageLibraryHandle, nullptr) << file;
    }
    // Copies a shipped file into the test's own program folder. QFile::copy refuses to overwrite,
    // so a file of that name must be removed first.
    void ship(const char* name) {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(name), folder.file(QLatin1String(name))));
    }
    // The texts of every label, group box and button, by object name.
    static QMap<QString, QString> fixedTexts(const ABOUTWIN& w) {
        QMap<QString, QString> texts;
        for (const Control& c : ABOUTWIN::controls()) {
            const QWidget* widget = w.findChild<QWidget*>(QLatin1String(c.name));
            if (const auto* l = qobject_cast<const QLabel*>(widget)) texts[l->objectName()] = l->text();
            if (const auto* g = qobject_cast<const QGroupBox*>(widget)) texts[g->objectName()] = g->title();
            if (const auto* b = qobject_cast<const QAbstractButton*>(widget)) texts[b->objectName()] = b->text();
        }
        return texts;
    }

    // Initialised when the fixture is constructed, before SetUp replaces the library.
    kv::LanguageLibrary* savedLibrary = LanguageLibraryHandle;
    winlib::ModalScript script;
};

TEST_F(AboutTest, TwentySevenControlsAtTheirDialogUnitRectangles) {
    ABOUTWIN w(nullptr);
    const auto& all = ABOUTWIN::controls();
    ASSERT_EQ(all.size(), 27u);
    // The expected pixels are worked out from the window's own font, so the test holds whatever
    // font the platform supplies.
    const ui::DialogUnits du(w.font());
    EXPECT_EQ(w.size(), QSize(du.x(496), du.y(317)));
    // Catches a name used twice: findChild would then give the same widget for both, and the set
    // would end up smaller than 27.
    QSet<QString> names;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Control& c = all[i];
        // Ids follow the order of the list without a gap, from 100 to 126; a control inserted in
        // the middle shifts those after it.
        EXPECT_EQ(c.id, 100 + static_cast<int>(i));
        names.insert(QLatin1String(c.name));
        const QWidget* widget = w.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), du.rect(c.units.x(), c.units.y(), c.units.width(), c.units.height())) << c.name;
        // Everything lies inside the window.
        EXPECT_TRUE(w.rect().contains(widget->geometry())) << c.name;
    }
    EXPECT_EQ(names.size(), 27);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("About Korvella"));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(Qt::white));
    const auto* close = w.findChild<ICONPUSHBUTTON*>(QStringLiteral("ENDDIALOG"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->buttonClass(), QStringLiteral("CANCELPUSHBUTTON"));
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
}

// Every fixed text is readable whole in its rectangle: nothing cut off at the right or the bottom.
TEST_F(AboutTest, EveryTextFitsItsControl) {
    ABOUTWIN w(nullptr);
    w.ensurePostInit();
    for (const Control& c : ABOUTWIN::controls()) {
        const auto* label = w.findChild<QLabel*>(QLatin1String(c.name));
        // findChild also checks the class, so group boxes, buttons and the other non-labels give
        // null here and are passed over.
        if (!label) continue;
        // A link is measured by its accessible name, the same text the click test uses to find
        // where to press.
        const QString text = c.kind == Control::Link ? label->accessibleName() : label->text();
        // A wrapping label can only run out of height, and a single-line one is checked for width.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << c.name;
        } else {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->width()) << c.name;
        }
    }
}

// The texts are fixed in English in every language; only the donation request follows the library.
TEST_F(AboutTest, FixedEnglishTextsInEveryLanguageButTheDonationRequest) {
    // English has to come first: its texts become the reference for the later rounds.
    struct Case {
        const char* library;
        const char* donationStart;
    } cases[] = {
        {"KVEnglish.DLL", "Korvella is free software"},
        {"KVFrench.DLL", "Korvella est un logiciel libre"},
        {"KVSpanish.DLL", "Korvella es software libre"},
    };
    QMap<QString, QString> english;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        useLanguage(c.library);
        ABOUTWIN w(nullptr);
        w.ensurePostInit();
        const QMap<QString, QString> texts = fixedTexts(w);
        EXPECT_EQ(texts.value(QStringLiteral("FTTITLE")), QStringLiteral("Korvella - The Explorer's Cave Database"));
        EXPECT_EQ(texts.value(QStringLiteral("GBCREDITS")), QStringLiteral("Credits and Thanks"));
        EXPECT_EQ(texts.value(QStringLiteral("FTVERSION")), VERSIONINFO());
        // Filled in the first round only, where the comparison below is with itself. The French
        // and Spanish rounds are the ones that can fail it.
        if (english.isEmpty()) english = texts;
        EXPECT_EQ(texts, english);
        const QString donation = w.findChild<QPlainTextEdit*>(QStringLiteral("MLEDONATION"))->toPlainText();
        EXPECT_TRUE(donation.startsWith(QLatin1String(c.donationStart))) << donation.toStdString();
        // KELTXT reads from the library set for this round, so the expected text changes with it.
        // The first two parts join directly and a line break comes before the third.
        EXPECT_EQ(donation, KELTXT(1508) + KELTXT(1509) + u'\n' + KELTXT(1510));
    }
}

// The credit lines name the libraries the program is built on, PROJ with its licence, each beside
// the link to its own site.
TEST_F(AboutTest, CreditLinesNameOurLibrariesWithTheirLinks) {
    ABOUTWIN w(nullptr);
    struct Case {
        const char* label;
        const char* names;
        const char* link;
        const char* target;
    } cases[] = {
        {"FTCREDITQT", "Qt", "HLQT", "https://www.qt.io"},
        {"FTCREDITEXIV2", "Exiv2", "HLEXIV2", "https://exiv2.org"},
        {"FTCREDITSANE", "SANE", "HLSANE", "http://www.sane-project.org"},
        {"FTCREDITPROJ", "PROJ, under the MIT licence", "HLPROJ", "https://proj.org"},
    };
    for (const Case& c : cases) {
        const auto* label = w.findChild<QLabel*>(QLatin1String(c.label));
        ASSERT_NE(label, nullptr) << c.label;
        EXPECT_TRUE(label->text().contains(QLatin1String(c.names))) << label->text().toStdString();
        // The target belongs to the control's description and not to its widget, so the entry is
        // looked up by name in the list.
        const auto it = std::find_if(ABOUTWIN::controls().begin(), ABOUTWIN::controls().end(),
                                     [&](const Control& k) { return qstrcmp(k.name, c.link) == 0; });
        ASSERT_NE(it, ABOUTWIN::controls().end()) << c.link;
        EXPECT_EQ(ABOUTWIN::linkTarget(*it), QLatin1String(c.target));
        // The link sits on the credit line's row or the one below.
        const QWidget* link = w.findChild<QWidget*>(QLatin1String(c.link));
        // The distance counts in both directions and the label's height sets the limit: a label 16
        // pixels high allows a difference of up to 18.
        EXPECT_LE(std::abs(link->y() - label->y()), label->height() + 2) << c.link;
    }
}

// Every link opens its address through the desktop when clicked, or by keyboard; the folder link
// opens the program folder.
TEST_F(AboutTest, LinksOpenThroughTheDesktopOpener) {
    // Declared before the window, so it is destroyed after it and no click can reach the real
    // opener.
    LinkRecorder recorder;
    ABOUTWIN w(nullptr);
    w.ensurePostInit();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList expected;
    int links = 0;
    for (const Control& c : ABOUTWIN::controls()) {
        if (c.kind != Control::Link) continue;
        ++links;
        auto* label = w.findChild<QLabel*>(QLatin1String(c.name));
        ASSERT_NE(label, nullptr);
        // The click goes to the middle of the text, not of the label, which may be much wider.
        // With 60 pixels of text in a 200-pixel label it lands at 30, where the label's centre at
        // 100 would miss the words.
        const int textWidth = label->fontMetrics().horizontalAdvance(label->accessibleName());
        ASSERT_LE(textWidth, label->width()) << c.name << ": the link text is cut off";
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(textWidth / 2, label->height() / 2));
        expected << ABOUTWIN::linkTarget(c);
    }
    EXPECT_EQ(links, 7);
    // Equal lists mean one opening for each click, in the order of the controls and with the right
    // target.
    EXPECT_EQ(recorder.opened, expected);
    // The folder link leads to the test's program folder, written with a closing slash.
    EXPECT_TRUE(expected.contains(folder.path() + u'/'));
    EXPECT_EQ(script.boxes().size(), 0u);
}

// The pictures come from the program folder; a missing one leaves its control empty, with no message.
TEST_F(AboutTest, PicturesFromTheProgramFolderAndNoMessageForMissingOnes) {
    struct Case {
        std::vector<const char*> shipped;
    } cases[] = {
        {{"SPLASH.JPG", "CaveSurvey.JPG", "KorvellaLogo.JPG"}},
        {{"SPLASH.JPG"}},
        {{}},
    };
    for (const Case& c : cases) {
        // Clears what the round before left, so that only this round's files are present and
        // ship() can copy them again.
        for (const char* name : {"SPLASH.JPG", "CaveSurvey.JPG", "KorvellaLogo.JPG"})
            QFile::remove(folder.file(QLatin1String(name)));
        for (const char* name : c.shipped) ship(name);
        ABOUTWIN w(nullptr);
        w.ensurePostInit();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        int pictures = 0;
        for (const Control& k : ABOUTWIN::controls()) {
            if (k.kind != Control::Picture) continue;
            ++pictures;
            const auto* box = w.findChild<FABPAINTLIBCTRL*>(QLatin1String(k.name));
            ASSERT_NE(box, nullptr);
            // The image object is there even without a file; ISVALID tells whether a picture was
            // loaded into it.
            ASSERT_NE(box->IMAGE(), nullptr);
            // A picture control's target is its file name, which decides whether this round should
            // find it.
            const bool present = std::find_if(c.shipped.begin(), c.shipped.end(), [&](const char* s) {
                                     return qstrcmp(s, k.target) == 0;
                                 }) != c.shipped.end();
            EXPECT_EQ(box->IMAGE()->ISVALID(), present) << k.target;
            EXPECT_TRUE(box->IMAGEFIT());
            if (present) {
                EXPECT_TRUE(box->rect().contains(box->pictureRect())) << k.target;
            }
        }
        EXPECT_EQ(pictures, 3);
        w.close();
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(script.boxes().size(), 0u);
}

// SHOW runs it modal and centred through the box service; Close and the system menu's close end it.
TEST_F(AboutTest, ModalCentredAndEndedByCloseOrTheSystemMenu) {
    enum class End { CloseButton, SystemMenu, Escape };
    // Each round builds a new window and ends it in one way only, so a way that stops working
    // can't hide behind another.
    for (const End end : {End::CloseButton, End::SystemMenu, End::Escape}) {
        bool seen = false;
        // The handler runs while SHOW is under way, which is why it may refer to this round's
        // local variables.
        script.onDialog([&](QDialog& d) {
            EXPECT_TRUE(d.isModal());
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            // Centred on the desktop, give or take the frame the platform adds once it shows.
            const QRect desktop = ui::desktopRect();
            EXPECT_LE(std::abs(d.frameGeometry().center().x() - desktop.center().x()), 2);
            EXPECT_LE(std::abs(d.frameGeometry().center().y() - desktop.center().y()), 2);
            // The button has the focus from the start, so the keyboard can close the window at
            // once.
            EXPECT_EQ(d.focusWidget(), d.findChild<QWidget*>(QStringLiteral("ENDDIALOG")));
            switch (end) {
                case End::CloseButton:
                    QTest::mouseClick(d.findChild<QAbstractButton*>(QStringLiteral("ENDDIALOG")), Qt::LeftButton);
                    break;
                case End::SystemMenu: d.close(); break;
                case End::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
            }
            seen = true;
            // Checked before the handler returns: the click, the close or the key must itself have
            // hidden the window.
            EXPECT_FALSE(d.isVisible());
            return winlib::ModalScript::kUseDialogResult;
        });
        ABOUTWIN w(nullptr);
        w.SHOW(3);
        // The checks above sit inside the handler. Without this one, a SHOW that never called it
        // would pass unnoticed.
        EXPECT_TRUE(seen);
    }
    // One script serves all three rounds, so its record holds a dialog from each.
    ASSERT_EQ(script.dialogs().size(), 3u);
    for (const auto& d : script.dialogs()) {
        EXPECT_EQ(d.className, QStringLiteral("ABOUTWIN"));
        EXPECT_EQ(d.title, QStringLiteral("About Korvella"));
        EXPECT_TRUE(d.scripted);
    }
}

// `shell_tests --kv-child about-screenshots FOLDER`: pictures of both windows for a person to look at.
int screenshots(int argc, char** argv) {
    if (argc < 2) return 2;
    // Has to be set before QApplication is constructed, since Qt picks its platform there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MYAPP* my = kv::registerAppObject(std::make_unique<MYAPP>());
    // The program folder and the language library are set before either window is built, because
    // the windows take their pictures and texts from them. The real program folder is used here,
    // not a test copy.
    my->GLOCPROGRAMDIR = QStringLiteral(KV_PROGRAM_DIR "/");
    LanguageLibraryHandle = kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/KVEnglish.DLL"));
    const QString to = QString::fromLocal8Bit(argv[1]);
    ABOUTWIN w(nullptr);
    w.ensurePostInit();
    w.show();
    bool ok = QTest::qWaitForWindowExposed(&w) && w.grab().save(to + QStringLiteral("/about.png"));
    // The waiter is emptied before SHOW is called, as the picture is taken only after SHOW has
    // returned.
    SPLASHSCREEN::waiter() = {};
    SPLASHSCREEN s(nullptr);
    s.SHOW();
    // The earlier result stands last in the condition, so the splash picture is still attempted
    // when the first one failed.
    ok = QTest::qWaitForWindowExposed(&s) && s.grab().save(to + QStringLiteral("/splash.png")) && ok;
    return ok ? 0 : 1;
}
// Constructed during static initialisation, so the command is known before main runs. The name
// must match the word given after --kv-child.
const kvtest::ChildCommand screenshotCommand("about-screenshots", screenshots);

}  // namespace
