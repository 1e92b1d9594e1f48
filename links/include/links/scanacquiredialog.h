#pragma once
// The scanner's own dialog before a scan: mode, depth, resolution and the scan area in
// centimetres, opened at the device's current values (so Scan without a change scans what the
// device scans by itself). Scan (the default button) sets the values changed here; Cancel ends the
// acquisition. A value the device does not offer, or offers in other units, shows disabled.
#include <QDialog>
#include <QString>

#include "scan/scanfailure.h"

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

namespace scan {
class ScanDevice;
}

namespace kv::links {

class ScanAcquireDialog : public QDialog {
    Q_OBJECT
public:
    ScanAcquireDialog(QWidget* owner, scan::ScanDevice& device);

    // Sets the values changed in the dialog on the device, in the order mode, depth, resolution,
    // area; the first that is refused gives error 5.
    scan::ScanFailure apply();
    scan::ScanDevice& device() { return device_; }

    QComboBox* mode = nullptr;
    QComboBox* depth = nullptr;
    QSpinBox* resolution = nullptr;
    QDoubleSpinBox *left = nullptr, *top = nullptr, *right = nullptr, *bottom = nullptr;
    QPushButton* scanButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    struct Shown {
        QString mode;
        int depth = 0, resolution = 0;
        double area[4] = {0, 0, 0, 0};
    };
    Shown shown() const;

    scan::ScanDevice& device_;
    Shown opened_;
};

}  // namespace kv::links
