/*
 * Keeps log lines as UTF-8 packed into large blocks, with a small entry for each line that says
 * where its bytes are and whether it is an error. Both append and fileBytes go by the filter: the
 * one tells whether the new line is shown, the other writes only lines that pass.
 */
#include "ui/loglinetable.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "winlib/codepage.h"

namespace ui {
namespace {

constexpr std::size_t kBlock = std::size_t(1) << 20;

}  // namespace

bool LogLineTable::append(const QString& text, bool error) {
    const QByteArray bytes = text.toUtf8();
    const std::size_t n = std::size_t(bytes.size());
    if (blocks_.empty() || blockSize_ - blockUsed_ < n) {
        // A line longer than a block gets one of its own.
        blockSize_ = std::max(kBlock, n);
        blocks_.push_back(std::make_unique<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    std::memcpy(blocks_.back().get() + blockUsed_, bytes.constData(), n);
    entries_.push_back({uint32_t(blocks_.size() - 1), uint32_t(blockUsed_), uint32_t(n), error});
    blockUsed_ += n;
    return passes(entries_.size() - 1);
}

QString LogLineTable::text(std::size_t i) const {
    const Entry& e = entries_[i];
    return QString::fromUtf8(blocks_[e.block].get() + e.offset, qsizetype(e.size));
}

QByteArray LogLineTable::fileBytes() const {
    QByteArray out;
    QString chunk;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!passes(i)) continue;
        chunk += entries_[i].error ? QStringLiteral("ERR ") : QStringLiteral("    ");
        chunk += text(i);
        chunk += QStringLiteral("\r\n");
        // Converted in pieces, so the text is never held twice in full.
        if (chunk.size() > 1 << 16) out += winlib::toCp1252(chunk), chunk.clear();
    }
    out += winlib::toCp1252(chunk);
    return out;
}

}  // namespace ui
