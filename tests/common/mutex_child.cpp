// The second process of the mutex tests: `--kv-child kv-mutex NAME hold|check` answers whether the
// mutex was already held, and with "hold" keeps it until its input ends.
#include <cstring>
#include <iostream>
#include <string>

#include "common/strings.h"
#include "tests/support/qt_test.h"

namespace {

int mutexChild(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool running = KELALREADYRUNNING(QString::fromLocal8Bit(argv[1]));
    std::cout << (running ? "running" : "held") << std::endl;
    if (std::strcmp(argv[2], "hold") == 0) {
        std::string line;
        while (std::getline(std::cin, line)) {}
    }
    return 0;
}

const kvtest::ChildCommand registered("kv-mutex", mutexChild);

}  // namespace
