#pragma once
// The renderer: a layout over a source onto pages (PDF, printer, preview) or into text and RTF.
// Page by page: a cave is read when its page is laid out, so memory does not grow with the count.
#include <QString>
#include <QStringList>

#include <functional>

#include "report/layout.h"
#include "report/source.h"

class QPagedPaintDevice;

namespace report {

struct Params {
    QString parm[4];  // PARM1..PARM4
    bool thumbnails() const { return parm[1].trimmed() == u"1"; }
};

// The run's answer: the kit's error letters ('N' none or a cancel, 'F' a table or layout unreadable,
// 'E' empty selection, 'W' output not writable, 'P' printer) and the message.
struct Outcome {
    bool ok = false;
    char letter = 'N';
    QString message;
    int pages = 0;
    int caves = 0;
    static Outcome failed(char letter, const QString& message) {
        Outcome o;
        o.letter = letter;
        o.message = message;
        return o;
    }
};

// Called before each page with its number; false stops the run (a cancel).
using PageProgress = std::function<bool(int page)>;

// Paints on a device that is ready (page layout set); its painter is begun and ended here.
Outcome renderPages(const Layout& layout, Source& source, const Params& params, QPagedPaintDevice& device,
                    const PageProgress& progress = {});
// A PDF file (300 dpi, DejaVu embedded, text extractable), written whole or not at all.
Outcome renderPdf(const Layout& layout, Source& source, const Params& params, const QString& path,
                  const PageProgress& progress = {});
// Plain text in Windows-1252 with CR LF, tables as tab-separated rows.
Outcome renderText(const Layout& layout, Source& source, const Params& params, const QString& path);
// RTF: \ansicpg1252, \uN? beyond it, \trowd tables, \pngblip thumbnails.
Outcome renderRtf(const Layout& layout, Source& source, const Params& params, const QString& path);

// Image decoding for the thumbnails: at most this many megabytes a picture, and pictures wider or
// higher than this many pixels print as a text row.
constexpr int kImageAllocationMb = 256;
constexpr int kImageMaxSide = 20000;

}  // namespace report
