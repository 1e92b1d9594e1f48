#include "winlib/osversion.h"

#include <QRegularExpression>
#include <QSysInfo>

OSVERSION::OSVERSION() {
    const QString kernel = QSysInfo::kernelVersion();
    QString name = QSysInfo::prettyProductName();
    if (name.isEmpty() || kernel.isEmpty()) {
        SOSNAME = QStringLiteral("Error while Getting Windows Version Information");
        return;
    }
    const QString arch = QSysInfo::currentCpuArchitecture();
    const QString bits = arch.contains(u"64") ? QStringLiteral("  64 bit")
                         : (arch == u"i386" || arch == u"arm") ? QStringLiteral("  32 bit")
                                                               : QStringLiteral("  unknown bit");
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)")).match(kernel);
    const QString version = m.hasMatch() ? m.captured(1) + u'.' + m.captured(2) : kernel;
    SOSNAME = QSysInfo::kernelType() == u"linux" && !name.contains(u"Linux", Qt::CaseInsensitive)
                  ? name + QStringLiteral(" (Linux)")
                  : name;
    SOSNAME += bits + QStringLiteral(",  Version ") + version + QStringLiteral(",  Build ") + kernel;
}
