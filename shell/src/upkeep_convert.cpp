#include "shell/upkeep_convert.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "tables/indexsetaside.h"
#include "tables/servers.h"
#include "ui/hourglass.h"
#include "ui/kelprogwin.h"
#include "ui/pump.h"
#include "xbase/table.h"

namespace kv::upkeep {

namespace {

// The owner takes no input while a conversion lets events through; only the progress window does.
class OwnerDisabled {
public:
    explicit OwnerDisabled(QWidget* owner) : owner_(owner) {
        if (owner_ && owner_->isEnabled()) {
            owner_->setEnabled(false);
            enable_ = true;
        }
    }
    ~OwnerDisabled() {
        if (enable_ && owner_) owner_->setEnabled(true);
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

private:
    QPointer<QWidget> owner_;
    bool enable_ = false;
};

// Shows the box and answers false when the server did not open the table.
bool opened(const DBSERVER& server, const char* table) {
    if (!server.NETERR() && server.USED()) return true;
    KELERRORBOX(KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QLatin1String(table) + QStringLiteral(".DBF"));
    return false;
}

// The records of the order, read before any of them changes: a key written while its own order is
// walked would move the walk. Without the index file, record order (the deleted records are passed
// over when visited).
std::vector<int> recordsInOrder(DBSERVER& server, const char* bag, const char* tag) {
    // The server may have attached the bag itself already.
    server.SETINDEX(QLatin1String(bag));
    server.SETORDER(QLatin1String(tag));
    return server.recordNumbers();
}

// On a record of the list: false for one deleted meanwhile or gone.
bool visit(DBSERVER& server, int recno) { return server.GOTO(recno) && !server.ATEOF() && !server.DELETED(); }

// Upper case one character for one, as the tables can hold it (Windows-1252).
QString upperCodes(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x80) {
            if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
            continue;
        }
        const QChar up = c.toUpper();
        bool lossy = false;
        winlib::fieldBytes(QString(up), &lossy);
        if (!lossy) c = up;
    }
    return out;
}

// Writes the field in upper case when that changes it.
void upperField(DBSERVER& server, const QString& field) {
    const QString value = server.FIELDGET(field).toString();
    const QString up = upperCodes(value);
    if (up != value) server.FIELDPUT(field, up);
}

QString trimmedText(int n) { return KELTXT(n).trimmed(); }

struct CodeTable {
    const char* name;  // in the error box
    std::unique_ptr<DBSERVER> (*open)();
    const char* bag;
    const char* tag;
};

template <class Server>
std::unique_ptr<DBSERVER> openServer() {
    return std::make_unique<Server>();
}

const CodeTable kCorSys{"CORSYS", openServer<CORSYSSRV>, "Corsys", "CorsysX1"};
const CodeTable kTypeEntr{"TYPEENTR", openServer<TYPEENTRSRV>, "TypeEntr", "TypeEntrX1"};
const CodeTable kPerspect{"PERSPECT", openServer<PERSPECTSRV>, "Perspect", "PerspectX1"};

// One pass over a code table in its order; false when it could not be opened.
bool convertCodeTable(const CodeTable& t, const std::function<void(DBSERVER&)>& perRecord) {
    std::unique_ptr<DBSERVER> server = t.open();
    if (!opened(*server, t.name)) return false;
    for (int r : recordsInOrder(*server, t.bag, t.tag)) {
        if (visit(*server, r)) perRecord(*server);
        ui::pump();
    }
    server->COMMIT();
    server->CLOSE();
    return true;
}

void closingBox(bool result) {
    if (result) KELINFOBOX(KELTXT(3543), KELTXT(3545));
    else KELERRORBOX(KELTXT(3544));
}

}  // namespace

