/*
 * Asks the owner by command; no owner, no such command or a non-bool answer means false.
 */
#include "ui/evalfilter.h"

#include "ui/commands.h"

bool EVALFILTER::EVAL() const {
    if (!OFILTEROWNER) return false;
    const ui::CommandResult r = ui::callCommand(OFILTEROWNER, QStringLiteral("CHECKMYFILTER"));
    return r.found && r.value.typeId() == QMetaType::Bool && r.value.toBool();
}
