#pragma once
// The application's printing device, made once at start-up: the default printer when the system
// has one, else a PDF printer (Qt's print dialog then asks for the output file). Landscape in
// either case; only the printer set-up changes it afterwards.
#include <memory>

class QPrinter;

namespace kv {

std::shared_ptr<QPrinter> makePrintDevice();

}  // namespace kv
