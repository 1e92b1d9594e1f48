/*
 * Decides from the bytes of an ELF file whether loading it would bring in data only, and finds the
 * text table of a language library in it. Judge reads the program headers first, then each dynamic
 * array with its relocations and symbols, and stops at the first thing that is not allowed. What
 * it records on the way lets Image rebuild the module's memory as the loader would leave it.
 * checkTextTable then follows symbols and pointers in that memory instead of the file. Image does
 * not repeat the checks of Judge, so it may be built only after run() has returned DataOnly.
 */
#include "elfcheck/elfcheck.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "lang/textlib.h"

namespace elfcheck {
namespace {

// ELF constants used here (values of the System V ABI).
constexpr std::uint16_t kEtDyn = 3;
constexpr std::uint32_t kPtLoad = 1, kPtDynamic = 2, kPfX = 1;
constexpr std::int64_t kDtNull = 0, kDtNeeded = 1, kDtPltRelSz = 2, kDtHash = 4, kDtStrtab = 5, kDtSymtab = 6,
                       kDtRela = 7, kDtRelaSz = 8, kDtRelaEnt = 9, kDtStrSz = 10, kDtSymEnt = 11, kDtInit = 12,
                       kDtFini = 13, kDtRel = 17, kDtRelSz = 18, kDtRelEnt = 19, kDtTextRel = 22, kDtJmpRel = 23,
                       kDtInitArray = 25, kDtFiniArray = 26, kDtInitArraySz = 27, kDtFiniArraySz = 28, kDtFlags = 30,
                       kDtPreinitArray = 32, kDtPreinitArraySz = 33, kDtRelrSz = 35, kDtRelr = 36, kDtRelrEnt = 37,
                       kDtGnuHash = 0x6ffffef5, kDtDepAudit = 0x6ffffefb, kDtAudit = 0x6ffffefc,
                       kDtAuxiliary = 0x7ffffffd, kDtFilter = 0x7fffffff;
constexpr std::uint64_t kDfTextRel = 0x4;
constexpr unsigned kSttGnuIfunc = 10;
// Record sizes of the ELF64 layout. A program header may declare a larger entry size and is then
// stepped over by that size; symbols and relocations must match exactly.
constexpr std::size_t kEhdrSize = 64, kPhdrSize = 56, kDynSize = 16, kSymSize = 24, kRelaSize = 24, kRelSize = 16;
// Far more than any real module has; bounds the work on a hostile file.
constexpr std::uint64_t kMaxEntries = 1u << 20;

#if defined(__x86_64__)
constexpr std::uint16_t kHostMachine = 62;  // EM_X86_64
constexpr std::uint32_t kRelativeType = 8;  // R_X86_64_RELATIVE
#elif defined(__aarch64__)
constexpr std::uint16_t kHostMachine = 183;  // EM_AARCH64
constexpr std::uint32_t kRelativeType = 1027;  // R_AARCH64_RELATIVE
#else
// On any other processor this makes run() answer WrongMachine for each shared object that gets
// that far.
constexpr std::uint16_t kHostMachine = 0;  // no module is judged loadable here
constexpr std::uint32_t kRelativeType = 0;
#endif

// Bounds-checked little-endian reads; every offset comes from the file, so none is trusted.
class Bytes {
public:
    // Keeps only the pointer, so the caller's buffer must outlive this object and the Judge that
    // holds it.
    Bytes(const unsigned char* data, std::uint64_t size) : data_(data), size_(size) {}
    std::uint64_t size() const { return size_; }
    // Subtracts instead of adding, so a huge offset or length cannot wrap round. With size 100,
    // offset 90 and length 20 the test is 20 <= 10 and fails.
    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    // Returns nullopt when the value would pass the end. Code that uses the result without testing
    // it must have checked the range before. Building the value byte by byte needs no alignment
    // and does not depend on the byte order of the host: the bytes 34 12 give 0x1234.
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

// The program header fields used here. The first filesz bytes of the segment's memory come from
// the file at offset, and the rest up to memsz is zero.
struct Segment {
    std::uint32_t type, flags;
    std::uint64_t offset, vaddr, filesz, memsz;
};

// What the judgement of a data-only module found, for the image of its memory.
struct Relocation {
    std::uint64_t where, addend;
    bool explicitAddend;  // RELA; REL takes the addend from the word it writes
};
// The unit of size depends on the use: bytes for the string table, a number of entries for the
// symbol table.
struct Range {
    std::uint64_t at = 0, size = 0;
};
struct Module {
    std::vector<Relocation> relocations;
    Range symbols;  // file offset and count of the symbol table
    Range names;  // address and size of its string table
};

// DataOnly doubles as the "carry on" answer of the helpers, so each caller passes on whatever is
// not dataOnly().
Check verdict(Verdict v, std::string why) { return {v, std::move(why)}; }

// a + b without wrapping, nullopt when it would.
std::optional<std::uint64_t> add(std::uint64_t a, std::uint64_t b) {
    // Tested before the addition, because unsigned arithmetic would wrap without a sign:
    // UINT64_MAX - 1 plus 2 would give 0.
    if (b > UINT64_MAX - a) return std::nullopt;
    return a + b;
}

// Judges one file. run() must be called first: it fills segments_, on which fileOffset and
// inModule depend, and module_, which Image reads afterwards.
class Judge {
public:
    Judge(const unsigned char* data, std::uint64_t size) : bytes_(data, size) {}

