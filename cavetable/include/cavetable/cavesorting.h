#pragma once
// Sorting and grouping the cave grid by its columns, for the cave table window's caption and footer
// clicks. The window keeps the grouped field (CGROUPFIELDNAME, empty while not grouped) and hands it
// in; everything else lives in the grid and its cave server:
//   caption click on column C  -> captionClicked(grid, server, C, groupField)
//   footer click on column C   -> footerClicked(grid, server, C, groupField)
//   filters re-applied, grouped -> buildRecordGroup(grid, server, groupField, true, groupField)
// The window checks that the event came from its grid and gives the grid the focus after a click
// from anything else; these functions give it the focus themselves.
#include <QString>

#include "tables/cavecolumns.h"

class DBSERVER;
class KELBROWSER;

namespace kv::cave {

// The tag a column sorts by (the 23 data columns); empty for ST, IM, TP, DC, CASTATUS and any
// name the table does not know. Column names compare without regard to case.
QString sortTag(const QString& column);

// A column the grid can be grouped by: its tag, the text number of its header caption, and whether
// the group value is the year of a date field.
using GroupColumn = kv::CaveColumn;
// Nullptr for a column that cannot be grouped.
const GroupColumn* groupColumn(const QString& column);

// A caption click. An unsortable column shows 4022 and changes nothing (false). Otherwise a
// grouping ends (groupField emptied), the column's tag becomes the order with its descending flag
// reversed (the flag belongs to the tag and lasts while the server is open), the column's marker
// shows the direction ("6" down, "5" up) with its caption red, every other marker is emptied and
// every other caption and every footer black, and the grid goes to its first row (true).
// Only columns whose caption has a marker part get markers and colours.
bool captionClicked(KELBROWSER& grid, DBSERVER& server, const QString& column, QString& groupField);

// A footer click: 4022 for a column that cannot be grouped (the grouping in force stays, false),
// else buildRecordGroup with rebuild off (true).
bool footerClicked(KELBROWSER& grid, DBSERVER& server, const QString& column, QString& groupField);

// Groups the grid by the field, or, when it is grouped by that field already and rebuild is off,
// ends the grouping (the order stays the field's tag, ascending). Grouping sets the field's tag
// ascending and gives the grid one collapsed level: a group is a run of records whose value is
// equal once upper-cased (the tags order by the upper-cased value, so "Liège" and "LIÈGE" meet),
// headed by caption + " : " + the first record's value as stored; a date field groups by its
// year ("    " without a date). Header rows bold, red, 24 pixels high, with black lines.
// The grouped column's caption and footer turn red with the marker "5"; after ungrouping only its
// caption stays red with "5". A field that cannot be grouped ends a grouping and groups nothing.
void buildRecordGroup(KELBROWSER& grid, DBSERVER& server, const QString& field, bool rebuild, QString& groupField);

}  // namespace kv::cave
