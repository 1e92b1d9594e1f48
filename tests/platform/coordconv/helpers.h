#pragma once
// Shared by the converter tests: a fresh folder per test, and the two library calls with
// std::string arguments.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "coordconv/libconv.h"
#include "tests/support/tempdir.h"

namespace coordconv_test {

inline std::string shippedFile() { return std::string(KV_SOURCE_DIR) + "/data/ConvCoord.txt"; }

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using kvtest::TempDir;

inline int load(const std::string& path) { return LitFichier(path.c_str(), static_cast<int32_t>(path.size())); }

struct Result {
    bool ok = false;
    std::string latitude, longitude, third;
};

// Calls Conversion as the program's wrapper does: 30-blank outputs, a 3-blank third output.
inline Result convert(const std::string& source, const std::string& target, const std::string& x, const std::string& y,
                      int zone = 0, int option = 0) {
    std::string lat(30, ' '), lon(30, ' '), third(3, ' ');
    char* thirdPtr = third.data();
    Result r;
    r.ok =
        Conversion(source.c_str(), static_cast<int32_t>(source.size() + 1), target.c_str(),
                   static_cast<int32_t>(target.size() + 1), x.c_str(), static_cast<int32_t>(x.size() + 1), y.c_str(),
                   static_cast<int32_t>(y.size() + 1), zone, &thirdPtr, lat.data(),
                   static_cast<int32_t>(lat.size() + 1), lon.data(), static_cast<int32_t>(lon.size() + 1), option) != 0;
    r.latitude = lat.c_str();
    r.longitude = lon.c_str();
    r.third = third.c_str();
    return r;
}

}  // namespace coordconv_test
