#pragma once
// The DBF file format: header, field descriptors, field encodings, the header repair rule and the
// validity test. Everything here works on bytes and knows nothing of handles or locks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/record.h"

namespace xb {

class File;

constexpr uint8_t kDbfVersionPlain = 0x03;  // no memo file
constexpr uint8_t kDbfVersionMemo = 0xF5;  // with an FPT memo file
constexpr uint8_t kDbfFlagStructural = 0x01;
constexpr char kEofMark = 0x1A;

struct DbfHeader {
    uint8_t version = kDbfVersionPlain;
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t flags = 0;  // byte 28
    RecordLayout layout;

    bool hasMemoFields() const;
};

// Header offsets used by the writers.
constexpr std::size_t kDbfDateOffset = 1;
constexpr std::size_t kDbfCountOffset = 4;
constexpr std::size_t kDbfFlagsOffset = 28;

// Checks and decodes the header of a table file of fileSize bytes. bytes holds at least the first
// headerLength bytes when the file has them. Every fault throws Error naming the file and the fault:
// a short file, an unknown version, a header length that the fields or the file size contradict, a
// field descriptor of an unknown type or impossible width, a record length that does not match the
// fields, a record count that the file cannot hold. With `covered`, a count the file cannot hold is
// no fault: *covered gets the number of whole records the file holds (the count when it holds all).
DbfHeader parseDbfHeader(std::string_view bytes, uint64_t fileSize, std::string_view fileName,
                         uint32_t* covered = nullptr);
// The versions this engine writes (0x03, 0xF5); the others it reads (Visual FoxPro) stay read-only.
bool dbfVersionWritable(uint8_t version);
// How many header bytes parseDbfHeader needs: the header length stored at offset 8 (at least 32).
std::size_t dbfHeaderLengthOf(std::string_view first32);

// Validates a field list for a new table: names upper-cased (1-10 characters, a letter first, then
// letters, digits, '_'; no duplicates), types C N D L M, widths C 1-254, N 1-20 with decimals 0 or
// at most width-2, D 8, L 1, M 10 (0 is taken as the fixed width). Throws Error.
RecordLayout checkedLayout(const std::vector<FieldDesc>& fields);
// The header of a new table with count records (without the records and the end mark).
std::string buildDbfHeader(const RecordLayout& layout, uint32_t count);
// Today's date as header bytes 1-3 (year - 1900, month, day).
void headerDate(char out[3]);

// ---- field encodings (fixed FoxPro formats) -----------------------------------------------

// C: blank-padded, cut to the width.
void encodeChar(char* dst, std::size_t width, std::string_view bytes);
// N: right-aligned, '.' as decimal point, exactly `decimals` decimals, rounded half away from zero
// on the shortest decimal form of v (so 2.675 gives 2.68). nullopt when it does not fit the width or
// v is not finite.
std::optional<std::string> formatNumber(double v, int width, int decimals);
// Blank or unreadable text reads as 0.
double decodeNumber(std::string_view raw);
void encodeDate(char* dst, JulianDay jd);
JulianDay decodeDate(std::string_view raw);  // blank or invalid: 0
inline bool decodeLogical(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }
// Memo pointer: 0 is the blank pointer; nullopt when the field holds no block number.
std::optional<uint32_t> decodeMemoPointer(std::string_view raw);
void encodeMemoPointer(char* dst, uint32_t block);

std::string_view trimRight(std::string_view s);
// The one-line text form of a value: backslash, LF, CR and TAB as \\ \n \r \t, and back.
std::string escapeText(std::string_view s);
std::string unescapeText(std::string_view s);
std::string_view trimBoth(std::string_view s);

// ---- integrity ---------------------------------------------------------------------------------

// The header repair: a sound table is headerLength + recordLength * count + 1 bytes ending in 0x1A.
// A missing end mark is appended. When the length disagrees with the count, the count is taken from
// the file length (a partial record at the end is cut off) and the end mark written again. Only the
// count, the file length and the last byte change; the update date stays as it is.
struct HeaderRepair {
    bool readable = false;  // the file could be opened and its header fields read
    bool damaged = false;  // count and length disagreed
    bool markAppended = false;  // the end mark was missing
    bool changed = false;  // the file was (or, in a dry run, would be) changed
    uint32_t oldCount = 0;
    uint32_t newCount = 0;
    std::string problem;  // why no sound count can be given, or the open error
};
HeaderRepair repairDbfHeader(const std::string& path, bool dryRun = false);
// The same on a file already open (for writing unless dryRun); fileName names it in problems.
HeaderRepair repairDbfHeader(File& file, const std::string& fileName, bool dryRun = false);

enum class DbfValidity { Valid, CannotOpen, NotFoxPro, MemoMissing };
struct DbfCheck {
    DbfValidity result = DbfValidity::Valid;
    std::string detail;  // the system's error text, or the missing memo file's path
};
// First byte 0x03, or 0xF5 with the memo file beside it. Another xBase kind (0x30 and all else) and
// an empty file are refused.
DbfCheck checkFoxProDbf(const std::string& path);
// The first byte is 0xF5; false when the file cannot be read.
bool hasMemoFile(const std::string& path);

}  // namespace xb
