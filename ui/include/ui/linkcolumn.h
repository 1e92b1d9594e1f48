#pragma once
// The cave grids' link columns (IM, TP, DC): a tick where the related link server has a record for
// the row's cave. The relation has already put the server on that cave, so no row asks a query.
#include <QIcon>
#include <QString>
#include <memory>

#include "ui/bdatacolumn.h"

class BBROWSER;
class DBSERVER;

namespace ui {

// Caption: the name's first letter; 18 pixels wide, not resizable.
std::unique_ptr<BDATACOLUMN> linkTickColumn(const QString& name, DBSERVER* linkServer, const QIcon& tick);

// The cave grids' data columns, added already: their captions, widths and "Group" footers, a
// confidential cave's Name cell black on red and a finished cave's row black on green.
void dressCaveColumns(BBROWSER& grid);

}  // namespace ui
