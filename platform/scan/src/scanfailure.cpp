/*
 * Turns the number of a scan failure into English text, with the failure's detail, if there is
 * one, on a line below.
 */
#include "scan/scanfailure.h"

namespace scan {

QString errorText(int number) {
    switch (number) {
        case 0: return QStringLiteral("Unable to load or open Source Manager");
        case 1: return QStringLiteral("Unable to open Datasource");
        case 2: return QStringLiteral("Unable to enable Datasource");
        case 3: return QStringLiteral("Capability set outside state 4 (SOURCE_OPEN)");
        case 5: return QStringLiteral("Capability set failed");
        case 100: return QStringLiteral("Cannot allocate memory in SetCapOneValue");
        case 101: return QStringLiteral("Error Locking bitmap into memory");
        case 102: return QStringLiteral("Error creating file");
        // Takes 4, 6 to 99, negatives and other unlisted numbers, so the text is never empty.
        default: return QStringLiteral("!! Unknown Error !!");
    }
}

QString ScanFailure::message() const {
    const QString text = errorText(number);
    // Number 102 without detail gives just "Error creating file", with no trailing line break.
    return detail.isEmpty() ? text : text + u'\n' + detail;
}

}  // namespace scan
