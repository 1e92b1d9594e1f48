#pragma once
// The scanner component of the image link editor, over the scanning kit (SANE): the source chosen
// from our own list, and the modal acquisition of one image: the source's own dialog, the read
// with its progress and Cancel, the owner disabled while the device sends. The image and every
// failure go to the owner's events. Devices are probed only when a source is chosen or an image
// acquired, never when the editor opens.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "scan/sane.h"
#include "scan/scanfailure.h"

class QWidget;

namespace scan {
class ScanDevice;
}

class FABTWAIN : public QObject {
    Q_OBJECT
public:
    // The source name starts as given (the stored one), without probing.
    FABTWAIN(QWidget* owner, const QString& sourceName = {});
    ~FABTWAIN() override;

    // Whether the scanner library could be started (once per process).
    bool ISTWAINAVAILABLE() const;
    // Our list of the devices found; true when one was chosen, which becomes the source name.
    bool SELECTSOURCE();
    QString SOURCENAME() const { return source_; }
    // Kept when a device of that name is found, else the name becomes empty (the first device).
    void setSOURCENAME(const QString& name);
    // Opens the source, shows its dialog, reads one image and delivers it or the failure; returns
    // when the source is closed again. False when nothing was delivered.
    bool MODALACQUIRE();
    // Closes the source; the acquisition ends.
    void DISABLESOURCE();

    // The events: one image (possibly empty when the device sent less than it promised), and a
    // failure by number.
    std::function<void(const QImage&)> ONTWAINDIBACQUIRE;
    std::function<void(const scan::ScanFailure&)> ONTWAINERROR;
    // For tests and the benchmark: called with the open device after the source's dialog was
    // accepted and its values set.
    std::function<void(scan::ScanDevice&)> onSourceReady;

    // The devices of the last probe.
    const std::vector<scan::DeviceInfo>& listed() const { return listed_; }

private:
    void error(const scan::ScanFailure& failure);

    QPointer<QWidget> owner_;
    QString source_;
    std::vector<scan::DeviceInfo> listed_;
    bool probed_ = false;
    std::unique_ptr<scan::ScanDevice> device_;
};
