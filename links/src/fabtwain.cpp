/*
 * Gets one image from a scanner and hands it to its owner through callbacks. SELECTSOURCE or
 * setSOURCENAME settles the source name; MODALACQUIRE then opens the device, lets the user set it
 * up in a dialog, scans with a progress window and passes the image to ONTWAINDIBACQUIRE. Failures
 * go to ONTWAINERROR, while a cancelled dialog or scan just returns false. device_ holds the open
 * device for the length of one acquisition and is released before MODALACQUIRE returns.
 */
#include "links/fabtwain.h"

#include <QWidget>

#include <algorithm>

#include "links/scanacquiredialog.h"
#include "links/scanprogress.h"
#include "links/scansourcedialog.h"
#include "scan/scandevice.h"
#include "winlib/modal.h"

FABTWAIN::FABTWAIN(QWidget* owner, const QString& sourceName) : QObject(owner), owner_(owner), source_(sourceName) {}

FABTWAIN::~FABTWAIN() = default;

bool FABTWAIN::ISTWAINAVAILABLE() const { return scan::available(); }

bool FABTWAIN::SELECTSOURCE() {
    if (!ISTWAINAVAILABLE()) {
        error({scan::kNoManager, scan::unavailableReason()});
        return false;
    }
    // The list is kept with probed_ set, so that the next MODALACQUIRE can use it without a second
    // search.
    listed_ = scan::devices();
    probed_ = true;
    kv::links::ScanSourceDialog dialog(owner_, listed_, scan::chooseDevice(source_, listed_));
    if (winlib::execDialog(dialog) != QDialog::Accepted || dialog.chosen().isEmpty()) return false;
    source_ = dialog.chosen();
    return true;
}

void FABTWAIN::setSOURCENAME(const QString& name) {
    listed_ = ISTWAINAVAILABLE() ? scan::devices() : std::vector<scan::DeviceInfo>{};
    probed_ = true;
    const bool found = std::any_of(listed_.begin(), listed_.end(), [&](const auto& d) { return d.name == name; });
    // A name that is not among the present devices is dropped, leaving the choice to chooseDevice.
    source_ = found ? name : QString();
}

void FABTWAIN::error(const scan::ScanFailure& failure) {
    if (ONTWAINERROR) ONTWAINERROR(failure);
}

bool FABTWAIN::MODALACQUIRE() {
    if (!ISTWAINAVAILABLE()) {
        error({scan::kNoManager, scan::unavailableReason()});
        return false;
    }
    if (!probed_) listed_ = scan::devices();
    probed_ = false;  // the next acquisition looks again
    const QString name = scan::chooseDevice(source_, listed_);
    if (name.isEmpty()) {
        error({scan::kOpenFailed, {}});
        return false;
    }
    device_ = std::make_unique<scan::ScanDevice>();
    if (const scan::ScanFailure f = device_->open(name)) {
        device_.reset();
        error(f);
        return false;
    }
    {
        kv::links::ScanAcquireDialog dialog(owner_, *device_);
        if (winlib::execDialog(dialog) != QDialog::Accepted) {
            DISABLESOURCE();
            return false;
        }
        if (const scan::ScanFailure f = dialog.apply()) {
            // Released before error, so that the handler runs with the device already closed.
            DISABLESOURCE();
            error(f);
            return false;
        }
    }
    if (onSourceReady) onSourceReady(*device_);

    scan::ScanDevice::Acquired got;
    {
        kv::links::ScanProgress progress(owner_, QStringLiteral("Acquire ") + name);
        // Keeps the user from working in the owner, or starting another scan, while device_ is
        // busy.
        if (owner_) owner_->setEnabled(false);
        // A window of the disabled owner is disabled with it unless enabled by itself.
        progress.setEnabled(true);
        progress.show();
        got = device_->acquire([&progress](qint64 done, qint64 total) { return progress.step(done, total); });
        progress.hide();
        if (owner_) owner_->setEnabled(true);
    }
    if (got.failure) {
        DISABLESOURCE();
        error(got.failure);
        return false;
    }
    if (got.cancelled) {
        DISABLESOURCE();
        return false;
    }
    // The source stays open while the owner stores the image, and is closed right after.
    if (ONTWAINDIBACQUIRE) ONTWAINDIBACQUIRE(got.image);
    DISABLESOURCE();
    return true;
}

// Resetting an empty device_ does nothing, so a call without an open device changes nothing.
void FABTWAIN::DISABLESOURCE() { device_.reset(); }
