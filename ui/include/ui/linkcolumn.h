#pragma once
// The cave grids' link columns (IM, TP, DC): a tick where the related link server has a record for
// the row's cave. The relation has already put the server on that cave, so no row asks a query.
#include <QIcon>
#include <QString>
#include <memory>

#include "ui/bdatacolumn.h"

class DBSERVER;

namespace ui {

// Caption: the name's first letter; 18 pixels wide, not resizable.
std::unique_ptr<BDATACOLUMN> linkTickColumn(const QString& name, DBSERVER* linkServer, const QIcon& tick);

}  // namespace ui
