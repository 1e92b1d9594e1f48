#pragma once
// The program's clock: every date and time a run writes (log end lines, dates of the day) comes
// from here, so tests can set the moment.
#include <QDate>
#include <QDateTime>

#include <functional>

namespace kv {

QDateTime currentDateTime();
inline QDate currentDate() { return currentDateTime().date(); }

// Takes the system clock's place; an empty one restores it.
void setClock(std::function<QDateTime()> clock);

}  // namespace kv
