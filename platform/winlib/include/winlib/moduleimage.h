#pragma once
// Data-only modules: shared libraries that hold tables and nothing that runs. Loading a shared
// library normally runs its initialisers and pulls in the libraries it names, so a module is read
// and judged from its bytes first and loaded only when loading it cannot run anything of its own.
//
// A module passes when it is an ELF64 shared object of this machine with
//   - no segment that is executable (also no executable stack),
//   - no initialiser or finaliser (DT_INIT, DT_INIT_ARRAY, DT_PREINIT_ARRAY, DT_FINI, DT_FINI_ARRAY),
//   - no library it needs or filters through (DT_NEEDED, DT_FILTER, DT_AUXILIARY, DT_AUDIT),
//   - only base-relative relocations, each inside its own segments, no PLT and no text relocations,
//   - no indirect-function symbol (dlsym would call its resolver) and every defined symbol inside
//     its segments.
// The parser checks every offset and size against the bytes, so any file, however damaged, is
// judged without reading outside it.
#include <QByteArray>
#include <QString>
#include <memory>

namespace winlib {

enum class ModuleVerdict {
    DataOnly,
    NotElf,          // not an ELF64 little-endian shared object
    WrongMachine,    // made for another processor
    Malformed,       // offsets or sizes that leave the file, or tables the loader could not read
    ExecutableCode,  // a segment marked executable
    Initialiser,     // code that loading or unloading would run
    NeedsLibrary,    // another library to load with it
    Relocation,      // a relocation that is not base-relative or lands outside the module
    CodeSymbol,      // an indirect function, or a symbol outside the module
};

struct ModuleCheck {
    ModuleVerdict verdict = ModuleVerdict::NotElf;
    QString reason;  // for the log: which entry failed
    bool dataOnly() const { return verdict == ModuleVerdict::DataOnly; }
};

// Judges the bytes of a module file.
ModuleCheck checkDataModule(const QByteArray& bytes);

// A data-only module loaded into the process. It stays mapped until the process ends (its tables
// may be referenced for the whole run), so destroying the object only forgets it.
class DataModule {
public:
    // Opens the file once, judges the bytes read through that open file and loads that same file;
    // nullptr, with the reason in *error, when it is missing, does not pass or does not load.
    static std::unique_ptr<DataModule> load(const QString& path, QString* error = nullptr);

    // The address of a symbol of the module, nullptr when it has none.
    const void* symbol(const char* name) const;
    const QString& path() const { return path_; }

private:
    DataModule() = default;
    QString path_;
    void* handle_ = nullptr;
};

}  // namespace winlib
