#pragma once
// The pack's copy of a table in large reads and writes, and the check that tells when a pack has
// nothing to remove at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "xbase/fileio.h"

namespace xb::detail {

// A table's files as they are on disk (everything flushed), and where its memo pointers lie.
struct PackSource {
    const File& dbf;
    uint32_t headerLength = 0, recordLength = 0, count = 0;
    std::vector<std::pair<uint32_t, uint32_t>> memoFields;  // offset and width of each memo field
    const File* fpt = nullptr;  // none: the table has no memo file
    uint32_t blockSize = 0, nextFree = 0;  // of a memo file whose header is sound
};

// True when a pack would remove nothing: no record is marked deleted, the memo blocks the records
// point to fill the memo file from its first block to its end without a gap, and the table file
// ends with its end mark right after the last record.
bool packRemovesNothing(const PackSource& s);

// The kept records into newDbf (header, records, end mark) and their memos, in record order, into
// newMemo, laid out as the memo file lays out one new memo after the other. The count kept, or
// nullopt when a memo pointer or block cannot be vouched for: what was written is then to be
// thrown away and the record-by-record copy says what is wrong.
std::optional<uint32_t> packInBulk(const PackSource& s, File& newDbf, File& newMemo, std::size_t chunk);

}  // namespace xb::detail
