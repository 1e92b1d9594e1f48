// Headless Qt for the common tests; user folders (runtime, trash) in a fresh temporary folder.
// Started with --kv-mutex NAME hold|check the program is the second process of the mutex tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "common/strings.h"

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
