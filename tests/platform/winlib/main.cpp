// Headless Qt for the winlib tests; user folders (runtime, trash) in a fresh temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/qt_test_env.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kvtest::HeadlessQtEnvironment headless;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
