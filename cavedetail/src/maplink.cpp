#include "cavedetail/maplink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>

#include <cmath>
#include <optional>

#include "common/coordconvert.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "xbase/settings.h"

namespace kv::maplink {

namespace {

constexpr int kPartWidth = 12;
constexpr int kCodeWidth = 15;  // CSCODE

UrlOpener& urlOpener() {
    static UrlOpener opener;
    return opener;
}

QString& openerProgram() {
    static QString program = QStringLiteral("xdg-open");
    return program;
}

// The desktop's opener, not waited for (it may run as long as the browser it starts): its answer
// comes when it ends, told as the shell's were. The opener missing, or finding nothing to open an
// address with, is "no program associated"; a file that is not there "File not found"; any other
// failure "Error".
void openWithDesktop(const QUrl& address) {
    auto* process = new QProcess(QCoreApplication::instance());
    // An argument list, never a shell.
    process->setProgram(openerProgram());
    process->setArguments({address.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        KELERRORBOX(KELTXT(4062));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit) KELERRORBOX(KELTXT(4052));
        else if (code == 2) KELERRORBOX(KELTXT(4061));
        else if (code == 3) KELERRORBOX(KELTXT(4062));
        else if (code != 0) KELERRORBOX(KELTXT(4052));
    });
    process->start();
}

// A hemisphere letter and the absolute value, written with the digits the converter gave.
QString part(const QString& number, QChar positive, QChar negative) {
    QString digits = number.trimmed();
    bool ok = false;
    const double value = digits.toDouble(&ok);  // always "." whatever the locale
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) digits.remove(0, 1);
    return (QString(ok && value > 0 ? positive : negative) + digits).leftJustified(kPartWidth, u' ', true);
}

struct SourceSystem {
    QString code;  // empty when the coordinate system is not in the table
    int zone = 0;
};

bool selectCodeOrder(CORSYSSRV& server) {
    const QString tag = QStringLiteral("CorSysX1");
    if (server.SETORDER(tag)) return true;
    const QString bag = QFileInfo(server.FILESPEC()).absoluteDir().filePath(QStringLiteral("CorSys.CDX"));
    return server.SETINDEX(bag) && server.SETORDER(tag);
}

// The row of that code by a plain pass, for a table whose index file is missing or broken.
bool scanForCode(CORSYSSRV& server, const QString& code) {
    if (!server.SETORDER(0) || !server.GOTOP()) return false;
    for (; !server.ATEOF(); server.SKIP())
        if (!server.DELETED() && server.CSCODE().toString() == code) return true;
    return false;
}

// nullopt when the table could not be opened (its box has been shown).
std::optional<SourceSystem> sourceSystem(const QString& corsysCode) {
    CORSYSSRV server;
    if (server.NETERR() || !server.USED()) {
        KELERRORBOX(kv::openFailureText(server));
        return std::nullopt;
    }
    SourceSystem system;
    // A code from the box may come padded already; one longer than the field is in no row.
    QString code = corsysCode;
    while (code.endsWith(u' ')) code.chop(1);
    if (code.size() <= kCodeWidth) {
        code = code.leftJustified(kCodeWidth, u' ');
        const bool found = selectCodeOrder(server) ? server.SEEK(code) : scanForCode(server, code);
        if (found) {
            system.code = server.CSCONVCDE().toString().trimmed();
            system.zone = int(std::lround(server.CSINDEX().toDouble()));
        }
    }
    server.CLOSE();
    return system;
}

// The box text of a failed conversion; empty for a result that has none.
QString failureText(int result) {
    switch (result) {
        case 1: return KELTXT(4247);
        case 2: return KELTXT(4248);
        case 3: return KELTXT(4249);
        case 4: return KELTXT(4250);
        case 90: return KELTXT(4251);
        default: return {};
    }
}

}  // namespace

QString latitudePart(const QString& latitude) { return part(latitude, u'N', u'S'); }
QString longitudePart(const QString& longitude) { return part(longitude, u'E', u'W'); }

QUrl mapAddress(const QString& latitude, const QString& longitude) {
    QUrl address(QStringLiteral("https://www.google.com/maps"));  // the host tool tip 1506 names
    QUrlQuery query;
    // Handed over percent-encoded: the blanks that fill the parts stay, and nothing in a part can
    // end the value or add a parameter.
    const QString value = latitudePart(latitude) + u' ' + longitudePart(longitude);
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    address.setQuery(query);
    return address;
}

void showOnMap(QWidget* parent, double x, double y, const QString& corsysCode, const QString& corsysShown) {
    Q_UNUSED(parent);  // the error boxes are application-modal and on top of every window
    if (!(std::isfinite(x) && x > 0) || !(std::isfinite(y) && y > 0) || corsysShown.trimmed().isEmpty()) {
        KELERRORBOX(KELTXT(4246));
        return;
    }
    const std::optional<SourceSystem> source = sourceSystem(corsysCode);
    if (!source) return;

    // The engine's number texts use "." while the point is converted and its address written.
    const xb::SettingGuard<char> separator(xb::settings().decimalSeparator, '.');
    QString latitude, longitude;
    const int result = kv::caveToWgs84(source->code, source->zone, x, y, latitude, longitude);
    if (result != 0) {
        if (const QString text = failureText(result); !text.isEmpty()) KELERRORBOX(text);
        return;
    }
    const QUrl address = mapAddress(latitude, longitude);
    if (!urlOpener()) {
        openWithDesktop(address);
        return;
    }
    if (!urlOpener()(address)) KELERRORBOX(KELTXT(4052));
}

void setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }
void setOpenerProgram(const QString& program) {
    openerProgram() = program.isEmpty() ? QStringLiteral("xdg-open") : program;
}
void setConverter(Converter c) { kv::setCoordConverter(std::move(c)); }

}  // namespace kv::maplink
