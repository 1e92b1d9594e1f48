// The mail sender against a fake xdg-email first on PATH that records its arguments: each item one
// argument, names that a shell would read passed untouched (or as cleaned copies) and nothing run,
// the limits, the boxes by exit code and a missing composer; then the e-mail window's report run
// through a recording kit and, with the real runtime, each kind reaching the composer.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include "mapi/mapi.h"
#include "output/mailwin.h"
#include "report_fixture_test.h"
#include "report_kit_recorder.h"
#include "tables/servers.h"

namespace {

using namespace reporttest;

// The tests compare the whole box text, so both languages and the \r\n between them have to match
// character for character.
const QString kHanded = QStringLiteral(
    "The message has been handed to your mail program.\r\n"
    "Le message a été transmis à votre logiciel de messagerie.");
// The blank before \r\n belongs to the expected text.
const QString kNotSent = QStringLiteral("Email is not sent! \r\nEmail n'a pas été envoyé!");
// Ends in a blank; for a composer that can't be found, the test on exit codes expects a further
// line appended directly after it.
const QString kLogon = QStringLiteral(
    "MAPI logon not possible. You don't seem to have a MAPI-compliant Email program or it is not your Default Email "
    "program!\r\nMAPI-connexion pas possible. Vous n'avez pas de logiciel email MAPI-compatible! ");

// Puts a shell script named xdg-email in front of the rest of PATH and steers it through the
// environment: KV_MAIL_RECORD names the file that receives the arguments, KV_MAIL_EXIT the exit
// code. The environment and mapi::mailer() belong to the whole process, so a test's changes would
// otherwise reach the next one; SetUp and TearDown both put a default Mailer back.
class MailTest : public ReportTest {
protected:
    // The script creates record when it runs and overwrites it on the next run. Its existence
    // therefore proves a call, but a test that expects no call has to remove an older record
    // first.
    QString bin, record;
    // PATH as raw bytes, so that it goes back without any conversion.
    QByteArray savedPath;

