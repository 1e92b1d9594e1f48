#pragma once
// SANE for tests: the library started on the fixture folder (its dll.conf names only the `test`
// backend, two devices), so probing is quick and finds the same devices everywhere; and
// `scanimage` run on the same folder as the independent reader of the same scan.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <utility>
#include <vector>

#include "scan/scandevice.h"

namespace kvtest {

inline QString saneFixtureDir() { return QStringLiteral(KV_SOURCE_DIR "/tests/fixtures/sane"); }

// Call before the first use of the scanning kit in the process (the library reads the folder once).
// The scanner's busy lock lives in the runtime folder: each test process (and the children it
// starts) gets one of its own, so tests running side by side never find each other's device busy.
inline void useSaneFixture() {
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(saneFixtureDir()));
    if (qEnvironmentVariableIsSet("KV_SANE_RUNTIME")) return;  // a child of such a process
    static QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/kv-sane-XXXXXX"));
    if (!runtime.isValid()) return;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("KV_SANE_RUNTIME", "1");
}

// What `scanimage` writes for the device and options, in the format of the file's extension;
// empty when it failed.
inline QImage scanimage(const QString& device, const QStringList& options, const QString& file) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SANE_CONFIG_DIR"), saneFixtureDir());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("scanimage"),
            QStringList{QStringLiteral("-d"), device} + options +
                QStringList{QStringLiteral("--format=") + QFileInfo(file).suffix(), QStringLiteral("-o"), file});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QImage(file);
}

using SaneOptions = std::vector<std::pair<const char*, QVariant>>;

// The test backend keeps option values from one opening to the next in a process: a case starts
// from the fixture's values, as scanimage does.
inline void resetSaneDevice(scan::ScanDevice& device) {
    const SaneOptions defaults{{"mode", "Color"},
                               {"three-pass", false},
                               {"three-pass-order", "RGB"},
                               {"hand-scanner", false},
                               {"depth", 8},
                               {"resolution", 50},
                               {"source", "Flatbed"},
                               {"test-picture", "Color pattern"},
                               {"invert-endianess", false},
                               {"read-limit", false},
                               {"read-delay", false},
                               {"read-return-value", "Default"},
                               {"ppl-loss", 0},
                               {"fuzzy-parameters", false},
                               {"tl-x", 0.0},
                               {"tl-y", 0.0},
                               {"br-x", 80.0},
                               {"br-y", 100.0}};
    for (const auto& [name, value] : defaults) (void)device.setOption(QLatin1String(name), value);
}

// Both test devices back at the fixture's values.
inline void resetSaneDevices() {
    for (const char* name : {"test:0", "test:1"}) {
        scan::ScanDevice device;
        if (!device.open(QLatin1String(name))) resetSaneDevice(device);
    }
}

}  // namespace kvtest
