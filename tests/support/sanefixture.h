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

namespace kvtest {

inline QString saneFixtureDir() { return QStringLiteral(KV_SOURCE_DIR "/tests/fixtures/sane"); }

// Call before the first use of the scanning kit in the process (the library reads the folder once).
inline void useSaneFixture() { qputenv("SANE_CONFIG_DIR", QFile::encodeName(saneFixtureDir())); }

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

}  // namespace kvtest
