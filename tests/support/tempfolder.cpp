/*
 * Gives a test its own temporary folder and resolves file names inside it. Failures to make the
 * folder or write a file are reported with EXPECT, so the test is marked failed but runs on.
 */
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvtest {

TempFolder::TempFolder() { EXPECT_TRUE(dir_.isValid()) << dir_.errorString().toStdString(); }

QString TempFolder::file(const QString& name) const { return dir_.filePath(name); }

QString TempFolder::write(const QString& name, const QByteArray& bytes) const {
    const QString path = file(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as a failure, just like a file that does not open.
    const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    EXPECT_TRUE(written) << "cannot write " << path.toStdString();
    return path;
}

QByteArray TempFolder::read(const QString& name) const {
    QFile f(file(name));
    // A missing file and an empty one give the same result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kvtest
