/*
 * Checks an INI-file class by comparing exact file bytes with what its reads, writes, deletes and
 * grouped changes report. Most tests follow one path: the fixture puts raw bytes into a temporary
 * file, an IniFile works on it, and the bytes are read back and compared. Two functions are
 * registered as child commands, so that the test binary can start itself again for cases that need
 * a second process or a mount of its own. The problem reporter is static and shared by the tests,
 * so a test that installs one capturing its locals clears it before it ends.
 */
#include "winlib/inifile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <thread>

#include "tests/support/qt_test.h"

namespace {

// `--kv-child kv-ini-writer FILE PREFIX COUNT`: writes COUNT distinct keys, each with its own object.
int iniWriter(int argc, char** argv) {
    // argv[0] is the command's own slot, so three arguments make four. The code 2 keeps a wrong
    // call apart from the 1 that stands for a failed write.
    if (argc != 4) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]), prefix = QString::fromLatin1(argv[2]);
    const int count = std::atoi(argv[3]);
    int failed = 0;
    // A failed write is counted and the loop goes on, so one refusal does not hide how the
    // remaining keys fare against the other process.
    for (int i = 0; i < count; ++i)
        failed += !winlib::IniFile(path).writeString(u"Race"_qs, prefix + QString::number(i), QString::number(i));
    return failed == 0 ? 0 : 1;
}
// The constructor runs during static initialisation, before main. The name must match the one the
// two-process test passes after --kv-child.
const kvtest::ChildCommand registeredWriter("kv-ini-writer", iniWriter);

// A file that cannot be opened gives a marker instead of an empty array, so a settings file lost
// in a failed write does not compare equal to an empty one.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// `--kv-child kv-ini-full-disk FOLDER ORIGINALS`: FOLDER is a full file system holding copies of the
// settings files in ORIGINALS. Every kind of settings write must fail, be reported as not written,
// leave every file byte for byte and no temporary file behind. Prints what went wrong.
int iniFullDisk(int argc, char** argv) {
    if (argc != 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]), originals = QString::fromLocal8Bit(argv[2]);
    // The pattern leaves out the .INI.lock files, which are no settings and cannot be passed to
    // the writes below.
    const QStringList names = QDir(originals).entryList({u"*.INI"_qs}, QDir::Files);
    // Taken before the first write, with the lock files and the filler in it. It is the yardstick
    // for files left behind later.
    const QStringList present = QDir(folder).entryList(QDir::Files);
    std::vector<winlib::IniProblem> reported;
    winlib::IniFile::setReporter([&](const winlib::IniProblem& p) { reported.push_back(p); });
    int faults = 0;
    const auto fault = [&](const QString& what) {
        std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
        ++faults;
    };
    using Write = std::function<bool(winlib::IniFile&)>;
    // Each entry returns true when the write claims success, which on a full disk is a fault. The
    // deletes take their names from the file itself, so both settings files must have a first
    // section with a key in it.
    const std::pair<const char*, Write> writes[] = {
        {"writeString", [](winlib::IniFile& f) { return f.writeString(u"Default"_qs, u"Language"_qs, u"S"_qs); }},
        {"new key", [](winlib::IniFile& f) { return f.writeString(u"Default"_qs, u"Brand new"_qs, u"x"_qs); }},
        {"writeStrings",
         [](winlib::IniFile& f) {
             return f.writeStrings(u"Defaults"_qs, {{u"A"_qs, u"1"_qs}, {u"B"_qs, u"2"_qs}});
         }},
        {"writeDate", [](winlib::IniFile& f) { return f.writeDate(u"Default"_qs, u"When"_qs, QDate(2024, 5, 1)); }},
        {"deleteEntry",
         [](winlib::IniFile& f) { return f.deleteEntry(f.sections().first(), f.keys(f.sections().first()).first()); }},
        {"deleteSection", [](winlib::IniFile& f) { return f.deleteSection(f.sections().last()); }},
        {"apply",
         [](winlib::IniFile& f) {
             // In a file without this section the delete finds nothing and the set has to add it,
             // so the change needs a write in both files.
             return f.apply({{winlib::IniChange::DeleteSection, u"SurveyViewers"_qs, {}, {}},
                             {winlib::IniChange::Set, u"SurveyViewers"_qs, u"TRO"_qs, u"/opt/vt"_qs}});
         }},
        {"read-back of a missing key",
         [](winlib::IniFile& f) {
             // readString gives back text and no success flag. The write-back of the missing key
             // is therefore judged by lastProblem(), where None would mean that it was written.
             f.readString(u"Default"_qs, u"NeverThere"_qs);
             return winlib::IniFile::lastProblem().kind == winlib::IniProblem::None;
         }},
    };
    for (const QString& name : names) {
        for (const auto& [what, write] : writes) {
            const QString tag = name + u' ' + QLatin1String(what);
            winlib::IniFile ini(folder + u'/' + name);
            // Emptied before each write, so that the count of exactly one report below belongs to
            // this write alone.
            reported.clear();
            if (write(ini)) fault(tag + QStringLiteral(": reported as written"));
            const winlib::IniProblem p = winlib::IniFile::lastProblem();
            // The kind must be NotWritten and not, say, NoLock: the failure has to come from
            // storing the data, after the lock was taken. The text must name the file concerned.
            if (p.kind != winlib::IniProblem::NotWritten || !p.text().contains(name))
                fault(tag + QStringLiteral(": problem ") + QString::number(p.kind) + u' ' + p.text());
            if (reported.size() != 1 || reported[0].kind != winlib::IniProblem::NotWritten)
                fault(tag + QStringLiteral(": reported ") + QString::number(reported.size()) +
                      QStringLiteral(" times"));
            // Both settings files are compared after each write, not just the one written to, so
            // damage to the neighbour is noticed too.
            for (const QString& n : names)
                if (fileBytes(folder + u'/' + n) != fileBytes(originals + u'/' + n))
                    fault(tag + QStringLiteral(": changed ") + n);
            if (QDir(folder).entryList(QDir::Files) != present)
                fault(tag + QStringLiteral(": left ") + QDir(folder).entryList(QDir::Files).join(u' '));
        }
    }
    // The reporter refers to the local vector and would outlive it, so it is taken out before the
    // function returns.
    winlib::IniFile::setReporter({});
    return faults == 0 ? 0 : 1;
}
const kvtest::ChildCommand registeredFullDisk("kv-ini-full-disk", iniFullDisk);

