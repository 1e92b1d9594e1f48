#pragma once
// Data-only modules judged from their bytes, without loading them, and the text table of a language library (lang/textlib.h) in the memory the loader would make of
// the module: every text inside the module's own data. Every offset and size comes from the file,
// so none is trusted, and any file, however damaged, is judged without reading outside it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace elfcheck {

enum class Verdict {
    DataOnly,
    NotElf,  // not an ELF64 little-endian shared object
    WrongMachine,  // made for another processor
    Malformed,  // offsets or sizes that leave the file, or tables the loader could not read
    ExecutableCode,  // a segment marked executable
    Initialiser,  // code that loading or unloading would run
    NeedsLibrary,  // another library to load with it
    Relocation,  // a relocation that is not base-relative or lands outside the module
    CodeSymbol,  // an indirect function, or a symbol outside the module
};

struct Check {
    Verdict verdict = Verdict::NotElf;
    std::string reason;  // for the log: which entry failed
    bool dataOnly() const { return verdict == Verdict::DataOnly; }
};

// A module passes when it is an ELF64 shared object of this machine with
//   - no segment that is executable (also no executable stack),
//   - no initialiser or finaliser (DT_INIT, DT_INIT_ARRAY, DT_PREINIT_ARRAY, DT_FINI, DT_FINI_ARRAY),
//   - no library it needs or filters through (DT_NEEDED, DT_FILTER, DT_AUXILIARY, DT_AUDIT),
//   - only base-relative relocations, each inside its own segments, no PLT and no text relocations,
//   - no indirect-function symbol (dlsym would call its resolver) and every defined symbol inside
//     its segments.
Check checkDataModule(const unsigned char* data, std::size_t size);

// Where a language library's text table lies once loaded, as addresses inside the module (the
// load base added gives the pointers).
struct TextTable {
    std::uint64_t entries = 0;  // const KvTextEntry[count]
    std::uint32_t count = 0;
};
// Judges the bytes as checkDataModule does, builds the module's memory as the loader makes it
// (segments, zeroed tails, base-relative relocations at base 0) and reads the table there: the
// magic text, a count from 1 to 99999, every entry inside the module, numbers ascending, and each
// text a pointer set by a base-relative relocation to a NUL-terminated text inside one loaded
// segment. nullopt, with the reason in *why, otherwise.
std::optional<TextTable> checkTextTable(const unsigned char* data, std::size_t size, std::string* why = nullptr);

}  // namespace elfcheck
