#pragma once
// The running system's version, read once at construction. On Linux SOSNAME describes the
// distribution and kernel in the Windows layout: "<name>  64 bit,  Version <major.minor>,  Build <kernel>".
#include <QString>

class OSVERSION {
public:
    OSVERSION();
    QString SOSNAME;
};
