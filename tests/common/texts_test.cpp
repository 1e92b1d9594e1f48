#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include "common/texts.h"

namespace {

const QString kEnglish = QStringLiteral(KV_PROGRAM_DIR "/KVEnglish.DLL");

// Puts the English library in place for the lookups of one test and takes it away afterwards.
class EnglishLoaded : public ::testing::Test {
protected:
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    void SetUp() override {
        QString error;
        LanguageLibraryHandle = kv::LanguageLibrary::load(kEnglish, &error);
        ASSERT_NE(LanguageLibraryHandle, nullptr) << error.toStdString();
    }
    void TearDown() override { LanguageLibraryHandle = saved; }
};

TEST_F(EnglishLoaded, LookupsAndTheirFallbacks) {
    struct Case {
        int n;
        const char16_t* keltxt;
        const char16_t* direct;
    };
    const Case cases[] = {
        {1005, u"Close ", u"Close "},
        {1008, u"Save       ", u"Save       "},
        {4085, u" ", u" "},
        {4080, u"Il faut redémarrer Korvella maintenant!  Please restart Korvella now!", nullptr},
        {6004, u"Code_Convertisseur", u"Code_Convertisseur"},
        {1213, u"T1213$", u"T1213"},  // free inside a range
        {2000, u"T2000$", u"T2000"},  // outside every range
        {9999, u"T9999$", u"T9999"},
        {-5, u"T-5$", u"T-5"},
        {0, u"T0$", u"T0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KELTXT(c.n), QString::fromUtf16(c.keltxt)) << c.n;
        if (c.direct) {
            EXPECT_EQ(KELTXTDIRECT(c.n), QString::fromUtf16(c.direct)) << c.n;
        }
    }
    EXPECT_EQ(KELTXT(QVariant(1005)), QStringLiteral("Close "));
    EXPECT_EQ(KELTXT(QVariant(1005.0)), QStringLiteral("Close "));
    EXPECT_EQ(KELTXT(QVariant(qlonglong(1020))), QStringLiteral("Close this window "));
    EXPECT_EQ(KELTXT(QVariant(qlonglong(5000000000))), QStringLiteral("T5000000000$"));
    // Not a number: a single blank, whatever the text looks like.
    for (const QVariant& v : {QVariant(QStringLiteral("1005")), QVariant(), QVariant(true), QVariant(QStringLiteral("abc"))})
        EXPECT_EQ(KELTXT(v), QStringLiteral(" ")) << v.typeName();
}

TEST_F(EnglishLoaded, FreedLibraryAnswersWithTheFallback) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("KVEnglish.DLL"));
    ASSERT_TRUE(QFile::copy(kEnglish, copy));
    kv::LanguageLibrary* lib = kv::LanguageLibrary::load(copy);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->count(), 1003);
    EXPECT_EQ(kv::directText(lib, 1005), QStringLiteral("Close "));
    lib->free();
    EXPECT_EQ(kv::directText(lib, 1005), QStringLiteral("T1005"));
    EXPECT_EQ(kv::directText(nullptr, 1005), QStringLiteral("T1005"));
}

TEST(NoLibrary, EveryLookupFallsBack) {
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    LanguageLibraryHandle = nullptr;
    EXPECT_EQ(KELTXT(1005), QStringLiteral("T1005$"));
    EXPECT_EQ(KELTXTDIRECT(7000), QStringLiteral("T7000"));
    EXPECT_EQ(KELTXT(QVariant(QStringLiteral("x"))), QStringLiteral(" "));
    LanguageLibraryHandle = saved;
}

TEST(LoadLanguageLibrary, RefusesWhatIsNoTextLibrary) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("KVFrench.DLL"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MZ this is not a library at all");
    f.close();
    const QString otherLibrary = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    for (const QString& path : {dir.filePath(QStringLiteral("missing.DLL")), garbage, dir.path(), otherLibrary}) {
        QString error;
        EXPECT_EQ(kv::LanguageLibrary::load(path, &error), nullptr) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
