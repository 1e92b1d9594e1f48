// What the data-server tests share: a fresh folder that is the table layer's default folder.
#pragma once
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "xbase/settings.h"

namespace dbtest {

inline std::string fs(const QString& p) { return QFile::encodeName(p).toStdString(); }

class TableFolderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    xb::SettingGuard<std::string> folder{xb::settings().defaultFolder};

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        xb::settings().defaultFolder = fs(dir.path());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};

}  // namespace dbtest
