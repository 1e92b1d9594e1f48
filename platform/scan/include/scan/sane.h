#pragma once
// The scanner library (SANE) for the whole process: started once, its devices listed on demand.
#include <QString>

#include <vector>

#include "scan/scanfailure.h"

namespace scan {

// Starts the library the first time it is called (later calls give the first result); false when
// it could not be started. The library stays loaded to the end of the process: every device is
// closed when its scan ends, and unloading it at exit only hid its backends from the leak checker.
bool available();
// The library's reason when it could not be started (empty otherwise).
QString unavailableReason();

struct DeviceInfo {
    QString name;  // what the device is opened by, as "test:0"
    QString vendor, model, type;
};

// The devices the library finds now (probing may take a while: call it only when asked to).
// Empty when there is none or the library is not available.
std::vector<DeviceInfo> devices();

// The device to scan from for a stored source name: the named one when it is listed; the first
// device when the name is empty, begins with '<' or names none listed; empty when there is none.
QString chooseDevice(const QString& stored, const std::vector<DeviceInfo>& listed);

}  // namespace scan