// Gives each test a temporary folder of its own and raw access to one settings file in it. The raw
// access goes round IniFile, so a test can set up damaged input and see exactly what was stored.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Initialised from dir, so dir must stay declared before it. The name alone creates no file; a
    // test that skips put() starts with a missing one.
    QString path = dir.filePath(QStringLiteral("Korvella.INI"));

    // WriteOnly truncates, so a second call replaces the content. The file closes on return, which
    // flushes it before an IniFile looks. A failed ASSERT here leaves only this helper; the
    // calling test runs on.
    void put(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Opened without text mode, so CR LF arrives unchanged. A missing file gives the same empty
    // array as an empty one.
    QByteArray bytes() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniFileTest, MissingFileIsCreatedByTheFirstWriteInWindowsForm) {
    winlib::IniFile ini(path);
    // profileString tells a missing key by nullopt and writes nothing, which the next line proves.
    // readString would have created the file through its write-back.
    EXPECT_EQ(ini.profileString(u"Default"_qs, u"Language"_qs), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    ASSERT_TRUE(ini.writeString(u"Default"_qs, u"Place"_qs, u"Grotte de l'Ours à Méaudre"_qs));
    // The letters à and é are stored as the single bytes E0 and E9. The literal is split after
    // \xE9 because the following "a" is a hex digit and would be taken into the escape.
    EXPECT_EQ(bytes(), QByteArray("[Default]\r\nLanguage=F\r\nPlace=Grotte de l'Ours \xE0 M\xE9"
                                  "audre\r\n"));
    EXPECT_EQ(ini.readString(u"default"_qs, u"place"_qs), u"Grotte de l'Ours à Méaudre"_qs);
}

TEST_F(IniFileTest, NamesMatchWithoutCaseAndTheFileKeepsItsSpellingOrderAndComments) {
    put("; settings\r\n[Default]\r\nLanguage=E\r\n; the viewer\r\nExternalViewer=/usr/bin/eog\r\n\r\n[Defaults]\r\nBarWidth_HOOFDSHELLWIN=180\r\n");
    winlib::IniFile ini(path);
    EXPECT_EQ(ini.readString(u"DEFAULT"_qs, u"language"_qs), u"E"_qs);
    // The value changes under the name as the file spells it: Language stays, although the call
    // says LANGUAGE.
    ASSERT_TRUE(ini.writeString(u"default"_qs, u"LANGUAGE"_qs, u"S"_qs));
    // A new key goes straight after the last key of its section, before the blank line that parts
    // it from the next one.
    ASSERT_TRUE(ini.writeString(u"DEFAULT"_qs, u"ReindexAtStart"_qs, u"1"_qs));
    // A section that does not exist yet is added at the end of the file, with a blank line before
    // it.
    ASSERT_TRUE(ini.writeString(u"ColWidth_CAVEBROWSERWIN"_qs, u"CANAME"_qs, u"120"_qs));
    EXPECT_EQ(bytes(),
              QByteArray("; settings\r\n[Default]\r\nLanguage=S\r\n; the viewer\r\nExternalViewer=/usr/bin/eog\r\n"
                         "ReindexAtStart=1\r\n\r\n[Defaults]\r\nBarWidth_HOOFDSHELLWIN=180\r\n"
                         "\r\n[ColWidth_CAVEBROWSERWIN]\r\nCANAME=120\r\n"));
    EXPECT_EQ(ini.keys(u"default"_qs), (QStringList{u"Language"_qs, u"ExternalViewer"_qs, u"ReindexAtStart"_qs}));
    EXPECT_EQ(ini.sections(), (QStringList{u"Default"_qs, u"Defaults"_qs, u"ColWidth_CAVEBROWSERWIN"_qs}));
}

TEST_F(IniFileTest, SeveralValuesAreOneChangeOfTheFileOrNone) {
    put("[LastSaveValues]\r\nSavCaZmethod=GPS\r\n; kept\r\n\r\n[Other]\r\nA=1\r\n");
    winlib::IniFile ini(path);
    // The present key is changed in place and the two new ones follow the last key in the order
    // given, so they land ahead of the "; kept" comment.
    ASSERT_TRUE(ini.writeStrings(
        u"lastsavevalues"_qs,
        {{u"SavCaCyCode"_qs, u"BE"_qs}, {u"SAVCAZMETHOD"_qs, u"Map"_qs}, {u"SavCaLocal"_qs, u"Han-sur-Lesse"_qs}}));
    EXPECT_EQ(bytes(),
              QByteArray("[LastSaveValues]\r\nSavCaZmethod=Map\r\nSavCaCyCode=BE\r\nSavCaLocal=Han-sur-Lesse\r\n"
                         "; kept\r\n\r\n[Other]\r\nA=1\r\n"));
    // A new section, and a value the file cannot hold refusing the whole change.
    ASSERT_TRUE(ini.writeStrings(u"New"_qs, {{u"X"_qs, u"1"_qs}, {u"Y"_qs, u"2"_qs}}));
    const QByteArray before = bytes();
    EXPECT_TRUE(before.endsWith("\r\n[New]\r\nX=1\r\nY=2\r\n"));
    // X=9 could be stored by itself, but U+4E2D has no Windows-1252 form. X must still be 1
    // afterwards, so the values have to be checked before the first one reaches the file. The next
    // call does the same with a bad key name.
    EXPECT_FALSE(ini.writeStrings(u"New"_qs, {{u"X"_qs, u"9"_qs}, {u"Y"_qs, u"\u4e2d"_qs}}));
    EXPECT_FALSE(ini.writeStrings(u"New"_qs, {{u"X"_qs, u"9"_qs}, {u"=bad"_qs, u"2"_qs}}));
    EXPECT_EQ(bytes(), before);
}

TEST_F(IniFileTest, ReadingAMissingKeyWritesItBackEmpty) {
    put("[Default]\r\nLanguage=F\r\n");
    winlib::IniFile ini(path);
    EXPECT_EQ(ini.readString(u"Default"_qs, u"ShowSplashscreen"_qs), QString());
    EXPECT_EQ(ini.readString(u"Scanner"_qs, u"Source"_qs), QString());
    EXPECT_EQ(bytes(), QByteArray("[Default]\r\nLanguage=F\r\nShowSplashscreen=\r\n\r\n[Scanner]\r\nSource=\r\n"));
    // A key that is there is left as it is written.
    put("[Default]\r\nExternalViewer=  \"/opt/my viewer\"  \r\n");
    // The object was made before this content was put, so it must notice that the file has
    // changed. Blanks and quotes are taken off the returned value and stay in the file.
    EXPECT_EQ(ini.readString(u"Default"_qs, u"ExternalViewer"_qs), u"/opt/my viewer"_qs);
    EXPECT_EQ(bytes(), QByteArray("[Default]\r\nExternalViewer=  \"/opt/my viewer\"  \r\n"));
}

TEST_F(IniFileTest, ValuesLoseSurroundingBlanksAndOnePairOfQuotes) {
    // The odd ones: d has no closing quote and keeps its opening one, e loses just the outer pair
    // and gives a"b, and g has tabs round both name and value. Inner blanks, as in a, stay.
    put("[S]\r\na =  x y  \r\nb=\"quoted\"\r\nc='single'\r\nd=\"open\r\ne=\"a\"b\"\r\nf=\r\n\tg\t=\tv\t\r\nh=trailing   \r\n");
    winlib::IniFile ini(path);
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a", u"x y"},  {u"b", u"quoted"}, {u"c", u"single"}, {u"d", u"\"open"},
        {u"e", u"a\"b"}, {u"f", u""},       {u"g", u"v"},      {u"h", u"trailing"},
    };
    for (const auto& [key, value] : cases)
        EXPECT_EQ(ini.readString(u"S"_qs, QString::fromUtf16(key)), QString::fromUtf16(value))
            << QString::fromUtf16(key).toStdString();
}

