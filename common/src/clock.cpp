/*
 * Gives the system's local time until setClock installs a replacement; passing an empty function
 * restores system time.
 */
#include "common/clock.h"

namespace kv {
namespace {
std::function<QDateTime()>& clock() {
    static std::function<QDateTime()> c;
    return c;
}
}  // namespace

QDateTime currentDateTime() { return clock() ? clock()() : QDateTime::currentDateTime(); }

void setClock(std::function<QDateTime()> c) { clock() = std::move(c); }

}  // namespace kv
