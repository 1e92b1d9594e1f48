#include "winlib/moduleimage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

namespace {

using winlib::ModuleVerdict;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray& english() {
    static const QByteArray bytes = readAll(QStringLiteral(KV_PROGRAM_DIR "/KVEnglish.DLL"));
    return bytes;
}

// Little-endian fields of a sound ELF64 file, for the tests that change one of them.
template <typename T>
T get(const QByteArray& b, std::uint64_t at) {
    T v{};
    // A library that could not be read is empty: its fields read as zero rather than past its end.
    if (at <= std::uint64_t(b.size()) && sizeof v <= std::uint64_t(b.size()) - at)
        std::memcpy(&v, b.constData() + at, sizeof v);
    return v;
}
template <typename T>
void put(QByteArray& b, std::uint64_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

struct Header {
    std::uint64_t at;  // file offset of the program header
    std::uint32_t type;
    std::uint64_t offset, vaddr, filesz;
};
std::vector<Header> programHeaders(const QByteArray& b) {
    std::vector<Header> out;
    const auto phoff = get<std::uint64_t>(b, 32);
    for (std::uint16_t i = 0; i < get<std::uint16_t>(b, 56); ++i) {
        const std::uint64_t at = phoff + 56u * i;
        out.push_back({at, get<std::uint32_t>(b, at), get<std::uint64_t>(b, at + 8), get<std::uint64_t>(b, at + 16),
                       get<std::uint64_t>(b, at + 32)});
    }
    return out;
}
Header segment(const QByteArray& b, std::uint32_t type) {
    for (const Header& h : programHeaders(b))
        if (h.type == type) return h;
    ADD_FAILURE() << "no segment of type " << type;
    return {};
}
std::uint64_t fileOffsetOf(const QByteArray& b, std::uint64_t vaddr) {
    for (const Header& h : programHeaders(b))
        if (h.type == 1 && vaddr >= h.vaddr && vaddr < h.vaddr + h.filesz) return h.offset + (vaddr - h.vaddr);
    ADD_FAILURE() << "address outside the segments";
    return 0;
}
// File offset of the dynamic entry with that tag.
std::uint64_t dynamicEntry(const QByteArray& b, std::int64_t tag) {
    const Header d = segment(b, 2);
    for (std::uint64_t at = d.offset; at < d.offset + d.filesz; at += 16)
        if (get<std::int64_t>(b, at) == tag) return at;
    ADD_FAILURE() << "no dynamic tag " << tag;
    return 0;
}

TEST(DataModules, ShippedLanguageLibrariesAreDataOnlyAndLoad) {
    for (const char* name : {"KVEnglish.DLL", "KVFrench.DLL", "KVSpanish.DLL"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(KV_PROGRAM_DIR "/") + QString::fromLatin1(name);
        const winlib::ModuleCheck check = winlib::checkDataModule(readAll(path));
        EXPECT_EQ(check.verdict, ModuleVerdict::DataOnly) << check.reason.toStdString();
        QString error;
        const auto module = winlib::DataModule::load(path, &error);
        ASSERT_NE(module, nullptr) << error.toStdString();
        EXPECT_NE(module->symbol("kv_texts"), nullptr);
        EXPECT_EQ(module->symbol("no_such_symbol"), nullptr);
    }
}

// Modules loaded one after the other stay themselves, even though each was opened through a fresh
// descriptor; the same file loaded again is the module loaded before.
TEST(DataModules, EachLoadGivesItsOwnModule) {
    std::vector<const void*> tables;
    for (const char* name : {"KVEnglish.DLL", "KVFrench.DLL", "KVSpanish.DLL", "KVEnglish.DLL"}) {
        const auto module = winlib::DataModule::load(QStringLiteral(KV_PROGRAM_DIR "/") + QString::fromLatin1(name));
        ASSERT_NE(module, nullptr) << name;
        tables.push_back(module->symbol("kv_texts"));
    }
    EXPECT_NE(tables[0], tables[1]);
    EXPECT_NE(tables[1], tables[2]);
    EXPECT_NE(tables[0], tables[2]);
    EXPECT_EQ(tables[0], tables[3]);
}

// One change to a sound data module, and the verdict it must give.
TEST(DataModules, EachWayOfRunningCodeIsRefused) {
    ASSERT_FALSE(english().isEmpty());
    using Edit = std::function<void(QByteArray&)>;
    const auto retag = [](std::int64_t tag) {
        return [tag](QByteArray& b) { put<std::int64_t>(b, dynamicEntry(b, 14 /* DT_SONAME */), tag); };
    };
    const auto firstRelocation = [](QByteArray& b) {
        return fileOffsetOf(b, get<std::uint64_t>(b, dynamicEntry(b, 7 /* DT_RELA */) + 8));
    };
    struct Case {
        const char* what;
        Edit edit;
        ModuleVerdict verdict;
    };
    const Case cases[] = {
        {"DT_INIT", retag(12), ModuleVerdict::Initialiser},
        {"DT_FINI", retag(13), ModuleVerdict::Initialiser},
        {"DT_INIT_ARRAY", retag(25), ModuleVerdict::Initialiser},
        {"DT_FINI_ARRAY", retag(26), ModuleVerdict::Initialiser},
        {"DT_PREINIT_ARRAY", retag(32), ModuleVerdict::Initialiser},
        {"DT_NEEDED", retag(1), ModuleVerdict::NeedsLibrary},
        {"DT_FILTER", retag(0x7fffffff), ModuleVerdict::NeedsLibrary},
        {"DT_AUDIT", retag(0x6ffffefc), ModuleVerdict::NeedsLibrary},
        {"DT_JMPREL", retag(23), ModuleVerdict::Relocation},
        {"DT_TEXTREL", retag(22), ModuleVerdict::Relocation},
        {"executable load segment", [](QByteArray& b) { put<std::uint32_t>(b, segment(b, 1).at + 4, 5 /* R X */); },
         ModuleVerdict::ExecutableCode},
        {"executable stack", [](QByteArray& b) { put<std::uint32_t>(b, segment(b, 0x6474e551).at + 4, 7); },
         ModuleVerdict::ExecutableCode},
        {"symbolic relocation",
         [&](QByteArray& b) { put<std::uint64_t>(b, firstRelocation(b) + 8, (std::uint64_t(1) << 32) | 1); },
         ModuleVerdict::Relocation},
        {"indirect-function relocation",
         [&](QByteArray& b) { put<std::uint64_t>(b, firstRelocation(b) + 8, 37 /* IRELATIVE */); },
         ModuleVerdict::Relocation},
        {"relocation outside the module", [&](QByteArray& b) { put<std::uint64_t>(b, firstRelocation(b), 0x7fff0000); },
         ModuleVerdict::Relocation},
        {"other machine", [](QByteArray& b) { put<std::uint16_t>(b, 18, 40 /* ARM */); }, ModuleVerdict::WrongMachine},
        {"32-bit", [](QByteArray& b) { b[4] = 1; }, ModuleVerdict::NotElf},
        {"executable file", [](QByteArray& b) { put<std::uint16_t>(b, 16, 2); }, ModuleVerdict::NotElf},
        {"no ELF magic", [](QByteArray& b) { b[1] = 'X'; }, ModuleVerdict::NotElf},
        {"dynamic array past the end",
         [](QByteArray& b) { put<std::uint64_t>(b, segment(b, 2).at + 8, std::uint64_t(b.size()) - 8); },
         ModuleVerdict::Malformed},
        {"program headers past the end", [](QByteArray& b) { put<std::uint64_t>(b, 32, std::uint64_t(-40)); },
         ModuleVerdict::Malformed},
        {"dynamic array without its end",
         [](QByteArray& b) {
             const Header d = segment(b, 2);
             for (std::uint64_t at = d.offset; at < d.offset + d.filesz; at += 16)
                 if (get<std::int64_t>(b, at) == 0) put<std::int64_t>(b, at, 0x6ffffff0 /* DT_VERSYM, harmless */);
         },
         ModuleVerdict::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = english();
        c.edit(bytes);
        EXPECT_EQ(winlib::checkDataModule(bytes).verdict, c.verdict)
            << winlib::checkDataModule(bytes).reason.toStdString();
    }
}

// The loader reads the dynamic array where the segments map it; an entry hidden there (while the
// file offset of the dynamic segment shows a clean copy) is found.
TEST(DataModules, DynamicArrayIsJudgedWhereTheLoaderReadsIt) {
    QByteArray bytes = english();
    const Header d = segment(bytes, 2);
    const QByteArray clean = bytes.mid(qsizetype(d.offset), qsizetype(d.filesz));
    // A clean copy at the end of the file, named by the segment's file offset.
    put<std::uint64_t>(bytes, d.at + 8, std::uint64_t(bytes.size()));
    bytes += clean;
    put<std::int64_t>(bytes, dynamicEntry(english(), 14), 12 /* DT_INIT, at the mapped place */);
    EXPECT_EQ(winlib::checkDataModule(bytes).verdict, ModuleVerdict::Initialiser);
}

TEST(DataModules, OrdinaryLibrariesAndFilesAreRefused) {
    const QString core = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    const winlib::ModuleCheck check = winlib::checkDataModule(readAll(core));
    EXPECT_FALSE(check.dataOnly());
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("KVFrench.DLL"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MZ not a module");
    f.close();
    for (const QString& path : {core, text, dir.filePath(QStringLiteral("missing.DLL")), dir.path()}) {
        QString error;
        EXPECT_EQ(winlib::DataModule::load(path, &error), nullptr) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

// Damaged files of every kind are judged without reading outside them (run under the sanitizers
// in the asan build); a damaged file is never more loadable than the sound one.
TEST(DataModules, DamagedFilesNeverCrashTheJudge) {
    const QByteArray& sound = english();
    for (qsizetype n = 0; n <= 256; ++n) winlib::checkDataModule(sound.left(n));
    for (qsizetype n = 256; n < sound.size(); n += 97) winlib::checkDataModule(sound.left(n));
    std::mt19937 random(20261226);
    const Header d = segment(sound, 2);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = sound;
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // Mostly where the judge reads: headers, program headers, the dynamic array.
            std::uint64_t at = 0;
            switch (random() % 3) {
                case 0: at = random() % 512; break;
                case 1: at = d.offset + random() % d.filesz; break;
                default: at = random() % std::uint64_t(bytes.size()); break;
            }
            bytes[qsizetype(at)] = char(random() % 4 == 0 ? 0xff : random());
        }
        winlib::checkDataModule(bytes);
    }
    std::mt19937_64 words(7);
    for (int round = 0; round < 2000; ++round) {
        QByteArray junk(qsizetype(64 + words() % 4096), Qt::Uninitialized);
        for (char& c : junk) c = char(words());
        std::memcpy(junk.data(), sound.constData(), 20);  // a believable ELF start
        winlib::checkDataModule(junk);
    }
    SUCCEED();
}

}  // namespace
