#pragma once
// The cave-folder builder lives beside the tables so that the window-library demo can use it too.
#include "tables/tool/cavefolder.h"
