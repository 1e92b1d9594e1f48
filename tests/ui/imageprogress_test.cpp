// The image progress window and the imaging kit's progress hook: the window's fixed caption in every
// language and its one smooth bar; the hook moving a control forward to 100 while a file is read,
// never touching a control that is gone or one of another thread, and empty after each load.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <memory>

#include "common/texts.h"
#include "image/fabpaintlib.h"
#include "image/progresshook.h"
#include "tests/support/qt_test.h"
#include "ui/dialogunits.h"
#include "ui/progress.h"

namespace {

// A control as the hook sees it: records every value it is given.
class Recorder : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void setValue(int value) { values.push_back(value); }
    std::vector<int> values;
};

// A picture of noise, so that the file is large and not compressible: `side` pixels square.
QString noiseFile(const kvtest::TempFolder& folder, const char* name, int side) {
    QImage picture(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < side; ++x) line[x] = 0xff000000u | random.bounded(0x1000000u);
    }
    const QString path = folder.file(QLatin1String(name));
    EXPECT_TRUE(picture.save(path)) << name;
    return path;
}

bool strictlyRising(const std::vector<int>& values) {
    for (std::size_t n = 1; n < values.size(); ++n)
        if (values[n] <= values[n - 1]) return false;
    return true;
}

TEST(ProgressWindow, FixedCaptionInEveryLanguageAndOneSmoothBar) {
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    for (const char* library : {"KVEnglish.DLL", "KVFrench.DLL", "KVSpanish.DLL", "none"}) {
        LanguageLibraryHandle = kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(library));
        QWidget owner;
        PROGRESS window(&owner);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Loading...Chargement en cours...")) << library;
        EXPECT_FALSE(window.isModal());
        EXPECT_EQ(window.parentWidget(), &owner);
        const Qt::WindowFlags flags = window.windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
        ASSERT_NE(window.ODCPROGRESSBAR1, nullptr);
        EXPECT_EQ(window.findChild<QProgressBar*>(QStringLiteral("PROGRESSBAR1")), window.ODCPROGRESSBAR1);
        EXPECT_EQ(window.ODCPROGRESSBAR1->minimum(), 0);
        EXPECT_EQ(window.ODCPROGRESSBAR1->maximum(), 100);
        EXPECT_EQ(window.ODCPROGRESSBAR1->value(), 0);
        EXPECT_FALSE(window.ODCPROGRESSBAR1->isTextVisible());
        // The bar fills the window of 179 x 12 dialog units.
        const QRect units = ui::DialogUnits(ui::layoutFont(QStringLiteral("MS Shell Dlg"), 8)).rect(0, 0, 179, 12);
        EXPECT_EQ(window.size(), units.size());
        EXPECT_EQ(window.ODCPROGRESSBAR1->geometry(), window.rect());
    }
    LanguageLibraryHandle = saved;
}

TEST(ProgressWindow, OnlyItsCreatorEndsIt) {
    PROGRESS window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.close());
    window.reject();
    EXPECT_TRUE(window.isVisible());
}

