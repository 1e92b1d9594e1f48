#include "common/editstr.h"

#include <QFile>

#include "common/appobject.h"
#include "xbase/codec.h"
#include "xbase/settings.h"

namespace {

const char* const kTable = "EDITSTR.DBF";
const char* const kIndex = "EDITSTR.CDX";
const char* const kTag = kv::kEditStrTag;
const char* const kKey = kv::kEditStrKey;

// A file of the table layer's default folder, found without regard to case.
bool existsInDefaultFolder(const char* name) { return xb::fileExists(xb::resolveName(name, "")); }

// The last step of opening and of a re-index: a new server on table and index.
bool plainOpen(KELTOPAPP& app) {
    if (!existsInDefaultFolder(kIndex)) return false;
    app.GLOOEDITSTRSRV = std::make_shared<EDITSTRSRV>();
    EDITSTRSRV& srv = *app.GLOOEDITSTRSRV;
    if (srv.NETERR() || !srv.USED()) return false;
    srv.SETINDEX(QString::fromLatin1(kIndex));
    srv.SETORDER(QString::fromLatin1(kTag));
    return true;
}

}  // namespace

const std::vector<xb::FieldDesc>& kv::editStrFields() {
    static const std::vector<xb::FieldDesc> fields = {
        {"Fwindow", 'C', 30, 0, 0}, {"FControl", 'C', 30, 0, 0}, {"FStrDate", 'D', 8, 0, 0}, {"Fstring", 'C', 150, 0, 0}};
    return fields;
}

QString kv::editStrUpper(const QString& text) { return winlib::fieldText(xb::upper(winlib::fieldBytes(text))); }

QString kv::editStrKey(const QString& window, const QString& control) {
    const auto part = [](const QString& name) {
        return editStrUpper(name).left(kEditStrNameWidth).leftJustified(kEditStrNameWidth, QLatin1Char(' '));
    };
    return part(window) + part(control);
}

EDITSTRSRV::EDITSTRSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly, const QVariant& driver) {
    CNAME = QStringLiteral("EDITSTR.dbf");
    INIT(::HYPERLABEL(QStringLiteral("EDITSTRSRV"), QStringLiteral("EDITSTRSrv"), {}, QStringLiteral("EDITSTRSrv")), file,
         shared, readOnly, driver);
}

DBSERVER::FieldList EDITSTRSRV::FIELDDESC() const {
    return fieldList({{"FWINDOW", makeSpec<EDITSTRSRV_FWINDOW>},
                      {"FCONTROL", makeSpec<EDITSTRSRV_FCONTROL>},
                      {"FSTRDATE", makeSpec<EDITSTRSRV_FSTRDATE>},
                      {"FSTRING", makeSpec<EDITSTRSRV_FSTRING>}});
}

// The bag is named without extension, so construction attaches nothing; the plain open does.
DBSERVER::IndexList EDITSTRSRV::INDEXLIST() const {
    return {{QStringLiteral("EDITSTR"), {}, {{QString::fromLatin1(kTag), true, true, QString::fromLatin1(kKey), QStringLiteral("!Deleted()")}}}};
}

EDITSTRSRV_FWINDOW::EDITSTRSRV_FWINDOW()
    : FIELDSPEC(::HYPERLABEL(QStringLiteral("FWINDOW"), QStringLiteral("Fwindow"), {}, QStringLiteral("EDITSTRSrv_FWindow")),
                QStringLiteral("C"), 30, 0) {}
EDITSTRSRV_FCONTROL::EDITSTRSRV_FCONTROL()
    : FIELDSPEC(::HYPERLABEL(QStringLiteral("FCONTROL"), QStringLiteral("Fcontrol"), {}, QStringLiteral("EDITSTRSrv_FControl")),
                QStringLiteral("C"), 30, 0) {}
EDITSTRSRV_FSTRING::EDITSTRSRV_FSTRING()
    : FIELDSPEC(::HYPERLABEL(QStringLiteral("FSTRING"), QStringLiteral("Fstring"), {}, QStringLiteral("EDITSTRSrv_Fstring")),
                QStringLiteral("C"), 150, 0) {}
EDITSTRSRV_FSTRDATE::EDITSTRSRV_FSTRDATE()
    : FIELDSPEC(::HYPERLABEL(QStringLiteral("FSTRDATE"), QStringLiteral("Fstrdate"), {}, QStringLiteral("EDITSTRSrv_FStrDate")),
                QStringLiteral("D"), 8, 0) {}

// ---- the application object's part ------------------------------------------------------------

bool KELTOPAPP::EDITSTRSRVOPEN() {
    if (!existsInDefaultFolder(kTable)) {
        if (!EDITSTRSRVCREATE()) return false;
    } else if (!existsInDefaultFolder(kIndex)) {
        EDITSTRSRVREINDEX();
    }
    return plainOpen(*this);
}

bool KELTOPAPP::EDITSTRSRVCREATE() {
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    try {
        xb::Table::create(kTable, kv::editStrFields());
    } catch (const xb::Error&) {
        return false;
    }
    return EDITSTRSRVREINDEX();
}

bool KELTOPAPP::EDITSTRSRVREINDEX() {
    if (!existsInDefaultFolder(kTable)) return true;
    EDITSTRSRVCLOSE();
    bool result = false;
    {
        xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
        xb::OpenOptions exclusive;
        exclusive.mode = xb::OpenMode::Exclusive;
        xb::Table t("EDITSTR", exclusive);
        if (t.used()) {
            try {
                t.pack();
                const std::string cdx = xb::resolveName(kIndex, "");
                if (xb::fileExists(cdx)) QFile::remove(QFile::decodeName(QByteArray::fromStdString(cdx)));
                t.createTag("EDITSTR", {kTag, kKey, "!DELETED()", false});
                result = true;
            } catch (const xb::Error&) {
                result = false;
            }
            EXEC(1);
            t.close();
        }
    }
    plainOpen(*this);
    return result;
}

void KELTOPAPP::EDITSTRSRVCLOSE() {
    if (!GLOOEDITSTRSRV || !GLOOEDITSTRSRV->USED()) return;
    GLOOEDITSTRSRV->CLOSE();
    GLOOEDITSTRSRV.reset();
}
