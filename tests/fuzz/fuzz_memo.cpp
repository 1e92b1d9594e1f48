// links: kv_xbase
// Memo files from outside: reads, the integrity check, the recovery and writes over a damaged file
// must end in text or a MemoError/Error, never a crash.
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/error.h"
#include "xbase/memo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    xb::MemoryStorage st(std::string(reinterpret_cast<const char*>(data), size), "FUZZ.FPT");
    xb::MemoFile m(st, -1);
    m.load();
    (void)m.checkHeader();
    // Block numbers to try: the first ones, the ones around next free, and some taken from the data.
    std::vector<uint32_t> blocks;
    for (uint32_t b = 0; b < 24; ++b) blocks.push_back(b);
    uint32_t nf = m.nextFree();
    for (uint32_t d = 0; d < 3; ++d) blocks.push_back(nf + d - 1);
    for (size_t i = 8; i + 4 <= size && blocks.size() < 40; i += 61)
        blocks.push_back(uint32_t(data[i]) << 24 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 8 |
                         data[i + 3]);
    for (uint32_t b : blocks) {
        try {
            (void)m.read(b);
        } catch (const xb::MemoError&) {}
        (void)m.checkBlock(b);
    }
    try {
        uint32_t at = m.write(blocks.back(), std::string(70, 'x'));
        (void)m.read(at);
    } catch (const xb::Error&) {}
    m.recover(blocks);
    try {
        uint32_t at = m.write(0, "after recovery");
        if (m.read(at) != "after recovery") __builtin_trap();
    } catch (const xb::Error&) {}
    return 0;
}
