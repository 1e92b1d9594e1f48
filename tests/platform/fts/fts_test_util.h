#pragma once
// Helpers of the index engine's tests: a fresh folder per test, file bytes, and a plain model of
// what a search must give.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "fts/fts.h"
#include "fts_model.h"
#include "tests/support/tempdir.h"
#include "xbase/codec.h"

namespace ftstest {

namespace fs = std::filesystem;

using kvtest::TempDir;

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Every hit of the running search, in the order given.
inline std::vector<int32_t> hits(int32_t h) {
    std::vector<int32_t> out;
    for (int32_t e; (e = FtsNextRec(h)) > 0;) out.push_back(e);
    return out;
}

inline std::size_t regularFiles(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

inline std::vector<int32_t> search(int32_t h, const std::string& words) {
    if (FtsSet(h, words.c_str()) != 1) return {-1};
    return hits(h);
}

// An index built in one pass from the given texts, closed.
inline void build(const std::string& path, const std::vector<std::string>& texts) {
    int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
    ASSERT_GE(h, 0);
    for (const std::string& t : texts) ASSERT_GE(FtsAdd(h, t.c_str()), 1);
    ASSERT_EQ(FtsClose(h), 1);
}

}  // namespace ftstest
