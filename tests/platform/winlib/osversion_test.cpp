// The version description: name, edition, word size, numbers and session notes, each with its
// two-blank separator, from a version record alone.
#include <gtest/gtest.h>

#include "tests/support/qt_test.h"
#include "winlib/osversion.h"

namespace {

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct VersionCase {
    const char* label;
    WindowsVersionRecord record;
    const char* expected;
};

// Platform 2 selects the NT names. In the expected texts, product 1 is a workstation, 3 a server,
// and 2 gets no edition; architecture 0 reads as 32 bit, 9 as 64 bit and 6 as unknown.
WindowsVersionRecord nt(std::uint32_t major, std::uint32_t minor, std::uint8_t product, std::uint16_t suite = 0,
                        std::uint16_t arch = 0) {
    WindowsVersionRecord r;
    r.platform = 2;
    r.major = major;
    r.minor = minor;
    r.productType = product;
    r.suiteMask = suite;
    r.architecture = arch;
    return r;
}

// Platform 1 with major 4, where the minor number picks the name: 0, 10 or 90. These texts carry
// no edition or word size.
WindowsVersionRecord win9x(std::uint32_t minor, const char* servicePack) {
    WindowsVersionRecord r;
    r.platform = 1;
    r.major = 4;
    r.minor = minor;
    r.servicePackText = QString::fromLatin1(servicePack);
    return r;
}

// GoogleTest finds this through the argument's namespace, so it must stay beside VersionCase;
// failures then print the label instead of raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class WindowsVersionName : public ::testing::TestWithParam<VersionCase> {};

TEST_P(WindowsVersionName, IsBuiltFromTheRecord) {
    EXPECT_EQ(windowsVersionName(GetParam().record), QString::fromLatin1(GetParam().expected));
}

WindowsVersionRecord seven() {
    WindowsVersionRecord r = nt(6, 1, 1, 0, 9);
    r.servicePackMajor = 1;
    r.build = 7601;
    return r;
}

// Works on its own copy of the record, so the caller's stays as it was.
WindowsVersionRecord remote(WindowsVersionRecord r, bool control, bool session) {
    r.remoteControl = control;
    r.remoteSession = session;
    return r;
}

// Each part brings its own separator, so a missing name leaves the text starting with two blanks
// (6.2) or a comma (9x minor 50). Suite 0x82 holds both 0x80 and 0x02, and DataCenter wins over
// Advanced Server. Suite 0x400 means Web Server for 5.2 but gives Standard Server for 6.1. On
// Windows 98 the A counts only in second place: " A" gives Second Edition, "A" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsVersionName,
    ::testing::Values(
        VersionCase{"seven_pro_64_sp1", seven(), "Windows 7  Professional  64 bit,  Version 6.1,  SP 1.0,  Build 7601"},
        VersionCase{"later_workstation_no_name", nt(6, 2, 1, 0, 9),
                    "  Professional  64 bit,  Version 6.2,  SP 0.0,  Build 0"},
        VersionCase{"server_2003_web", nt(5, 2, 3, 0x400),
                    "Windows Server 2003  Web Server  32 bit,  Version 5.2,  SP 0.0,  Build 0"},
        VersionCase{"server_2008r2_web_bits_standard", nt(6, 1, 3, 0x400),
                    "Windows Server 2008 R2  Standard Server  32 bit,  Version 6.1,  SP 0.0,  Build 0"},
        VersionCase{"datacentre_before_enterprise", nt(5, 2, 3, 0x82),
                    "Windows Server 2003  DataCenter Server  32 bit,  Version 5.2,  SP 0.0,  Build 0"},
        VersionCase{"enterprise", nt(6, 0, 3, 0x2),
                    "Windows Server 2008  Advanced Server  32 bit,  Version 6.0,  SP 0.0,  Build 0"},
        VersionCase{"vista_home", nt(6, 0, 1, 0x200),
                    "Windows Vista  Home Edition  32 bit,  Version 6.0,  SP 0.0,  Build 0"},
        VersionCase{"domain_controller_no_edition", nt(5, 0, 2, 0, 6),
                    "Windows 2000  unknown bit,  Version 5.0,  SP 0.0,  Build 0"},
        VersionCase{"xp", nt(5, 1, 1), "Windows XP  Professional  32 bit,  Version 5.1,  SP 0.0,  Build 0"},
        VersionCase{"nt4", nt(4, 0, 1), "Windows NT4  Professional  32 bit,  Version 4.0,  SP 0.0,  Build 0"},
        VersionCase{"nt351", nt(3, 51, 1), "Windows NT 3.51  Professional  32 bit,  Version 3.51,  SP 0.0,  Build 0"},
        VersionCase{"win98_se", win9x(10, " A"), "Windows 98 Second Edition,  Version 4.10,  SP 0.0,  Build 0"},
        VersionCase{"win98_empty_sp", win9x(10, ""), "Windows 98,  Version 4.10,  SP 0.0,  Build 0"},
        VersionCase{"win98_a_first", win9x(10, "A"), "Windows 98,  Version 4.10,  SP 0.0,  Build 0"},
        VersionCase{"win95", win9x(0, ""), "Windows 95,  Version 4.0,  SP 0.0,  Build 0"},
        VersionCase{"me", win9x(90, ""), "Windows ME,  Version 4.90,  SP 0.0,  Build 0"},
        VersionCase{"9x_unknown_minor", win9x(50, ""), ",  Version 4.50,  SP 0.0,  Build 0"},
        VersionCase{"win32s", WindowsVersionRecord{},
                    "Win32S  Version on Windows 3.1 ,  Version 0.0,  SP 0.0,  Build 0"},
        VersionCase{"remote_session", remote(seven(), false, true),
                    "Windows 7  Professional  64 bit,  Version 6.1,  SP 1.0,  Build 7601  Running Remote Session"},
        VersionCase{"remote_control_then_session", remote(seven(), true, true),
                    "Windows 7  Professional  64 bit,  Version 6.1,  SP 1.0,  Build 7601  TS currently Running"
                    "  Running Remote Session"}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.label); });

TEST(OsVersion, LinuxFillKeepsTheLayoutAndTheKernelNumbers) {
    // The constructor already fills the record, without a call to REFRESH.
    OSVERSION v;
    // Compares the text with the object's own numbers, so the test holds on whatever kernel it
    // runs.
    EXPECT_TRUE(v.SOSNAME.contains(QStringLiteral(",  Version %1.%2").arg(v.DWMAJORVERSION).arg(v.DWMINORVERSION)))
        << v.SOSNAME.toStdString();
    EXPECT_EQ(v.DWPLATFORMID, 2u);
    // Kept as a copy, because REFRESH writes the same field again; a second fill must replace the
    // text, not add to it.
    const QString before = v.SOSNAME;
    v.REFRESH();
    EXPECT_EQ(v.SOSNAME, before);
}

}  // namespace
