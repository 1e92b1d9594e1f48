// The desktop's opener: the target as its one argument, the outcome read from its exit status when
// it ends (never waited for), and nothing told once the asking object is gone.
#include "winlib/opener.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Each test runs a small shell script as the opener. The opener setting is shared by the whole
// process, so TearDown puts xdg-open back for later tests.
class Opener : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { winlib::setDesktopOpener(QStringLiteral("xdg-open")); }
    // An opener that notes its arguments and ends with the code.
    QString opener(int code) {
        const QString path = dir.filePath(QStringLiteral("opener%1").arg(code));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes one line per argument, so a target split at its blanks would show as several
        // lines. Both values go into a single arg() call, which keeps a percent sign in the path
        // from being taken for a place marker.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit %2\n")
                    .arg(log(), QString::number(code))
                    .toUtf8());
        f.close();
        // Without the execute permission the script could not be started, and every case would end
        // as Failed.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QString log() const { return dir.filePath(QStringLiteral("args.txt")); }
    QTemporaryDir dir;
};

TEST_F(Opener, TheOutcomeComesFromTheExitStatusWhenTheOpenerEnds) {
    struct Case {
        int code;
        winlib::OpenOutcome outcome;
    };
    for (const Case& c : {Case{0, winlib::OpenOutcome::Opened}, Case{3, winlib::OpenOutcome::NoProgram},
                          Case{4, winlib::OpenOutcome::NoProgram}, Case{1, winlib::OpenOutcome::Failed},
                          Case{2, winlib::OpenOutcome::Failed}, Case{5, winlib::OpenOutcome::Failed}}) {
        SCOPED_TRACE(c.code);
        // The script appends, so the line of the previous round has to go first.
        QFile::remove(log());
        winlib::setDesktopOpener(opener(c.code));
        std::optional<winlib::OpenOutcome> heard;
        int calls = 0;
        // Quotes, a blank, a command substitution and a semicolon must arrive unchanged; a shell
        // reading this text would create the file looked for at the end.
        const QString target = QStringLiteral("/tmp/a \"b\" $(touch pwned); c.pdf");
        winlib::openWithDesktop(target, nullptr, [&](winlib::OpenOutcome o) {
            heard = o;
            ++calls;
        });
        EXPECT_FALSE(heard) << "never waited for";
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000));
        // Keeps the event loop running a little longer, so that a second report would be counted.
        QTest::qWait(20);
        EXPECT_EQ(*heard, c.outcome);
        EXPECT_EQ(calls, 1);
        QFile f(log());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), target + u'\n');
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST_F(Opener, AnOpenerThatDoesNotStartFailsAndAGoneContextHearsNothing) {
    // Nothing creates this path, so the start itself fails; that too is reported through the
    // callback.
    winlib::setDesktopOpener(dir.filePath(QStringLiteral("none")));
    std::optional<winlib::OpenOutcome> heard;
    winlib::openWithDesktop(QStringLiteral("x"), nullptr, [&](winlib::OpenOutcome o) { heard = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000));
    EXPECT_EQ(*heard, winlib::OpenOutcome::Failed);

    winlib::setDesktopOpener(opener(3));
    bool told = false;
    auto context = std::make_unique<QObject>();
    winlib::openWithDesktop(QStringLiteral("x"), context.get(), [&](winlib::OpenOutcome) { told = true; });
    // The context goes before the event loop runs again, so the script's exit status 3 finds
    // nobody to tell. The wait gives a wrong report time to arrive.
    context.reset();
    QTest::qWait(500);
    EXPECT_FALSE(told);
}

}  // namespace
