#pragma once
// A control calling its window's command with arguments (the search edits' SLESEARCH(edit, text)):
// only when the window has it, found by name in any case.
#include <QString>
#include <QVariantList>

class QObject;

namespace ui {

// Runs the command of the control's window (ui::commandWindow) that takes exactly these
// arguments (QObject* and QString are matched by type); false when the window lacks it.
bool callOwnerCommand(QObject* control, const char* name, const QVariantList& arguments);

}  // namespace ui