    Check run() {
        // Once the 64 header bytes are known to exist, the fixed offsets read below, all less than
        // 64, can be used without a further test.
        if (!bytes_.has(0, kEhdrSize) || *bytes_.get<std::uint32_t>(0) != 0x464c457fu)
            return verdict(Verdict::NotElf, "no ELF header");
        if (*bytes_.get<std::uint8_t>(4) != 2 || *bytes_.get<std::uint8_t>(5) != 1 || *bytes_.get<std::uint8_t>(6) != 1)
            return verdict(Verdict::NotElf, "not ELF64 little-endian version 1");
        if (*bytes_.get<std::uint16_t>(16) != kEtDyn) return verdict(Verdict::NotElf, "not a shared object");
        if (kHostMachine == 0 || *bytes_.get<std::uint16_t>(18) != kHostMachine)
            return verdict(Verdict::WrongMachine, "machine " + std::to_string(*bytes_.get<std::uint16_t>(18)));
        if (Check c = readSegments(); !c.dataOnly()) return c;
        // Looks at program headers of every type, not just loaded ones, so a stack header that
        // asks for an executable stack is refused too.
        for (const Segment& s : segments_)
            if (s.flags & kPfX)
                return verdict(Verdict::ExecutableCode, "executable segment of type " + std::to_string(s.type));
        bool anyDynamic = false;
        for (const Segment& s : segments_) {
            if (s.type != kPtDynamic) continue;
            anyDynamic = true;
            // The loader reads the dynamic array at its address once mapped; judge what it will
            // see there, and the bytes at the segment's file offset too.
            const std::optional<std::uint64_t> mapped = fileOffset(s.vaddr, 0);
            if (!mapped) return verdict(Verdict::Malformed, "dynamic array outside the segments");
            // Only the array at the mapped address is recorded, since that is the one the loader
            // uses. When both offsets are equal the same array is judged twice, which changes
            // nothing because judgeDynamic empties the record first.
            for (const std::uint64_t at : {s.offset, *mapped})
                if (Check c = judgeDynamic(at, s.filesz, at == *mapped); !c.dataOnly()) return c;
        }
        if (!anyDynamic) return verdict(Verdict::Malformed, "no dynamic array");
        return verdict(Verdict::DataOnly, std::string());
    }

private:
    Check readSegments() {
        const std::uint64_t phoff = *bytes_.get<std::uint64_t>(32);
        const std::uint16_t phentsize = *bytes_.get<std::uint16_t>(54), phnum = *bytes_.get<std::uint16_t>(56);
        // 0xffff is the ELF mark for a header count kept elsewhere; such a file is refused. An
        // entry size below 56 would make neighbouring headers overlap.
        if (phnum == 0 || phnum == 0xffff || phentsize < kPhdrSize)
            return verdict(Verdict::Malformed, "program headers");
        // Covers the whole table at once, so the reads in the loop cannot fail. The product of two
        // 16-bit numbers fits easily in 64 bits.
        if (!bytes_.has(phoff, std::uint64_t(phentsize) * phnum))
            return verdict(Verdict::Malformed, "program headers outside the file");
        for (std::uint16_t i = 0; i < phnum; ++i) {
            const std::uint64_t at = phoff + std::uint64_t(phentsize) * i;
            Segment s{*bytes_.get<std::uint32_t>(at),      *bytes_.get<std::uint32_t>(at + 4),
                      *bytes_.get<std::uint64_t>(at + 8),  *bytes_.get<std::uint64_t>(at + 16),
                      *bytes_.get<std::uint64_t>(at + 32), *bytes_.get<std::uint64_t>(at + 40)};
            // Only these two types have their contents read later; of the others just type and
            // flags are used. The checks made here are what later code builds on: the file part
            // exists, it is no longer than the memory part, and vaddr + memsz does not wrap.
            if (s.type == kPtLoad || s.type == kPtDynamic) {
                if (!bytes_.has(s.offset, s.filesz) || s.filesz > s.memsz || !add(s.vaddr, s.memsz))
                    return verdict(Verdict::Malformed, "segment " + std::to_string(i) + " outside the file");
            }
            segments_.push_back(s);
        }
        return verdict(Verdict::DataOnly, std::string());
    }

public:
    // The file offset of [vaddr, vaddr + length) when one loaded segment holds it in its file part.
    std::optional<std::uint64_t> fileOffset(std::uint64_t vaddr, std::uint64_t length) const {
        // For a segment at 0x1000 with file offset 0x200 and filesz 0x100, address 0x1040 gives
        // 0x240, and a length up to 0xC0 fits. readSegments has checked the file part, so the
        // range returned can be read without another test.
        for (const Segment& s : segments_) {
            if (s.type != kPtLoad || vaddr < s.vaddr) continue;
            const std::uint64_t into = vaddr - s.vaddr;
            if (into <= s.filesz && length <= s.filesz - into) return s.offset + into;
        }
        return std::nullopt;
    }
    // True when [vaddr, vaddr + length) lies in the memory of one loaded segment.
    bool inModule(std::uint64_t vaddr, std::uint64_t length) const {
        // Counts up to memsz where fileOffset stops at filesz, so zeroed data is included. If the
        // segment has filesz 0x100 and memsz 0x180, an address 0x140 into it is in the module but
        // has no file offset.
        for (const Segment& s : segments_) {
            if (s.type != kPtLoad || vaddr < s.vaddr) continue;
            const std::uint64_t into = vaddr - s.vaddr;
            if (into <= s.memsz && length <= s.memsz - into) return true;
        }
        return false;
    }

private:
    // Walks one dynamic array. Forbidden tags end it at once; the addresses and sizes of the
    // tables are collected and judged only after the walk, because the tags may come in any order.
    // With record set, the findings replace those in module_.
    Check judgeDynamic(std::uint64_t at, std::uint64_t size, bool record) {
        struct Table {
            std::optional<std::uint64_t> addr, size, entry;
        } rela, rel;
        std::optional<std::uint64_t> symtab, syment, hash, gnuHash, strtab, strsz;
        bool ended = false;
        // Stops at the segment's end or at kMaxEntries, whichever comes first. Either way the end
        // tag has not been seen, and the array is refused below.
        for (std::uint64_t off = 0; off + kDynSize <= size && off / kDynSize < kMaxEntries; off += kDynSize) {
            const std::optional<std::uint64_t> tagBits = bytes_.get<std::uint64_t>(at + off);
            const std::optional<std::uint64_t> val = bytes_.get<std::uint64_t>(at + off + 8);
            if (!tagBits || !val) return verdict(Verdict::Malformed, "dynamic array outside the file");
            const auto tag = std::int64_t(*tagBits);
            switch (tag) {
                // This break leaves only the switch; the flag is what ends the loop.
                case kDtNull: ended = true; break;
                // The tag alone is enough for a refusal, even if its array is empty. The tags for
                // libraries and for PLT or packed relocations below are treated the same way.
                case kDtInit:
                case kDtFini:
                case kDtInitArray:
                case kDtFiniArray:
                case kDtInitArraySz:
                case kDtFiniArraySz:
                case kDtPreinitArray:
                case kDtPreinitArraySz: return verdict(Verdict::Initialiser, "dynamic tag " + std::to_string(tag));
                case kDtNeeded:
                case kDtFilter:
                case kDtAuxiliary:
                case kDtAudit:
                case kDtDepAudit: return verdict(Verdict::NeedsLibrary, "dynamic tag " + std::to_string(tag));
                case kDtTextRel:
                case kDtJmpRel:
                case kDtPltRelSz:
                case kDtRelr:
                case kDtRelrSz:
                case kDtRelrEnt: return verdict(Verdict::Relocation, "dynamic tag " + std::to_string(tag));
                case kDtFlags:
                    if (*val & kDfTextRel) return verdict(Verdict::Relocation, "text relocations");
                    break;
                // When a tag is repeated the last value counts.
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
                case kDtStrtab: strtab = val; break;
                case kDtStrSz: strsz = val; break;
                // Other tags do not affect the verdict.
                default: break;
            }
            if (ended) break;
        }
        if (!ended) return verdict(Verdict::Malformed, "dynamic array without its end");
        if (record) {
            module_.relocations.clear();
            module_.names = {};
            // Without both tags the names range stays empty, and Image::symbol then finds no name.
            if (strtab && strsz) module_.names = {*strtab, *strsz};
        }
        // The loader applies the REL table first, then RELA.
        if (Check c = judgeRelocations(rel.addr, rel.size, rel.entry, kRelSize, record); !c.dataOnly()) return c;
        if (Check c = judgeRelocations(rela.addr, rela.size, rela.entry, kRelaSize, record); !c.dataOnly()) return c;
        return judgeSymbols(symtab, syment, hash, gnuHash, record);
    }

