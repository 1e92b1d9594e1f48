// links: kv_xbase
// Table files from outside: the header reader, the field decoders and a handle's navigation must
// answer every input with a value or an Error, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "xbase/dbf.h"
#include "xbase/table.h"

namespace {

// The folder is made once, on the first call, and each later input overwrites the same FUZZ.DBF.
// If mkdtemp fails, the path falls back to /tmp itself.
const std::string& scratchFile() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_dbf-XXXXXX";
        char* dir = ::mkdtemp(tmpl);
        return std::string(dir ? dir : "/tmp") + "/FUZZ.DBF";
    }();
    return path;
}

void decodeAll(const xb::DbfHeader& h, std::string_view bytes) {
    // The record count comes from the input, so the cap bounds the work however large a number the
    // header claims.
    uint64_t n = std::min<uint64_t>(h.recordCount, 2000);
    for (uint64_t r = 0; r < n; ++r) {
        uint64_t off = h.headerLength + r * h.recordLength;
        // A record is viewed only when it lies wholly inside the input. With a header of 97 bytes,
        // records of 20 and 130 bytes in all, record 0 ends at 117 and is decoded; record 1 would
        // end at 137, so the loop stops.
        if (off + h.recordLength > bytes.size()) break;
        xb::RecordView v{&h.layout, bytes.data() + off, static_cast<uint32_t>(r + 1), nullptr};
        (void)v.deleted();
        for (std::size_t i = 0; i < h.layout.fieldCount(); ++i) {
            std::string_view raw = v.raw(i);
            switch (h.layout.field(i).type) {
                case 'N':
                case 'F': (void)xb::decodeNumber(raw); break;
                case 'D': (void)xb::decodeDate(raw); break;
                case 'L': (void)xb::decodeLogical(raw[0]); break;
                case 'M': (void)xb::decodeMemoPointer(raw); break;
                default: (void)xb::trimRight(raw);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        xb::DbfHeader h = xb::parseDbfHeader(bytes, size, "FUZZ.DBF");
        decodeAll(h, bytes);
    } catch (const xb::Error&) {}
    // The same bytes through a handle and the header repair.
    const std::string& path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        // The braces end this exclusive handle's life before the repair works on the same path.
        xb::Table t(path, {xb::OpenMode::Exclusive, true});
        if (t.used()) {
            try {
                int steps = 0;
                // The step limit ends the walk after 200 records, whatever eof() answers.
                for (t.goTop(); !t.eof() && steps < 200; t.skip(), ++steps)
                    for (std::size_t i = 1; i <= t.fieldCount(); ++i)
                        if (t.fieldType(i) != 'M') (void)t.getText(i);
                t.goBottom();
                t.skip(-3);
            } catch (const xb::Error&) {}
        }
    }
    (void)xb::repairDbfHeader(path, true);
    // This call, without the flag, judges what the first one left; the table is opened again only
    // if the header is readable and no problem is named.
    xb::HeaderRepair r = xb::repairDbfHeader(path);
    if (r.readable && r.problem.empty()) {
        xb::Table t(path, {xb::OpenMode::Shared, true});
        if (t.used()) (void)t.recCount();
    }
    return 0;
}
