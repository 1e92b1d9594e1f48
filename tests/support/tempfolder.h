#pragma once
// A fresh folder that is removed with the object; fails the test when it cannot be made.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kvtest {

class TempFolder {
public:
    TempFolder();
    // The folder, without a trailing '/'.
    QString path() const { return dir_.path(); }
    // path() + '/' + name.
    QString file(const QString& name) const;
    // Writes the bytes to the named file (folders made as needed); fails the test when it can't.
    QString write(const QString& name, const QByteArray& bytes) const;
    // The file's bytes; empty when it is missing.
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir_;
};

}  // namespace kvtest