    void SetUp() override {
        ReportTest::SetUp();
        bin = folder.path() + QStringLiteral("/fakebin");
        record = folder.file(QStringLiteral("args.bin"));
        QDir().mkpath(bin);
        QFile fake(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        // Each argument NUL-terminated, so blanks, quotes and line breaks show as they came.
        fake.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$KV_MAIL_RECORD\"\n"
            "exit ${KV_MAIL_EXIT:-0}\n");
        // Closing flushes the script to disk and gives up the write handle; Linux can refuse to
        // execute a file that is still open for writing.
        fake.close();
        // Without the execute bit the search along PATH would pass over the fake and could start a
        // real xdg-email further on.
        fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        savedPath = qgetenv("PATH");
        // PATH is searched from left to right, so the fake wins while other programs can still be
        // found.
        qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
        qputenv("KV_MAIL_RECORD", QFile::encodeName(record));
        // With the variable unset, ${KV_MAIL_EXIT:-0} makes the script exit with 0. The exit code
        // test leaves "4" behind, which would make sends fail in a later test of the same process.
        qunsetenv("KV_MAIL_EXIT");
        // The reset undoes what an earlier test changed, such as the program name. It has to come
        // before mailFolder is set, as it replaces the whole object.
        mapi::mailer() = mapi::Mailer{};
        mapi::mailer().mailFolder = folder.path() + QStringLiteral("/Temp/mail/");
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        // Keeps this test's temporary mail folder and program name away from tests that do not use
        // this fixture.
        mapi::mailer() = mapi::Mailer{};
        ReportTest::TearDown();
    }
    // The arguments of the last call; empty when none was made.
    QStringList recorded() const {
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList args;
        for (const QByteArray& a : f.readAll().split('\0')) args << QString::fromUtf8(a);
        // Each argument ends in a NUL, so the split leaves one empty piece too many: "a\0b\0"
        // gives a, b and an empty string. Dropping just the last piece keeps an argument that is
        // itself empty.
        if (!args.isEmpty()) args.removeLast();
        return args;
    }
    // Creates a file below the test folder and returns its full path; a directory within name has
    // to exist already. The check is an EXPECT because ASSERT returns without a value and cannot
    // be used in a function that returns one.
    QString write(const QString& name, const QByteArray& bytes = "data") const {
        const QString path = folder.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    }
    // The values that follow --attach, in the order they were passed. The bound i + 1 keeps a
    // trailing --attach without a value from reading past the end.
    QStringList attached() const {
        QStringList out;
        const QStringList args = recorded();
        for (int i = 0; i + 1 < args.size(); ++i)
            if (args[i] == u"--attach") out << args[i + 1];
        return out;
    }
};

TEST_F(MailTest, EachItemIsOneArgumentAndNothingRuns) {
    const QString plain = write(QStringLiteral("plain name é.txt"));
    // Full of characters a shell acts on, yet without quotes or a comma: this name is expected to
    // be attached under its own path. The next one has both quotes and a comma and is expected as
    // a copy.
    const QString shelly = write(QStringLiteral("a;b $(touch pwned) `touch pwned2` & | < > *.txt"));
    const QString quoted = write(QStringLiteral("it's \"x\",y.txt"), "quoted");
    QDir().mkpath(folder.file(QStringLiteral("a folder")));
    const QString subject = QStringLiteral("Subject; $(touch pwned3) \"q\"");
    const QString body = QStringLiteral("Line 1\r\nLine 2 `id` $HOME");
    EXPECT_TRUE(SENDMAILMAPI(
        {}, subject, body,
        {plain, shelly, quoted, folder.file(QStringLiteral("a folder")), folder.file(QStringLiteral("missing.txt"))}));
    // The apostrophe, the two double quotes and the comma each become one underscore while the
    // blank stays: it's "x",y.txt turns into it_s _x__y.txt. The copy lies in the mail folder
    // given in SetUp.
    const QString copy = folder.path() + QStringLiteral("/Temp/mail/it_s _x__y.txt");
    // The folder and missing.txt were passed too but have no entry here: they are left out, and
    // the send still succeeds with its usual box.
    const QStringList expected{QStringLiteral("--utf8"),
                               QStringLiteral("--subject"),
                               subject,
                               QStringLiteral("--body"),
                               body,
                               QStringLiteral("--attach"),
                               plain,
                               QStringLiteral("--attach"),
                               shelly,
                               QStringLiteral("--attach"),
                               copy};
    EXPECT_EQ(recorded(), expected);
    // The copy has to outlast the call, since it is the file the composer was given, and hold the
    // bytes of the original.
    QFile c(copy);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("quoted"));
    // A touch with a relative name writes to the working directory of whatever runs it, so both
    // the test folder and the current directory are searched.
    for (const char* p : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(QFile::exists(folder.file(QLatin1String(p))));
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(QLatin1String(p))));
    }
    // An ASSERT, because the lines below index the first box and must not run on an empty list.
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Email"));
    EXPECT_EQ(script.boxes()[0].request.text, kHanded);
    EXPECT_EQ(script.boxes()[0].request.icon, winlib::BoxIcon::Information);
}

TEST_F(MailTest, LimitsOfAHundred) {
    QStringList files, recipients;
    // One file and one recipient more than the limit; the cases take the first n of them, so 100
    // and 101 differ by the last item alone.
    for (int i = 0; i < 101; ++i) files << write(QStringLiteral("f%1.txt").arg(i));
    for (int i = 0; i < 101; ++i) recipients << QStringLiteral("r%1@example.org").arg(i);
    struct Case {
        int recipients, files;
        bool called;
        const char* box;
    };
    // Exactly 100 of either kind still goes out, 101 does not. The last row breaks both limits and
    // gets just the recipients' box, so that limit is tested first.
    const Case cases[] = {
        {0, 100, true, nullptr},
        {100, 0, true, nullptr},
        {0, 101, false,
         "Email not sent; too many files attached (max. 100)!\r\nEmail n'a pas été envoyé; trop de fichiers attachés (max. 100)"},
        {101, 101, false,
         "Email not sent; too many recipients (max. 100)!\r\nEmail n'a pas été envoyé; trop de destinataires (max. 100)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        // A record left by the previous case would look like a call in a case that must be
        // refused.
        QFile::remove(record);
        script.clear();
        const bool ok = SENDMAILMAPI(recipients.mid(0, c.recipients), QStringLiteral("s"), QStringLiteral("b"),
                                     files.mid(0, c.files));
        EXPECT_EQ(ok, c.called);
        EXPECT_EQ(QFile::exists(record), c.called);
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.text, c.box ? QString::fromUtf8(c.box) : kHanded);
        if (c.called) {
            EXPECT_EQ(attached().size(), c.files);
            // Five arguments are fixed (--utf8, --subject, its text, --body, its text), a file
            // adds two and a recipient one: 100 files give 205, 100 recipients 105.
            EXPECT_EQ(recorded().size(), 5 + 2 * c.files + c.recipients);
        }
    }
}

