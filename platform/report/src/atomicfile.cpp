/*
 * Builds a file beside its destination and swaps it in by a rename once the bytes are on the disk.
 * A caller opens, writes through write or device, then commits; done_ records that the outcome is
 * settled, so the destructor discards a temporary file that was never committed.
 */
#include "atomicfile.h"

#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

namespace report {

AtomicFile::AtomicFile(const QString& path) : path_(path), file_(temporaryName(path)) {}

AtomicFile::~AtomicFile() {
    if (!done_) abort();
}

QString AtomicFile::temporaryName(const QString& path) {
    // "/a/b.pdf" gives "/a/.b.pdf.part": staying in the destination's folder keeps the rename
    // within one file system.
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

bool AtomicFile::open() {
    if (QFileInfo(path_).isDir()) {
        error_ = QStringLiteral("The output is a folder: ") + path_;
        return false;
    }
    QFile::remove(file_.fileName());
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = QStringLiteral("The output file cannot be written: ") + path_ + QStringLiteral(" (") +
                 file_.errorString() + u')';
        done_ = true;
        return false;
    }
    return true;
}

bool AtomicFile::write(const QByteArray& bytes) { return file_.write(bytes) == bytes.size(); }

bool AtomicFile::commit() {
    done_ = true;
    bool ok = file_.isOpen() && file_.error() == QFileDevice::NoError && file_.flush();
    // Synced before the rename, so that the new name does not reach the disk ahead of its
    // contents.
    if (ok) ok = ::fsync(file_.handle()) == 0;
    file_.close();
    ok = ok && file_.error() == QFileDevice::NoError;
    if (ok)
        ok = std::rename(QFile::encodeName(file_.fileName()).constData(), QFile::encodeName(path_).constData()) == 0;
    if (!ok) {
        error_ = QStringLiteral("The output file could not be written whole: ") + path_;
        QFile::remove(file_.fileName());
    }
    return ok;
}

void AtomicFile::abort() {
    done_ = true;
    file_.close();
    QFile::remove(file_.fileName());
}

}  // namespace report
