#pragma once
// One opened scanner: its options, and one image read from it. While it is open no other program
// of ours can open the same device (a lock in the user's runtime folder, dropped by the system when
// the process ends), so the second gets "Device busy" as from a scanner held by another program.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

#include "scan/scanfailure.h"

namespace scan {

struct OptionInfo {
    enum Type { Bool, Int, Fixed, String, Other };
    QString name, title;
    Type type = Other;
    QString unit;  // "mm", "dpi", "bit", ... (empty: none)
    bool active = false, settable = false;
    QStringList strings;  // the choices of a text option
    QList<double> numbers;  // the choices of a number option given as a list
    bool range = false;  // a number option between min and max in steps of quant (0: any)
    double min = 0, max = 0, quant = 0;
    QVariant value;  // bool, double or QString; invalid when it cannot be read
};

class ScanDevice {
public:
    ScanDevice();
    ~ScanDevice();
    ScanDevice(const ScanDevice&) = delete;
    ScanDevice& operator=(const ScanDevice&) = delete;

    // Opens the device (error 1 when it cannot be, with the library's reason).
    ScanFailure open(const QString& name);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    const QString& name() const { return name_; }

    // The single-valued options of the device as they stand now.
    std::vector<OptionInfo> options() const;
    std::optional<OptionInfo> option(const QString& name) const;
    // Sets an option that is there, active and settable (error 5 otherwise, or when refused).
    ScanFailure setOption(const QString& name, const QVariant& value);

    struct Acquired {
        QImage image;  // empty when cancelled, failed or the device sent less than it promised
        ScanFailure failure;
        bool cancelled = false;
    };
    // Called as the data comes: bytes read, bytes expected (-1 when unknown); false cancels.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Scans one image; a device that holds more (a feeder) is stopped after the first.
    Acquired acquire(const Progress& progress = {});

    // Most memory an image may take; by default the image reader's allocation limit.
    void setMemoryLimit(qint64 bytes) { limit_ = bytes; }
    qint64 memoryLimit() const { return limit_; }

private:
    int optionIndex(const QString& name) const;

    void* handle_ = nullptr;
    int lock_ = -1;
    QString name_;
    qint64 limit_;
};

}  // namespace scan
