#pragma once
// What the history edits do with the input-history table: the rows of one window and control,
// remembering a string, and the first remembered string that begins with a text. Each call moves
// the server's current row; none relies on it between calls. Without a server, or with its table
// closed, nothing is found and nothing remembered.
#include <QString>
#include <QStringList>
#include <optional>

class EDITSTRSRV;
class QWidget;

namespace ui {

// The application object's open input-history server, or nullptr.
EDITSTRSRV* historyServer();

// A string as the history keeps it: the first 150 characters, without blanks around them.
QString historyString(const QString& typed);

// Every string remembered for the window and control, as stored (filled to 150), in the order of the
// tag (by the upper-cased string).
QStringList historyStrings(EDITSTRSRV* server, const QString& window, const QString& control);
// Appends the string unless one equal to it without regard to case (and blanks around it) is
// there; an empty or blank text does nothing. Does not commit. True when a row was appended.
bool rememberString(EDITSTRSRV* server, const QString& window, const QString& control, const QString& typed);
// The first remembered string (without blanks around it) whose upper-cased form begins with the
// upper-cased text; none for an empty or blank text or when nothing begins with it.
std::optional<QString> lookUpString(EDITSTRSRV* server, const QString& window, const QString& control,
                                    const QString& typed);

// The names a control files its strings under: the window (the control's owner: its parent widget's
// object name, else that widget's class name) and the control's own object name; the keys take
// them upper-cased.
QString historyWindowName(const QWidget* control);
QString historyControlName(const QWidget* control);

}  // namespace ui
