#pragma once
// Small byte-level helpers of the index engine: checksums, substring search, little-endian fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fts::detail {

// CRC-32C (Castagnoli); uses the processor's instruction where there is one.
uint32_t crc32c(const void* data, std::size_t n, uint32_t crc = 0);

// First occurrence of needle in hay, or nullptr; an empty needle is found at hay.
const char* findBytes(const char* hay, std::size_t hayLen, const char* needle, std::size_t needleLen);

inline bool contains(std::string_view hay, std::string_view needle) {
    return findBytes(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

// The file is little-endian whatever the machine.
inline uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get64(const unsigned char* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
inline void put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline void put64(unsigned char* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Trigrams: three bytes that are neither blanks nor control characters. Search words never hold a
// blank, so grams across words are never needed.
inline bool gramByte(unsigned char c) { return c > 0x20; }
constexpr uint32_t kGramSpace = 1u << 24;
// Runs of one and two gram bytes are indexed too, under keys below every triple's.
constexpr uint32_t kTripleFrom = 0x10000;
inline uint32_t keyOf(const char* p, std::size_t n) {
    uint32_t k = 0;
    for (std::size_t i = 0; i < n; ++i) k = k << 8 | static_cast<unsigned char>(p[i]);
    return k;
}

}  // namespace fts::detail
