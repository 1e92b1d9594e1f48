// links: kv_xbase
// Arbitrary bytes opened as a compound index: every tag walked both ways, sought, counted, checked
// and written to. Damage must come out as xb::Error, never as a crash, a hang or another exception.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "scratch_file.h"
#include "xbase/cdx.h"
#include "xbase/error.h"

namespace {

const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_cdx.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

void writeFile(const uint8_t* data, size_t size) { fuzzing::writeWhole(scratchPath(), data, size); }

void exercise(const uint8_t* data, size_t size) {
    auto bag = xb::CdxBag::open(scratchPath(), false, xb::CdxShare::Exclusive);
    const std::string probe(reinterpret_cast<const char*>(data), std::min<size_t>(size, 16));
    for (const xb::CdxTagInfo& t : bag.tags()) {
        auto c = bag.cursor(t.name);
        for (bool on = c.first(); on; on = c.next()) {}
        for (bool on = c.last(); on; on = c.prev()) {}
        c.seek(probe, true);
        c.setScope(probe.substr(0, 1), probe.substr(0, 3));
        (void)c.keyCount();
        c.setDescending(!c.descending());
        c.seek(probe, false);
        std::string key = probe;
        key.resize(size_t(t.keyLen), t.keyType == 'C' ? ' ' : '\0');
        bag.insert(t.name, key, 7);
        c.seekExact(key, 7);
        c.next();
        bag.remove(t.name, key, 7);
    }
    (void)bag.check();
    xb::CdxKeySet ks(4);
    ks.add("ABCD", 1);
    bag.createTag("FUZZ", "K", "", 4, 'C', false, ks);
    bag.dropTag("FUZZ");
    bag.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFile(data, size);
    try {
        exercise(data, size);
    } catch (const xb::Error&) {}
    return 0;
}
