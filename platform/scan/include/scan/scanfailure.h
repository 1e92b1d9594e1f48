#pragma once
// A failure of the scanner component: its error number and the scanner library's own reason.
#include <QString>

namespace scan {

// The scanner component's error numbers.
enum ErrorNumber {
    kNoManager = 0,  // the scanner library cannot be started
    kOpenFailed = 1,  // no device, or it cannot be opened
    kEnableFailed = 2,  // the scan cannot be started or read
    kCapabilityFailed = 5,  // an option cannot be set
    kLockFailed = 101,  // no memory for the image
    kFileFailed = 102,  // a file cannot be created
};

struct ScanFailure {
    int number = -1;  // -1: none
    QString detail;  // the scanner library's text for its status, when it gave one

    explicit operator bool() const { return number >= 0; }
    // The fixed English text of the number, with the detail on a second line when there is one.
    QString message() const;
};

// The fixed English text of an error number ("!! Unknown Error !!" for one not in the table).
QString errorText(int number);

}  // namespace scan
