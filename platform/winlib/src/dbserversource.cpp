/*
 * Passes field writes and observer registration on to a DBSERVER, taking the record lock itself
 * when the server's concurrency control is off.
 */
#include "winlib/dbserversource.h"

namespace winlib {

bool DbServerSource::writeField(int pos, const QVariant& value) {
    // Without automatic locking the caller locks: lock, write, commit, release.
    const bool manual = s_.CONCURRENCYCONTROL() == DBSERVER::ccNone;
    if (manual && !s_.RLOCK()) return false;
    // An invalid result from FIELDPUT skips the commit, but the unlock below still runs.
    const bool ok = s_.FIELDPUT(pos, value).isValid() && s_.COMMIT();
    if (manual) s_.UNLOCK(s_.RECNO());
    return ok;
}

Observation DbServerSource::addObserver(Observer observer, Gone gone) {
    return s_.addObserver([observer = std::move(observer)](DBSERVER&, DBSERVER::Notification n) { observer(n); },
                          std::move(gone));
}

}  // namespace winlib