TEST_F(IniFileTest, DeletesKeysAndSections) {
    put("[Default]\r\nProgramDir=C:\\K\\\r\nLanguage=F\r\nTempDir=x\r\n[SurveyViewers]\r\nTRO=a\r\nXVI=b\r\n[surveyviewers]\r\nDAT=c\r\n[Defaults]\r\nW=1\r\n");
    winlib::IniFile ini(path);
    // The value of this line ends in a backslash. That does not join it to the next line, so
    // Language survives the delete.
    ASSERT_TRUE(ini.deleteEntry(u"DEFAULT"_qs, u"programdir"_qs));
    ASSERT_TRUE(ini.deleteEntry(u"Default"_qs, u"TempDir"_qs));
    // Deleting what is not there counts as success, for a missing key as for a missing section.
    ASSERT_TRUE(ini.deleteEntry(u"Default"_qs, u"NotThere"_qs));
    ASSERT_TRUE(ini.deleteEntry(u"NoSection"_qs, u"NotThere"_qs));
    // Both spellings of the section go, although reads use just the first. If the second were
    // left, its DAT key would come into view after the delete.
    ASSERT_TRUE(ini.deleteSection(u"SURVEYVIEWERS"_qs));
    EXPECT_EQ(bytes(), QByteArray("[Default]\r\nLanguage=F\r\n[Defaults]\r\nW=1\r\n"));
    EXPECT_TRUE(ini.keys(u"SurveyViewers"_qs).isEmpty());
}

