#include "winlib/moduleimage.h"

#include <QFile>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace winlib {
namespace {

// ELF constants used here (values of the System V ABI).
constexpr std::uint16_t kEtDyn = 3;
constexpr std::uint32_t kPtLoad = 1, kPtDynamic = 2, kPfX = 1;
constexpr std::int64_t kDtNull = 0, kDtNeeded = 1, kDtPltRelSz = 2, kDtHash = 4, kDtSymtab = 6, kDtRela = 7,
                       kDtRelaSz = 8, kDtRelaEnt = 9, kDtSymEnt = 11, kDtInit = 12, kDtFini = 13, kDtRel = 17,
                       kDtRelSz = 18, kDtRelEnt = 19, kDtTextRel = 22, kDtJmpRel = 23, kDtInitArray = 25,
                       kDtFiniArray = 26, kDtInitArraySz = 27, kDtFiniArraySz = 28, kDtFlags = 30,
                       kDtPreinitArray = 32, kDtPreinitArraySz = 33, kDtRelrSz = 35, kDtRelr = 36, kDtRelrEnt = 37,
                       kDtGnuHash = 0x6ffffef5, kDtDepAudit = 0x6ffffefb, kDtAudit = 0x6ffffefc,
                       kDtAuxiliary = 0x7ffffffd, kDtFilter = 0x7fffffff;
constexpr std::uint64_t kDfTextRel = 0x4;
constexpr unsigned kSttGnuIfunc = 10;
constexpr std::size_t kEhdrSize = 64, kPhdrSize = 56, kDynSize = 16, kSymSize = 24, kRelaSize = 24, kRelSize = 16;
// Far more than any real module has; bounds the work on a hostile file.
constexpr std::uint64_t kMaxEntries = 1u << 20;

#if defined(__x86_64__)
constexpr std::uint16_t kHostMachine = 62;        // EM_X86_64
constexpr std::uint32_t kRelativeType = 8;        // R_X86_64_RELATIVE
#elif defined(__aarch64__)
constexpr std::uint16_t kHostMachine = 183;       // EM_AARCH64
constexpr std::uint32_t kRelativeType = 1027;     // R_AARCH64_RELATIVE
#else
constexpr std::uint16_t kHostMachine = 0;         // no module is judged loadable here
constexpr std::uint32_t kRelativeType = 0;
#endif

// Bounds-checked little-endian reads; every offset comes from the file, so none is trusted.
class Bytes {
public:
    explicit Bytes(const QByteArray& data) : data_(reinterpret_cast<const unsigned char*>(data.constData())),
                                             size_(std::uint64_t(data.size())) {}
    std::uint64_t size() const { return size_; }
    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    template <typename T>
    std::optional<T> get(std::uint64_t offset) const {
        if (!has(offset, sizeof(T))) return std::nullopt;
        T v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v = T(v | T(T(data_[offset + i]) << (8 * i)));
        return v;
    }

private:
    const unsigned char* data_;
    std::uint64_t size_;
};

struct Segment {
    std::uint32_t type, flags;
    std::uint64_t offset, vaddr, filesz, memsz;
};

ModuleCheck verdict(ModuleVerdict v, const QString& why) { return {v, why}; }

// a + b without wrapping, nullopt when it would.
std::optional<std::uint64_t> add(std::uint64_t a, std::uint64_t b) {
    if (b > UINT64_MAX - a) return std::nullopt;
    return a + b;
}

class Judge {
public:
    explicit Judge(const QByteArray& data) : bytes_(data) {}

