/*
 * Converts text in a named charset to UTF-8 through one iconv descriptor, opened by the
 * constructor, reset for each text and closed by the destructor.
 */
#include "winlib/charsetdecoder.h"

#include <iconv.h>

#include <cerrno>

namespace winlib {

CharsetDecoder::CharsetDecoder(const char* charset) {
    const iconv_t h = iconv_open("UTF-8", charset);
    if (h != iconv_t(-1)) handle_ = h;
}

CharsetDecoder::~CharsetDecoder() {
    if (handle_) iconv_close(iconv_t(handle_));
}

std::optional<std::string> CharsetDecoder::toUtf8(std::string_view bytes) {
    if (!handle_) return std::nullopt;
    const iconv_t h = iconv_t(handle_);
    iconv(h, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every text
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t done = iconv(h, &in, &inLeft, &to, &toLeft);
        // Kept before the error check, so the characters ahead of a cut-off end still reach the
        // result.
        out.append(buffer, std::size_t(to - buffer));
        if (done != std::size_t(-1)) break;
        // Only the buffer was full: iconv has already moved in and inLeft on, so the next round
        // continues there.
        if (errno == E2BIG) continue;
        if (errno == EINVAL) break;  // cut off at the end
        return std::nullopt;  // EILSEQ: not a character of the set
    }
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    iconv(h, nullptr, nullptr, &to, &toLeft);
    out.append(buffer, std::size_t(to - buffer));
    return out;
}

}  // namespace winlib
