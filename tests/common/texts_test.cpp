/*
 * Checks text lookups by number, the fallback texts given when a number or the library is missing,
 * and the loader's refusal of unsuitable files. KELTXT and KELTXTDIRECT read the global
 * LanguageLibraryHandle, so tests that change it put the old value back, while kv::directText
 * takes its library as an argument. The damage test finds where the ELF file stores the addends of
 * its relocations, alters copies of the file there or at random places, and loads each copy.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <cstring>
#include <iostream>
#include <random>
#include <vector>

#include "common/texts.h"

namespace {

// KV_PROGRAM_DIR has to be a string literal, because it is joined to the file name at compile
// time.
const QString kEnglish = QStringLiteral(KV_PROGRAM_DIR "/KVEnglish.DLL");

// Puts the English library in place for the lookups of one test and takes it away afterwards.
class EnglishLoaded : public ::testing::Test {
protected:
    // Taken when the fixture is constructed, before SetUp replaces the handle. GoogleTest runs
    // TearDown even after a failed ASSERT in SetUp, so the old handle returns in that case too.
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    void SetUp() override {
        QString error;
        LanguageLibraryHandle = kv::LanguageLibrary::load(kEnglish, &error);
        ASSERT_NE(LanguageLibraryHandle, nullptr) << error.toStdString();
    }
    void TearDown() override { LanguageLibraryHandle = saved; }
};

// A number without a text falls back to T and the number, and KELTXT alone adds a dollar sign:
// 1213 gives T1213$ from KELTXT and T1213 from KELTXTDIRECT.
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
        // A null direct text leaves KELTXTDIRECT unchecked for that number, as for 4080.
        if (c.direct) {
            EXPECT_EQ(KELTXTDIRECT(c.n), QString::fromUtf16(c.direct)) << c.n;
        }
    }
    EXPECT_EQ(KELTXT(QVariant(1005)), QStringLiteral("Close "));
    EXPECT_EQ(KELTXT(QVariant(1005.0)), QStringLiteral("Close "));
    EXPECT_EQ(KELTXT(QVariant(qlonglong(1020))), QStringLiteral("Close this window "));
    // The number does not fit in 32 bits; cut down to them it would read 705032704.
    EXPECT_EQ(KELTXT(QVariant(qlonglong(5000000000))), QStringLiteral("T5000000000$"));
    // Not a number: a single blank, whatever the text looks like.
    for (const QVariant& v :
         {QVariant(QStringLiteral("1005")), QVariant(), QVariant(true), QVariant(QStringLiteral("abc"))})
        EXPECT_EQ(KELTXT(v), QStringLiteral(" ")) << v.typeName();
}

TEST_F(EnglishLoaded, FreedLibraryAnswersWithTheFallback) {
    QTemporaryDir dir;
    // A copy under its own path, so that the library freed below is not the one the fixture put in
    // place.
    const QString copy = dir.filePath(QStringLiteral("KVEnglish.DLL"));
    ASSERT_TRUE(QFile::copy(kEnglish, copy));
    kv::LanguageLibrary* lib = kv::LanguageLibrary::load(copy);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->count(), 1003);
    EXPECT_EQ(kv::directText(lib, 1005), QStringLiteral("Close "));
    lib->free();
    // The object must stay usable after free(): it answers like a null library instead of reading
    // released texts.
    EXPECT_EQ(kv::directText(lib, 1005), QStringLiteral("T1005"));
    EXPECT_EQ(kv::directText(nullptr, 1005), QStringLiteral("T1005"));
}

TEST(NoLibrary, EveryLookupFallsBack) {
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    // The checks below are EXPECTs, which carry on after a failure, so the line restoring the
    // handle is still reached.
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
    // A genuine shared library, so being loadable is not enough to be accepted; it has to hold the
    // texts.
    const QString otherLibrary = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    for (const QString& path : {dir.filePath(QStringLiteral("missing.DLL")), garbage, dir.path(), otherLibrary}) {
        // Fresh for each path, so a message left from the previous one cannot hide a missing
        // message.
        QString error;
        EXPECT_EQ(kv::LanguageLibrary::load(path, &error), nullptr) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

// The file offsets of the addends of a module's RELA relocations, read through its program headers.
std::vector<qsizetype> relocationAddends(const QByteArray& elf) {
    auto u64 = [&](qsizetype at) {
        quint64 v = 0;
        // A field past the end of a damaged library reads as zero.
        if (at >= 0 && at <= elf.size() - 8) std::memcpy(&v, elf.constData() + at, 8);
        return v;
    };
    // Unlike u64 this has no check for the end of the data, so the caller must pass at least a
    // whole ELF header.
    auto u16 = [&](qsizetype at) { return quint16(uchar(elf[at]) | uchar(elf[at + 1]) << 8); };
    struct Load {
        quint64 offset, vaddr, filesz;
    };
    std::vector<Load> loads;
    quint64 dynamic = 0, dynamicSize = 0;
    // In a 64-bit ELF header the program header table's offset is at 32, the size of one entry at
    // 54 and their number at 56. Type 1 is a loadable segment and type 2 the dynamic section.
    for (int i = 0; i < u16(56); ++i) {
        const qsizetype ph = qsizetype(u64(32)) + i * u16(54);
        const quint32 type = quint32(u64(ph));
        if (type == 1) loads.push_back({u64(ph + 8), u64(ph + 16), u64(ph + 32)});
        if (type == 2) dynamic = u64(ph + 8), dynamicSize = u64(ph + 32);
    }
    // Turns a virtual address into a file offset: with a segment at address 0x2000 stored from
    // offset 0x1000, 0x2010 becomes 0x1010. An address that no segment takes from the file gives
    // -1.
    auto fileOf = [&](quint64 vaddr) -> qsizetype {
        for (const Load& l : loads)
            if (vaddr >= l.vaddr && vaddr < l.vaddr + l.filesz) return qsizetype(l.offset + vaddr - l.vaddr);
        return -1;
    };
    quint64 rela = 0, relaSize = 0;
    // Dynamic entries are a tag and a value of 8 bytes each. Tag 7 holds the address of the RELA
    // table and tag 8 its size in bytes.
    for (quint64 d = dynamic; d + 16 <= dynamic + dynamicSize; d += 16) {
        if (u64(qsizetype(d)) == 7) rela = u64(qsizetype(d) + 8);
        if (u64(qsizetype(d)) == 8) relaSize = u64(qsizetype(d) + 8);
    }
    std::vector<qsizetype> out;
    const qsizetype at = fileOf(rela);
    // An entry is 24 bytes with the addend in its last 8, so a table at 0x600 gives 0x610, 0x628
    // and so on. Without a table relaSize stays 0 and the result is empty.
    for (quint64 r = 0; at >= 0 && r < relaSize; r += 24) out.push_back(at + qsizetype(r) + 16);
    return out;
}

// A damaged library is refused, or loaded with every text readable; it never crashes the program
// (under the sanitizers a text read outside the library fails the run).
TEST(LoadLanguageLibrary, ADamagedLibraryIsRefusedOrEveryTextLiesInsideIt) {
    QFile english(kEnglish);
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QByteArray sound = english.readAll();
    const std::vector<qsizetype> addends = relocationAddends(sound);
    // Also ensures that the fixed indexes used below exist.
    ASSERT_GT(addends.size(), 1000u) << "one relocation per text";
    QTemporaryDir dir;
    int made = 0;
    auto load = [&](const QByteArray& bytes) {
        // A new name for each copy, so no write lands on a file that an earlier load may still be
        // using.
        const QString path = dir.filePath(QStringLiteral("KVEnglish%1.DLL").arg(++made));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        return kv::LanguageLibrary::load(path);
    };
    auto moved = [&](std::size_t which, qint64 by) {
        QByteArray bytes = sound;
        quint64 v = 0;
        std::memcpy(&v, bytes.constData() + addends[which], 8);
        // Unsigned addition wraps, so a negative distance moves the addend down.
        v += quint64(by);
        std::memcpy(bytes.data() + addends[which], &v, 8);
        return bytes;
    };
    // Every addend moved, one text moved past the end of the module, to its last byte: refused.
    QByteArray allMoved = sound;
    // Byte 3 of a little-endian value holds bits 24 to 31, so 0x40 flips bit 30: 0x1234 becomes
    // 0x40001234, one GiB further on.
    for (qsizetype at : addends) allMoved[at + 3] = char(allMoved[at + 3] ^ 0x40);
    EXPECT_EQ(load(allMoved), nullptr) << "texts moved out of the library";
    // A single text out of place is enough for refusal, whether one GiB too far or, in the next
    // check, one MiB too early.
    EXPECT_EQ(load(moved(addends.size() / 2, qint64(1) << 30)), nullptr);
    EXPECT_EQ(load(moved(7, -(qint64(1) << 20))), nullptr);
    // Shows that the refusals above come from the damage and not from the way load() writes its
    // copies.
    EXPECT_NE(load(sound), nullptr) << "the sound library still loads";

    // Random damage: a few bytes anywhere, or an addend moved a little.
    std::mt19937 random(20240523);
    int refused = 0;
    for (int round = 0; round < 120; ++round) {
        // Odd rounds move one addend by -2048 to 2047 bytes, which may still point inside the
        // library; even rounds overwrite up to four bytes of a sound copy.
        QByteArray bytes = round % 2 ? moved(random() % addends.size(), qint64(random() % 4096) - 2048) : sound;
        if (round % 2 == 0)
            for (int n = 0; n < 4; ++n) bytes[qsizetype(random() % quint32(bytes.size()))] = char(random());
        const kv::LanguageLibrary* lib = load(bytes);
        if (!lib) {
            ++refused;
            continue;
        }
        // The reading itself is the check, so the texts are dropped. The range also takes in
        // numbers that have no text.
        for (int number = 0; number < 10000; ++number) (void)lib->text(number);
    }
    // Printed and not asserted, since refusing and loading are both allowed outcomes.
    std::cout << "random damages refused: " << refused << " of 120" << std::endl;
}

}  // namespace