    Check judgeRelocations(std::optional<std::uint64_t> addr, std::optional<std::uint64_t> size,
                           std::optional<std::uint64_t> entry, std::uint64_t kindSize, bool record) {
        // Having no table is fine. Just one of address and size is not, and is caught below.
        if (!addr && !size) return verdict(Verdict::DataOnly, std::string());
        const std::uint64_t step = entry.value_or(kindSize);
        // The order matters: step is compared with the fixed size first, so a declared entry size
        // of 0 never reaches the division. The limit on entries bounds the loop.
        if (!addr || !size || step != kindSize || *size % step != 0 || *size / step > kMaxEntries)
            return verdict(Verdict::Malformed, "relocation table");
        // The whole table must lie in the file part of one segment, which is why the reads in the
        // loop are used untested.
        const std::optional<std::uint64_t> at = fileOffset(*addr, *size);
        if (!at) return verdict(Verdict::Malformed, "relocation table outside the file");
        for (std::uint64_t off = 0; off < *size; off += step) {
            const std::uint64_t where = *bytes_.get<std::uint64_t>(*at + off);
            const std::uint64_t info = *bytes_.get<std::uint64_t>(*at + off + 8);
            // The low half of info is the type, the high half a symbol index. A base-relative
            // relocation uses no symbol, so the high half must be 0: where kRelativeType is 8,
            // info 0x8 passes and 0x100000008 does not.
            if (std::uint32_t(info) != kRelativeType || (info >> 32) != 0)
                return verdict(Verdict::Relocation, "relocation of type " + std::to_string(std::uint32_t(info)));
            // A base-relative write outside the module would change another library's memory.
            if (!inModule(where, 8)) return verdict(Verdict::Relocation, "relocation outside the module");
            if (record) {
                // For REL the addend stays 0 here. It lies in the word to be patched, which an
                // earlier relocation may still change, so Image reads it when it applies the
                // entry.
                Relocation r{where, 0, kindSize == kRelaSize};
                if (r.explicitAddend) r.addend = *bytes_.get<std::uint64_t>(*at + off + 16);
                module_.relocations.push_back(r);
            }
        }
        return verdict(Verdict::DataOnly, std::string());
    }

