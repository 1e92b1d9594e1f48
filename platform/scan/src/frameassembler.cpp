/*
 * Turns the raw lines of one or more scanner frames into a QImage. begin() checks a frame and
 * makes it the running one, add() cuts its bytes into lines, and end() settles whether enough
 * came. With a known height the image exists beforehand and putRow() fills it line by line;
 * otherwise the raw lines wait in pending_ until end() can count them. In a three-pass scan image_
 * lives on from frame to frame, each pass filling one channel. The calls go begin, add, end for
 * each frame, then take().
 */
#include "scan/frameassembler.h"

#include <cstring>
#include <limits>

namespace scan {

namespace {

bool multiPass(FrameFormat::Kind kind) {
    return kind == FrameFormat::Red || kind == FrameFormat::Green || kind == FrameFormat::Blue;
}

// Only for kinds that pass multiPass(): everything but Red and Green gives 2.
int channel(FrameFormat::Kind kind) { return kind == FrameFormat::Red ? 0 : kind == FrameFormat::Green ? 1 : 2; }

// Copied, not cast, because p need not be aligned for a 16-bit read.
quint16 sample16(const uchar* p) {
    quint16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// The leftmost pixel is the highest bit: bit 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
bool bitSet(const uchar* raw, qsizetype bit) { return raw[bit >> 3] & (0x80 >> (bit & 7)); }

}  // namespace

FrameAssembler::FrameAssembler(qint64 limitBytes) : limit_(limitBytes) {}

QImage::Format FrameAssembler::imageFormat(const FrameFormat& f) {
    if (f.depth != 1 && f.depth != 8 && f.depth != 16) return QImage::Format_Invalid;
    if (f.kind == FrameFormat::Gray)
        return f.depth == 1   ? QImage::Format_Mono
               : f.depth == 8 ? QImage::Format_Grayscale8
                              : QImage::Format_Grayscale16;
    // 32 bits a pixel: what the preview scales and the JPEG writer takes without another copy.
    return f.depth == 16 ? QImage::Format_RGBX64 : QImage::Format_RGB32;
}

ScanFailure FrameAssembler::begin(const FrameFormat& f) {
    if (complete_ || imageFormat(f) == QImage::Format_Invalid || f.pixelsPerLine <= 0 || f.lines == 0 || f.lines < -1)
        return {kEnableFailed, {}};
    const qint64 samples = f.kind == FrameFormat::Rgb ? 3 : 1;
    // Rounded up to whole bytes: 10 pixels of 1-bit RGB are 30 bits and need 4 bytes. Longer lines
    // pass; putRow() leaves their padding out.
    if (f.bytesPerLine < (qint64(f.pixelsPerLine) * samples * f.depth + 7) / 8) return {kEnableFailed, {}};
    // After the first frame only another colour pass of the same depth and width may follow. A
    // height of -1 passes here and is compared in end().
    if (started_ && (!multiPass(f.kind) || !multiPass(format_.kind) || f.depth != format_.depth ||
                     f.pixelsPerLine != image_.width() || (f.lines != -1 && f.lines != image_.height())))
        return {kEnableFailed, {}};
    if (!started_ && multiPass(f.kind) && f.last) return {kEnableFailed, {}};
    format_ = f;
    rows_ = 0;
    row_.clear();
    row_.reserve(f.bytesPerLine);
    pending_.clear();
    // Only the first frame allocates, as later passes write into the same image.
    if (!started_ && f.lines > 0) {
        if (ScanFailure failure = allocate(f.lines)) return failure;
    }
    started_ = true;
    return {};
}

ScanFailure FrameAssembler::allocate(int lines) {
    const QImage::Format format = imageFormat(format_);
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    // QImage pads each line to 32 bits: 33 pixels at 1 bit take 8 bytes. Computed here so that the
    // limit is tested before any memory is taken.
    const qint64 stride = ((qint64(format_.pixelsPerLine) * bits + 31) / 32) * 4;
    if (stride * lines > limit_ || lines > std::numeric_limits<int>::max() / 2) return {kLockFailed, {}};
    image_ = QImage(format_.pixelsPerLine, lines, format);
    if (image_.isNull()) return {kLockFailed, {}};
    // Index 1 is black, so putRow() can copy the scanner's bits unchanged.
    if (format == QImage::Format_Mono) image_.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // The passes write only their own channel, so the fourth one must be made opaque here.
    if (multiPass(format_.kind)) image_.fill(Qt::black);
    return {};
}

ScanFailure FrameAssembler::add(const char* data, qsizetype size) {
    const qsizetype bpl = format_.bytesPerLine;
    while (size > 0) {
        if (format_.lines > 0 && rows_ >= format_.lines) return {};
        // Pieces need not match lines: with 100 bytes a line and 30 held, a piece of 250 gives 70,
        // then 100, and leaves 80 in row_.
        const qsizetype take = std::min(size, bpl - row_.size());
        row_.append(data, take);
        data += take;
        size -= take;
        if (row_.size() < bpl) break;
        if (format_.lines > 0) {
            putRow(rows_, reinterpret_cast<const uchar*>(row_.constData()));
        } else {
            // Held raw until the height is known; the picture built from it counts as well.
            const QImage::Format format = imageFormat(format_);
            const qint64 stride =
                ((qint64(format_.pixelsPerLine) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32) * 4;
            // At 3000 raw bytes and 4000 picture bytes a line, each line counts as 7000.
            if ((pending_.size() + bpl) + stride * (rows_ + 1) > limit_) return {kLockFailed, {}};
            pending_.append(row_);
        }
        ++rows_;
        row_.clear();
    }
    return {};
}

// An unfinished line left in row_ is not counted. Once set, short_ stays set, so one short pass
// spoils the whole picture.
ScanFailure FrameAssembler::end() {
    if (format_.lines == -1) {
        if (rows_ == 0) {
            short_ = true;
        } else {
            if (image_.isNull()) {
                if (ScanFailure failure = allocate(rows_)) return failure;
            }
            // A later pass may differ from the height already fixed: surplus lines are dropped,
            // missing ones make the picture short.
            const int rows = std::min(rows_, image_.height());
            if (rows < image_.height()) short_ = true;
            for (int y = 0; y < rows; ++y)
                putRow(y, reinterpret_cast<const uchar*>(pending_.constData()) + qsizetype(y) * format_.bytesPerLine);
        }
        pending_.clear();
    } else if (rows_ < format_.lines) {
        short_ = true;
    }
    if (format_.last) complete_ = true;
    return {};
}

QImage FrameAssembler::take() {
    if (!complete_ || short_) return {};
    // Moved out, so a second call gives an empty picture.
    return std::move(image_);
}

void FrameAssembler::putRow(int y, const uchar* raw) {
    uchar* line = image_.scanLine(y);
    const int w = format_.pixelsPerLine;
    const int depth = format_.depth;
    if (format_.kind == FrameFormat::Gray) {
        // Copies only the bytes the pixels need, since bytesPerLine may be larger than the image's
        // own line.
        std::memcpy(line, raw, (qsizetype(w) * depth + 7) / 8);
        return;
    }
    if (format_.kind == FrameFormat::Rgb) {
        if (depth == 16) {
            auto* px = reinterpret_cast<QRgba64*>(line);
            for (int x = 0; x < w; ++x) {
                const uchar* p = raw + qsizetype(x) * 6;
                px[x] = QRgba64::fromRgba64(sample16(p), sample16(p + 2), sample16(p + 4), 0xffff);
            }
        } else if (depth == 8) {
            auto* px = reinterpret_cast<QRgb*>(line);
            for (int x = 0; x < w; ++x) px[x] = qRgb(raw[x * 3], raw[x * 3 + 1], raw[x * 3 + 2]);
        } else {  // 1 bit a sample: a set bit is the colour at full strength
            auto* px = reinterpret_cast<QRgb*>(line);
            for (int x = 0; x < w; ++x) {
                const qsizetype b = qsizetype(x) * 3;
                px[x] = qRgb(bitSet(raw, b) ? 255 : 0, bitSet(raw, b + 1) ? 255 : 0, bitSet(raw, b + 2) ? 255 : 0);
            }
        }
        return;
    }
    const int c = channel(format_.kind);
    if (depth == 16) {
        auto* px = reinterpret_cast<quint16*>(line);
        for (int x = 0; x < w; ++x) px[x * 4 + c] = sample16(raw + qsizetype(x) * 2);
        return;
    }
    const int shift = 16 - 8 * c;  // red, green, blue in 0xffRRGGBB
    auto* px = reinterpret_cast<QRgb*>(line);
    for (int x = 0; x < w; ++x) {
        const uint v = depth == 8 ? raw[x] : (bitSet(raw, x) ? 255 : 0);
        // Clears one channel and keeps the others: green 0x34 put into 0xff120000 gives
        // 0xff123400.
        px[x] = (px[x] & ~(0xffu << shift)) | (v << shift);
    }
}

}  // namespace scan
