#pragma once
// An application object on a fresh program folder, so the windows read and write their own
// Korvella.INI.
#include <gtest/gtest.h>

#include <memory>

#include "common/appobject.h"
#include "tests/support/qt_test.h"

namespace kvtest {

class AppObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
        app->GLOCPROGRAMDIR = folder.path() + u'/';
        app->GLOOINIFILE = std::make_shared<winlib::IniFile>(folder.file(QStringLiteral("Korvella.INI")));
        app->GLOCLANGUAGE = QStringLiteral("E");
    }
    void TearDown() override { kv::releaseAppObject(); }
    winlib::IniFile& ini() { return *KELAPPOBJ()->GLOOINIFILE; }

    TempFolder folder;
};

}  // namespace kvtest