bool convertLinks(QWidget* owner) {
    if (!KELPROCEED(KELTXT(3532), KELTXT(3533) + KELTXT(3534) + KELTXT(3535))) return false;
    struct Links {
        const char* name;
        const char* bag;
        const char* tag;
        const char* folder;
        const char* webFlag;  // records with this flag set are left alone
    };
    static const Links kLinks[] = {{"CaveImag", "CAVEIMAG.CDX", "CaveImagX1", "IMPATH", nullptr},
                                   {"CaveDocs", "CAVEDOCS.CDX", "CaveDOCSX1", "DCPATH", "DCWEBLINK"},
                                   {"CaveTopo", "CAVETOPO.CDX", "CaveTopoX1", "TPPATH", nullptr}};
    const QString programDir = KELAPPOBJ() ? KELAPPOBJ()->GLOCPROGRAMDIR : QString();
    bool result = false;
    {
        OwnerDisabled disabled(owner);
        ui::Hourglass hourGlass;
        for (const Links& l : kLinks) {
            DBSERVER server(QLatin1String(l.name), false);
            result = opened(server, l.name);
            if (!result) continue;
            // Each record stands alone: visited in file order, the records of the order all the same.
            std::vector<int> records = recordsInOrder(server, l.bag, l.tag);
            std::sort(records.begin(), records.end());
            kv::IndexSetAside aside(server.table());
            // Straight on the engine's record: a folder field is 254 wide, most of it blanks.
            xb::Table& table = server.table();
            const std::size_t pos = table.fieldPos(l.folder), web = l.webFlag ? table.fieldPos(l.webFlag) : 0;
            for (int r : records) {
                if (!table.goTo(uint32_t(r)) || table.eof() || table.deleted()) continue;
                if (web && table.getLogical(web)) continue;
                const std::string_view stored = table.getRaw(pos);
                const std::string relative =
                    winlib::fieldBytes(KELABS2RELPATH(programDir, winlib::fieldText(xb::trimBoth(stored))));
                // Unchanged folders are not written again, so a second run changes nothing.
                if (relative != xb::trimRight(stored)) table.putString(pos, relative);
                ui::pump();
            }
            server.COMMIT();
        }
    }
    KELINFOBOX(KELTXT(3532), KELTXT(3536));
    return result;
}

bool correctUppercases(QWidget* owner) {
    bool result = true;
    KELWARNINGBOX(KELTXT(3543), trimmedText(3542));
    {
        OwnerDisabled disabled(owner);
        CAVEMAINSRV caves;
        if (opened(caves, "CAVEMAIN")) {
            static const char* const kFields[] = {"CACORSYS", "CAPERSPECT", "CATYPEENTR", "CAWORKCODE"};
            // The records of the order in file order: their codes are in no key that moves, and
            // reading and writing along the file takes half the time of the order's jumps. An
            // Abort leaves a part done either way, and the next start runs the whole again.
            std::vector<int> records = recordsInOrder(caves, "Cavemain", "CavemainX1");
            std::sort(records.begin(), records.end());
            KELPROGWIN progress(nullptr, false);
            progress.setCAPTION(QStringLiteral("CONVERSION"));
            progress.setSUBTITLE(QStringLiteral("CAVEMAIN.DBF"));
            progress.setBARPOSN(0);
            progress.setBARTOTAL(std::uint32_t(caves.RECCOUNT()));
            progress.SHOW();
            for (int r : records) {
                if (visit(caves, r))
                    for (const char* f : kFields) upperField(caves, QLatin1String(f));
                if (!progress.OK) {
                    result = false;
                    break;
                }
                progress.UPDATEBAR(1);
                ui::pump();
            }
            caves.COMMIT();
            caves.CLOSE();
            progress.DESTROY();
        } else {
            result = false;
        }
        struct Codes {
            const CodeTable* table;
            const char* field;
        };
        static const Codes kCodes[] = {{&kCorSys, "CSCODE"}, {&kTypeEntr, "TECODE"}, {&kPerspect, "PPCODE"}};
        for (const Codes& c : kCodes) {
            const QString field = QLatin1String(c.field);
            if (!convertCodeTable(*c.table, [&](DBSERVER& s) { upperField(s, field); })) result = false;
        }
    }
    closingBox(result);
    return result;
}

bool convertLanguageInParmFiles(QWidget* owner) {
    bool result = true;
    KELWARNINGBOX(KELTXT(3543), trimmedText(3542));
    const QString language = KELAPPOBJ() ? KELAPPOBJ()->GLOCLANGUAGE : QString();
    {
        OwnerDisabled disabled(owner);
        struct Descriptions {
            const CodeTable* table;
            const char* shown;
            const char* other;
            const char* code;  // upper-cased first, when given
        };
        static const Descriptions kTables[] = {{&kCorSys, "CSDESCFR", "CSDESCUK", nullptr},
                                               {&kTypeEntr, "TEDESCFR", "TEDESCUK", nullptr},
                                               {&kPerspect, "PPDESCFR", "PPDESCUK", "PPCODE"}};
        for (const Descriptions& d : kTables) {
            const QString shown = QLatin1String(d.shown), other = QLatin1String(d.other);
            const bool ok = convertCodeTable(*d.table, [&](DBSERVER& s) {
                if (d.code) upperField(s, QLatin1String(d.code));
                if (language == u"F") {
                    if (!s.FIELDGET(other).toString().trimmed().isEmpty()) s.FIELDPUT(other, QString());
                } else if (language == u"E") {
                    const QString text = s.FIELDGET(other).toString();
                    if (!text.trimmed().isEmpty()) {
                        s.FIELDPUT(shown, text);
                        s.FIELDPUT(other, QString());
                    }
                }
            });
            if (!ok) result = false;
        }
    }
    closingBox(result);
    return result;
}

}  // namespace kv::upkeep
