#pragma once
// Process-wide settings of the table layer. The engine reads them at every step, never caches them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace xb {

enum class DateOrder { DMY, MDY, YMD };

struct Settings {
    std::string defaultFolder;  // bare table names resolve here; empty = current directory
    bool deletedHidden = false;  // SET DELETED ON: deleted records are skipped by navigation
    bool exclusiveDefault = false;  // opens without an explicit mode are exclusive
    bool autoOpenStructural = false;  // attach <table>.CDX automatically on open
    uint16_t memoBlockSize = 33;  // block size of memo files created from now on
    DateOrder dateOrder = DateOrder::DMY;
    bool century = true;  // DTOC writes four-digit years
    int epoch = 1950;  // two-digit years yy map to [epoch, epoch+99]
    char decimalSeparator = '.';  // application number<->text only; never file encoding or keys
    // The page cache of exclusive handles, read when a table (or pack) makes its storage.
    std::size_t cachePageSize = 64 * 1024;  // bytes per page
    std::size_t cachePages = 64;  // pages per file
    // Decoded index pages kept per open index file, read or written; beyond it half the leaves go.
    std::size_t indexCacheBytes = std::size_t(64) << 20;
};

// The one settings object of the process.
Settings& settings();

// Restores one setting when the scope ends, on every path out.
template <class T>
class SettingGuard {
public:
    SettingGuard(T& ref, T value) : ref_(ref), saved_(ref) { ref_ = std::move(value); }
    explicit SettingGuard(T& ref) : ref_(ref), saved_(ref) {}
    ~SettingGuard() { ref_ = std::move(saved_); }
    SettingGuard(const SettingGuard&) = delete;
    SettingGuard& operator=(const SettingGuard&) = delete;

private:
    T& ref_;
    T saved_;
};

}  // namespace xb
