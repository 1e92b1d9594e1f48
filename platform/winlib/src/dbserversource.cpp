#include "winlib/dbserversource.h"

namespace winlib {

DbServerSource::~DbServerSource() {
    for (int id : observers_) s_.removeObserver(id);
}

bool DbServerSource::writeField(int pos, const QVariant& value) {
    // Without automatic locking the caller locks: lock, write, commit, release.
    const bool manual = s_.CONCURRENCYCONTROL() == DBSERVER::ccNone;
    if (manual && !s_.RLOCK()) return false;
    const bool ok = s_.FIELDPUT(pos, value).isValid() && s_.COMMIT();
    if (manual) s_.UNLOCK(s_.RECNO());
    return ok;
}

int DbServerSource::addObserver(Observer observer) {
    const int id = s_.addObserver([observer = std::move(observer)](DBSERVER&, DBSERVER::Notification n) { observer(n); });
    observers_.push_back(id);
    return id;
}

void DbServerSource::removeObserver(int id) {
    s_.removeObserver(id);
    std::erase(observers_, id);
}

}  // namespace winlib
