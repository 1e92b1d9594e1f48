/*
 * Compares the KEL text helpers with tables of inputs and expected results, then tries the beep
 * and the already-running check against real child processes. The beep is caught by a shell
 * command set as the sound player, which saves the bytes it is given. For the mutex tests a second
 * process takes or checks a name and reports on its standard output, and the test must read that
 * answer before asking about the name itself. The names contain this process's id, so test runs
 * going on at the same time do not meet.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "common/strings.h"
#include "winlib/codepage.h"
#include "winlib/system.h"

namespace {

// The year keeps two digits, so 1905 and 2005 would both end in 05. A null date gives the same
// words as 1 January 2000, so the result cannot tell the two apart.
TEST(StringFunctions, DateInEnglishWords) {
    const std::pair<QDate, const char*> cases[] = {
        {QDate(), "01-JAN-00"},
        {QDate(2000, 1, 1), "01-JAN-00"},
        {QDate(1999, 12, 5), "05-DEC-99"},
        {QDate(2009, 3, 17), "17-MAR-09"},
        {QDate(2015, 2, 28), "28-FEB-15"},
        {QDate(1905, 6, 30), "30-JUN-05"},
    };
    for (const auto& [date, words] : cases) EXPECT_EQ(KELDATE2WORDSUK(date), QString::fromLatin1(words)) << words;
}

// Trimming comes before quoting, so a blank text and a null one both end as two bare quote marks.
TEST(StringFunctions, QuoteDropsSurroundingBlanks) {
    EXPECT_EQ(KELQUOTESTR(QStringLiteral("  /home/caver/DBFFiles  ")), QStringLiteral("'/home/caver/DBFFiles'"));
    EXPECT_EQ(KELQUOTESTR(QStringLiteral("   ")), QStringLiteral("''"));
    EXPECT_EQ(KELQUOTESTR(QString()), QStringLiteral("''"));
}

// The whole Windows-1252 page: each byte maps to one character, as the waypoint names need.
TEST(StringFunctions, AlphaNumOnlyMapsEveryCharacterToOne) {
    QByteArray page;
    for (int b = 0x20; b < 0x100; ++b) page += char(b);
    const QString in = winlib::fromCp1252(page);
    const QString out = KELSTRING2ALPHANUMONLY(in);
    ASSERT_EQ(out.size(), in.size());
    // Each literal is one row of 32 characters, so position p stands for byte 0x20 + p: position 4
    // is 0x24, the dollar sign, which becomes S.
    const QString expected = QStringLiteral(
        "    S           0123456789      "  // 0x20
        "aABCDEFGHIJKLMNOPQRSTUVWXYZ     "  // 0x40
        " abcdefghijklmnopqrstuvwxyz     "  // 0x60
        "                                "  // 0x80
        "                     u          "  // 0xA0
        "AAAAA  CEEEEIIII  OOOOO  UUUU   "  // 0xC0
        "aaaaa  ceeeeiiii nooooo  uuuu   ");  // 0xE0
    EXPECT_EQ(out, expected);
    EXPECT_EQ(KELSTRING2ALPHANUMONLY(QStringLiteral("Gouffre de l'Aven (Sud)-2")),
              QStringLiteral("Gouffre de l Aven  Sud  2"));
    // Case matters for this letter: the capital Ñ becomes a blank, while the small ñ becomes n in
    // the table above.
    EXPECT_EQ(KELSTRING2ALPHANUMONLY(QStringLiteral("Ñandú")), QStringLiteral(" andu"));
    EXPECT_EQ(KELSTRING2ALPHANUMONLY(QStringLiteral("$1@x")), QStringLiteral("S1ax"));
    EXPECT_EQ(KELSTRING2ALPHANUMONLY(QStringLiteral("   ")), QStringLiteral("   "));
    // Letters outside Windows-1252 become one blank each, so six Cyrillic letters give six blanks.
    EXPECT_EQ(KELSTRING2ALPHANUMONLY(QStringLiteral("Пещера")), QStringLiteral("      "));
}

TEST(StringFunctions, CleanUpAnsiString) {
    // Only a CR directly followed by LF becomes a blank; a lone CR or LF stays. In "\r\r\n\n" the
    // middle two characters are the pair, which leaves CR, blank, LF. The literal with \x85 is
    // split because the d of "done" is a hex digit and would be read as part of the escape.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Rope & bolts"), QStringLiteral("Rope   bolts")},
        {QStringLiteral("line one\r\nline two"), QStringLiteral("line one line two")},
        {QStringLiteral("lone\nfeed and\rreturn"), QStringLiteral("lone\nfeed and\rreturn")},
        {QStringLiteral("a|b\tc\vd"), QStringLiteral("a b c d")},
        {winlib::fromCp1252("wait\x85"
                            "done"),
         QStringLiteral("wait done")},
        {QStringLiteral("\r\r\n\n"), QStringLiteral("\r \n")},
        {QStringLiteral("   "), QStringLiteral("   ")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(KELCLEANUPANSISTRING(in), out) << in.toStdString();
}

// The decision rests on the text alone. A text that names no Windows product, such as the error
// message, counts as higher than XP.
TEST(StringFunctions, VersionAfterXp) {
    const std::pair<const char*, bool> cases[] = {
        {"Windows XP Professional  32 bit,  Version 5.1,  SP 3,  Build 2600", false},
        {"Windows Server 2003 Standard  32 bit", false},
        {"Windows 2000 Professional", false},
        {"Windows 98 Second Edition", false},
        {"Windows 95", false},
        {"Windows ME", false},
        {"Windows 7 Ultimate  64 bit,  Version 6.1", true},
        {"Windows Vista", true},
        {"Windows Server 2008 R2", true},
        {"Windows NT4", true},
        {"  64 bit,  Version 10.0,  Build 19045", true},
        {"Error while Getting Windows Version Information", true},
    };
    for (const auto& [text, higher] : cases)
        EXPECT_EQ(kv::versionTextHigherThanXp(QString::fromLatin1(text)), higher) << text;
    EXPECT_TRUE(KELISOSVERSIONHIGHERTHANXP());
}

TEST(StringFunctions, DoneBeepPlaysTheTwoTones) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("beep.wav"));
    // The shell writes to a .part file and renames it only after cat succeeds, so a file under the
    // final name is already whole. The single arg(out) fills all three %1 markers.
    winlib::setSoundPlayer(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("cat > '%1.part' && mv '%1.part' '%1'").arg(out)});
    KELDONEBEEP();
    // Waits while events are processed, since the player runs as a separate process and may finish
    // after KELDONEBEEP returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 20000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), winlib::toneWave({{300, 111}, {100, 111}}));
    winlib::setSoundPlayer(QStringLiteral("/no/such/player"), {});
    KELDONEBEEP();  // no sound: nothing happens
    // The player setting outlasts a call, so the missing player is taken out again before other
    // tests run.
    winlib::setSoundPlayer(QString(), {});
}

// The second process is this test program running its child command kv-mutex.
class SecondProcess {
public:
    // QProcess kills a child that is still running when it is destroyed, so a test that stops at a
    // failed ASSERT leaves no holder behind.
    QProcess p;
    explicit SecondProcess(const QString& name, bool hold) {
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--kv-child"), QStringLiteral("kv-mutex"), name,
                 hold ? QStringLiteral("hold") : QStringLiteral("check")});
    }
    // Output can arrive in pieces, so this waits until a whole line is there. The 30 seconds apply
    // to each wait, not to the total. The text for a timeout or an ended child matches no expected
    // answer, so the comparison fails.
    QString answer() {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(30000)) return QStringLiteral("<no answer>");
        return QString::fromLatin1(p.readLine()).trimmed();
    }
    // Closing the child's standard input is what tells a holder to finish.
    bool end() {
        p.closeWriteChannel();
        return p.waitForFinished(30000);
    }
};

TEST(AlreadyRunning, WhileASecondProcessHoldsTheMutexAndNotAfterItEnds) {
    const QString name = QStringLiteral("KvTest-%1-ends.EXE").arg(QCoreApplication::applicationPid());
    SecondProcess other(name, true);
    ASSERT_EQ(other.answer(), QStringLiteral("held"));
    EXPECT_TRUE(KELALREADYRUNNING(name));
    // Asked twice because an answer of true must not change who holds the name.
    EXPECT_TRUE(KELALREADYRUNNING(name));
    ASSERT_TRUE(other.end());
    EXPECT_FALSE(KELALREADYRUNNING(name));  // from now on this process holds it
    SecondProcess late(name, false);
    EXPECT_EQ(late.answer(), QStringLiteral("running"));
    // The result is ignored: a child that only checks may have ended already, and waitForFinished
    // then returns false.
    late.end();
}

TEST(AlreadyRunning, NotAfterTheHolderWasKilled) {
    const QString name = QStringLiteral("KvTest-%1-killed.EXE").arg(QCoreApplication::applicationPid());
    SecondProcess other(name, true);
    ASSERT_EQ(other.answer(), QStringLiteral("held"));
    EXPECT_TRUE(KELALREADYRUNNING(name));
    other.p.kill();
    // kill() does not wait, so the holder must be seen to end before the name is asked for again.
    ASSERT_TRUE(other.p.waitForFinished(30000));
    EXPECT_FALSE(KELALREADYRUNNING(name));
}

}  // namespace
