/*
 * Processes pending Qt events on request and counts the calls, even without an application.
 */
#include "winlib/pump.h"

#include <QCoreApplication>

namespace winlib {
namespace {
std::uint64_t pumps = 0;
}

void pumpEvents() {
    ++pumps;
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

std::uint64_t pumpCount() { return pumps; }

}  // namespace winlib
