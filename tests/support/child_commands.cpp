/*
 * Maps names to functions for the second processes of tests: each ChildCommand object enters its
 * function, and runChildCommand(), called first in main(), picks one by the name after --kv-child.
 */
#include <QGuiApplication>
#include <cstring>
#include <map>
#include <string>

#include "tests/support/qt_test.h"

namespace kvtest {
namespace {

// Local static, so it exists at the first registration, whatever order static objects of different
// source files are built in.
std::map<std::string, ChildCommandFn>& commands() {
    static std::map<std::string, ChildCommandFn> all;
    return all;
}

}  // namespace

ChildCommand::ChildCommand(const char* name, ChildCommandFn fn) { commands()[name] = fn; }

std::optional<int> runChildCommand(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "--kv-child") != 0) return std::nullopt;
    const auto it = commands().find(argv[2]);
    // An unknown name ends the process with 2 instead of running the tests.
    if (it == commands().end()) return 2;
    // `prog --kv-child lock-record F T 3` has argc 6; the command gets 4, with its name as
    // argv[0].
    return it->second(argc - 2, argv + 2);
}

bool headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen" || platform == u"minimal";
}

}  // namespace kvtest
