// The maintenance tests' second program (`lock-record`).
#include "tests/support/lockrecord_child.h"