TEST_F(IniFileTest, WrittenValuesCannotMakeLinesOfTheirOwnAndBadNamesAreRefused) {
    winlib::IniFile ini(path);
    ASSERT_TRUE(ini.writeString(u"BasicFilters"_qs, u"Mine"_qs, u"CACYCODE='F'\r\n[Default]\nLanguage=X"_qs));
    EXPECT_EQ(ini.sections(), QStringList{u"BasicFilters"_qs});
    // Each CR and LF in a value becomes one blank: the CR LF gives two before [Default], the lone
    // LF gives one before Language. Values are changed in this way, while names with line breaks
    // are refused below.
    EXPECT_EQ(ini.readString(u"BasicFilters"_qs, u"Mine"_qs), u"CACYCODE='F'  [Default] Language=X"_qs);
    // These names could not be read back as the same key: "=" would end the name early, a leading
    // "[" or ";" would make a section or a comment, and blanks are trimmed to nothing.
    for (const char16_t* key : {u"a=b", u"", u"  ", u"[x", u";x", u"a\nb"})
        EXPECT_FALSE(ini.writeString(u"S"_qs, QString::fromUtf16(key), u"v"_qs))
            << QString::fromUtf16(key).toStdString();
    for (const char16_t* sec : {u"a]b", u"", u"a\rb"})
        EXPECT_FALSE(ini.writeString(QString::fromUtf16(sec), u"k"_qs, u"v"_qs))
            << QString::fromUtf16(sec).toStdString();
    EXPECT_EQ(ini.sections(), QStringList{u"BasicFilters"_qs});
}

TEST_F(IniFileTest, LongValuesAreCutOnReadOnly) {
    winlib::IniFile ini(path);
    const QString longValue(3000, u'x');
    ASSERT_TRUE(ini.writeString(u"S"_qs, u"k"_qs, longValue));
    // The cut to 2047 characters happens in readString. The file keeps all 3000, as profileString
    // shows on the next line.
    EXPECT_EQ(ini.readString(u"S"_qs, u"k"_qs), QString(2047, u'x'));
    EXPECT_EQ(ini.profileString(u"S"_qs, u"k"_qs), longValue);
}

TEST_F(IniFileTest, DatesAsYearMonthDay) {
    winlib::IniFile ini(path);
    // The month is padded to two digits, so March gives 03 and the text has a fixed width of
    // eight.
    ASSERT_TRUE(ini.writeDate(u"LastSaveValues"_qs, u"SavDate"_qs, QDate(2009, 3, 17)));
    EXPECT_EQ(ini.readString(u"LastSaveValues"_qs, u"SavDate"_qs), u"20090317"_qs);
}

TEST_F(IniFileTest, FirstOfDuplicateSectionsAndKeysCounts) {
    put("[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\nj=4\r\n");
    winlib::IniFile ini(path);
    EXPECT_EQ(ini.readString(u"A"_qs, u"k"_qs), u"1"_qs);
    // Sections of the same name are not merged: j stands only in the second one and so counts as
    // missing.
    EXPECT_EQ(ini.profileString(u"A"_qs, u"j"_qs), std::nullopt);
    EXPECT_EQ(ini.keys(u"A"_qs), QStringList{u"k"_qs});
    // A write must change the same k that a read finds. Changing the second one would leave
    // readString giving the old 1.
    ASSERT_TRUE(ini.writeString(u"a"_qs, u"K"_qs, u"9"_qs));
    EXPECT_EQ(bytes(), QByteArray("[A]\r\nk=9\r\nk=2\r\n[a]\r\nk=3\r\nj=4\r\n"));
}

