#pragma once
// What the kernel says of the benchmark's own process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvbench {

// The resident or anonymous memory of the process in KiB ("VmRSS:", "RssAnon:"), from /proc.
inline long statusKiB(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) {
            kib = std::atol(line + n);
            break;
        }
    std::fclose(f);
    return kib;
}

}  // namespace kvbench
