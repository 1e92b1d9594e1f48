#pragma once
// Data-only modules: shared libraries that hold tables and nothing that runs. Loading a shared
// library normally runs its initialisers and pulls in the libraries it names, so a module is read
// and judged from its bytes first and loaded only when loading it cannot run anything of its own.
//
// The rules a module must pass are elfcheck's (elfcheck/elfcheck.h), judged on the bytes.
#include <QByteArray>
#include <QString>
#include <memory>

#include "elfcheck/elfcheck.h"

namespace winlib {

using ModuleVerdict = elfcheck::Verdict;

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
    // The bytes that were judged and loaded, and where the module's address 0 lies in the process.
    const QByteArray& bytes() const { return bytes_; }
    const unsigned char* base() const { return base_; }

private:
    DataModule() = default;
    QString path_;
    void* handle_ = nullptr;
    QByteArray bytes_;
    const unsigned char* base_ = nullptr;
};

}  // namespace winlib
