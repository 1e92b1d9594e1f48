#pragma once
// Source tables in another code page than the live tables' Windows-1252: the header's code page mark
// (byte 29) named, and a copy of the table in the temporary folder whose character fields and memos
// are Windows-1252, so the run reads every source the same way.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::import {

// The iconv name of the code page a mark stands for; "" for the marks whose bytes are Windows-1252
// already (none, 0x03, 0x57-0x59); none for a mark without a converter.
std::optional<const char*> charsetOfMark(uint8_t mark);

// The copies made for one run, removed when it goes.
class ConvertedCopies {
public:
    ConvertedCopies() = default;
    ConvertedCopies(const ConvertedCopies&) = delete;
    ConvertedCopies& operator=(const ConvertedCopies&) = delete;
    ~ConvertedCopies();

    // Where the run reads the table (native path, code page mark from its header): the table itself
    // when its bytes are Windows-1252, or a converted copy in tempFolder. Only the records given are
    // converted (every one when records is null). None, with the reason in *why, when the mark
    // has no converter, a memo cannot be read, or a character has no Windows-1252 form.
    std::optional<QString> readable(const QString& path, uint8_t mark, const std::vector<uint32_t>* records,
                                    const QString& tempFolder, QString* why);

private:
    QStringList files_;
};

}  // namespace kv::import
