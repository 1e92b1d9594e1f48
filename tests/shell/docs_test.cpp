// What ships beside the program for the help: the release notes in Windows-1252 with CR LF (read
// back by iconv), the two manuals (read back by pdftotext) and the pictures.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QProcess>

#include "winlib/codepage.h"

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The tool's standard output; fails the test when it cannot run or reports failure.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " did not start (is it installed?)";
        return {};
    }
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

TEST(ShippedDocs, ReleaseNotesAreWindows1252WithCrLf) {
    struct Case {
        const char* shipped;
        const char* source;
        const char* word;  // a word with a letter outside ASCII where the language has them
    } cases[] = {
        {"WhatsNew.TXT", "whatsnew_en.txt", "What's New"},
        {"QuoiDeNouveau.TXT", "whatsnew_fr.txt", "désormais"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shipped);
        const QString path = QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(c.shipped);
        const QByteArray bytes = readFile(path);
        ASSERT_FALSE(bytes.isEmpty());
        // Every line ends in CR LF, the last one too; no lone CR or LF.
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF without CR at " << i;
            } else if (bytes[i] == '\r') {
                ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR without LF at " << i;
            }
        }
        // iconv reads it as Windows-1252 into exactly the UTF-8 source with LF.
        const QByteArray utf8 = run(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("WINDOWS-1252"),
                                                              QStringLiteral("-t"), QStringLiteral("UTF-8"), path});
        const QByteArray source = readFile(QStringLiteral(KV_SOURCE_DIR "/data/docs/") + QLatin1String(c.source));
        EXPECT_EQ(QByteArray(utf8).replace("\r\n", "\n"), source);
        EXPECT_EQ(winlib::fromCp1252(bytes), QString::fromUtf8(utf8));
        EXPECT_TRUE(winlib::fromCp1252(bytes).contains(QString::fromUtf8(c.word)));
    }
    // The French notes hold accented letters as single bytes, not as UTF-8 sequences.
    const QByteArray french = readFile(QStringLiteral(KV_PROGRAM_DIR "/QuoiDeNouveau.TXT"));
    EXPECT_TRUE(french.contains("d\xE9sormais"));
    EXPECT_FALSE(french.contains("\xC3\xA9"));
}

TEST(ShippedDocs, PdftotextReadsTheWordsOfEachManual) {
    struct Case {
        const char* file;
        const char* title;
        std::vector<const char*> words;  // headings and words with "fi" that a ligature would hide
    } cases[] = {
        {"Korvella Manual EN.pdf",
         "Korvella Manual",
         {"Starting Korvella", "The main window", "The navigation bar", "Configuration", "Backups", "first start",
          "files", "Table of caves", "KVSave"}},
        {"Korvella Manuel FR.pdf",
         "Manuel de Korvella",
         {"Démarrer Korvella", "La fenêtre principale", "La barre de navigation", "Configuration", "Sauvegardes",
          "fichiers", "Table des cavités", "KVSave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(c.file);
        ASSERT_TRUE(QFile::exists(path));
        // The words joined across line breaks, as a reader sees them.
        const QString text =
            QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})).simplified();
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.title))) << text.left(80).toStdString();
        for (const char* word : c.words) EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
        const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
        EXPECT_TRUE(info.contains(QStringLiteral("Title:"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QString::fromUtf8(c.title))) << info.toStdString();
    }
}

TEST(ShippedDocs, PicturesAreJpegFiles) {
    for (const char* name : {"SPLASH.JPG", "CaveSurvey.JPG", "KorvellaLogo.JPG"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(name);
        EXPECT_TRUE(readFile(path).startsWith("\xFF\xD8\xFF"));
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_FALSE(reader.read().isNull());
    }
}

}  // namespace
