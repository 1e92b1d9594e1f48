#pragma once
// The report run shared by the print and e-mail windows: chooseReport, the four user parameters,
// the table settings (print window only), the settings and the destination, execRuntime, its boxes
// and endReport, always through report::kit().
#include <QString>

namespace kv::output {

struct ReportRun {
    enum Destination { Printer, Preview, Pdf, Text, Rtf, MailPdf };
    QString layout;  // full path
    QString parm[4];
    bool tableSettings = true;  // the print window passes the table folder and the image folder
    Destination destination = Preview;
    QString outputFile;
    bool mail = false;  // the e-mail window: endReport's result checked (4077), no PDF box
};

struct ReportResult {
    bool opened = false;  // chooseReport gave a handle
    int result = 0;  // execRuntime's
    char letter = 'N';
};

ReportResult runReport(const ReportRun& run);

// The hourglass while it lives: the arrow again on every way out.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

}  // namespace kv::output
