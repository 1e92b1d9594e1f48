/*
 * Puts system versions into one line of text. One path turns a filled record of Windows version
 * numbers into product, edition, bitness and build. The other reads the running system through
 * QSysInfo, fills Windows-style fields from the kernel version and composes its own text, without
 * going through the first.
 */
#include "winlib/osversion.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace {

// Returns an empty string for a combination it doesn't know; the caller still appends the version
// numbers, so the text stays useful.
QString productName(const WindowsVersionRecord& r) {
    switch (r.platform) {
        case 0: return QStringLiteral("Win32S  Version on Windows 3.1 ");
        case 1:
            if (r.minor == 0) return QStringLiteral("Windows 95");
            // The second character decides, after a length check: " A" gives Second Edition, an
            // empty text plain Windows 98.
            if (r.minor == 10)
                return r.servicePackText.size() > 1 && r.servicePackText[1] == u'A'
                           ? QStringLiteral("Windows 98 Second Edition")
                           : QStringLiteral("Windows 98");
            if (r.minor == 90) return QStringLiteral("Windows ME");
            return {};
        case 2:
            if (r.major == 3) return QStringLiteral("Windows NT 3.51");
            if (r.major == 4) return QStringLiteral("Windows NT4");
            if (r.major == 5 && r.minor == 0) return QStringLiteral("Windows 2000");
            if (r.major == 5 && r.minor == 1) return QStringLiteral("Windows XP");
            if (r.major == 5 && r.minor == 2) return QStringLiteral("Windows Server 2003");
            if (r.major == 6 && r.minor == 0)
                return r.productType == 1 ? QStringLiteral("Windows Vista") : QStringLiteral("Windows Server 2008");
            if (r.major == 6 && r.minor == 1)
                return r.productType == 1 ? QStringLiteral("Windows 7") : QStringLiteral("Windows Server 2008 R2");
            return {};
        default: return {};
    }
}

// The order of the server tests matters: a mask of 0x82 has both bits, and gives DataCenter
// because 0x80 is tested first. Product types other than 1 and 3 add nothing.
QString edition(const WindowsVersionRecord& r) {
    if (r.productType == 1)
        return (r.suiteMask & 0x200) ? QStringLiteral("  Home Edition") : QStringLiteral("  Professional");
    if (r.productType == 3) {
        if (r.suiteMask & 0x80) return QStringLiteral("  DataCenter Server");
        if (r.suiteMask & 0x2) return QStringLiteral("  Advanced Server");
        if (r.minor == 2 && (r.suiteMask & 0x400)) return QStringLiteral("  Web Server");
        return QStringLiteral("  Standard Server");
    }
    return {};
}

}  // namespace

// Platform 2, version 5.1, product type 1, no suite bits, architecture 0, service pack 2.0 and
// build 2600 give "Windows XP  Professional  32 bit,  Version 5.1,  SP 2.0,  Build 2600".
QString windowsVersionName(const WindowsVersionRecord& r) {
    QString name = productName(r);
    if (r.platform == 2) {
        name += edition(r);
        name += r.architecture == 9   ? QStringLiteral("  64 bit")
                : r.architecture == 0 ? QStringLiteral("  32 bit")
                                      : QStringLiteral("  unknown bit");
    }
    name += QStringLiteral(",  Version %1.%2").arg(r.major).arg(r.minor);
    name += QStringLiteral(",  SP %1.%2").arg(r.servicePackMajor).arg(r.servicePackMinor);
    name += QStringLiteral(",  Build %1").arg(r.build);
    if (r.remoteControl) name += QStringLiteral("  TS currently Running");
    if (r.remoteSession) name += QStringLiteral("  Running Remote Session");
    return name;
}

OSVERSION::OSVERSION() { REFRESH(); }

void OSVERSION::REFRESH() {
    const QString kernel = QSysInfo::kernelVersion();
    QString name = QSysInfo::prettyProductName();
    // Without a name or a kernel version the four main numbers become 0 and the text carries the
    // error.
    if (name.isEmpty() || kernel.isEmpty()) {
        DWMAJORVERSION = DWMINORVERSION = DWBUILDNUMBER = DWPLATFORMID = 0;
        SOSNAME = QStringLiteral("Error while Getting Windows Version Information");
        return;
    }
    // The kernel's numbers in the Windows fields: "6.1.0-13-amd64" gives 6, 1 and build 0.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(kernel);
    DWMAJORVERSION = m.hasMatch() ? m.captured(1).toUInt() : 0;
    DWMINORVERSION = m.hasMatch() ? m.captured(2).toUInt() : 0;
    // The third number is optional in the pattern: for "6.1" the capture is empty and toUInt()
    // makes it 0.
    DWBUILDNUMBER = m.hasMatch() ? m.captured(3).toUInt() : 0;
    // The fixed values match what the record path takes for an NT system (2) and a non-server
    // product (1).
    DWPLATFORMID = 2;
    SZCSDVERSION = 0;
    WSERVICEPACKMAJOR = WSERVICEPACKMINOR = 0;
    WSUITEMASK = 0;
    WPRODUCTTYPE = 1;

    const QString arch = QSysInfo::currentCpuArchitecture();
    // Finds "64" anywhere in the name, so x86_64 and arm64 both count.
    const QString bits = arch.contains(u"64")                  ? QStringLiteral("  64 bit")
                         : (arch == u"i386" || arch == u"arm") ? QStringLiteral("  32 bit")
                                                               : QStringLiteral("  unknown bit");
    // The text shows the whole kernel string as build, so "6.1.0-13-amd64" reads "Version 6.1,
    // Build 6.1.0-13-amd64" while DWBUILDNUMBER is 0.
    const QString version = m.hasMatch() ? m.captured(1) + u'.' + m.captured(2) : kernel;
    SOSNAME = QSysInfo::kernelType() == u"linux" && !name.contains(u"Linux", Qt::CaseInsensitive)
                  ? name + QStringLiteral(" (Linux)")
                  : name;
    SOSNAME += bits + QStringLiteral(",  Version ") + version + QStringLiteral(",  Build ") + kernel;
}