TEST_F(MailTest, BoxesByExitCodeAndAMissingComposer) {
    struct Case {
        const char* exit;
        bool ok;
        QString box;
    };
    // Of these codes 3 alone gives the logon box; 1 and 4 share the general one.
    const Case cases[] = {{"0", true, kHanded}, {"1", false, kNotSent}, {"3", false, kLogon}, {"4", false, kNotSent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        // The script inherits the environment when it is started, so the code has to be set before
        // the call.
        qputenv("KV_MAIL_EXIT", c.exit);
        script.clear();
        EXPECT_EQ(SENDMAILMAPI({}, QStringLiteral("s"), QStringLiteral("b"), {}), c.ok);
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.text, c.box);
    }
    // No composer: the logon box names the program, every time.
    mapi::mailer().program = QStringLiteral("kv-no-such-composer");
    for (int i = 0; i < 2; ++i) {
        script.clear();
        // The exit code cases above did run the script, and their record would spoil the check
        // that nothing was called.
        QFile::remove(record);
        EXPECT_FALSE(SENDMAILMAPI({}, QStringLiteral("s"), QStringLiteral("b"), {}));
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.text,
                  kLogon + QStringLiteral("\r\nThe program xdg-email (package xdg-utils) was not found."));
        EXPECT_FALSE(QFile::exists(record));
    }
}

