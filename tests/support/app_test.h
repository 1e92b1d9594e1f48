#pragma once
// The window tests' base: an application object on a fresh program folder, so the windows read and
// write their own Korvella.INI, and the language library a test runs with.
#include <gtest/gtest.h>

#include <QFile>

#include <memory>

#include "common/appobject.h"
#include "common/texts.h"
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
    // The settings file's bytes, and a file written from text with LF turned into CR LF.
    QString iniPath() const { return folder.file(QStringLiteral("Korvella.INI")); }
    QByteArray iniBytes() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeIni(const char* text) {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(text).replace("\n", "\r\n"));
    }

    TempFolder folder;
};

// The language library of that file in the build's program folder for a while, then the one before.
class UsingLanguage {
public:
    explicit UsingLanguage(const char* file) : saved_(LanguageLibraryHandle) {
        LanguageLibraryHandle = kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/") + QLatin1String(file));
    }
    ~UsingLanguage() { LanguageLibraryHandle = saved_; }
    UsingLanguage(const UsingLanguage&) = delete;
    UsingLanguage& operator=(const UsingLanguage&) = delete;
    bool loaded() const { return LanguageLibraryHandle != nullptr; }

private:
    kv::LanguageLibrary* saved_;
};

}  // namespace kvtest