// A damaged file is read as far as it goes and everything in it survives a write.
TEST_F(IniFileTest, DamagedFileIsReadAsFarAsItGoes) {
    // The explicit length is needed because the data holds a NUL byte, at which a plain conversion
    // from the literal would stop.
    QByteArray junk(
        "\xEF\xBB\xBF[Default]\nLanguage=E\r\n\x00\x01\xFF garbage without equals\n[Broken\n=no key\n"
        "Key with \x81 byte=\x8D\x90\n[Defaults]\rW=1\n",
        100);
    junk += QByteArray(5000, '\xA7');  // a long line without end
    put(junk);
    winlib::IniFile ini(path);
    EXPECT_EQ(ini.readString(u"Default"_qs, u"Language"_qs), u"E"_qs);
    // A header without its closing bracket still opens a section, and "=no key" gives no key. Byte
    // 81 has no Windows-1252 character and is read as U+0081, which lets it be written back as the
    // same byte.
    EXPECT_EQ(ini.keys(u"Broken"_qs), QStringList{u"Key with \u0081 byte"_qs});
    EXPECT_EQ(ini.sections(), (QStringList{u"Default"_qs, u"Broken"_qs, u"Defaults"_qs}));
    ASSERT_TRUE(ini.writeString(u"Default"_qs, u"ReindexAtStart"_qs, u"1"_qs));
    const QByteArray after = bytes();
    // The length matters here as well: without it the pattern would end at its leading NUL and be
    // empty, and an empty pattern is found in anything.
    EXPECT_TRUE(after.contains(QByteArray("\x00\x01\xFF garbage without equals\r\n", 27)));
    EXPECT_TRUE(after.contains("Key with \x81 byte=\x8D\x90\r\n"));
    EXPECT_TRUE(after.contains(QByteArray(5000, '\xA7')));
    EXPECT_TRUE(after.contains("Language=E\r\nReindexAtStart=1\r\n"));
}

TEST_F(IniFileTest, BinaryGarbageNeverCrashes) {
    QByteArray data;
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same bytes in each run,
    // so a failure can be repeated.
    quint32 x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        const char pick[] = "[]=;\r\n \tab\"'";
        // About two bytes in three come from the characters that matter to the parser, the rest
        // can be any value. The -1 keeps the literal's closing NUL out of the choice.
        data += (x >> 24) % 3 ? pick[(x >> 8) % (sizeof pick - 1)] : char(x >> 16);
    }
    put(data);
    winlib::IniFile ini(path);
    // Read with profileString, since readString could write keys back while the names are being
    // walked.
    for (const QString& s : ini.sections()) {
        for (const QString& k : ini.keys(s)) ini.profileString(s, k);
    }
    EXPECT_TRUE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    EXPECT_EQ(ini.readString(u"Default"_qs, u"Language"_qs), u"F"_qs);
}

// Two processes writing at once: every key of both is in the file.
TEST_F(IniFileTest, TwoProcessesWritingAtOnceLoseNothing) {
    put("[Default]\r\nLanguage=F\r\n");
    QProcess a, b;
    // Both children are started before either is waited for, so that their writes overlap. Each
    // runs iniWriter from this same binary; the prefixes keep their keys apart.
    a.start(QCoreApplication::applicationFilePath(), {u"--kv-child"_qs, u"kv-ini-writer"_qs, path, u"A"_qs, u"200"_qs});
    b.start(QCoreApplication::applicationFilePath(), {u"--kv-child"_qs, u"kv-ini-writer"_qs, path, u"B"_qs, u"200"_qs});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    winlib::IniFile ini(path);
    // 200 keys from each child in one section. If each child had made a [Race] of its own, keys()
    // would list just the first and fall short.
    EXPECT_EQ(ini.keys(u"Race"_qs).size(), 400);
    QStringList lost;
    for (const char* prefix : {"A", "B"})
        for (int i = 0; i < 200; ++i) {
            const QString key = QString::fromLatin1(prefix) + QString::number(i);
            if (ini.profileString(u"Race"_qs, key) != QString::number(i)) lost << key;
        }
    EXPECT_TRUE(lost.isEmpty()) << lost.join(u' ').toStdString();
    EXPECT_EQ(ini.profileString(u"Default"_qs, u"Language"_qs), u"F"_qs);
}

// Two objects of one process on one file (here in two threads), with writes, deletes and the
// write-back of reads mixed: each change is whole.
TEST_F(IniFileTest, TwoObjectsOfOneProcessExcludeEachOther) {
    put("[Keep]\r\nk=v\r\n");
    const auto work = [&](const QString& prefix) {
        winlib::IniFile ini(path);
        for (int i = 0; i < 150; ++i) {
            // The prefixes P and Q differ, so the threads share the file and its sections but
            // never a key. That makes the final counts independent of how the threads interleave.
            const QString key = prefix + QString::number(i);
            ini.writeString(u"Mixed"_qs, key, u"x"_qs);
            ini.readString(u"Read"_qs, key);  // missing: written back empty
            if (i % 3 == 0) ini.deleteEntry(u"Mixed"_qs, key);
        }
    };
    std::thread t1(work, u"P"_qs), t2(work, u"Q"_qs);
    t1.join();
    t2.join();
    winlib::IniFile ini(path);
    // Per thread, i runs from 0 to 149 and 50 of these divide by 3, which leaves 100 keys, or 200
    // for both. Nothing is deleted from [Read], hence 150 twice. The results of the calls are
    // ignored, so a lost change shows up here.
    EXPECT_EQ(ini.keys(u"Mixed"_qs).size(), 200);
    EXPECT_EQ(ini.keys(u"Read"_qs).size(), 300);
    EXPECT_EQ(ini.profileString(u"Keep"_qs, u"k"_qs), u"v"_qs);
}