TEST_F(MailTest, ALongBodyGoesAsAFileWhole) {
    QString body;
    // The loop counts characters, and in UTF-8 each takes at least one byte, so the body has
    // 153600 bytes or more. Linux allows 131072 for a single argument, so this text could not be
    // passed as one.
    for (int i = 0; body.size() < 150 * 1024; ++i) body += sentence(1, i) + QStringLiteral("\r\n");
    // The last line shows that the end was not cut off, and the euro sign exists in code page 1252
    // but not in Latin-1, so it shows which encoding the file has.
    body += QStringLiteral("Last line €.");
    ASSERT_TRUE(SENDMAILMAPI({}, QStringLiteral("s"), body, {}));
    const QStringList args = recorded();
    // The five fixed arguments plus --attach and its path; the body is at index 4.
    ASSERT_GE(args.size(), 7);
    EXPECT_EQ(args[4], QStringLiteral("The message text is attached as TempCaveMail.TXT."));
    ASSERT_EQ(attached().size(), 1);
    QFile f(attached()[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is read without QIODevice::Text, so the \r\n pairs are compared as they were
    // written.
    EXPECT_EQ(QString::fromStdString(xb::cp1252ToUtf8(f.readAll().toStdString())), body);
}

class MailWinTest : public MailTest {
protected:
    // The window gets a bare pointer to this server, so the server has to outlive it. A second
    // open() in one test would replace the server under the first window.
    std::unique_ptr<CAVEMAINSRV> server;
    // Needs the cave table, so makeCaves() comes first. The window is not shown; ensurePostInit()
    // is called by hand before a test uses the controls.
    std::unique_ptr<SENDMAILWIN> open(int recno) {
        server = std::make_unique<CAVEMAINSRV>();
        EXPECT_TRUE(server->USED());
        server->GOTO(recno);
        auto w = std::make_unique<SENDMAILWIN>(nullptr, server.get());
        w->ensurePostInit();
        return w;
    }
    void links() {
        // Cave 2: two images (one gone), a survey under "..\", a document, a web link; cave 3 one image.
        writeImage(images + QStringLiteral("one.png"), Qt::red, {20, 20}, "PNG");
        writeImage(images + QStringLiteral("three.png"), Qt::blue, {20, 20}, "PNG");
        write(QStringLiteral("Images/plan.svx"));
        write(QStringLiteral("Images/notes.txt"));
        // gone.png is never written, so its row points to a file that does not exist and must not
        // be attached.
        addImages(2, {{{QStringLiteral("..\\Images\\"), QStringLiteral("one.png"), QStringLiteral("One")}},
                      {{QStringLiteral("..\\Images\\"), QStringLiteral("gone.png"), QStringLiteral("Gone")}}});
        addImages(3, {{{QStringLiteral("..\\Images\\"), QStringLiteral("three.png"), QStringLiteral("Three")}}});
        xb::Table topo("CAVETOPO", {xb::OpenMode::Exclusive});
        topo.append();
        topo.putNumber("TPINTKEY", 2);
        topo.putString("TPPATH", "..\\Images\\");
        topo.putString("TPNAME", "plan.svx");
        topo.commit();
        // The table was opened for exclusive use and has to be closed before the reindexing below.
        topo.close();
        xb::Table docs("CAVEDOCS", {xb::OpenMode::Exclusive});
        docs.append();
        docs.putNumber("DCINTKEY", 2);
        docs.putString("DCPATH", "..\\Images\\");
        docs.putString("DCNAME", "notes.txt");
        docs.append();
        docs.putNumber("DCINTKEY", 2);
        docs.putString("DCPATH", "..\\Images\\");
        docs.putString("DCNAME", "notes.txt");
        // This row names notes.txt just as the one before it does. If the web link mark were
        // ignored, the file would be attached twice.
        docs.putLogical("DCWEBLINK", true);
        docs.putString("DCWEBURL", "https://example.org/");
        docs.commit();
        docs.close();
        ASSERT_TRUE(REINDEXCAVETOPO() && REINDEXCAVEDOCS());
    }
};

TEST_F(MailWinTest, OpensWithPdfAndTheTrimmedSubject) {
    makeCaves();
    auto w = open(2);
    EXPECT_EQ(w->windowTitle(), KELTXT(1175));
    EXPECT_TRUE(w->ODCRBPDF->isChecked() && w->ODCRBPDF->isEnabled());
    for (QCheckBox* c : {w->ODCCHBIMAGES, w->ODCCHBTOPOS, w->ODCCHBDOCS}) EXPECT_TRUE(c->isChecked());
    // Number and name are joined by exactly one blank, whatever width the name has in the table.
    EXPECT_EQ(w->ODCSLESUBJECT->text(), KELTXT(4074) + number(2) + u' ' + name(2));
}

TEST_F(MailWinTest, ReportRunCallsForEachKind) {
    makeCaves();
    RecordingKit kit;
    auto w = open(2);
    const QString prog = KELAPPOBJ()->GLOCPROGRAMDIR, temp = KELAPPOBJ()->GLOCTEMPDIR;
    const QString layout = folder.file(QStringLiteral("CaveDet.RRW"));
    struct Case {
        QRadioButton* radio;
        const char* dest;
        const char* file;
        const char* parm2;
    };
    // PDF stands last, so it is still the chosen kind in the two checks after the loop.
    const Case cases[] = {{w->ODCRBTEXT, "T", "TempCaveMail.TXT", "0"},
                          {w->ODCRBRTF, "RTF", "TempCaveMail.RTF", "0"},
                          {w->ODCRBPDF, "", "TempCaveMail.PDF", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        c.radio->click();
        kit.calls.clear();
        kit.result = 0;  // no mail is composed
        w->PBMAIL();
        // The 7 is the report handle, and the number after the layout is the length of its path.
        // Unlike the print window, this run names no master table, data or image directory, and an
        // absent title is passed as one blank.
        QStringList expected{QStringLiteral("chooseReport(Korvella,null,0,%1,%2)").arg(layout).arg(layout.size()),
                             QStringLiteral("setUserParam(7,PARM1, )"),
                             QStringLiteral("setUserParam(7,PARM2,%1)").arg(QLatin1String(c.parm2)),
                             QStringLiteral("setUserParam(7,PARM3,%1)").arg(prog),
                             QStringLiteral("setUserParam(7,PARM4,KVENGLISH.DLL)"),
                             QStringLiteral("setDisplayErrors(7,1)"),
                             QStringLiteral("setDisplayStatus(7,1)"),
                             QStringLiteral("setIndexExtension(7,5)"),
                             QStringLiteral("setWriteAllow(7,1)"),
                             QStringLiteral("setOutputDest(7,%1)").arg(QLatin1String(c.dest))};
        // A '1' in parm2 marks the PDF row, the one kind that chooses a printer, between the
        // destination and the file.
        if (c.parm2[0] == '1') expected << QStringLiteral("setPrinter(7,R&R PDF Export)");
        expected << QStringLiteral("setOutputFile(7,%1%2)").arg(temp, QLatin1String(c.file))
                 << QStringLiteral("execRuntime(7,1,1,200)") << QStringLiteral("endReport(7)");
        EXPECT_EQ(kit.calls, expected);
        EXPECT_FALSE(QFile::exists(record));
        // A null cursor means that the run took back any wait cursor it had set.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // endReport gives 0: 4077, and a successful run is still mailed.
    kit.result = 1;
    kit.ended = 0;
    script.clear();
    w->PBMAIL();
    // The report is ended before the mail is composed, so the box about endReport comes first.
    ASSERT_EQ(script.boxes().size(), 2u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4077));
    EXPECT_EQ(script.boxes()[1].request.text, kHanded);
    // No handle: 4075 and nothing composed.
    kit.handle = 0;
    script.clear();
    // The run just above did reach the composer and left a record.
    QFile::remove(record);
    w->PBMAIL();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4075) + layout);
    EXPECT_FALSE(QFile::exists(record));
}

TEST_F(MailWinTest, EachKindReachesTheComposerWithTheCavesFiles) {
    // No RecordingKit is made in this test, so PBMAIL goes through the real runtime and the
    // attached reports are files it has written.
    makeCaves();
    links();
    fillPrint({2});
    auto w = open(2);
    const QString temp = KELAPPOBJ()->GLOCTEMPDIR;
    // Images, surveys, documents, in that order. The lost image, the image of cave 3 and the web
    // link are absent.
    const QStringList linked{images + QStringLiteral("one.png"), images + QStringLiteral("plan.svx"),
                             images + QStringLiteral("notes.txt")};
    // Plain text: the report is the body, nothing of it attached.
    w->ODCRBTEXT->click();
    w->PBMAIL();
    QStringList args = recorded();
    ASSERT_GE(args.size(), 5);
    EXPECT_EQ(args[2], KELTXT(4074) + number(2) + u' ' + name(2));
    EXPECT_TRUE(args[4].startsWith(QStringLiteral("N-02  Gouffre de l'Été n°2")));
    EXPECT_TRUE(args[4].contains(sentence(2, 12)));
    EXPECT_EQ(attached(), linked);
    // RTF and PDF: the report first, then the links.
    w->ODCRBRTF->click();
    w->PBMAIL();
    args = recorded();
    EXPECT_EQ(args[4], KELTXT(4229) + QStringLiteral("\r\n") + KELTXT(4230));
    EXPECT_EQ(attached(), QStringList{temp + QStringLiteral("TempCaveMail.RTF")} + linked);
    w->ODCRBPDF->click();
    w->PBMAIL();
    EXPECT_EQ(recorded()[4], KELTXT(4236));
    EXPECT_EQ(attached(), QStringList{temp + QStringLiteral("TempCaveMail.PDF")} + linked);
    // The attachment can be read as a PDF with at least one page, so it is more than a file name.
    EXPECT_GE(pdfPages(temp + QStringLiteral("TempCaveMail.PDF")), 1);
    // Boxes cleared with plain text: no attachment at all.
    w->ODCRBTEXT->click();
    for (QCheckBox* c : {w->ODCCHBIMAGES, w->ODCCHBTOPOS, w->ODCCHBDOCS}) c->setChecked(false);
    w->PBMAIL();
    // The record still held the PDF run's attachments, so an empty list also proves that the
    // composer was called again.
    EXPECT_TRUE(attached().isEmpty());
}

}  // namespace
