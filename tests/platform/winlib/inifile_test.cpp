#include "winlib/inifile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <thread>

#include "tests/support/qt_test.h"

namespace {

// `--kv-child kv-ini-writer FILE PREFIX COUNT`: writes COUNT distinct keys, each with its own object.
int iniWriter(int argc, char** argv) {
    if (argc != 4) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]), prefix = QString::fromLatin1(argv[2]);
    const int count = std::atoi(argv[3]);
    int failed = 0;
    for (int i = 0; i < count; ++i)
        failed += !winlib::IniFile(path).writeString(u"Race"_qs, prefix + QString::number(i), QString::number(i));
    return failed == 0 ? 0 : 1;
}
const kvtest::ChildCommand registeredWriter("kv-ini-writer", iniWriter);

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Korvella.INI"));

    void put(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniFileTest, MissingFileIsCreatedByTheFirstWriteInWindowsForm) {
    winlib::IniFile ini(path);
    EXPECT_EQ(ini.profileString(u"Default"_qs, u"Language"_qs), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    ASSERT_TRUE(ini.writeString(u"Default"_qs, u"Place"_qs, u"Grotte de l'Ours à Méaudre"_qs));
    EXPECT_EQ(bytes(), QByteArray("[Default]\r\nLanguage=F\r\nPlace=Grotte de l'Ours \xE0 M\xE9" "audre\r\n"));
    EXPECT_EQ(ini.readString(u"default"_qs, u"place"_qs), u"Grotte de l'Ours à Méaudre"_qs);
}

TEST_F(IniFileTest, NamesMatchWithoutCaseAndTheFileKeepsItsSpellingOrderAndComments) {
    put("; settings\r\n[Default]\r\nLanguage=E\r\n; the viewer\r\nExternalViewer=/usr/bin/eog\r\n\r\n[Defaults]\r\nBarWidth_HOOFDSHELLWIN=180\r\n");
    winlib::IniFile ini(path);
    EXPECT_EQ(ini.readString(u"DEFAULT"_qs, u"language"_qs), u"E"_qs);
    ASSERT_TRUE(ini.writeString(u"default"_qs, u"LANGUAGE"_qs, u"S"_qs));
    ASSERT_TRUE(ini.writeString(u"DEFAULT"_qs, u"ReindexAtStart"_qs, u"1"_qs));
    ASSERT_TRUE(ini.writeString(u"ColWidth_CAVEBROWSERWIN"_qs, u"CANAME"_qs, u"120"_qs));
    EXPECT_EQ(bytes(), QByteArray("; settings\r\n[Default]\r\nLanguage=S\r\n; the viewer\r\nExternalViewer=/usr/bin/eog\r\n"
                                  "ReindexAtStart=1\r\n\r\n[Defaults]\r\nBarWidth_HOOFDSHELLWIN=180\r\n"
                                  "\r\n[ColWidth_CAVEBROWSERWIN]\r\nCANAME=120\r\n"));
    EXPECT_EQ(ini.keys(u"default"_qs), (QStringList{u"Language"_qs, u"ExternalViewer"_qs, u"ReindexAtStart"_qs}));
    EXPECT_EQ(ini.sections(), (QStringList{u"Default"_qs, u"Defaults"_qs, u"ColWidth_CAVEBROWSERWIN"_qs}));
}

TEST_F(IniFileTest, SeveralValuesAreOneChangeOfTheFileOrNone) {
    put("[LastSaveValues]\r\nSavCaZmethod=GPS\r\n; kept\r\n\r\n[Other]\r\nA=1\r\n");
    winlib::IniFile ini(path);
    ASSERT_TRUE(ini.writeStrings(u"lastsavevalues"_qs, {{u"SavCaCyCode"_qs, u"BE"_qs},
                                                         {u"SAVCAZMETHOD"_qs, u"Map"_qs},
                                                         {u"SavCaLocal"_qs, u"Han-sur-Lesse"_qs}}));
    EXPECT_EQ(bytes(), QByteArray("[LastSaveValues]\r\nSavCaZmethod=Map\r\nSavCaCyCode=BE\r\nSavCaLocal=Han-sur-Lesse\r\n"
                                  "; kept\r\n\r\n[Other]\r\nA=1\r\n"));
    // A new section, and a value the file cannot hold refusing the whole change.
    ASSERT_TRUE(ini.writeStrings(u"New"_qs, {{u"X"_qs, u"1"_qs}, {u"Y"_qs, u"2"_qs}}));
    const QByteArray before = bytes();
    EXPECT_TRUE(before.endsWith("\r\n[New]\r\nX=1\r\nY=2\r\n"));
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
    EXPECT_EQ(ini.readString(u"Default"_qs, u"ExternalViewer"_qs), u"/opt/my viewer"_qs);
    EXPECT_EQ(bytes(), QByteArray("[Default]\r\nExternalViewer=  \"/opt/my viewer\"  \r\n"));
}

TEST_F(IniFileTest, ValuesLoseSurroundingBlanksAndOnePairOfQuotes) {
    put("[S]\r\na =  x y  \r\nb=\"quoted\"\r\nc='single'\r\nd=\"open\r\ne=\"a\"b\"\r\nf=\r\n\tg\t=\tv\t\r\nh=trailing   \r\n");
    winlib::IniFile ini(path);
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a", u"x y"}, {u"b", u"quoted"}, {u"c", u"single"}, {u"d", u"\"open"},
        {u"e", u"a\"b"}, {u"f", u""},     {u"g", u"v"},       {u"h", u"trailing"},
    };
    for (const auto& [key, value] : cases)
        EXPECT_EQ(ini.readString(u"S"_qs, QString::fromUtf16(key)), QString::fromUtf16(value)) << QString::fromUtf16(key).toStdString();
}