// What Windows-1252 cannot hold is refused and nothing is written; what it can is kept exactly.
TEST_F(IniFileTest, TextWithoutAWindows1252FormIsRefused) {
    put("[Default]\r\nDBFFiles=/home/caver/DBFFiles/\r\n");
    const QByteArray before = bytes();
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
        bool stored;
    };
    // The refusals cover value, section and key in turn. The last value passes because € and Œ
    // have Windows-1252 codes, 80 and 8C, though Latin-1 has neither.
    const Case cases[] = {
        {u"Default", u"DBFFiles", u"/home/caver/Пещеры/", false},  // Cyrillic folder name
        {u"Default", u"DBFFiles", u"/home/caver/洞窟/", false},
        {u"Default", u"DBFFiles", u"/home/caver/Jaskinia Łokietka/", false},
        {u"Пещеры", u"DBFFiles", u"/x/", false},
        {u"Default", u"Ключ", u"/x/", false},
        {u"Default", u"DBFFiles", u"/home/caver/Gouffre Berger € Œuvre/", true},  // in Windows-1252
    };
    for (const Case& c : cases) {
        winlib::IniFile ini(path);
        const QString section = QString::fromUtf16(c.section), key = QString::fromUtf16(c.key),
                      value = QString::fromUtf16(c.value);
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(ini.writeString(section, key, value), c.stored);
        // The one stored case is checked and then undone, so that the checks below, which expect
        // the old content, hold for each case.
        if (c.stored) {
            EXPECT_EQ(ini.readString(section, key), value);
            put(before);
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(ini.readString(section, key),
                  section == u"Default"_qs && key == u"DBFFiles"_qs ? u"/home/caver/DBFFiles/"_qs : QString());
        EXPECT_EQ(bytes(), before);  // a read's write-back is refused alike
    }
    winlib::IniFile ini(path);
    // A name that cannot be stored is refused with false, unlike a storable name that is merely
    // absent, for which a delete returns true.
    EXPECT_FALSE(ini.deleteEntry(u"Default"_qs, u"Ключ"_qs));
    EXPECT_FALSE(ini.deleteSection(u"Пещеры"_qs));
    EXPECT_EQ(bytes(), before);
}

// Writes that cannot reach the disk have no effect; reads then give "".
TEST_F(IniFileTest, UnwritablePlaceMakesWritesFailQuietly) {
    // A plain file stands where the path needs a folder. Unlike missing permissions, this also
    // stops a test run as root.
    put("not a folder");
    winlib::IniFile ini(path + QStringLiteral("/Korvella.INI"));
    EXPECT_FALSE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    EXPECT_EQ(ini.readString(u"Default"_qs, u"Language"_qs), QString());
    EXPECT_EQ(bytes(), QByteArray("not a folder"));
}

// Line ends of other editors: CR LF, LF and a lone CR all end a line, and a rewrite uses CR LF.
TEST_F(IniFileTest, LinesEndWithCrLfLfOrALoneCr) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Both give the same lines. In the first, CR CR ends the viewer line and adds a blank one; in
    // the second, the lone CR ends it and the CR LF makes the blank. The last W=1 of the second
    // has no line end and gains one on the rewrite.
    const Case cases[] = {
        {"CR only", "[Default]\rLanguage=E\rExternalViewer=/usr/bin/eog\r\r[Defaults]\rW=1\r"},
        {"mixed", "[Default]\r\nLanguage=E\nExternalViewer=/usr/bin/eog\r\r\n[Defaults]\rW=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.bytes);
        winlib::IniFile ini(path);
        EXPECT_EQ(ini.readString(u"Default"_qs, u"ExternalViewer"_qs), u"/usr/bin/eog"_qs);
        EXPECT_EQ(ini.keys(u"Default"_qs), (QStringList{u"Language"_qs, u"ExternalViewer"_qs}));
        EXPECT_EQ(ini.profileString(u"Defaults"_qs, u"W"_qs), u"1"_qs);
        ASSERT_TRUE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
        EXPECT_EQ(bytes(),
                  QByteArray("[Default]\r\nLanguage=F\r\nExternalViewer=/usr/bin/eog\r\n\r\n[Defaults]\r\nW=1\r\n"));
    }
}

