#pragma once
// Bytes of a named character set (the C library's iconv names: "CP437", "CP1251") read as UTF-8, for
// tables written in another code page than the program's.
#include <optional>
#include <string>
#include <string_view>

namespace winlib {

class CharsetDecoder {
public:
    explicit CharsetDecoder(const char* charset);
    ~CharsetDecoder();
    CharsetDecoder(const CharsetDecoder&) = delete;
    CharsetDecoder& operator=(const CharsetDecoder&) = delete;

    // False when the C library has no converter from that set.
    bool valid() const { return handle_ != nullptr; }
    // The text as UTF-8; none when a byte (or sequence) is not one of the set's. A sequence cut
    // off at the end (a multi-byte character split by a fixed field width) is dropped.
    std::optional<std::string> toUtf8(std::string_view bytes);

private:
    void* handle_ = nullptr;
};

}  // namespace winlib