    ModuleCheck run() {
        if (!bytes_.has(0, kEhdrSize) || *bytes_.get<std::uint32_t>(0) != 0x464c457fu)
            return verdict(ModuleVerdict::NotElf, QStringLiteral("no ELF header"));
        if (*bytes_.get<std::uint8_t>(4) != 2 || *bytes_.get<std::uint8_t>(5) != 1 || *bytes_.get<std::uint8_t>(6) != 1)
            return verdict(ModuleVerdict::NotElf, QStringLiteral("not ELF64 little-endian version 1"));
        if (*bytes_.get<std::uint16_t>(16) != kEtDyn)
            return verdict(ModuleVerdict::NotElf, QStringLiteral("not a shared object"));
        if (kHostMachine == 0 || *bytes_.get<std::uint16_t>(18) != kHostMachine)
            return verdict(ModuleVerdict::WrongMachine, QStringLiteral("machine %1").arg(*bytes_.get<std::uint16_t>(18)));
        if (ModuleCheck c = readSegments(); !c.dataOnly()) return c;
        for (const Segment& s : segments_)
            if (s.flags & kPfX)
                return verdict(ModuleVerdict::ExecutableCode, QStringLiteral("executable segment of type %1").arg(s.type));
        bool anyDynamic = false;
        for (const Segment& s : segments_) {
            if (s.type != kPtDynamic) continue;
            anyDynamic = true;
            // The loader reads the dynamic array at its address once mapped; judge what it will
            // see there, and the bytes at the segment's file offset too.
            const std::optional<std::uint64_t> mapped = fileOffset(s.vaddr, 0);
            if (!mapped) return verdict(ModuleVerdict::Malformed, QStringLiteral("dynamic array outside the segments"));
            for (const std::uint64_t at : {*mapped, s.offset})
                if (ModuleCheck c = judgeDynamic(at, s.filesz); !c.dataOnly()) return c;
        }
        if (!anyDynamic) return verdict(ModuleVerdict::Malformed, QStringLiteral("no dynamic array"));
        return verdict(ModuleVerdict::DataOnly, QString());
    }

private:
    ModuleCheck readSegments() {
        const std::uint64_t phoff = *bytes_.get<std::uint64_t>(32);
        const std::uint16_t phentsize = *bytes_.get<std::uint16_t>(54), phnum = *bytes_.get<std::uint16_t>(56);
        if (phnum == 0 || phnum == 0xffff || phentsize < kPhdrSize)
            return verdict(ModuleVerdict::Malformed, QStringLiteral("program headers"));
        if (!bytes_.has(phoff, std::uint64_t(phentsize) * phnum))
            return verdict(ModuleVerdict::Malformed, QStringLiteral("program headers outside the file"));
        for (std::uint16_t i = 0; i < phnum; ++i) {
            const std::uint64_t at = phoff + std::uint64_t(phentsize) * i;
            Segment s{*bytes_.get<std::uint32_t>(at), *bytes_.get<std::uint32_t>(at + 4),
                      *bytes_.get<std::uint64_t>(at + 8), *bytes_.get<std::uint64_t>(at + 16),
                      *bytes_.get<std::uint64_t>(at + 32), *bytes_.get<std::uint64_t>(at + 40)};
            if (s.type == kPtLoad || s.type == kPtDynamic) {
                if (!bytes_.has(s.offset, s.filesz) || s.filesz > s.memsz || !add(s.vaddr, s.memsz))
                    return verdict(ModuleVerdict::Malformed, QStringLiteral("segment %1 outside the file").arg(i));
            }
            segments_.push_back(s);
        }
        return verdict(ModuleVerdict::DataOnly, QString());
    }

    // The file offset of [vaddr, vaddr + length) when one loaded segment holds it in its file part.
    std::optional<std::uint64_t> fileOffset(std::uint64_t vaddr, std::uint64_t length) const {
        for (const Segment& s : segments_) {
            if (s.type != kPtLoad || vaddr < s.vaddr) continue;
            const std::uint64_t into = vaddr - s.vaddr;
            if (into <= s.filesz && length <= s.filesz - into) return s.offset + into;
        }
        return std::nullopt;
    }
    // True when [vaddr, vaddr + length) lies in the memory of one loaded segment.
    bool inModule(std::uint64_t vaddr, std::uint64_t length) const {
        for (const Segment& s : segments_) {
            if (s.type != kPtLoad || vaddr < s.vaddr) continue;
            const std::uint64_t into = vaddr - s.vaddr;
            if (into <= s.memsz && length <= s.memsz - into) return true;
        }
        return false;
    }

