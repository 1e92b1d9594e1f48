#pragma once
// The choice lists of the codes in use, read from the four code tables through their servers with
// the servers' defaults (the table folder, shared). Each pair is {display text, code}, both as the
// table holds them, trailing blanks included; rows marked deactivated or deleted are left out.
// The rows come in code order when the table's index file is there, in record order otherwise.
// A table that does not open gives an empty list and no message: the windows then offer no codes.
#include "common/appobject.h"

namespace kv {

// {CYCODE + " - " + CYDESCR, CYCODE}
ChoiceList activeCountries();
// {TEDESCFR, TECODE}
ChoiceList activeEntranceTypes();
// {CSDESCFR, CSCODE}
ChoiceList activeCoordinateSystems();
// {PPDESCFR, PPCODE}
ChoiceList activePerspectives();

}  // namespace kv
