#pragma once
// A file written under a temporary name beside its destination ("." + name + ".part") and renamed
// over it when whole, so that the destination is either the old file or the complete new one. A
// temporary file that a killed run left is removed by the next open.
#include <QFile>
#include <QString>

namespace report {

class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    QIODevice* device() { return &file_; }
    bool write(const QByteArray& bytes);
    // Flushed to the disk and renamed; false (the old file kept) when any write failed.
    bool commit();
    void abort();
    QString error() const { return error_; }
    static QString temporaryName(const QString& path);

private:
    QString path_;
    QFile file_;
    QString error_;
    bool done_ = false;
};

}  // namespace report
