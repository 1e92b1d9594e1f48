#pragma once
// What every search of the index engine must give, computed the plain way: the entries not marked
// deleted whose upper-cased text holds each word. Shared by the tests and the fuzz target.
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/codec.h"

namespace ftstest {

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
