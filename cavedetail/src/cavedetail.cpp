#include "cavedetail/cavedetail.h"

#include "cavedetail/cavedetmainwin.h"
#include "cavetable/cavebrowserwin.h"

void kv::cavedetail::registerOpener() {
    CAVEBROWSERWIN::setDetailOpener([](CAVEBROWSERWIN& owner, DBSERVER* server, const QString& mode) {
        CAVEDETMAINWIN window(&owner, QVariant(), server, mode);
        window.SHOW();
    });
}
