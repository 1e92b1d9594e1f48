/*
 * Sets up memory handling and the Qt application, registers the openers of the cave-detail and
 * output parts, then hands a new KORVELLAAPP to START, whose result becomes the exit code.
 */
#include <QApplication>
#include <memory>

#include "cavedetail/cavedetail.h"
#include "output/output.h"
#include "shell/korvellaapp.h"
#include "winlib/memstats.h"

int main(int argc, char** argv) {
    winlib::giveBackFreedMemoryAsItGoes();  // the re-index's worker threads free hundreds of MB
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvella"));
    QApplication::setOrganizationName(QStringLiteral("Korvella"));
    kv::cavedetail::registerOpener();
    kv::output::registerOpeners();
    return START(std::make_unique<KORVELLAAPP>());
}
