/*
 * Makes the print device, set to landscape: the system's default printer when there is one and it
 * is valid, otherwise a printer that writes PDF.
 */
#include "shell/printdevice.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace kv {

std::shared_ptr<QPrinter> makePrintDevice() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    std::shared_ptr<QPrinter> printer;
    if (!info.isNull()) printer = std::make_shared<QPrinter>(info);
    if (!printer || !printer->isValid()) {
        printer = std::make_shared<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
    }
    printer->setPageOrientation(QPageLayout::Landscape);
    return printer;
}

}  // namespace kv
