#include "cavedetail/maplink.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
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
    // The desktop reports a failure only, never why: so neither "File not found" nor "no program
    // associated" can be told apart from any other.
    const bool opened = urlOpener() ? urlOpener()(address) : QDesktopServices::openUrl(address);
    if (!opened) KELERRORBOX(KELTXT(4052));
}

void setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }
void setConverter(Converter c) { kv::setCoordConverter(std::move(c)); }

}  // namespace kv::maplink
