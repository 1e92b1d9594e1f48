/*
 * Builds a tick column that follows a link server, and dresses a browser's existing columns from
 * the shared cave column table. The tick column belongs to the caller, while dressCaveColumns
 * changes only columns the browser already has, so they must be added first.
 */
#include "ui/linkcolumn.h"

#include "common/texts.h"
#include "tables/cavecolumns.h"
#include "ui/bbrowser.h"

#include "winlib/dbserver.h"

namespace ui {

std::unique_ptr<BDATACOLUMN> linkTickColumn(const QString& name, DBSERVER* linkServer, const QIcon& tick) {
    // The link server may go before the grid: the column then shows no ticks.
    struct Watch {
        DBSERVER* server;
        winlib::Observation observation;
    };
    auto watch = std::make_shared<Watch>(Watch{linkServer, {}});
    if (linkServer)
        watch->observation = linkServer->addObserver([](DBSERVER&, DBSERVER::Notification) {},
                                                     [w = std::weak_ptr<Watch>(watch)] {
                                                         if (const auto alive = w.lock()) alive->server = nullptr;
                                                     });
    auto col = std::make_unique<BDATACOLUMN>(
        name, [watch, tick](int) { return watch->server && !watch->server->ATEOF() ? QVariant(tick) : QVariant(); },
        name.left(1));
    col->setResizable(false);
    col->setWIDTH(18);
    return col;
}

void dressCaveColumns(BBROWSER& g) {
    for (const kv::CaveColumn& c : kv::caveColumns()) {
        BDATACOLUMN* col = g.GETCOLUMN(QString::fromLatin1(c.field));
        if (!col) continue;
        col->setCAPTION(KELTXT(c.caption));
        // A width of 0 in the table leaves the column's own width.
        if (c.width) col->setWIDTH(c.width);
        if (c.group) col->setFOOTER(KELTXT(6062));
    }
    if (BDATACOLUMN* name = g.GETCOLUMN(QStringLiteral("CANAME")))
        name->addColorCondition(BCOLORCONDITION(QStringLiteral("CACONFID"), Qt::black, QColor(255, 0, 0)));
    g.addColorCondition(BCOLORCONDITION(QStringLiteral("CASTATUS == \"X\""), Qt::black, QColor(0, 255, 0)));
}

}  // namespace ui
