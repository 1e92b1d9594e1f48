#include "ui/linkcolumn.h"

#include "winlib/dbserver.h"

namespace ui {

std::unique_ptr<BDATACOLUMN> linkTickColumn(const QString& name, DBSERVER* linkServer, const QIcon& tick) {
    auto col = std::make_unique<BDATACOLUMN>(
        name, [linkServer, tick](int) { return linkServer->ATEOF() ? QVariant() : QVariant(tick); }, name.left(1));
    col->setResizable(false);
    col->setWIDTH(18);
    return col;
}

}  // namespace ui
