// The second program of the tests that need one: `lock-record FOLDER TABLE RECNO` holds a record
// lock on a shared handle until its input closes, and says "locked" once it holds it. Include it in
// one source file of a test program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/qt_test.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kvtest {

inline int lockRecordChild(int argc, char** argv) {
    if (argc < 4) return 2;
    xb::settings().defaultFolder = std::string(argv[1]);
    xb::Table t(argv[2], {xb::OpenMode::Shared});
    if (!t.used() || !t.rlock(uint32_t(std::atoi(argv[3])))) return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {}
    return 0;
}
inline const ChildCommand kLockRecordChild("lock-record", lockRecordChild);

}  // namespace kvtest