    // Symbols as dlsym sees them: through the hash table, which also gives their number.
    std::optional<std::uint64_t> symbolCount(std::optional<std::uint64_t> hash,
                                             std::optional<std::uint64_t> gnuHash) const {
        // At least one of the two tables must be given; judgeSymbols returns earlier when both are
        // absent. When both exist, this one is used because it states the number directly.
        if (hash) {
            const std::optional<std::uint64_t> at = fileOffset(*hash, 8);
            if (!at) return std::nullopt;
            return *bytes_.get<std::uint32_t>(*at + 4);  // nchain
        }
        // This table does not store the number of symbols, so it is worked out from the end of the
        // last chain. The layout is a 16-byte header, the bloom filter in words of 8 bytes, the
        // buckets, then the chains.
        const std::optional<std::uint64_t> at = fileOffset(*gnuHash, 16);
        if (!at) return std::nullopt;
        const std::uint64_t nbuckets = *bytes_.get<std::uint32_t>(*at), symoffset = *bytes_.get<std::uint32_t>(*at + 4),
                            bloomWords = *bytes_.get<std::uint32_t>(*at + 8);
        // Bounds the sizes before they are multiplied, so the offsets computed from them cannot
        // wrap.
        if (nbuckets > kMaxEntries || bloomWords > kMaxEntries) return std::nullopt;
        const std::uint64_t bucketsAt = *at + 16 + bloomWords * 8;
        if (!bytes_.has(bucketsAt, nbuckets * 4)) return std::nullopt;
        std::uint64_t last = 0;
        bool any = false;
        // Each bucket holds the index of the first symbol in its chain, or 0 when empty. Chains
        // follow one another in symbol order, so the highest start belongs to the last chain.
        for (std::uint64_t b = 0; b < nbuckets; ++b) {
            const std::uint64_t first = *bytes_.get<std::uint32_t>(bucketsAt + b * 4);
            if (first == 0) continue;
            if (first < symoffset) return std::nullopt;
            any = true;
            last = std::max(last, first);
        }
        // With no chain at all, only the symbols before symoffset, which are not hashed, remain.
        if (!any) return symoffset;
        const std::uint64_t chainAt = bucketsAt + nbuckets * 4;
        // Chain words start at symbol symoffset, and a set low bit marks the end of a chain. With
        // symoffset 1 and a last start of 4, the walk begins at chain word 3; if symbol 5 has the
        // bit, the count is 6. The limit ends a chain that never closes.
        for (std::uint64_t i = last;; ++i) {
            if (i - symoffset > kMaxEntries) return std::nullopt;
            const std::optional<std::uint32_t> h = bytes_.get<std::uint32_t>(chainAt + (i - symoffset) * 4);
            if (!h) return std::nullopt;
            if (*h & 1) return i + 1;
        }
    }

