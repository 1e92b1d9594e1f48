#include <QApplication>
#include <memory>

#include "cavedetail/cavedetail.h"
#include "shell/korvellaapp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvella"));
    QApplication::setOrganizationName(QStringLiteral("Korvella"));
    kv::cavedetail::registerOpener();
    return START(std::make_unique<KORVELLAAPP>());
}
