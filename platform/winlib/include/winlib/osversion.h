#pragma once
// The running system's version. REFRESH reads it again; on Linux SOSNAME describes the distribution
// and kernel in the Windows layout: "<name>  64 bit,  Version <major.minor>,  Build <kernel>", and the
// numbers are the kernel's (platform 2, a workstation, no service pack).
// The description of a Windows version record is the pure function windowsVersionName.
#include <QString>
#include <cstdint>

// What Windows reports of its version, as the description reads it.
struct WindowsVersionRecord {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t platform = 0;  // 0 Win32s, 1 Windows 95/98/ME, 2 NT and later
    QString servicePackText;  // e.g. " A" on Windows 98 Second Edition
    std::uint16_t servicePackMajor = 0;
    std::uint16_t servicePackMinor = 0;
    std::uint16_t suiteMask = 0;
    std::uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
    std::uint16_t architecture = 0;  // 9 x64, 0 x86
    bool remoteControl = false;  // the session is remotely controlled
    bool remoteSession = false;
};

// The description OSVERSION keeps in SOSNAME, built from the record alone.
QString windowsVersionName(const WindowsVersionRecord& r);

class OSVERSION {
public:
    OSVERSION();
    // Reads the version again and rebuilds every field.
    void REFRESH();

    QString SOSNAME;
    std::uint32_t DWMAJORVERSION = 0;
    std::uint32_t DWMINORVERSION = 0;
    std::uint32_t DWBUILDNUMBER = 0;
    std::uint32_t DWPLATFORMID = 0;
    char SZCSDVERSION = 0;  // first character of the service-pack text
    std::uint16_t WSERVICEPACKMAJOR = 0;
    std::uint16_t WSERVICEPACKMINOR = 0;
    std::uint16_t WSUITEMASK = 0;
    std::uint8_t WPRODUCTTYPE = 0;
};
