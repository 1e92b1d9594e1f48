#pragma once
// Headless Qt for test programs: the offscreen platform, and user folders (runtime, trash) in a
// fresh temporary folder that lives as long as the object.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kvtest {

class HeadlessQtEnvironment {
public:
    HeadlessQtEnvironment() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QDir(home_.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home_.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (home_.path() + QStringLiteral("/runtime")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home_.path() + QStringLiteral("/data")).toLocal8Bit());
    }

private:
    QTemporaryDir home_;
};

}  // namespace kvtest
