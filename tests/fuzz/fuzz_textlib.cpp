// links: kv_elfcheck
// Language libraries from outside: the judgement of the module and of its text table, on any bytes,
// must end in a verdict, never a crash or a read outside the bytes; a table it accepts has every
// text inside the module's memory, NUL-terminated, with numbers ascending.
#include <cstdint>
#include <cstring>

#include "elfcheck/elfcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    (void)elfcheck::checkDataModule(data, size);
    std::string why;
    const std::optional<elfcheck::TextTable> table = elfcheck::checkTextTable(data, size, &why);
    if (table && (table->count == 0 || why.size() > 0)) __builtin_trap();
    if (!table && why.empty()) __builtin_trap();
    return 0;
}
