// The start window: its layout, what it shows in each language, with and without its picture, the
// single pass of events and the wait of SHOW, the end by its timer, and that it never takes the
// keyboard focus.
#include <gtest/gtest.h>

#include <QDialog>
#include <QWindow>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "common/texts.h"
#include "shell/splashscreen.h"
#include "shell/version.h"
#include "tests/support/app_test.h"
#include "tests/support/qt_test.h"
#include "ui/dialogunits.h"
#include "ui/kelfabpaintlib.h"
#include "ui/pump.h"

namespace {

// SHOW's wait, recorded instead of slept.
class WaitRecorder {
public:
    WaitRecorder() : saved_(SPLASHSCREEN::waiter()) {
        SPLASHSCREEN::waiter() = [this](int ms) { waits.push_back(ms); };
    }
    ~WaitRecorder() { SPLASHSCREEN::waiter() = saved_; }
    std::vector<int> waits;

private:
    SPLASHSCREEN::Waiter saved_;
};

class SplashTest : public kvtest::AppObjectTest {
protected:
    void SetUp() override {
        AppObjectTest::SetUp();
        useLanguage("KVEnglish.DLL");
    }
    void TearDown() override {
        delete splash;
        LanguageLibraryHandle = savedLibrary;
        AppObjectTest::TearDown();
    }
    void useLanguage(const char* file) {
        LanguageLibraryHandle = kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(file));
        ASSERT_NE(LanguageLibraryHandle, nullptr) << file;
    }
    void shipPicture() {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/SPLASH.JPG"), folder.file(QStringLiteral("SPLASH.JPG"))));
    }
    // Fires the timer as if its five seconds were up, then lets the deletion happen.
    bool fireLifeTimer() {
        QTimer* timer = splash->lifeTimer();
        if (!timer || !timer->isActive()) return false;
        QMetaObject::invokeMethod(timer, "timeout");
        return QTest::qWaitFor([&] { return splash.isNull(); }, 2000);
    }

    kv::LanguageLibrary* savedLibrary = LanguageLibraryHandle;
    WaitRecorder recorder;
    QPointer<SPLASHSCREEN> splash;
};

TEST_F(SplashTest, LaysOutItsFourControlsInDialogUnitsOfItsFont) {
    splash = new SPLASHSCREEN(nullptr);
    const ui::DialogUnits du(splash->font());
    EXPECT_EQ(splash->size(), QSize(du.x(284), du.y(322)));
    struct Case {
        QWidget* control;
        const char* name;
        QRect units;
    } cases[] = {
        {splash->ODCSPLASHTEXT, "ODCSPLASHTEXT", {4, 291, 133, 12}},
        {splash->ODCFTVERSION, "ODCFTVERSION", {144, 291, 109, 13}},
        {splash->ODCSPLASHCC, "ODCSPLASHCC", {4, 2, 276, 199}},
        {splash->ODCMLEPAYPAL, "ODCMLEPAYPAL", {4, 203, 276, 77}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.control, nullptr) << c.name;
        EXPECT_EQ(c.control->objectName(), QLatin1String(c.name));
        EXPECT_EQ(splash->findChild<QWidget*>(QLatin1String(c.name)), c.control);
        EXPECT_EQ(c.control->geometry(), du.rect(c.units.x(), c.units.y(), c.units.width(), c.units.height()))
            << c.name;
    }
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Splash"));
    EXPECT_FALSE(splash->windowIcon().isNull());
    EXPECT_FALSE(splash->isModal());
    EXPECT_TRUE(splash->ODCSPLASHTEXT->font().bold());
    // The credit line and the version are readable whole.
    for (const QLabel* label : {splash->ODCSPLASHTEXT, splash->ODCFTVERSION})
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString();
    splash->ensurePostInit();
    EXPECT_LE(splash->ODCFTVERSION->fontMetrics().horizontalAdvance(VERSIONINFO()), splash->ODCFTVERSION->width());
    EXPECT_EQ(splash->ODCSPLASHTEXT->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_TRUE(splash->ODCMLEPAYPAL->isReadOnly());
    EXPECT_FALSE(splash->ODCMLEPAYPAL->isEnabled());
    const Qt::WindowFlags flags = splash->windowFlags();
    for (const Qt::WindowType f : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(f)) << f;
    EXPECT_FALSE(flags.testFlag(Qt::WindowTitleHint));
}

// What the window shows, by language and with or without its picture in the program folder.
TEST_F(SplashTest, ShowsPictureVersionAndDonationRequestOfTheLanguage) {
    struct Case {
        const char* library;
        bool picture;
        const char* donationStart;
    } cases[] = {
        {"KVEnglish.DLL", true, "Korvella is free software"},
        {"KVFrench.DLL", false, "Korvella est un logiciel libre"},
        {"KVSpanish.DLL", true, "Korvella es software libre"},
    };
    QString englishCredit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        useLanguage(c.library);
        QFile::remove(folder.file(QStringLiteral("SPLASH.JPG")));
        if (c.picture) shipPicture();
        splash = new SPLASHSCREEN(nullptr);
        EXPECT_EQ(splash->ODCFTVERSION->text(), QStringLiteral("Version"));
        splash->SHOW();
        ASSERT_TRUE(splash->isVisible());

        EXPECT_EQ(splash->ODCFTVERSION->text(), VERSIONINFO());
        EXPECT_EQ(VERSIONINFO(), QStringLiteral("v3.0.0 - 9/2/2015"));
        const QString request = KELTXT(1508) + KELTXT(1509) + QStringLiteral("\r\n") + KELTXT(1510);
        EXPECT_EQ(kv::donationRequest(), request);
        EXPECT_TRUE(request.startsWith(QLatin1String(c.donationStart))) << request.toStdString();
        EXPECT_EQ(splash->ODCMLEPAYPAL->toPlainText(),
                  QString(request).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_EQ(splash->ODCMLEPAYPAL->palette().color(QPalette::Disabled, QPalette::Text), QColor(0, 0, 255));
        if (englishCredit.isEmpty()) englishCredit = splash->ODCSPLASHTEXT->text();
        EXPECT_EQ(splash->ODCSPLASHTEXT->text(), englishCredit);

        const image::FABPAINTLIB* picture = splash->ODCSPLASHCC->IMAGE();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->ISVALID(), c.picture);
        EXPECT_TRUE(splash->ODCSPLASHCC->IMAGEFIT());
        if (c.picture) {
            // Fitted: the whole picture inside the control, touching two of its sides.
            const QRect r = splash->ODCSPLASHCC->pictureRect();
            EXPECT_TRUE(splash->ODCSPLASHCC->rect().contains(r));
            EXPECT_TRUE(r.width() == splash->ODCSPLASHCC->width() || r.height() == splash->ODCSPLASHCC->height());
        } else {
            EXPECT_TRUE(splash->ODCSPLASHCC->pictureRect().isEmpty());
        }
        EXPECT_TRUE(fireLifeTimer());
    }
}

