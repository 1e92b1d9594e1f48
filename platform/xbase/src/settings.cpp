/*
 * Creates the process's one Settings object on the first call.
 */
#include "xbase/settings.h"

namespace xb {

Settings& settings() {
    static Settings s;
    return s;
}

}  // namespace xb
