/*
 * Starts SANE on first use and lists its devices. started() keeps the one result that the other
 * functions go by, and chooseDevice() works on a list already fetched.
 */
#include "scan/sane.h"

#include <sane/sane.h>

#include <mutex>

namespace scan {

namespace {

struct Start {
    bool ok = false;
    QString reason;
};

const Start& started() {
    static Start start;
    static std::once_flag once;
    // Threads that arrive during the first call wait here until start is filled; afterwards it is
    // only read.
    std::call_once(once, [] {
        SANE_Int version = 0;
        const SANE_Status status = sane_init(&version, nullptr);
        start.ok = status == SANE_STATUS_GOOD;
        if (!start.ok) start.reason = QString::fromLocal8Bit(sane_strstatus(status));
    });
    return start;
}

}  // namespace

bool available() { return started().ok; }

QString unavailableReason() { return started().reason; }

std::vector<DeviceInfo> devices() {
    std::vector<DeviceInfo> found;
    if (!available()) return found;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices too, not just local ones.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return found;
    for (const SANE_Device** d = list; *d; ++d) {
        const auto text = [](const char* s) { return s ? QString::fromLocal8Bit(s) : QString(); };
        // The texts are copied because SANE's list holds only until the next sane_get_devices
        // call.
        found.push_back({text((*d)->name), text((*d)->vendor), text((*d)->model), text((*d)->type)});
    }
    return found;
}

QString chooseDevice(const QString& stored, const std::vector<DeviceInfo>& listed) {
    if (listed.empty()) return {};
    const QString name = stored.trimmed();
    if (!name.isEmpty() && !name.startsWith(u'<')) {
        for (const DeviceInfo& d : listed)
            if (d.name == name) return name;
    }
    return listed.front().name;
}

}  // namespace scan
