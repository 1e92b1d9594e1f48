#pragma once
// A program folder with its table folder and temporary folder, the English texts, and the peers
// that read tables back, for the tests of the table upkeep.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include "common/appobject.h"
#include "common/texts.h"
#include "tests/support/app_test.h"
#include "tests/support/qt_test.h"
#include "xbase/settings.h"

namespace upkeeptest {

class UpkeepTest : public kvtest::AppObjectTest {
protected:
    void SetUp() override {
        AppObjectTest::SetUp();
        tables = folder.path() + QStringLiteral("/DBFFiles/");
        temp = folder.path() + QStringLiteral("/Temp/");
        ASSERT_TRUE(QDir().mkpath(tables));
        ASSERT_TRUE(QDir().mkpath(temp));
        KELAPPOBJ()->GLOCDBFFILESPATH = tables;
        KELAPPOBJ()->GLOCTEMPDIR = temp;
        savedFolder = xb::settings().defaultFolder;
        xb::settings().defaultFolder = QFile::encodeName(tables).toStdString();
        ASSERT_TRUE(english.loaded());
    }
    void TearDown() override {
        xb::settings().defaultFolder = savedFolder;
        AppObjectTest::TearDown();
    }

    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What a peer prints for the table (canonical lines); fails the test when it cannot read it.
    static QString peer(const QString& program, const QString& script, const QString& table) {
        QProcess p;
        p.start(program, {QStringLiteral(KV_SOURCE_DIR "/tests/platform/xbase/peers/") + script, table});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << qPrintable(script) << ": " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static QString dbfread(const QString& table) {
        return peer(QStringLiteral("/usr/bin/python3"), QStringLiteral("dump_dbfread.py"), table);
    }
    static QString perlXBase(const QString& table) {
        return peer(QStringLiteral("/usr/bin/perl"), QStringLiteral("dump_xbase.pl"), table);
    }

    QString tables, temp;
    std::string savedFolder;
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
};

}  // namespace upkeeptest
