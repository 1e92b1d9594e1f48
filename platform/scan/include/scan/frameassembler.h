#pragma once
// Builds one picture from the frames a scanner sends: gray or colour in one frame, or red, green
// and blue one after the other (three-pass); 1 bit (a set bit is black in gray), 8 or 16 bits a
// sample in the host's byte order. A frame of unknown height is taken until it ends. The picture
// is refused (error 101) when it would need more memory than the limit, and it is empty when a
// frame of known height brought fewer lines than it promised.
#include <QByteArray>
#include <QImage>

#include "scan/scanfailure.h"

namespace scan {

struct FrameFormat {
    enum Kind { Gray, Rgb, Red, Green, Blue };
    Kind kind = Gray;
    int depth = 8;  // bits a sample: 1, 8 or 16
    int pixelsPerLine = 0;
    int bytesPerLine = 0;
    int lines = 0;  // -1: not known before the frame ends
    bool last = true;  // no frame follows
};

class FrameAssembler {
public:
    explicit FrameAssembler(qint64 limitBytes);

    // Starts the next frame: error 2 for a format this program cannot take or a frame whose size
    // does not match the frames before, 101 when the picture would pass the limit.
    ScanFailure begin(const FrameFormat& format);
    // Data of the running frame, in any pieces; bytes past the promised height are ignored.
    ScanFailure add(const char* data, qsizetype size);
    // The running frame has ended.
    ScanFailure end();

    // Whether the last frame has ended.
    bool complete() const { return complete_; }
    // Lines taken in the running frame.
    int linesTaken() const { return rows_; }
    // The picture once complete; empty when not complete or a frame came short.
    QImage take();

    // The picture's format for a frame format (Invalid when not supported).
    static QImage::Format imageFormat(const FrameFormat& format);

private:
    void putRow(int y, const uchar* raw);
    ScanFailure allocate(int lines);

    qint64 limit_;
    FrameFormat format_;
    QImage image_;
    QByteArray row_;  // the line being filled
    QByteArray pending_;  // the lines of a frame of unknown height
    int rows_ = 0;
    bool short_ = false;
    bool complete_ = false;
    bool started_ = false;
};

}  // namespace scan
