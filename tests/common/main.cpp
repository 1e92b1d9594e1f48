// Headless Qt for the common tests; user folders (runtime, trash) in a fresh temporary folder.
// Started with --kv-mutex NAME hold|check the program is the second process of the mutex tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "common/strings.h"
#include "tests/qt_test_env.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--kv-mutex") == 0) {
        const bool running = KELALREADYRUNNING(QString::fromLocal8Bit(argv[2]));
        std::cout << (running ? "running" : "held") << std::endl;
        if (std::strcmp(argv[3], "hold") == 0) {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    kvtest::HeadlessQtEnvironment headless;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
