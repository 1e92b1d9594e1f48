#pragma once
// The maintenance windows, each owned by the main window and shown centred over it.
#include "maintenance/autotypewin.h"
#include "maintenance/convertlinkswin.h"
#include "maintenance/corsyswin.h"
#include "maintenance/landcodeswin.h"
#include "maintenance/perspwin.h"
#include "maintenance/saverestorewin.h"
#include "maintenance/typeentrwin.h"
#include "maintenance/worklinkswin.h"
