// The application's printing device: always there, landscape; without a printer on the system
// (as on the build machines) it is the PDF printer, whose print dialog asks for the output file.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QPrinterInfo>

#include "shell/printdevice.h"

TEST(PrintDevice, DefaultPrinterElsePdfAndLandscape) {
    const auto printer = kv::makePrintDevice();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
    const QPrinterInfo system = QPrinterInfo::defaultPrinter();
    if (system.isNull()) {
        EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
    } else {
        EXPECT_EQ(printer->printerName(), system.printerName());
    }
}
