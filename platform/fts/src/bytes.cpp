/*
 * Computes CRC-32C checksums and finds substrings, with the implementation chosen at run time from
 * what the processor supports. crc32c passes the inverted register to the instruction loop or the
 * table loop; both must give the same value, because checksums are stored in files. findBytes
 * settles the short cases first, so the vector searches get a needle of at least two bytes that is
 * no longer than the text.
 */
#include "bytes.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_FTS_X86 1
#endif

namespace fts::detail {
namespace {

// t[0] advances the register by one byte; t[s][i] is the effect of byte i followed by s zero
// bytes. That lets crcSoft fold in eight bytes with one independent lookup each.
struct CrcTables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

uint32_t crcSoft(const unsigned char* p, std::size_t n, uint32_t c) {
    static const CrcTables tables;
    const auto& t = tables.t;
    while (n >= 8) {
        // The register overlaps only the first four bytes. p[0] still has seven bytes after it and
        // so uses t[7], while p[7] has none and uses t[0].
        uint32_t lo = c ^ get32(p);
        uint32_t hi = get32(p + 4);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
            t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return c;
}

#if defined(KV_FTS_X86) && defined(__x86_64__)
// Built for SSE4.2 whatever the compiler flags, so it may run only after haveSse42 says yes.
__attribute__((target("sse4.2"))) uint32_t crcHard(const unsigned char* p, std::size_t n, uint32_t c) {
    uint64_t c64 = c;
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        c64 = _mm_crc32_u64(c64, v);
        p += 8;
        n -= 8;
    }
    // The 64-bit instruction leaves its result in the low half, so the cast loses nothing.
    c = static_cast<uint32_t>(c64);
    while (n--) c = _mm_crc32_u8(c, *p++);
    return c;
}
bool haveSse42() {
    static const bool yes = __builtin_cpu_supports("sse4.2");
    return yes;
}
#endif

#if defined(KV_FTS_X86)
// Candidate positions are those where the needle's first and last bytes both match; only they are
// compared in full. Sixteen or thirty-two positions per step.
__attribute__((target("avx2"))) const char* findAvx2(const char* h, std::size_t hn, const char* n, std::size_t nn) {
    const __m256i first = _mm256_set1_epi8(n[0]);
    const __m256i last = _mm256_set1_epi8(n[nn - 1]);
    std::size_t i = 0;
    // The second load ends at i + nn - 1 + 32, which must stay within hn. With nn = 5 and hn = 40
    // one step runs (36 <= 40), and the bytes from 32 on go to memmem.
    for (; i + 32 + nn - 1 <= hn; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + nn - 1));
        auto mask = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (mask) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            // The lowest bit is tried first, which makes the result the first occurrence. Both end
            // bytes already match, so only the nn - 2 between them are compared.
            if (nn <= 2 || std::memcmp(h + i + bit + 1, n + 1, nn - 2) == 0) return h + i + bit;
            mask &= mask - 1;
        }
    }
    if (i >= hn) return nullptr;
    // Every start below i is ruled out by now, so searching from i also finds a match that crosses
    // the last block border.
    return static_cast<const char*>(memmem(h + i, hn - i, n, nn));
}

const char* findSse2(const char* h, std::size_t hn, const char* n, std::size_t nn) {
    const __m128i first = _mm_set1_epi8(n[0]);
    const __m128i last = _mm_set1_epi8(n[nn - 1]);
    std::size_t i = 0;
    for (; i + 16 + nn - 1 <= hn; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + nn - 1));
        auto mask =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (nn <= 2 || std::memcmp(h + i + bit + 1, n + 1, nn - 2) == 0) return h + i + bit;
            mask &= mask - 1;
        }
    }
    if (i >= hn) return nullptr;
    return static_cast<const char*>(memmem(h + i, hn - i, n, nn));
}

bool haveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

}  // namespace

uint32_t crc32c(const void* data, std::size_t n, uint32_t crc) {
    auto p = static_cast<const unsigned char*>(data);
    // Inverting on entry and exit lets calls chain: passing the result for one piece as crc for
    // the next gives the checksum of both joined.
    crc = ~crc;
#if defined(KV_FTS_X86) && defined(__x86_64__)
    if (haveSse42()) return ~crcHard(p, n, crc);
#endif
    return ~crcSoft(p, n, crc);
}

const char* findBytes(const char* hay, std::size_t hayLen, const char* needle, std::size_t needleLen) {
    if (needleLen == 0) return hay;
    if (needleLen > hayLen) return nullptr;
    if (needleLen == 1) return static_cast<const char*>(std::memchr(hay, needle[0], hayLen));
#if defined(KV_FTS_X86)
    if (haveAvx2()) return findAvx2(hay, hayLen, needle, needleLen);
    return findSse2(hay, hayLen, needle, needleLen);
#else
    return static_cast<const char*>(memmem(hay, hayLen, needle, needleLen));
#endif
}

}  // namespace fts::detail