TEST_F(IniFileTest, DeletesKeysAndSections) {
    put("[Default]\r\nProgramDir=C:\\K\\\r\nLanguage=F\r\nTempDir=x\r\n[SurveyViewers]\r\nTRO=a\r\nXVI=b\r\n[surveyviewers]\r\nDAT=c\r\n[Defaults]\r\nW=1\r\n");
    winlib::IniFile ini(path);
    ASSERT_TRUE(ini.deleteEntry(u"DEFAULT"_qs, u"programdir"_qs));
    ASSERT_TRUE(ini.deleteEntry(u"Default"_qs, u"TempDir"_qs));
    ASSERT_TRUE(ini.deleteEntry(u"Default"_qs, u"NotThere"_qs));
    ASSERT_TRUE(ini.deleteEntry(u"NoSection"_qs, u"NotThere"_qs));
    ASSERT_TRUE(ini.deleteSection(u"SURVEYVIEWERS"_qs));
    EXPECT_EQ(bytes(), QByteArray("[Default]\r\nLanguage=F\r\n[Defaults]\r\nW=1\r\n"));
    EXPECT_TRUE(ini.keys(u"SurveyViewers"_qs).isEmpty());
}

TEST_F(IniFileTest, WrittenValuesCannotMakeLinesOfTheirOwnAndBadNamesAreRefused) {
    winlib::IniFile ini(path);
    ASSERT_TRUE(ini.writeString(u"BasicFilters"_qs, u"Mine"_qs, u"CACYCODE='F'\r\n[Default]\nLanguage=X"_qs));
    EXPECT_EQ(ini.sections(), QStringList{u"BasicFilters"_qs});
    EXPECT_EQ(ini.readString(u"BasicFilters"_qs, u"Mine"_qs), u"CACYCODE='F'  [Default] Language=X"_qs);
    for (const char16_t* key : {u"a=b", u"", u"  ", u"[x", u";x", u"a\nb"}) EXPECT_FALSE(ini.writeString(u"S"_qs, QString::fromUtf16(key), u"v"_qs)) << QString::fromUtf16(key).toStdString();
    for (const char16_t* sec : {u"a]b", u"", u"a\rb"}) EXPECT_FALSE(ini.writeString(QString::fromUtf16(sec), u"k"_qs, u"v"_qs)) << QString::fromUtf16(sec).toStdString();
    EXPECT_EQ(ini.sections(), QStringList{u"BasicFilters"_qs});
}

TEST_F(IniFileTest, LongValuesAreCutOnReadOnly) {
    winlib::IniFile ini(path);
    const QString longValue(3000, u'x');
    ASSERT_TRUE(ini.writeString(u"S"_qs, u"k"_qs, longValue));
    EXPECT_EQ(ini.readString(u"S"_qs, u"k"_qs), QString(2047, u'x'));
    EXPECT_EQ(ini.profileString(u"S"_qs, u"k"_qs), longValue);
}

TEST_F(IniFileTest, DatesAsYearMonthDay) {
    winlib::IniFile ini(path);
    ASSERT_TRUE(ini.writeDate(u"LastSaveValues"_qs, u"SavDate"_qs, QDate(2009, 3, 17)));
    EXPECT_EQ(ini.readString(u"LastSaveValues"_qs, u"SavDate"_qs), u"20090317"_qs);
}