    Check judgeSymbols(std::optional<std::uint64_t> symtab, std::optional<std::uint64_t> syment,
                       std::optional<std::uint64_t> hash, std::optional<std::uint64_t> gnuHash, bool record) {
        if (!hash && !gnuHash) return verdict(Verdict::DataOnly, std::string());  // nothing can be looked up
        if (!symtab || syment.value_or(kSymSize) != kSymSize) return verdict(Verdict::Malformed, "symbol table");
        const std::optional<std::uint64_t> count = symbolCount(hash, gnuHash);
        // The limit also keeps count times 24 from wrapping in the next step.
        if (!count || *count > kMaxEntries) return verdict(Verdict::Malformed, "symbol hash table");
        const std::optional<std::uint64_t> at = fileOffset(*symtab, *count * kSymSize);
        if (!at) return verdict(Verdict::Malformed, "symbol table outside the file");
        for (std::uint64_t i = 0; i < *count; ++i) {
            const std::uint64_t s = *at + i * kSymSize;
            // The low four bits hold the symbol type, the high four its binding.
            const unsigned type = *bytes_.get<std::uint8_t>(s + 4) & 0xf;
            const std::uint16_t section = *bytes_.get<std::uint16_t>(s + 6);
            const std::uint64_t value = *bytes_.get<std::uint64_t>(s + 8), size = *bytes_.get<std::uint64_t>(s + 16);
            if (type == kSttGnuIfunc) return verdict(Verdict::CodeSymbol, "indirect function " + std::to_string(i));
            // Defined symbols (not undefined, not absolute) must name the module's own memory.
            if (section != 0 && section != 0xfff1 && !inModule(value, size))
                return verdict(Verdict::CodeSymbol, "symbol " + std::to_string(i) + " outside the module");
        }
        // Keeps the address of the table, not its file offset, because Image::symbol reads it in
        // the rebuilt memory.
        if (record) module_.symbols = {*symtab, *count};
        return verdict(Verdict::DataOnly, std::string());
    }

public:
    // These three are open to Image, which reads them once run() has passed the module.
    Bytes bytes_;
    std::vector<Segment> segments_;
    Module module_;
};

// A module's memory as the loader leaves it, at base 0.
constexpr std::uint64_t kMaxImage = std::uint64_t(64) << 20;

// The module's memory, rebuilt in a buffer whose index is the module address. It needs a Judge
// that has passed, since the copying and patching rely on its checks, and it keeps its own copies,
// so the Judge may go once build is done.
class Image {
public:
    bool build(const Judge& j, std::string* why) {
        std::uint64_t end = 0;
        for (const Segment& s : j.segments_)
            if (s.type == kPtLoad) end = std::max(end, s.vaddr + s.memsz);  // no wrap: judged
        // Memory sizes come from the file and can be far larger than the file itself, so the limit
        // stands before the allocation.
        if (end > kMaxImage) return fail(why, "module memory too large");
        mem_.assign(std::size_t(end), 0);
        for (const Segment& s : j.segments_) {
            if (s.type != kPtLoad) continue;
            loads_.push_back(s);
            // Matters when segments overlap: the later one replaces what the earlier one put
            // there, including the part that it only zeroes.
            std::fill(mem_.begin() + std::ptrdiff_t(s.vaddr), mem_.begin() + std::ptrdiff_t(s.vaddr + s.memsz), 0);
            for (std::uint64_t i = 0; i < s.filesz; ++i) mem_[s.vaddr + i] = *j.bytes_.get<std::uint8_t>(s.offset + i);
        }
        // Applied in the recorded order, REL before RELA, because a later entry may write over an
        // earlier one or take its addend from the word it left.
        for (const Relocation& r : j.module_.relocations) {
            // At base 0 the relocated value is the addend itself, so the word holds an address
            // inside the module, not a real pointer.
            const std::uint64_t value = r.explicitAddend ? r.addend : word(r.where);
            for (std::uint64_t i = 0; i < 8; ++i) mem_[r.where + i] = std::uint8_t(value >> (8 * i));
            // A pointer half written by another relocation is no pointer.
            for (auto it = pointers_.lower_bound(r.where >= 7 ? r.where - 7 : 0);
                 it != pointers_.end() && it->first < r.where + 8;)
                it = it->first == r.where ? std::next(it) : pointers_.erase(it);
            // The loop above has removed the marks of words that overlap this one. A write at
            // 0x100 clears the marks from 0xF9 to 0x107, except its own.
            pointers_[r.where] = true;
        }
        return true;
    }
    // The segment holding [at, at + length) in its memory.
    const Segment* segmentOf(std::uint64_t at, std::uint64_t length) const {
        // The same test as Judge::inModule, but it returns the segment, so that the caller can
        // tell how much room follows an address. The pointer leads into loads_ and lasts as long
        // as the image.
        for (const Segment& s : loads_)
            if (at >= s.vaddr && at - s.vaddr <= s.memsz && length <= s.memsz - (at - s.vaddr)) return &s;
        return nullptr;
    }
    // Does no bounds check: the caller must know that all 8 bytes lie in the memory. The same goes
    // for u32, with 4 bytes, and for at.
    std::uint64_t word(std::uint64_t at) const {
        std::uint64_t v = 0;
        for (std::uint64_t i = 0; i < 8; ++i) v |= std::uint64_t(mem_[at + i]) << (8 * i);
        return v;
    }
    std::uint32_t u32(std::uint64_t at) const {
        std::uint32_t v = 0;
        for (std::uint64_t i = 0; i < 4; ++i) v |= std::uint32_t(mem_[at + i]) << (8 * i);
        return v;
    }
    // True only when a relocation wrote a whole word starting exactly here and no later one wrote
    // over part of it.
    bool relocated(std::uint64_t at) const { return pointers_.count(at) != 0; }
    const unsigned char* at(std::uint64_t a) const { return mem_.data() + a; }
    // The address of a defined symbol of that name with at least `need` bytes inside the module.
    std::optional<std::uint64_t> symbol(const Module& m, const char* name, std::uint64_t need) const {
        // Goes through the symbol table one by one, without the hash table. It reads the memory
        // after relocation, so a relocation that changed the table itself is taken into account,
        // and that is why the address found is tested again.
        const std::size_t length = std::strlen(name);
        if (!segmentOf(m.names.at, m.names.size) || !segmentOf(m.symbols.at, m.symbols.size * kSymSize))
            return std::nullopt;
        for (std::uint64_t i = 0; i < m.symbols.size; ++i) {
            const std::uint64_t s = m.symbols.at + i * kSymSize;
            const std::uint64_t nameAt = u32(s);
            const std::uint16_t section = std::uint16_t(mem_[s + 6] | mem_[s + 7] << 8);
            // Skips undefined symbols and names that would run past the string table. The room
            // needed includes the closing NUL, which the comparison covers too, so a longer name
            // with the same beginning does not match.
            if (section == 0 || nameAt >= m.names.size || m.names.size - nameAt < length + 1) continue;
            if (std::memcmp(at(m.names.at + nameAt), name, length + 1) != 0) continue;
            const std::uint64_t value = word(s + 8);
            // The first symbol with the name decides. need comes from the caller; the size that
            // the symbol declares is not consulted.
            if (!segmentOf(value, need)) return std::nullopt;
            return value;
        }
        return std::nullopt;
    }

private:
    static bool fail(std::string* why, const char* text) {
        if (why) *why = text;
        return false;
    }
    std::vector<unsigned char> mem_;
    std::vector<Segment> loads_;
    // The value is always true and only the keys count. They are sorted so that build can find
    // overlapping words with lower_bound.
    std::map<std::uint64_t, bool> pointers_;  // words set by a relocation
};

}  // namespace

Check checkDataModule(const unsigned char* data, std::size_t size) {
    // The size test comes first, so a shorter file is not read at all. The literal is in two parts
    // because E is a hexadecimal digit and would otherwise be taken into the \x escape.
    if (size < 4 || std::memcmp(data,
                                "\x7f"
                                "ELF",
                                4) != 0)
        return verdict(Verdict::NotElf, "no ELF header");
    return Judge(data, size).run();
}

// Each step relies on the one before it: the module passes Judge, its memory is built, the mark is
// found, then the count, then the table that the count measures. Only after that are the entries
// read.
std::optional<TextTable> checkTextTable(const unsigned char* data, std::size_t size, std::string* why) {
    auto fail = [&](std::string text) -> std::optional<TextTable> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (size < 4 || std::memcmp(data,
                                "\x7f"
                                "ELF",
                                4) != 0)
        return fail("no ELF header");
    Judge judge(data, size);
    if (Check c = judge.run(); !c.dataOnly()) return fail("not a data-only module (" + c.reason + ")");
    Image image;
    if (std::string reason; !image.build(judge, &reason)) return fail(reason);
    const Module& m = judge.module_;
    // Asks for the full size of the mark, so the comparison stays inside the module.
    const std::optional<std::uint64_t> magic = image.symbol(m, KV_TEXTLIB_MAGIC_SYMBOL, sizeof KV_TEXTLIB_MAGIC);
    if (!magic || std::memcmp(image.at(*magic), KV_TEXTLIB_MAGIC, sizeof KV_TEXTLIB_MAGIC) != 0)
        return fail("no text library mark");
    const std::optional<std::uint64_t> countAt = image.symbol(m, KV_TEXTLIB_COUNT_SYMBOL, sizeof(unsigned));
    if (!countAt) return fail("no text count");
    const std::uint32_t count = image.u32(*countAt);
    // Besides keeping the range the header promises, this keeps the table size computed below
    // small.
    if (count == 0 || count >= 100000) return fail("text count " + std::to_string(count));
    // Size and offset come from the structure as compiled here, so the module must have been built
    // with the same layout. The assertion pins the widths that u32 and word read.
    constexpr std::uint64_t kEntry = sizeof(KvTextEntry), kText = offsetof(KvTextEntry, text);
    static_assert(sizeof(unsigned) == 4 && sizeof(const char*) == 8);
    // Asking for the whole table puts each entry inside one segment, so the reads in the loop need
    // no checks of their own.
    const std::optional<std::uint64_t> table = image.symbol(m, KV_TEXTLIB_TABLE_SYMBOL, count * kEntry);
    if (!table) return fail("text table outside the module");
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = *table + i * kEntry;
        const std::uint32_t number = image.u32(entry);
        // The first number may be anything, even 0, hence the test on i. Equal numbers fail as
        // well, so each number occurs once.
        if (i > 0 && number <= previous) return fail("text numbers out of order at entry " + std::to_string(i));
        previous = number;
        // Only a word the loader sets to base + addend points into the module once it is loaded.
        if (!image.relocated(entry + kText))
            return fail("text " + std::to_string(number) + " is not placed by the loader");
        const std::uint64_t text = image.word(entry + kText);
        // Asks for one byte, so room below is at least 1.
        const Segment* in = image.segmentOf(text, 1);
        if (!in) return fail("text " + std::to_string(number) + " outside the module");
        // The bytes from the text to the end of its segment's memory. For a segment at 0x2000 with
        // memsz 0x500, a text at 0x24F0 has 0x10 bytes in which to end. The zeroed tail counts, so
        // its first zero can close a text that ends with the file part.
        const std::uint64_t room = in->vaddr + in->memsz - text;
        if (!std::memchr(image.at(text), 0, std::size_t(room)))
            return fail("text " + std::to_string(number) + " runs past the module");
    }
    // Still an address at base 0; the caller adds the load base to get a pointer.
    return TextTable{*table, count};
}

}  // namespace elfcheck
