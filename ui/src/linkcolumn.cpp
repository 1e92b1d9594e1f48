#include "ui/linkcolumn.h"

#include "common/texts.h"
#include "tables/cavecolumns.h"
#include "ui/bbrowser.h"

#include "winlib/dbserver.h"

namespace ui {

std::unique_ptr<BDATACOLUMN> linkTickColumn(const QString& name, DBSERVER* linkServer, const QIcon& tick) {
    auto col = std::make_unique<BDATACOLUMN>(
        name, [linkServer, tick](int) { return linkServer->ATEOF() ? QVariant() : QVariant(tick); }, name.left(1));
    col->setResizable(false);
    col->setWIDTH(18);
    return col;
}

void dressCaveColumns(BBROWSER& g) {
    for (const kv::CaveColumn& c : kv::caveColumns()) {
        BDATACOLUMN* col = g.GETCOLUMN(QString::fromLatin1(c.field));
        if (!col) continue;
        col->setCAPTION(KELTXT(c.caption));
        if (c.width) col->setWIDTH(c.width);
        if (c.group) col->setFOOTER(KELTXT(6062));
    }
    if (BDATACOLUMN* name = g.GETCOLUMN(QStringLiteral("CANAME")))
        name->addColorCondition(BCOLORCONDITION(QStringLiteral("CACONFID"), Qt::black, QColor(255, 0, 0)));
    g.addColorCondition(BCOLORCONDITION(QStringLiteral("CASTATUS == \"X\""), Qt::black, QColor(0, 255, 0)));
}

}  // namespace ui