TEST_F(IniFileTest, FirstOfDuplicateSectionsAndKeysCounts) {
    put("[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\nj=4\r\n");
    winlib::IniFile ini(path);
    EXPECT_EQ(ini.readString(u"A"_qs, u"k"_qs), u"1"_qs);
    EXPECT_EQ(ini.profileString(u"A"_qs, u"j"_qs), std::nullopt);
    EXPECT_EQ(ini.keys(u"A"_qs), QStringList{u"k"_qs});
    ASSERT_TRUE(ini.writeString(u"a"_qs, u"K"_qs, u"9"_qs));
    EXPECT_EQ(bytes(), QByteArray("[A]\r\nk=9\r\nk=2\r\n[a]\r\nk=3\r\nj=4\r\n"));
}

// A damaged file is read as far as it goes and everything in it survives a write.
TEST_F(IniFileTest, DamagedFileIsReadAsFarAsItGoes) {
    QByteArray junk("\xEF\xBB\xBF[Default]\nLanguage=E\r\n\x00\x01\xFF garbage without equals\n[Broken\n=no key\n"
                    "Key with \x81 byte=\x8D\x90\n[Defaults]\rW=1\n", 100);
    junk += QByteArray(5000, '\xA7');  // a long line without end
    put(junk);
    winlib::IniFile ini(path);
    EXPECT_EQ(ini.readString(u"Default"_qs, u"Language"_qs), u"E"_qs);
    EXPECT_EQ(ini.keys(u"Broken"_qs), QStringList{u"Key with \u0081 byte"_qs});
    EXPECT_EQ(ini.sections(), (QStringList{u"Default"_qs, u"Broken"_qs, u"Defaults"_qs}));
    ASSERT_TRUE(ini.writeString(u"Default"_qs, u"ReindexAtStart"_qs, u"1"_qs));
    const QByteArray after = bytes();
    EXPECT_TRUE(after.contains(QByteArray("\x00\x01\xFF garbage without equals\r\n", 27)));
    EXPECT_TRUE(after.contains("Key with \x81 byte=\x8D\x90\r\n"));
    EXPECT_TRUE(after.contains(QByteArray(5000, '\xA7')));
    EXPECT_TRUE(after.contains("Language=E\r\nReindexAtStart=1\r\n"));
}

TEST_F(IniFileTest, BinaryGarbageNeverCrashes) {
    QByteArray data;
    quint32 x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        const char pick[] = "[]=;\r\n \tab\"'";
        data += (x >> 24) % 3 ? pick[(x >> 8) % (sizeof pick - 1)] : char(x >> 16);
    }
    put(data);
    winlib::IniFile ini(path);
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
    a.start(QCoreApplication::applicationFilePath(), {u"--kv-child"_qs, u"kv-ini-writer"_qs, path, u"A"_qs, u"200"_qs});
    b.start(QCoreApplication::applicationFilePath(), {u"--kv-child"_qs, u"kv-ini-writer"_qs, path, u"B"_qs, u"200"_qs});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    winlib::IniFile ini(path);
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
    const Case cases[] = {
        {u"Default", u"DBFFiles", u"/home/caver/Пещеры/", false},   // Cyrillic folder name
        {u"Default", u"DBFFiles", u"/home/caver/洞窟/", false},
        {u"Default", u"DBFFiles", u"/home/caver/Jaskinia Łokietka/", false},
        {u"Пещеры", u"DBFFiles", u"/x/", false},
        {u"Default", u"Ключ", u"/x/", false},
        {u"Default", u"DBFFiles", u"/home/caver/Gouffre Berger € Œuvre/", true},  // in Windows-1252
    };
    for (const Case& c : cases) {
        winlib::IniFile ini(path);
        const QString section = QString::fromUtf16(c.section), key = QString::fromUtf16(c.key), value = QString::fromUtf16(c.value);
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(ini.writeString(section, key, value), c.stored);
        if (c.stored) {
            EXPECT_EQ(ini.readString(section, key), value);
            put(before);
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(ini.readString(section, key), section == u"Default"_qs && key == u"DBFFiles"_qs ? u"/home/caver/DBFFiles/"_qs : QString());
        EXPECT_EQ(bytes(), before);  // a read's write-back is refused alike
    }
    winlib::IniFile ini(path);
    EXPECT_FALSE(ini.deleteEntry(u"Default"_qs, u"Ключ"_qs));
    EXPECT_FALSE(ini.deleteSection(u"Пещеры"_qs));
    EXPECT_EQ(bytes(), before);
}

// Writes that cannot reach the disk have no effect; reads then give "".
TEST_F(IniFileTest, UnwritablePlaceMakesWritesFailQuietly) {
    put("not a folder");
    winlib::IniFile ini(path + QStringLiteral("/Korvella.INI"));
    EXPECT_FALSE(ini.writeString(u"Default"_qs, u"Language"_qs, u"F"_qs));
    EXPECT_EQ(ini.readString(u"Default"_qs, u"Language"_qs), QString());
    EXPECT_EQ(bytes(), QByteArray("not a folder"));
}

}  // namespace