// Files that cannot be read whole as our text give no settings, are never rewritten, and say why.
TEST_F(IniFileTest, UnusableFilesAreRefusedAndKeptAsTheyAre) {
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    // Each ASCII character takes two bytes, the zero second in little endian and first in big
    // endian: "[" becomes 5B 00 or 00 5B.
    for (const char c : QByteArray("[Default]\r\nLanguage=E\r\n")) {
        utf16le += c;
        utf16le += '\0';
        utf16be += '\0';
        utf16be += c;
    }
    QByteArray large("[Default]\r\nLanguage=E\r\n[Padding]\r\n");
    // Runs until the size is above the limit, as a file of exactly kMaxFileSize would not prove
    // the refusal. The current size in the name makes each key different.
    while (large.size() <= winlib::IniFile::kMaxFileSize)
        large += "Key" + QByteArray::number(large.size()) + "=some value\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        winlib::IniProblem::Kind kind;
        const char* says;
    };
    const Case cases[] = {
        {"UTF-16 LE", utf16le, winlib::IniProblem::Utf16, "UTF-16"},
        {"UTF-16 BE", utf16be, winlib::IniProblem::Utf16, "UTF-16"},
        {"15 MB", large, winlib::IniProblem::TooLarge, "too large"},
    };
    std::vector<winlib::IniProblem> reported;
    winlib::IniFile::setReporter([&](const winlib::IniProblem& p) { reported.push_back(p); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.bytes);
        winlib::IniFile ini(path);
        reported.clear();
        // Each of these files does hold Language=E. The empty result shows that nothing is taken
        // from a file that is refused, not even its readable start.
        EXPECT_EQ(ini.readString(u"Default"_qs, u"Language"_qs), QString());
        EXPECT_EQ(winlib::IniFile::lastProblem().kind, c.kind);
        EXPECT_TRUE(winlib::IniFile::lastProblem().text().contains(QLatin1String(c.says)));
        EXPECT_TRUE(ini.sections().isEmpty());
        EXPECT_FALSE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
        EXPECT_FALSE(ini.deleteSection(u"Padding"_qs));
        EXPECT_EQ(winlib::IniFile::lastProblem().kind, c.kind);
        EXPECT_EQ(bytes(), c.bytes);
        // At least one report each for the read, the write and the delete. The number is a lower
        // bound, so further reports pass as long as they are of the same kind.
        ASSERT_GE(reported.size(), 3u);
        for (const winlib::IniProblem& p : reported) EXPECT_EQ(p.kind, c.kind);
    }
    // A folder where the file should be cannot be read: the same.
    QFile::remove(path);
    // The last case's file had to go first, because a folder cannot be made under a name that is
    // taken.
    ASSERT_TRUE(QDir().mkdir(path));
    winlib::IniFile ini(path);
    EXPECT_FALSE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    EXPECT_EQ(winlib::IniFile::lastProblem().kind, winlib::IniProblem::Unreadable);
    EXPECT_TRUE(QFileInfo(path).isDir());
    winlib::IniFile::setReporter({});
}

// Several sections in one change: all of it, or nothing when one step is refused.
TEST_F(IniFileTest, ApplyMakesEveryStepOrNone) {
    put("[Default]\r\nLanguage=E\r\n[SurveyViewers]\r\nTRO=/opt/vt\r\nSVX=/usr/bin/aven\r\n");
    winlib::IniFile ini(path);
    using C = winlib::IniChange;
    const QByteArray before = bytes();
    // The first two steps could be done; the third has Greek letters with no Windows-1252 form.
    // Language must stay E and the old section must stay whole, and the problem text quotes the
    // refused value.
    EXPECT_FALSE(ini.apply({{C::Set, u"Default"_qs, u"Language"_qs, u"F"_qs},
                            {C::DeleteSection, u"SurveyViewers"_qs, {}, {}},
                            {C::Set, u"SurveyViewers"_qs, u"TRO"_qs, u"/home/αβ/vt"_qs}}));
    EXPECT_EQ(winlib::IniFile::lastProblem().kind, winlib::IniProblem::NoCp1252Form);
    EXPECT_TRUE(winlib::IniFile::lastProblem().text().contains(u"/home/αβ/vt"_qs));
    EXPECT_EQ(bytes(), before);
    // The steps work in the order given: the section is dropped with TRO and SVX, then made anew
    // at the end with TH alone. Deleting the missing key does not spoil the change.
    ASSERT_TRUE(ini.apply({{C::Set, u"Default"_qs, u"Language"_qs, u"F"_qs},
                           {C::DeleteSection, u"SurveyViewers"_qs, {}, {}},
                           {C::Set, u"SurveyViewers"_qs, u"TH"_qs, u"/usr/bin/therion"_qs},
                           {C::DeleteKey, u"Default"_qs, u"Missing"_qs, {}}}));
    EXPECT_EQ(bytes(), QByteArray("[Default]\r\nLanguage=F\r\n\r\n[SurveyViewers]\r\nTH=/usr/bin/therion\r\n"));
    // Each character that cannot be stored is listed once, in order of first appearance: the
    // second α is dropped, € fits and is left out, and the bat, a surrogate pair, stays in one
    // piece.
    EXPECT_EQ(winlib::IniFile::unstorable(u"/home/αβα/€\U0001F987"_qs), u"αβ\U0001F987"_qs);
}

