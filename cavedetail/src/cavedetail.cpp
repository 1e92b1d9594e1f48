/*
 * Gives the cave browser a callback that opens the detail window, owned by that browser, in the
 * requested mode.
 */
#include "cavedetail/cavedetail.h"

#include "cavedetail/cavedetmainwin.h"
#include "cavetable/cavebrowserwin.h"
#include "winlib/modal.h"

void kv::cavedetail::registerOpener() {
    CAVEBROWSERWIN::setDetailOpener([](CAVEBROWSERWIN& owner, DBSERVER* server, const QString& mode) {
        winlib::showOwned<CAVEDETMAINWIN>(&owner, QVariant(), server, mode);
    });
}
