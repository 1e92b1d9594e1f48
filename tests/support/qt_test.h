#pragma once
// For Qt test programs built on kv_test_qt: the shared main() runs the tests on the platform named
// by QT_QPA_PLATFORM when it is set from outside (xcb under xvfb-run) and offscreen otherwise, with
// user folders (runtime, trash) in a fresh temporary folder.
#include <QAbstractItemModelTester>
#include <memory>
#include <optional>

#include "tests/support/printers.h"
#include "tests/support/tempfolder.h"

class QAbstractItemModel;

namespace kvtest {

// A program started with `--kv-child NAME args...` runs the child command NAME instead of the
// tests (a second process for the tests that need one). Register with a static ChildCommand.
using ChildCommandFn = int (*)(int argc, char** argv);  // argv[0] is NAME
struct ChildCommand {
    ChildCommand(const char* name, ChildCommandFn fn);
};
// The exit code of the child command named on the command line, nullopt when none is named.
std::optional<int> runChildCommand(int argc, char** argv);

// True when the tests run without a real display (offscreen or minimal platform).
bool headless();

// Watches the model for the rest of its life; a broken rule of the model API aborts the test program.
inline std::unique_ptr<QAbstractItemModelTester> checkModel(QAbstractItemModel* model) {
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

}  // namespace kvtest
