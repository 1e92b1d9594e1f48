#pragma once
// Shared helpers of the table engine tests: a fresh folder per test, raw file access, commands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "structures.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace xbtest {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "xbtest-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t le32At(const std::string& b, std::size_t off) {
    return uint32_t(uint8_t(b[off])) | uint32_t(uint8_t(b[off + 1])) << 8 | uint32_t(uint8_t(b[off + 2])) << 16 |
           uint32_t(uint8_t(b[off + 3])) << 24;
}
inline uint32_t le16At(const std::string& b, std::size_t off) {
    return uint32_t(uint8_t(b[off])) | uint32_t(uint8_t(b[off + 1])) << 8;
}
inline uint32_t be32At(const std::string& b, std::size_t off) {
    return uint32_t(uint8_t(b[off])) << 24 | uint32_t(uint8_t(b[off + 1])) << 16 | uint32_t(uint8_t(b[off + 2])) << 8 |
           uint32_t(uint8_t(b[off + 3]));
}

struct CommandResult {
    int status = -1;
    std::string out;
};

// Runs a shell command line, standard output captured (standard error goes to the test log).
inline CommandResult run(const std::string& cmd) {
    CommandResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// xbtool run in folder with args, its standard input the text given (through folder/input.tsv)
// or nothing; tail is appended to the command line (a redirection of standard error).
inline CommandResult xbtool(const std::string& folder, const std::string& args, const std::string& input = "",
                            const std::string& tail = "") {
    std::string cmd = "cd " + shellQuote(folder) + " && " + std::string(KV_TOOLS_DIR) + "/xbtool " + args;
    if (!input.empty()) {
        writeFile(folder + "/input.tsv", input);
        cmd += " < input.tsv";
    } else {
        cmd += " </dev/null";
    }
    return run(cmd + tail);
}

// Every test runs with the table folder pointed at a fresh temporary folder and the process-wide
// settings as start-up leaves them.
class TableTest : public ::testing::Test {
protected:
    TempDir dir;
    xb::SettingGuard<std::string> folder{xb::settings().defaultFolder, dir.path()};
    xb::SettingGuard<bool> deleted{xb::settings().deletedHidden, false};
    xb::SettingGuard<bool> exclusive{xb::settings().exclusiveDefault, false};
    xb::SettingGuard<uint16_t> blockSize{xb::settings().memoBlockSize, 33};

    std::string file(const std::string& name) const { return dir / name; }
};

}  // namespace xbtest