// The hook on loads of several kinds: what the control was given and what was loaded.
TEST(ProgressHook, MovesTheControlForwardWhileAFileIsRead) {
    kvtest::TempFolder folder;
    QFile text(folder.file(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(300 * 1024, 'x'));
    text.close();
    struct Case {
        const char* what;
        QString file;
        bool loads;
        bool advances;  // more than one step below 100 (the file spans many pieces)
    };
    const Case cases[] = {
        {"large PNG", noiseFile(folder, "noise.png", 700), true, true},
        {"large BMP", noiseFile(folder, "noise.bmp", 500), true, true},
        {"large JPEG", noiseFile(folder, "noise.jpg", 900), true, true},
        {"small PNG", noiseFile(folder, "tiny.png", 4), true, false},
        {"missing file", folder.file(QStringLiteral("nosuch.jpg")), false, false},
        {"not a picture", text.fileName(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder control;
        image::FABPAINTLIB picture;
        {
            const image::ProgressControlScope hook(&control);
            EXPECT_EQ(image::progressControl(), &control);
            EXPECT_EQ(picture.CREATEFROMFILE(c.file), c.loads);
        }
        EXPECT_EQ(image::progressControl(), nullptr);
        EXPECT_TRUE(strictlyRising(control.values));
        for (int v : control.values) {
            EXPECT_GE(v, 1);
            EXPECT_LE(v, 100);
        }
        if (c.loads) {
            ASSERT_FALSE(control.values.empty());
            EXPECT_EQ(control.values.back(), 100);
        } else if (!control.values.empty()) {
            EXPECT_LT(control.values.back(), 100) << "a failed load must not look finished";
        }
        if (c.advances) {
            EXPECT_GT(control.values.size(), 3u);
        }
        // The picture is the file's, the same as a load without the hook.
        image::FABPAINTLIB plain;
        EXPECT_EQ(plain.CREATEFROMFILE(c.file), c.loads);
        EXPECT_EQ(picture.image(), plain.image());
    }
    // Without a control nothing is driven and the constructor loads the same way.
    const image::FABPAINTLIB loaded(cases[0].file, nullptr);
    EXPECT_TRUE(loaded.ISVALID());
}

TEST(ProgressHook, NeverTouchesAControlThatIsGoneOrOfAnotherThread) {
    kvtest::TempFolder folder;
    const QString file = noiseFile(folder, "noise.png", 400);
    // Destroyed while still handed to the hook: the hook lets go of it.
    auto gone = std::make_unique<QProgressBar>();
    image::FabDIBSetProgressControl(gone.get());
    gone.reset();
    EXPECT_EQ(image::progressControl(), nullptr);
    image::FABPAINTLIB picture;
    EXPECT_TRUE(picture.CREATEFROMFILE(file));

    // A load on another thread leaves this thread's control alone.
    Recorder control;
    {
        const image::ProgressControlScope hook(&control);
        bool loaded = false;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            image::FABPAINTLIB other;
            loaded = other.CREATEFROMFILE(file);
        }));
        worker->start();
        ASSERT_TRUE(worker->wait(60000));
        EXPECT_TRUE(loaded);
    }
    EXPECT_TRUE(control.values.empty());
}

// The image link editor's way: the window shows, its bar is driven to 100, the window is gone
// afterwards and the hook is empty again, whether the picture loaded or not.
TEST(ProgressHook, LoadWithTheProgressWindow) {
    kvtest::TempFolder folder;
    const QString file = noiseFile(folder, "noise.jpg", 600);
    struct Watch : QObject {
        std::vector<int> values;
        QPointer<PROGRESS> window;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show)
                if (auto* w = qobject_cast<PROGRESS*>(o); w && !window) {
                    window = w;
                    EXPECT_TRUE(w->isVisible());
                    QObject::connect(w->ODCPROGRESSBAR1, &QProgressBar::valueChanged, this,
                                     [this](int v) { values.push_back(v); });
                }
            return false;
        }
    };
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "a picture" : "a missing file");
        Watch watch;
        qApp->installEventFilter(&watch);
        QWidget editor;
        image::FABPAINTLIB picture;
        EXPECT_EQ(kv::loadWithProgress(&editor, picture, exists ? file : folder.file(QStringLiteral("nosuch.jpg"))),
                  exists);
        qApp->removeEventFilter(&watch);
        EXPECT_EQ(image::progressControl(), nullptr);
        EXPECT_TRUE(watch.window.isNull()) << "the window is still there";
        EXPECT_TRUE(editor.findChildren<PROGRESS*>().isEmpty());
        if (exists) {
            ASSERT_FALSE(watch.values.empty());
            EXPECT_EQ(watch.values.back(), 100);
            EXPECT_TRUE(picture.ISVALID());
        } else {
            EXPECT_TRUE(watch.values.empty()) << "the bar stays empty";
        }
    }
}

}  // namespace

#include "imageprogress_test.moc"
