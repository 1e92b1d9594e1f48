#pragma once
// The list of scanners to choose from: name, vendor and model of each device found, the current
// one selected. Select takes the selected row, Cancel (or Escape) keeps the source as it was.
#include <QDialog>
#include <QString>

#include <vector>

#include "scan/sane.h"

class QTreeWidget;

namespace kv::links {

class ScanSourceDialog : public QDialog {
    Q_OBJECT
public:
    ScanSourceDialog(QWidget* owner, const std::vector<scan::DeviceInfo>& devices, const QString& current);

    // The device name of the selected row ("" when none).
    QString chosen() const;
    // Selects the row of that device name; false when it is not listed.
    bool select(const QString& name);
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

}  // namespace kv::links
