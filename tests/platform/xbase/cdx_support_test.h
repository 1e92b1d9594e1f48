#pragma once
// Helpers shared by the compound index tests.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "xbase/cdx.h"

namespace cdxtest {

using Entry = std::pair<std::string, std::uint32_t>;

// A fresh folder per test, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "cdxtest.XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline std::string readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string pad(std::string s, std::size_t n, char with = ' ') {
    s.resize(n, with);
    return s;
}

// Sortable numeric key: big-endian double, sign bit flipped when >= 0, all bits inverted when < 0.
inline std::string numKey(double v) {
    if (v == 0) v = 0;  // -0.0 sorts as +0.0
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = v < 0 ? ~bits : bits ^ (std::uint64_t(1) << 63);
    std::string k(8, '\0');
    for (int i = 0; i < 8; ++i) k[std::size_t(i)] = char(bits >> (56 - 8 * i));
    return k;
}

// Every entry in traversal order (or backwards), on a copy of the cursor.
inline std::vector<Entry> walk(xb::CdxCursor c, bool backward = false) {
    std::vector<Entry> out;
    for (bool on = backward ? c.last() : c.first(); on; on = backward ? c.prev() : c.next())
        out.emplace_back(std::string(c.key()), c.recno());
    return out;
}

}  // namespace cdxtest
