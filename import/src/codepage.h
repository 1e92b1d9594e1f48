#pragma once
// Source tables in another code page than the live tables' Windows-1252: the header's code page mark
// (byte 29) named, and a copy of the table in the temporary folder whose character fields and memos
// are Windows-1252, so the run reads every source the same way.
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winlib/charsetdecoder.h"

namespace kv::import {

// The iconv name of the code page a mark stands for; "" for the marks whose bytes are Windows-1252
// already (none, 0x03, 0x57-0x59); none for a mark without a converter.
std::optional<const char*> charsetOfMark(uint8_t mark);

// The code page mark at byte 29 of a table file; none when the header cannot be read.
std::optional<uint8_t> markOfFile(const QString& path);

// Text of a table in the code page its mark names, read as Unicode: the one reading the converted
// copies and the wizard's grid share.
class PageText {
public:
    explicit PageText(uint8_t mark);
    // The bytes are Windows-1252 already.
    bool windows1252() const { return charset_ && !**charset_; }
    // False when the mark has no converter; why() then says so.
    bool convertible() const { return windows1252() || (decoder_ && decoder_->valid()); }
    QString why() const;
    QString page() const { return charset_ ? QString::fromLatin1(*charset_) : QString(); }
    // The bytes as UTF-8; none when a byte is not one of the page's.
    std::optional<std::string> toUtf8(std::string_view bytes);
    // For showing: the page's characters, each byte the page does not define as U+FFFD.
    QString shown(std::string_view bytes);

private:
    uint8_t mark_;
    std::optional<const char*> charset_;
    std::optional<winlib::CharsetDecoder> decoder_;
};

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

    // Copies a killed run left in tempFolder: removed unless a living run still reads them.
    static void removeLeftOvers(const QString& tempFolder);

private:
    std::vector<std::unique_ptr<QFile>> locks_;  // each copy held open and locked while it is read
    QStringList files_;
    bool swept_ = false;
};

}  // namespace kv::import
