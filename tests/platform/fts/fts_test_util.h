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
#include "xbase/codec.h"

namespace ftstest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "fts_test_XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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

// What every search must give: the entries not deleted whose upper-cased text holds each word.
struct Model {
    std::vector<std::string> texts;
    std::vector<bool> deleted;

    void add(const std::string& t) {
        texts.push_back(xb::upper(t));
        deleted.push_back(false);
    }
    std::vector<int32_t> search(const std::string& words) const {
        std::vector<std::string> ws;
        std::string up = xb::upper(words);
        for (std::size_t i = 0; i < up.size();) {
            std::size_t j = up.find(' ', i);
            if (j == std::string::npos) j = up.size();
            if (j > i) ws.push_back(up.substr(i, j - i));
            i = j + 1;
        }
        std::vector<int32_t> out;
        for (std::size_t e = 0; e < texts.size(); ++e) {
            if (deleted[e]) continue;
            bool all = true;
            for (const std::string& w : ws) all = all && texts[e].find(w) != std::string::npos;
            if (all) out.push_back(int32_t(e + 1));
        }
        return out;
    }
};

}  // namespace ftstest
