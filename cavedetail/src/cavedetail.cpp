#include "cavedetail/cavedetail.h"

#include <QPointer>

#include "cavedetail/cavedetmainwin.h"
#include "cavetable/cavebrowserwin.h"

void kv::cavedetail::registerOpener() {
    CAVEBROWSERWIN::setDetailOpener([](CAVEBROWSERWIN& owner, DBSERVER* server, const QString& mode) {
        // On the heap: a logout's close of the windows may delete the cave table window, and this
        // window with it as its child, while this one still waits for its answer.
        const QPointer<CAVEDETMAINWIN> window = new CAVEDETMAINWIN(&owner, QVariant(), server, mode);
        window->SHOW();
        delete window.data();
    });
}