// SHOW: on top, one pass of the pending events, the 500 ms wait, and the 5-second one-shot timer
// that destroys the window, with or without its picture.
TEST_F(SplashTest, ShowWaitsOnceAndTheTimerDestroysTheWindow) {
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "with SPLASH.JPG" : "without SPLASH.JPG");
        QFile::remove(folder.file(QStringLiteral("SPLASH.JPG")));
        if (picture) shipPicture();
        recorder.waits.clear();
        splash = new SPLASHSCREEN(nullptr);
        const auto pumpsBefore = ui::pumpCount();
        splash->SHOW();
        EXPECT_EQ(recorder.waits, std::vector<int>{SPLASHSCREEN::kShowWaitMilliseconds});
        EXPECT_EQ(SPLASHSCREEN::kShowWaitMilliseconds, 500);
        EXPECT_EQ(ui::pumpCount(), pumpsBefore + 1);
        EXPECT_TRUE(splash->isVisible());
        EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Centred on the desktop.
        const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
        EXPECT_LE(std::abs(splash->frameGeometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(splash->frameGeometry().center().y() - screen.center().y()), 1);

        QTimer* timer = splash->lifeTimer();
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_TRUE(timer->isSingleShot());
        EXPECT_EQ(timer->interval(), 5000);
        // Events let through before the time is up leave it standing.
        ui::pump();
        EXPECT_FALSE(splash.isNull());
        EXPECT_TRUE(fireLifeTimer());
    }
}

// A question of the start-up comes above the splash, which is on top of every other window: while
// a box or a window waits for an answer the splash steps down, and goes back on top after it.
TEST_F(SplashTest, StepsBelowAQuestionAndBackOnTopAfterIt) {
    splash = new SPLASHSCREEN(nullptr);
    splash->SHOW();
    ASSERT_TRUE(splash->windowHandle());
    const auto onTop = [&] {
        return splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
               splash->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    EXPECT_TRUE(onTop());
    bool underQuestion = true;
    QDialog question;
    question.setWindowTitle(QStringLiteral("File Control"));
    QTimer::singleShot(0, &question, [&] {
        underQuestion = !splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                        !splash->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        question.accept();
    });
    question.exec();
    EXPECT_TRUE(underQuestion);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(onTop());
    EXPECT_TRUE(fireLifeTimer());
}

// Start-up shows the splash over the main window while the user may already type there: the
// keyboard focus and the active window never move to the splash, not even when something asks to
// activate it (as a window manager does on a click).
// Its own suite, so that it also runs on a real display (the xvfb label).
class SplashFocusTest : public SplashTest {};

TEST_F(SplashFocusTest, KeyboardStaysInTheActiveWindow) {
    splash = new SPLASHSCREEN(nullptr);
    EXPECT_TRUE(splash->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(splash->focusPolicy(), Qt::NoFocus);
    for (const QWidget* w : splash->findChildren<QWidget*>())
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
    // The offscreen platform activates every window it shows; the rest needs a real display.
    if (kvtest::headless()) return;

    QWidget main;
    auto* layout = new QVBoxLayout(&main);
    auto* edit = new QLineEdit(&main);
    auto* other = new QLineEdit(&main);
    layout->addWidget(edit);
    layout->addWidget(other);
    main.resize(400, 200);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));

    splash->SHOW();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    ui::pump();
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_FALSE(splash->isActiveWindow());

    splash->activateWindow();
    QTest::mouseClick(splash->ODCSPLASHCC, Qt::LeftButton);
    // An activation would arrive from the X server; give it the chance, bounded.
    EXPECT_FALSE(QTest::qWaitFor([&] { return QApplication::activeWindow() != &main; }, 500));
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_EQ(QApplication::focusWidget(), edit);

    // Typing and Tab go on in the main window.
    QTest::keyClicks(edit, QStringLiteral("Han"));
    EXPECT_EQ(edit->text(), QStringLiteral("Han"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_FALSE(splash->isActiveWindow());

    EXPECT_TRUE(fireLifeTimer());
    EXPECT_EQ(QApplication::activeWindow(), &main);
}

}  // namespace