    ModuleCheck judgeDynamic(std::uint64_t at, std::uint64_t size) {
        struct Table {
            std::optional<std::uint64_t> addr, size, entry;
        } rela, rel;
        std::optional<std::uint64_t> symtab, syment, hash, gnuHash;
        bool ended = false;
        for (std::uint64_t off = 0; off + kDynSize <= size && off / kDynSize < kMaxEntries; off += kDynSize) {
            const std::optional<std::uint64_t> tagBits = bytes_.get<std::uint64_t>(at + off);
            const std::optional<std::uint64_t> val = bytes_.get<std::uint64_t>(at + off + 8);
            if (!tagBits || !val) return verdict(ModuleVerdict::Malformed, QStringLiteral("dynamic array outside the file"));
            const auto tag = std::int64_t(*tagBits);
            switch (tag) {
                case kDtNull: ended = true; break;
                case kDtInit: case kDtFini: case kDtInitArray: case kDtFiniArray: case kDtInitArraySz:
                case kDtFiniArraySz: case kDtPreinitArray: case kDtPreinitArraySz:
                    return verdict(ModuleVerdict::Initialiser, QStringLiteral("dynamic tag %1").arg(tag));
                case kDtNeeded: case kDtFilter: case kDtAuxiliary: case kDtAudit: case kDtDepAudit:
                    return verdict(ModuleVerdict::NeedsLibrary, QStringLiteral("dynamic tag %1").arg(tag));
                case kDtTextRel: case kDtJmpRel: case kDtPltRelSz: case kDtRelr: case kDtRelrSz: case kDtRelrEnt:
                    return verdict(ModuleVerdict::Relocation, QStringLiteral("dynamic tag %1").arg(tag));
                case kDtFlags:
                    if (*val & kDfTextRel) return verdict(ModuleVerdict::Relocation, QStringLiteral("text relocations"));
                    break;
                case kDtRela: rela.addr = val; break;
                case kDtRelaSz: rela.size = val; break;
                case kDtRelaEnt: rela.entry = val; break;
                case kDtRel: rel.addr = val; break;
                case kDtRelSz: rel.size = val; break;
                case kDtRelEnt: rel.entry = val; break;
                case kDtSymtab: symtab = val; break;
                case kDtSymEnt: syment = val; break;
                case kDtHash: hash = val; break;
                case kDtGnuHash: gnuHash = val; break;
                default: break;
            }
            if (ended) break;
        }
        if (!ended) return verdict(ModuleVerdict::Malformed, QStringLiteral("dynamic array without its end"));
        if (ModuleCheck c = judgeRelocations(rela.addr, rela.size, rela.entry, kRelaSize); !c.dataOnly()) return c;
        if (ModuleCheck c = judgeRelocations(rel.addr, rel.size, rel.entry, kRelSize); !c.dataOnly()) return c;
        return judgeSymbols(symtab, syment, hash, gnuHash);
    }

    ModuleCheck judgeRelocations(std::optional<std::uint64_t> addr, std::optional<std::uint64_t> size,
                                 std::optional<std::uint64_t> entry, std::uint64_t kindSize) const {
        if (!addr && !size) return verdict(ModuleVerdict::DataOnly, QString());
        const std::uint64_t step = entry.value_or(kindSize);
        if (!addr || !size || step != kindSize || *size % step != 0 || *size / step > kMaxEntries)
            return verdict(ModuleVerdict::Malformed, QStringLiteral("relocation table"));
        const std::optional<std::uint64_t> at = fileOffset(*addr, *size);
        if (!at) return verdict(ModuleVerdict::Malformed, QStringLiteral("relocation table outside the file"));
        for (std::uint64_t off = 0; off < *size; off += step) {
            const std::uint64_t where = *bytes_.get<std::uint64_t>(*at + off);
            const std::uint64_t info = *bytes_.get<std::uint64_t>(*at + off + 8);
            if (std::uint32_t(info) != kRelativeType || (info >> 32) != 0)
                return verdict(ModuleVerdict::Relocation, QStringLiteral("relocation of type %1").arg(std::uint32_t(info)));
            // A base-relative write outside the module would change another library's memory.
            if (!inModule(where, 8)) return verdict(ModuleVerdict::Relocation, QStringLiteral("relocation outside the module"));
        }
        return verdict(ModuleVerdict::DataOnly, QString());
    }

    // Symbols as dlsym sees them: through the hash table, which also gives their number.
    std::optional<std::uint64_t> symbolCount(std::optional<std::uint64_t> hash, std::optional<std::uint64_t> gnuHash) const {
        if (hash) {
            const std::optional<std::uint64_t> at = fileOffset(*hash, 8);
            if (!at) return std::nullopt;
            return *bytes_.get<std::uint32_t>(*at + 4);  // nchain
        }
        const std::optional<std::uint64_t> at = fileOffset(*gnuHash, 16);
        if (!at) return std::nullopt;
        const std::uint64_t nbuckets = *bytes_.get<std::uint32_t>(*at), symoffset = *bytes_.get<std::uint32_t>(*at + 4),
                            bloomWords = *bytes_.get<std::uint32_t>(*at + 8);
        if (nbuckets > kMaxEntries || bloomWords > kMaxEntries) return std::nullopt;
        const std::uint64_t bucketsAt = *at + 16 + bloomWords * 8;
        if (!bytes_.has(bucketsAt, nbuckets * 4)) return std::nullopt;
        std::uint64_t last = 0;
        bool any = false;
        for (std::uint64_t b = 0; b < nbuckets; ++b) {
            const std::uint64_t first = *bytes_.get<std::uint32_t>(bucketsAt + b * 4);
            if (first == 0) continue;
            if (first < symoffset) return std::nullopt;
            any = true;
            last = std::max(last, first);
        }
        if (!any) return symoffset;
        const std::uint64_t chainAt = bucketsAt + nbuckets * 4;
        for (std::uint64_t i = last;; ++i) {
            if (i - symoffset > kMaxEntries) return std::nullopt;
            const std::optional<std::uint32_t> h = bytes_.get<std::uint32_t>(chainAt + (i - symoffset) * 4);
            if (!h) return std::nullopt;
            if (*h & 1) return i + 1;
        }
    }