// A lock beside the file that cannot be opened makes every write fail and say so (never silently),
// and the file stays as it was.
TEST_F(IniFileTest, ALockThatCannotBeOpenedIsToldNotSilent) {
    put("[Default]\r\nLanguage=E\r\n");
    const QByteArray before = bytes();
    std::vector<winlib::IniProblem> reported;
    winlib::IniFile::setReporter([&](const winlib::IniProblem& p) { reported.push_back(p); });
    winlib::IniFile ini(path);
    // A symbolic link into a folder that does not exist: the lock can be neither opened nor
    // created through it, whatever rights the test runs with.
    ASSERT_TRUE(QFile::link(dir.filePath(u"missing/folder"_qs), path + u".lock"_qs));
    EXPECT_FALSE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    EXPECT_FALSE(ini.deleteEntry(u"Default"_qs, u"Language"_qs));
    EXPECT_EQ(bytes(), before);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].kind, winlib::IniProblem::NoLock);
    EXPECT_TRUE(reported[0].text().contains(path + u".lock"_qs)) << reported[0].text().toStdString();
    {
        // A caller that tells the user itself is not reported for.
        const winlib::IniFile::OwnReport own;
        // While own lives, the reporter stays silent and the count remains 2. lastProblem() is
        // still set, so the caller can find out what to tell.
        EXPECT_FALSE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
        EXPECT_EQ(reported.size(), 2u);
        EXPECT_EQ(winlib::IniFile::lastProblem().kind, winlib::IniProblem::NoLock);
    }
    // A folder in its place: the same, with the system's reason.
    ASSERT_TRUE(QFile::remove(path + u".lock"_qs));
    ASSERT_TRUE(QDir().mkdir(path + u".lock"_qs));
    reported.clear();
    EXPECT_FALSE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, winlib::IniProblem::NoLock);
    EXPECT_FALSE(reported[0].detail.isEmpty());
    EXPECT_EQ(bytes(), before);
    // Once it can be made again, writes go through and say so.
    ASSERT_TRUE(QDir().rmdir(path + u".lock"_qs));
    reported.clear();
    EXPECT_TRUE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    ASSERT_EQ(reported.size(), 1u);
    // A report that tests false stands for success. It still carries the path, so a listener knows
    // which file can be written again.
    EXPECT_FALSE(reported[0]);
    EXPECT_EQ(reported[0].path, path);
    winlib::IniFile::setReporter({});
}

// A full disk (a tiny tmpfs in a mount namespace of its own): every kind of settings write fails,
// is reported, and leaves Korvella.INI and Filter.INI byte for byte.
TEST_F(IniFileTest, AFullDiskFailsEveryWriteAndKeepsTheFiles) {
    QTemporaryDir originals, mountPoint;
    ASSERT_TRUE(originals.isValid() && mountPoint.isValid());
    const auto write = [&](const char* name, const QByteArray& b) {
        QFile f(originals.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    // Default comes first and SurveyViewers last, the two places from which the child's deletes
    // take their names.
    QByteArray korvella(
        "[Default]\r\nLanguage=E\r\nUseXPThemes=1\r\nExternalViewer=/usr/bin/eog\r\n\r\n[Defaults]\r\n");
    for (int i = 0; i < 40; ++i)
        korvella += "WindowWidth_WIN" + QByteArray::number(i) + "=" + QByteArray::number(600 + i) + "\r\n";
    korvella += "\r\n[SurveyViewers]\r\nTRO=/opt/vtopo/vt\r\n";
    write("Korvella.INI", korvella);
    // This file has no [Default], so the child's writes to that section must add it here, while in
    // the other file they change or extend one that exists.
    write("Filter.INI",
          "[BasicFilters]\r\nDeep=CADEPTH > 100\r\nBelgium=CACYCODE = 'BE'\r\nLong=CADEV > 1000\r\n"
          "[ExtraFilters]\r\nDeep=\r\nBelgium=\r\nLong=\r\n");
    // The lock files exist already, as after any earlier write.
    write("Korvella.INI.lock", {});
    // The child compares folder listings, so a lock file first made during its run could be taken
    // for a leftover.
    write("Filter.INI.lock", {});
    // $1 is the mount point, $2 the originals and $3 this binary. The copies must be made before
    // dd fills the rest; dd ends by running out of space, so its failure is let through despite
    // set -e. With exec the child replaces the shell and its exit code becomes that of the
    // process.
    const QString script = QStringLiteral(
        "set -e; mount -t tmpfs -o size=64k kvfull \"$1\"; cp -p \"$2\"/* \"$1\"/; "
        "dd if=/dev/zero of=\"$1/fill\" bs=1k 2>/dev/null || true; "
        "exec \"$3\" --kv-child kv-ini-full-disk \"$1\" \"$2\"");
    QProcess p;
    // The child prints its faults to stderr; merging the channels brings them into the readAll()
    // of the exit code check.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The private mount namespace keeps the tmpfs out of sight of the rest of the system and drops
    // it when the last process in it ends. This takes the right to mount; without it unshare fails
    // and the exit code is not 0. The second "sh" fills $0, so the paths start at $1.
    p.start(u"unshare"_qs, {u"--mount"_qs, u"--propagation"_qs, u"private"_qs, u"sh"_qs, u"-c"_qs, script, u"sh"_qs,
                            mountPoint.path(), originals.path(), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(p.waitForStarted()) << "unshare (util-linux) is needed";
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    EXPECT_TRUE(QDir(mountPoint.path()).isEmpty());  // the mount stayed in its namespace
}

}  // namespace