    ModuleCheck judgeSymbols(std::optional<std::uint64_t> symtab, std::optional<std::uint64_t> syment,
                             std::optional<std::uint64_t> hash, std::optional<std::uint64_t> gnuHash) const {
        if (!hash && !gnuHash) return verdict(ModuleVerdict::DataOnly, QString());  // nothing can be looked up
        if (!symtab || syment.value_or(kSymSize) != kSymSize)
            return verdict(ModuleVerdict::Malformed, QStringLiteral("symbol table"));
        const std::optional<std::uint64_t> count = symbolCount(hash, gnuHash);
        if (!count || *count > kMaxEntries) return verdict(ModuleVerdict::Malformed, QStringLiteral("symbol hash table"));
        const std::optional<std::uint64_t> at = fileOffset(*symtab, *count * kSymSize);
        if (!at) return verdict(ModuleVerdict::Malformed, QStringLiteral("symbol table outside the file"));
        for (std::uint64_t i = 0; i < *count; ++i) {
            const std::uint64_t s = *at + i * kSymSize;
            const unsigned type = *bytes_.get<std::uint8_t>(s + 4) & 0xf;
            const std::uint16_t section = *bytes_.get<std::uint16_t>(s + 6);
            const std::uint64_t value = *bytes_.get<std::uint64_t>(s + 8), size = *bytes_.get<std::uint64_t>(s + 16);
            if (type == kSttGnuIfunc) return verdict(ModuleVerdict::CodeSymbol, QStringLiteral("indirect function %1").arg(i));
            // Defined symbols (not undefined, not absolute) must name the module's own memory.
            if (section != 0 && section != 0xfff1 && !inModule(value, size))
                return verdict(ModuleVerdict::CodeSymbol, QStringLiteral("symbol %1 outside the module").arg(i));
        }
        return verdict(ModuleVerdict::DataOnly, QString());
    }

    Bytes bytes_;
    std::vector<Segment> segments_;
};

}  // namespace

ModuleCheck checkDataModule(const QByteArray& bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), "\x7f" "ELF", 4) != 0)
        return verdict(ModuleVerdict::NotElf, QStringLiteral("no ELF header"));
    return Judge(bytes).run();
}

namespace {

// The loader knows a module by every name it was opened under, "/proc/self/fd/N", and would hand
// back the earlier module for a name it has seen. So a descriptor passed to the loader is never
// closed (its number is never reused), and a file loaded before is found here by its identity
// first, without the loader. The open descriptor also keeps the file's identity from being reused.
std::mutex& loadMutex() {
    static std::mutex m;
    return m;
}
std::map<std::pair<dev_t, ino_t>, void*>& loaded() {
    static std::map<std::pair<dev_t, ino_t>, void*> byFile;
    return byFile;
}

}  // namespace

std::unique_ptr<DataModule> DataModule::load(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<DataModule> {
        if (error) *error = path + QStringLiteral(": ") + why;
        return nullptr;
    };
    // One open file for the judgement and the load, so what is loaded is what was judged even
    // when the name is pointed elsewhere in between.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(QStringLiteral("cannot be opened"));
    struct Closer {
        int& fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return fail(QStringLiteral("cannot be read"));
    if (file.size() > (qint64(64) << 20)) return fail(QStringLiteral("too large for a data module"));
    const QByteArray bytes = file.readAll();
    file.close();
    const ModuleCheck check = checkDataModule(bytes);
    if (!check.dataOnly()) return fail(QStringLiteral("not a data-only module (%1)").arg(check.reason));

    struct stat identity = {};
    if (::fstat(fd, &identity) != 0) return fail(QStringLiteral("cannot be read"));
    const std::lock_guard<std::mutex> lock(loadMutex());
    void*& handle = loaded()[{identity.st_dev, identity.st_ino}];
    if (!handle) {
        const QByteArray byDescriptor = "/proc/self/fd/" + QByteArray::number(fd);
        handle = ::dlopen(byDescriptor.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded().erase({identity.st_dev, identity.st_ino});
            return fail(QString::fromLocal8Bit(::dlerror()));
        }
        fd = -1;  // held for the rest of the run
    }
    auto module = std::unique_ptr<DataModule>(new DataModule);
    module->path_ = path;
    module->handle_ = handle;
    return module;
}

const void* DataModule::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace winlib
