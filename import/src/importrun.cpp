#include "import/importrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

#include "codepage.h"
#include "codeset.h"
#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "common/thumbnailcache.h"
#include "importjournal.h"
#include "importvalues.h"
#include "tables/definitions.h"
#include "winlib/memstats.h"
#include "xbase/cdx.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/dbf.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kv::import {

namespace {

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
}

QString fromBytes(std::string_view s) {
    // Most names are ASCII, the same in both encodings: no detour through UTF-8.
    if (ascii(s)) return QString::fromLatin1(s.data(), qsizetype(s.size()));
    return QString::fromStdString(xb::cp1252ToUtf8(s));
}

// fromBytes appended in place.
void appendBytes(QString& to, std::string_view s) {
    if (ascii(s)) to.append(QLatin1StringView(s.data(), qsizetype(s.size())));
    else to.append(QString::fromStdString(xb::cp1252ToUtf8(s)));
}

std::string trimmed(std::string_view s) { return std::string(xb::trimBoth(s)); }

bool french() { return KELAPPOBJ() && KELAPPOBJ()->GLOCLANGUAGE == QLatin1String("F"); }

// Messages the text table lacks.
QString fixedText(const char* english, const char* frenchText) {
    return QString::fromUtf8(french() ? frenchText : english);
}

// The companion tables: in the order they are looked for.
struct Companion {
    const char* exchangeName;
    const char* installationName;
    const char* live;  // table in the table folder, upper case
    const char* liveOrder;
    const char* keyExpr;  // of the source's temporary order
    const char* keyField;
    bool link;
    // Links: folder and name fields and the log text. Codes: the cave field, the fields copied
    // and the text number of the log name.
    const char* pathField;
    const char* nameField;
    const char* logText;
    const char* caveField;
    std::vector<const char*> copied;
    int logName;
};

const std::vector<Companion>& companions() {
    static const std::vector<Companion> all{
        {"KVCAVEIMAG.DBF",
         "CAVEIMAG.DBF",
         "CAVEIMAG",
         "CaveImagX1",
         "ImIntkey",
         "IMINTKEY",
         true,
         "IMPATH",
         "IMNAME",
         "   :....Imagelink: ",
         nullptr,
         {},
         0},
        {"KVCAVETOPO.DBF",
         "CAVETOPO.DBF",
         "CAVETOPO",
         "CaveTopoX1",
         "TPIntkey",
         "TPINTKEY",
         true,
         "TPPATH",
         "TPNAME",
         "   :....Topolink: ",
         nullptr,
         {},
         0},
        {"KVCAVEDOCS.DBF",
         "CAVEDOCS.DBF",
         "CAVEDOCS",
         "CaveDOCSX1",
         "DCIntkey",
         "DCINTKEY",
         true,
         "DCPATH",
         "DCNAME",
         "   :....Docslink: ",
         nullptr,
         {},
         0},
        {"KVCOUNTRIES.DBF",
         "COUNTRIES.DBF",
         "COUNTRIES",
         "CountriesX1",
         "Cycode",
         "CYCODE",
         false,
         nullptr,
         nullptr,
         nullptr,
         "CACYCODE",
         {"CYCODE", "CYDESCR"},
         6014},
        {"KVPERSPECT.DBF",
         "PERSPECT.DBF",
         "PERSPECT",
         "PerspectX1",
         "PPcode",
         "PPCODE",
         false,
         nullptr,
         nullptr,
         nullptr,
         "CAPERSPECT",
         {"PPCODE", "PPDESCFR"},
         6039},
        {"KVTYPEENTR.DBF",
         "TYPEENTR.DBF",
         "TYPEENTR",
         "TypeEntrX1",
         "TEcode",
         "TECODE",
         false,
         nullptr,
         nullptr,
         nullptr,
         "CATYPEENTR",
         {"TECODE", "TEDESCFR"},
         6044},
        {"KVCORSYS.DBF",
         "CORSYS.DBF",
         "CORSYS",
         "CorsysX1",
         "CScode",
         "CSCODE",
         false,
         nullptr,
         nullptr,
         nullptr,
         "CACORSYS",
         {"CSCODE", "CSDESCFR", "CSCONVCDE", "CSINDEX"},
         6000},
    };
    return all;
}

// Code rows are looked up in this order: countries, coordinate systems, entrance types, perspectives.
const int kCodeOrder[] = {3, 6, 5, 4};

// The name of the file in the folder without regard to case; the name as given when none matches.
QString findInFolder(const QString& folder, const QString& name) {
    QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return dir.filePath(name);
}

// What the header of a table file says, checked against its length.
struct HeaderFacts {
    bool ok = false;
    QString problem;
    unsigned char codePage = 0;
};

HeaderFacts checkHeader(const QString& path) {
    HeaderFacts h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        h.problem = f.errorString();
        return h;
    }
    const QByteArray head = f.read(32);
    if (head.size() < 32) {
        h.problem = fixedText("the header is cut off", "l'en-tête est tronqué");
        return h;
    }
    auto u16 = [&](int at) { return unsigned(uchar(head[at])) | unsigned(uchar(head[at + 1])) << 8; };
    const quint64 count = quint64(uchar(head[4])) | quint64(uchar(head[5])) << 8 | quint64(uchar(head[6])) << 16 |
                          quint64(uchar(head[7])) << 24;
    const quint64 headerLen = u16(8), recordLen = u16(10);
    const quint64 size = quint64(f.size());
    h.codePage = uchar(head[29]);
    if (recordLen == 0 || headerLen < 33) {
        h.problem = fixedText("the header is damaged", "l'en-tête est endommagé");
        return h;
    }
    if (size < headerLen + count * recordLen) {
        const quint64 whole = size > headerLen ? (size - headerLen) / recordLen : 0;
        h.problem = fixedText("the header counts %1 records, the file holds %2 whole ones",
                              "l'en-tête compte %1 enregistrements, le fichier en contient %2 entiers")
                        .arg(count)
                        .arg(whole);
        return h;
    }
    h.ok = true;
    return h;
}

QString refusal(const QString& file, const QString& what) {
    return QDir::toNativeSeparators(file) + QStringLiteral("\r\n") + what + QStringLiteral("\r\n") +
           fixedText("Nothing has been imported.", "Rien n'a été importé.");
}

}  // namespace

struct ImportRun::State {
    QString sourcePath;
    std::vector<uint32_t> selection;
    Rule rule;
    Seams seams;
    Result result;
    bool companionsOn = false;
    QString folder;  // of the source, for its companions
    QString tempFolder;
    ConvertedCopies converted;  // sources in another code page, read as Windows-1252; before the tables

    xb::Table source;
    xb::Table cave;
    uint32_t lastKey = 0;
    bool hasNumber = false, hasName = false, hasLocal = false;
    int widthLocal = 50, widthName = 50, widthNumber = 10;
    std::vector<FieldCopy> cavePlan;
    std::size_t posKey = 0, posEntDate = 0, posStatus = 0, posName = 0, posNumber = 0;
    std::size_t srcKey = 0, srcNumber = 0, srcName = 0, srcLocal = 0;

    struct Open {
        const Companion* def;
        QString sourceFile;
        QString readFile;  // the file itself or its Windows-1252 copy
        QString bag;  // the temporary index in the temporary folder
        std::unique_ptr<xb::Table> live, src;
        std::vector<FieldCopy> plan;
        std::size_t liveKey = 0, srcKeyPos = 0;
        // Links: the folder and name fields of the source; codes: the cave table's field in the
        // source cave table and the fields copied (source, live).
        std::size_t pathPos = 0, namePos = 0, caveFieldPos = 0;
        std::vector<FieldCopy> codeFields;
        // Link tables: the source's shown records by cave key, in record order; read once, as the
        // source does not change during the run.
        std::vector<std::pair<double, uint32_t>> bySourceKey;
        QString logText, logName;
        // Code tables: codes that need nothing more, being in the live table or not in the source.
        // Both tables are the run's alone: an answer once found holds to the end.
        CodeSet settledCodes;
        // Link tables: their records by cave key, kept as the run appends and deletes.
        std::unordered_multimap<uint32_t, uint32_t> byKey;
        // ... and the records of replaced caves, deleted after the last cave in record order: one
        // by one as found they were reads and write-backs of cache pages all over the table.
        std::vector<uint32_t> replacedLinks;
    };
    std::vector<Open> present;  // in the order of companions()
    // The current cave's links: their records in each link table of the source, and the number
    // the journal gave the first of them in the live table.
    std::vector<uint32_t> caveLinks[3];
    uint32_t caveLinksFirst[3] = {};
    Journal journal;
    bool prepared = false;
    // The texts of the log lines and the name of a cave without name or number, looked up once.
    QString textAdded, textReplaced, textSkipped, textCodeAdded;
    std::string unknownName;

    Open* companion(int index) {
        for (Open& o : present)
            if (o.def == &companions()[std::size_t(index)]) return &o;
        return nullptr;
    }
    // The day from the local clock, looked up again only once its midnight has passed (the
    // conversion to local time costs more than the rest of a record's dating).
    QDate day;
    qint64 dayEndsMs = 0;
    QDate today() {
        if (seams.now) return seams.now().date();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now >= dayEndsMs || !day.isValid()) {
            day = QDateTime::fromMSecsSinceEpoch(now).date();
            dayEndsMs = std::min(QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch(), now + 3600 * 1000);
        }
        return day;
    }
    bool leave(const QString& error) {
        result.outcome = Result::LeftEarly;
        result.error = error;
        closeAll();
        return false;
    }
    void closeAll() {
        cave.close();
        for (Open& o : present) {
            if (o.live) o.live->close();
            if (o.src) o.src->close();
        }
        source.close();
    }
    bool preflightSource();
    bool openLive();
    bool openCompanions();
    bool chooseRule();
    std::string duplicateKey();
    void findLinks(double sourceKey);
    void writeCave(uint32_t foundRecno, QString& note);
    void deleteLinks(uint32_t caveKey);
    void deleteReplacedLinks();
    void importLinks(uint32_t newKey, QStringList& lines);
    void importCodes(QStringList& lines);
    void journalAppend(xb::Table& t, const char* table, const char* field, const std::string& value);
};

ImportRun::ImportRun(QString sourcePath, std::vector<uint32_t> selection, Rule rule, Seams seams)
    : s_(std::make_unique<State>()) {
    s_->sourcePath = std::move(sourcePath);
    s_->selection = std::move(selection);
    s_->rule = rule;
    s_->seams = std::move(seams);
}

ImportRun::~ImportRun() {
    s_->closeAll();
    s_->journal.close();
}

const Result& ImportRun::result() const { return s_->result; }
Rule ImportRun::rule() const { return s_->rule; }
bool ImportRun::withCompanions() const { return s_->companionsOn; }

QString journalPath(const QString& tempFolder) { return tempFolder + QStringLiteral("KVImport.journal"); }

// The source read whole before anything is written: the header against the file, every selected
// record with its memos, the companions' records, one key per cave.
bool ImportRun::State::preflightSource() {
    const QString file = sourcePath;
    const HeaderFacts h = checkHeader(file);
    if (!h.ok) return leave(refusal(file, h.problem));
    QString why;
    const std::optional<QString> readable = converted.readable(file, h.codePage, &selection, tempFolder, &why);
    if (!readable) return leave(refusal(file, why));
    source.open(native(*readable), {xb::OpenMode::Shared, true});
    if (!source.used()) return leave(failedOpenText(QFileInfo(file).completeBaseName()));
    const uint32_t count = source.recCount();
    std::vector<std::size_t> memos;
    for (std::size_t i = 1; i <= source.fieldCount(); ++i)
        if (source.fieldType(i) == 'M') memos.push_back(i);
    srcKey = source.fieldPos("CAINTKEY");
    std::map<double, uint32_t> keys;
    for (uint32_t r : selection) {
        if (r == 0 || r > count)
            return leave(refusal(file, fixedText("record %1 is not in the file (it holds %2)",
                                                 "l'enregistrement %1 n'est pas dans le fichier (il en contient %2)")
                                           .arg(r)
                                           .arg(count)));
        source.goTo(r);
        for (std::size_t m : memos) {
            try {
                (void)source.getMemo(m);
            } catch (const xb::Error& e) {
                return leave(refusal(
                    file,
                    fixedText("record %1: %2", "enregistrement %1 : %2").arg(r).arg(QString::fromStdString(e.what()))));
            }
        }
        if (companionsOn && srcKey) {
            const double k = source.getNumber(srcKey);
            const auto [it, fresh] = keys.emplace(k, r);
            if (!fresh)
                return leave(refusal(
                    file, fixedText("records %1 and %2 have the same CAINTKEY %3: their links cannot be told apart",
                                    "les enregistrements %1 et %2 ont la même CAINTKEY %3 : leurs liens sont confondus")
                              .arg(it->second)
                              .arg(r)
                              .arg(QString::fromStdString(source.getText(srcKey)))));
        }
    }
    srcNumber = source.fieldPos("CANUMBER");
    srcName = source.fieldPos("CANAME");
    srcLocal = source.fieldPos("CALOCAL");
    hasNumber = srcNumber != 0;
    hasName = srcName != 0;
    hasLocal = srcLocal != 0;
    if (!companionsOn) return true;

    // Companions: found without regard to case, checked as tables, read whole.
    for (const Companion& c : companions()) {
        const bool exchange = QFileInfo(sourcePath).fileName().toUpper() == QLatin1String("KVCAVEMAIN.DBF");
        const QString name = QString::fromLatin1(exchange ? c.exchangeName : c.installationName);
        const QString path = findInFolder(folder, name);
        if (!KELISVALIDFOXPRODBF(path)) continue;  // its own box said why; absent for the run
        const HeaderFacts ch = checkHeader(path);
        if (!ch.ok) return leave(refusal(path, ch.problem));
        QString why;
        const std::optional<QString> readable = converted.readable(path, ch.codePage, nullptr, tempFolder, &why);
        if (!readable) return leave(refusal(path, why));
        Open o;
        o.def = &c;
        o.sourceFile = path;
        o.readFile = *readable;
        o.bag = tempFolder + KELREPLACEEXT(QFileInfo(path).fileName(), QStringLiteral("CDX"));
        present.push_back(std::move(o));
    }
    return true;
}

bool ImportRun::State::openLive() {
    cave.open("CAVEMAIN", {xb::OpenMode::Shared});
    if (!cave.used() || !cave.setIndex("CAVEMAIN")) {
        return leave(failedOpenText(QStringLiteral("Cavemain")) + QStringLiteral("\r\n") +
                     QString::fromStdString(cave.errorMessage()));
    }
    lastKey = 0;
    if (cave.setOrder("CaveMainX2") && cave.goBottom()) lastKey = uint32_t(cave.getNumber("CAINTKEY"));
    if (!cave.setOrder("CaveMainX8")) {
        return leave(failedOpenText(QStringLiteral("Cavemain")));
    }
    posKey = cave.fieldPos("CAINTKEY");
    posEntDate = cave.fieldPos("CAENTDATE");
    posStatus = cave.fieldPos("CASTATUS");
    posName = cave.fieldPos("CANAME");
    posNumber = cave.fieldPos("CANUMBER");
    if (const std::size_t p = cave.fieldPos("CALOCAL")) widthLocal = cave.fieldWidth(p);
    if (posName) widthName = cave.fieldWidth(posName);
    if (posNumber) widthNumber = cave.fieldWidth(posNumber);
    cavePlan = planCopy(source, cave);
    return true;
}

// The link table's records by their cave key.
static bool mapLinks(xb::Table& t, std::unordered_multimap<uint32_t, uint32_t>& byKey, const char* keyField) {
    const std::size_t key = t.fieldPos(keyField);
    if (!key) return false;
    xb::SettingGuard<bool> all(xb::settings().deletedHidden, false);
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (!t.deleted()) byKey.emplace(uint32_t(t.getNumber(key)), r);
    }
    return true;
}

bool ImportRun::State::openCompanions() {
    for (Open& o : present) {
        const Companion& c = *o.def;
        o.live = std::make_unique<xb::Table>(c.live, xb::OpenOptions{xb::OpenMode::Exclusive});
        // A link table is written without its index, which is marked for a rebuild first (the
        // closing re-index makes it anew): keeping its three tags per link cost more than the
        // appends themselves. Its records are found by key through a map.
        const bool opened = o.live->used() && (c.link ? mapLinks(*o.live, o.byKey, c.keyField)
                                                      : o.live->setIndex(c.live) && o.live->setOrder(c.liveOrder));
        if (!opened) {
            const QString table = QString::fromLatin1(c.live);
            return leave(failedOpenText(table) + QStringLiteral("\r\n") +
                         QString::fromStdString(o.live->errorMessage()));
        }
        QFile::remove(o.bag);
        o.src = std::make_unique<xb::Table>(native(o.readFile), xb::OpenOptions{xb::OpenMode::Exclusive, true});
        if (!o.src->used()) {
            const QString table = QFileInfo(o.sourceFile).completeBaseName();
            return leave(failedOpenText(table) + QStringLiteral("\r\n") +
                         QString::fromStdString(o.src->errorMessage()));
        }
        try {
            o.src->createTag(native(o.bag), {"ORDER1", c.keyExpr, "", false});
        } catch (const xb::Error& e) {
            return leave(refusal(o.sourceFile, QString::fromStdString(e.what())));
        }
        // A link table's records are found through bySourceKey: in record order a move does not
        // work out the key of the order's position.
        if (c.link) o.src->setOrder(0);
        o.liveKey = o.live->fieldPos(c.keyField);
        o.srcKeyPos = o.src->fieldPos(c.keyField);
        if (!o.liveKey || !o.srcKeyPos)
            return leave(refusal(
                o.sourceFile,
                fixedText("the field %1 is missing", "le champ %1 manque").arg(QString::fromLatin1(c.keyField))));
        o.plan = planCopy(*o.src, *o.live);
        if (c.link) {
            o.pathPos = o.src->fieldPos(c.pathField);
            o.namePos = o.src->fieldPos(c.nameField);
        } else {
            o.caveFieldPos = source.fieldPos(c.caveField);
            for (const char* f : c.copied)
                if (const std::size_t from = o.src->fieldPos(f), to = o.live->fieldPos(f); from && to)
                    o.codeFields.push_back(fieldCopy(*o.src, from, *o.live, to));
        }
        // Every record the run may copy is read once now: a damaged one refuses the run.
        std::string image;
        for (uint32_t r = 1; r <= o.src->recCount(); ++r)
            if (!o.src->readRecord(r, image))
                return leave(refusal(
                    o.sourceFile, fixedText("record %1 cannot be read", "l'enregistrement %1 est illisible").arg(r)));
        if (c.link) {
            // As a seek in the temporary order finds them: shown records, equal keys in record order.
            for (uint32_t r = 1; r <= o.src->recCount(); ++r) {
                o.src->goTo(r);
                if (!o.src->deleted()) o.bySourceKey.emplace_back(o.src->getNumber(o.srcKeyPos), r);
            }
            std::stable_sort(o.bySourceKey.begin(), o.bySourceKey.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            o.byKey.reserve(o.byKey.size() + o.bySourceKey.size());  // each link at most once
            o.logText = QString::fromLatin1(c.logText);
        } else {
            o.logName = KELTXT(c.logName);
        }
    }
    return true;
}

bool ImportRun::State::chooseRule() {
    const bool keyFields = hasNumber && hasName && hasLocal;
    if (rule == Rule::Replace) {
        if (!keyFields) {
            KELINFOBOX(KELTXT(4100), KELTXT(4101));
            rule = Rule::Add;
        } else if (KELYESNOBOX(KELTXT(4098), KELTXT(4099)) != 6) {
            return leave(QString());
        }
    } else if (rule == Rule::Skip && !keyFields) {
        rule = Rule::Add;
    }
    return true;
}

bool ImportRun::prepare() {
    State& s = *s_;
    s.result = {};
    MYAPP* app = KELAPPOBJ();
    s.tempFolder = app ? app->GLOCTEMPDIR : QString();
    const QString upperName = KELFILENAMEOFPATH(s.sourcePath).toUpper();
    s.companionsOn = upperName == QLatin1String("KVCAVEMAIN.DBF") || upperName == QLatin1String("CAVEMAIN.DBF");
    s.folder = QFileInfo(s.sourcePath).absolutePath();

    // The live cave table itself is never a source, whatever path leads to it.
    const QString live =
        QFileInfo(findInFolder(QString::fromStdString(xb::settings().defaultFolder), QStringLiteral("CAVEMAIN.DBF")))
            .canonicalFilePath();
    if (!live.isEmpty() && QFileInfo(s.sourcePath).canonicalFilePath() == live) {
        const QString why = refusal(
            s.sourcePath, fixedText("this is the program's own cave table", "c'est la table des cavités du programme"));
        KELERRORBOX(why);
        return s.leave(why);
    }
    auto refused = [&] {
        if (!s.result.error.isEmpty()) KELERRORBOX(s.result.error);
        return false;
    };
    if (!s.preflightSource()) return refused();

    if (s.seams.caveWindowOpen && s.seams.caveWindowOpen()) KELWARNINGBOX(KELTXT(4213), KELTXT(4245));
    KELINFOBOX(KELTXT(4213), KELTXT(4226));
    if (s.seams.backup && s.seams.backup()) KELINFOBOX(KELTXT(1243), KELTXT(1245));

    if (!s.openLive() || (s.companionsOn && !s.openCompanions()) || !s.chooseRule()) return refused();
    s.textAdded = KELTXT(4102);
    s.textReplaced = KELTXT(4212);
    s.textSkipped = KELTXT(4103);
    s.textCodeAdded = KELTXT(4254);
    s.unknownName = xb::utf8ToCp1252(KELTXT(4104).toStdString());
    s.prepared = true;
    return true;
}

std::string ImportRun::State::duplicateKey() {
    std::string key;
    key.reserve(std::size_t(widthLocal + widthName + widthNumber));
    auto piece = [&](std::size_t pos, int width) {
        const std::size_t start = key.size();
        if (pos && source.fieldType(pos) == 'C') key += source.getRaw(pos);
        else if (pos) key += source.getText(pos);
        key.resize(start + std::size_t(width), ' ');
    };
    piece(srcLocal, widthLocal);
    piece(srcName, widthName);
    piece(srcNumber, widthNumber);
    xb::upperInPlace(key.data(), key.size());
    return key;
}

void ImportRun::State::journalAppend(xb::Table& t, const char* table, const char* field, const std::string& value) {
    journal.appended(table, t.recCount() + 1, field, value);
}

void ImportRun::State::deleteLinks(uint32_t caveKey) {
    for (int k = 0; k < 3; ++k) {
        Open* o = companion(k);
        if (!o) continue;
        const auto [from, to] = o->byKey.equal_range(caveKey);
        for (auto it = from; it != to; ++it) o->replacedLinks.push_back(it->second);
        o->byKey.erase(caveKey);
    }
}

void ImportRun::State::deleteReplacedLinks() {
    for (int k = 0; k < 3; ++k) {
        Open* o = companion(k);
        if (!o) continue;
        std::vector<uint32_t>& recnos = o->replacedLinks;
        std::sort(recnos.begin(), recnos.end());
        xb::Table& t = *o->live;
        // The table's lines in one journal write, ahead of its deletes.
        journal.hold();
        for (uint32_t r : recnos) journal.deleted(o->def->live, r);
        journal.flush();
        for (uint32_t r : recnos) {
            t.goTo(r);
            t.deleteRecord();
        }
        recnos.clear();
    }
}

void ImportRun::State::writeCave(uint32_t foundRecno, QString& note) {
    const uint32_t key = lastKey + 1;
    const std::string keyText = std::to_string(key);
    // Under the append lock the new record's number is known before it is written, so the journal
    // names it first; another program appending meanwhile waits for the lock. The link tables
    // are the run's alone: their new records' numbers are known too and go in the same write.
    if (!cave.lockAppend()) throw xb::LockError(cave.errorMessage());
    try {
        const uint32_t expected = cave.recCount() + 1;
        journal.hold();
        journal.appended("CAVEMAIN", expected, "CAINTKEY", keyText);
        for (int k = 0; k < 3; ++k) {
            const Open* o = companion(k);
            if (!o || caveLinks[k].empty()) continue;
            caveLinksFirst[k] = o->live->recCount() + 1;
            for (std::size_t i = 0; i < caveLinks[k].size(); ++i)
                journal.appended(o->def->live, caveLinksFirst[k] + uint32_t(i), o->def->keyField, keyText);
        }
        journal.flush();
        if (!cave.append(true)) throw xb::Error(cave.errorMessage());
        if (cave.recno() != expected) journal.appended("CAVEMAIN", cave.recno(), "CAINTKEY", keyText);
    } catch (...) {
        cave.unlockAppend();
        throw;
    }
    cave.unlockAppend();
    lastKey = key;
    QStringList bad = copyFields(source, cave, cavePlan);
    if (posEntDate) {
        const QDate d = today();
        cave.putDate(posEntDate, xb::julianFromYmd(d.year(), d.month(), d.day()));
    }
    if (posKey) cave.putNumber(posKey, double(key));
    if (posStatus) {
        const std::string_view st = cave.getRaw(posStatus);
        const bool known = st.size() == 1 && std::string_view("X/O?*").find(st[0]) != std::string_view::npos;
        if (!known) cave.putString(posStatus, "?");
    }
    if (posName && posNumber && xb::trimRight(cave.getRaw(posName)).empty() &&
        xb::trimRight(cave.getRaw(posNumber)).empty())
        cave.putString(posName, unknownName);
    result.newKeys.push_back(key);
    if (foundRecno) {
        // The new cave is in the table first; then the old one goes, its links after the last cave.
        cave.goTo(foundRecno);
        const uint32_t oldKey = uint32_t(cave.getNumber(posKey));
        if (companionsOn) deleteLinks(oldKey);
        journal.deleted("CAVEMAIN", foundRecno);
        cave.deleteRecord();
    }
    if (!bad.isEmpty())
        note = fixedText("   (error: not stored: %1)", "   (erreur : non enregistré : %1)")
                   .arg(bad.join(QStringLiteral(", ")));
}

void ImportRun::State::findLinks(double sourceKey) {
    for (int k = 0; k < 3; ++k) {
        caveLinks[k].clear();
        const Open* o = companion(k);
        if (!o) continue;
        const auto& links = o->bySourceKey;
        auto it = std::lower_bound(links.begin(), links.end(), sourceKey,
                                   [](const std::pair<double, uint32_t>& e, double key) { return e.first < key; });
        for (; it != links.end() && it->first == sourceKey; ++it) caveLinks[k].push_back(it->second);
    }
}

// The links findLinks found, which writeCave has put in the journal.
void ImportRun::State::importLinks(uint32_t newKey, QStringList& lines) {
    for (int k = 0; k < 3; ++k) {
        Open* o = companion(k);
        if (!o) continue;
        xb::Table& src = *o->src;
        xb::Table& live = *o->live;
        const std::size_t pPath = o->pathPos, pName = o->namePos;
        for (std::size_t i = 0; i < caveLinks[k].size(); ++i) {
            src.goTo(caveLinks[k][i]);
            const uint32_t expected = caveLinksFirst[k] + uint32_t(i);
            if (!live.append(true)) throw xb::Error(live.errorMessage());
            if (live.recno() != expected)
                journal.appended(o->def->live, live.recno(), o->def->keyField, std::to_string(newKey));
            copyFields(src, live, o->plan);
            live.putNumber(o->liveKey, double(newKey));
            o->byKey.emplace(newKey, live.recno());
            const std::string_view path = pPath ? xb::trimBoth(src.getRaw(pPath)) : "";
            const std::string_view name = pName ? xb::trimBoth(src.getRaw(pName)) : "";
            QString line;
            line.reserve(o->logText.size() + qsizetype(path.size() + name.size()));
            line += o->logText;
            appendBytes(line, path);
            appendBytes(line, name);
            lines << std::move(line);
        }
        caveLinks[k].clear();
    }
}

void ImportRun::State::importCodes(QStringList& lines) {
    for (int index : kCodeOrder) {
        Open* o = companion(index);
        if (!o) continue;
        const std::size_t caveField = o->caveFieldPos;
        if (!caveField) continue;
        const std::string_view raw = source.getRaw(caveField);
        if (o->settledCodes.contains(raw)) continue;
        const std::string code(raw);
        xb::Table& live = *o->live;
        xb::Table& src = *o->src;
        // In the live table from here on, or not in the source; a few thousand are what any
        // installation holds, a source of made-up codes stops adding to them there.
        if (o->settledCodes.size() < 4096) o->settledCodes.insert(code);
        // Nothing to add unless the source has it and the live table has not: the source asked
        // first, as a made-up code is not there.
        if (!src.seek(xb::Value::character(code))) continue;
        if (live.seek(xb::Value::character(code))) continue;
        journalAppend(live, o->def->live, o->def->keyField, trimmed(src.getRaw(o->srcKeyPos)));
        if (!live.append(true)) throw xb::Error(live.errorMessage());
        for (const FieldCopy& f : o->codeFields) copyValue(src, live, f);
        live.commit();
        lines << textCodeAdded + fromBytes(code) + QStringLiteral(" ( ") + o->logName + QStringLiteral(" )");
    }
}

Result ImportRun::execute(LogSink& log) {
    State& s = *s_;
    if (!s.prepared) return s.result;
    s.prepared = false;
    xb::SettingGuard<bool> hidden(xb::settings().deletedHidden, true);
    const QString journalFile = journalPath(s.tempFolder);
    bool aborted = false;
    QStringList lines;  // of the cave in hand, to the log together at its end
    try {
        s.journal.open(journalFile);
        // Nobody trusts a link table's index before the closing re-index (or the recovery of a
        // killed run) has made it anew.
        for (State::Open& o : s.present) {
            if (!o.def->link) continue;
            const QString table = QString::fromStdString(o.live->path());
            const QString bag =
                findInFolder(QFileInfo(table).path(), QFileInfo(table).completeBaseName() + QStringLiteral(".CDX"));
            std::string err;
            if (QFile::exists(bag) && !xb::markCdxFileSuspect(native(bag), &err)) throw xb::Error(err);
        }
        // The caves' key changes go into the cave index a group of caves at a time; the journal
        // names each cave before its table writes, and the group's end writes what it holds.
        xb::Table::WriteGroup caveKeys(s.cave);
        int counter = 0;
        for (uint32_t r : s.selection) {
            s.source.goTo(r);
            if (log.closeAsked()) {
                aborted = true;
                break;
            }
            ++counter;
            char head[24];
            const int headSize = std::snprintf(head, sizeof head, "%06d: ", counter);
            QString line;
            line.reserve(128);
            line.append(QLatin1StringView(head, headSize));
            uint32_t found = 0;
            char action = 'A';
            if (s.rule != Rule::Add) {
                if (s.cave.seek(xb::Value::character(s.duplicateKey()))) {
                    found = s.cave.recno();
                    action = s.rule == Rule::Replace ? 'R' : 'S';
                }
            }
            line += action == 'A' ? s.textAdded : action == 'R' ? s.textReplaced : s.textSkipped;
            // The field's text appended to the line, the number in upper case.
            auto value = [&](std::size_t pos, bool upper = false) {
                if (!pos) return;
                std::string text;
                std::string_view v;
                if (s.source.fieldType(pos) == 'C') {
                    v = xb::trimBoth(s.source.getRaw(pos));
                } else {
                    text = trimmed(s.source.getText(pos));
                    v = text;
                }
                if (upper && !ascii(v)) {
                    line += fromBytes(v).toUpper();
                    return;
                }
                const qsizetype at = line.size();
                appendBytes(line, v);
                if (upper)  // ASCII: the letters a to z are all that change
                    for (qsizetype i = at; i < line.size(); ++i)
                        if (line[i] >= u'a' && line[i] <= u'z') line[i] = QChar(line[i].unicode() - (u'a' - u'A'));
            };
            if (s.rule != Rule::Add) {
                value(s.srcNumber, true);
                line += u'/';
                value(s.srcName);
                line += u'/';
                value(s.srcLocal);
            } else {
                if (s.hasNumber) {
                    value(s.srcNumber, true);
                    line += u'/';
                }
                if (s.hasName) {
                    value(s.srcName);
                    line += u'/';
                }
                if (s.hasLocal) value(s.srcLocal);
            }
            QString note;
            if (s.companionsOn && s.srcKey && action != 'S') s.findLinks(s.source.getNumber(s.srcKey));
            if (action != 'S') {
                s.writeCave(action == 'R' ? found : 0, note);
                (action == 'R' ? s.result.replaced : s.result.added)++;
            } else {
                ++s.result.skipped;
            }
            if (note.isEmpty()) lines << line;
            else log.addLine(line + note, true);
            if (s.companionsOn && action != 'S') {
                s.importLinks(s.lastKey, lines);
                s.importCodes(lines);
            }
            ++s.result.handled;
            lines << QStringLiteral("   ");
            log.addLines(lines);
            lines.clear();
        }
        if (s.companionsOn) s.deleteReplacedLinks();  // a stopped run's too
        // One commit at the end: the journal, not a sync per cave, is what undoes a broken run.
        caveKeys.end();
        s.cave.commit();
        for (State::Open& o : s.present) o.live->commit();
        s.journal.sync();
    } catch (const std::exception& e) {
        // Undo every record the journal names, then the tables are as they were.
        const QString what = QString::fromStdString(e.what());
        if (!lines.isEmpty()) log.addLines(lines);  // what the failed cave had done
        log.addLine(fixedText("Error: %1", "Erreur : %1").arg(what), true);
        s.closeAll();
        s.journal.close();
        std::vector<JournalEntry> entries;
        QString why;
        const bool undone = Journal::read(journalFile, entries) && undoEntries(entries, &why);
        if (undone) {
            QFile::remove(journalFile);
            s.result.outcome = Result::RolledBack;
            s.result.error = what;
            KELERRORBOX(what + QStringLiteral("\r\n") +
                        fixedText("The import has been undone: the tables hold their records from before.",
                                  "L'import a été annulé : les tables contiennent leurs enregistrements d'avant."));
        } else {
            s.result.outcome = Result::RollBackFailed;
            s.result.error = what + u'\n' + why;
            KELERRORBOX(what + QStringLiteral("\r\n") +
                        fixedText("The import could not be undone. Restore the backup made before it (menu "
                                  "<File>, <Save/Restore>, the latest generation in KVSave).",
                                  "L'import n'a pu être annulé. Restaurez la copie faite avant lui (menu "
                                  "<Fichier>, <Sauvegarder/Restaurer>, la dernière génération de KVSave)."));
        }
        if (s.seams.refreshCaveWindow) s.seams.refreshCaveWindow();
        return s.result;
    }
    // What was written is whole and synced: the journal goes before the re-index renumbers.
    s.closeAll();
    for (const State::Open& o : s.present) QFile::remove(o.bag);
    try {
        s.journal.remove();
    } catch (const xb::Error&) {
        QFile::remove(journalFile);
    }
    s.result.outcome = aborted ? Result::Stopped : Result::Finished;
    static const std::pair<bool (*)(), const char*> reindex[] = {{REINDEXCAVEMAIN, "CAVEMAIN.DBF"},
                                                                 {REINDEXCAVEIMAG, "CAVEIMAG.DBF"},
                                                                 {REINDEXCAVETOPO, "CAVETOPO.DBF"},
                                                                 {REINDEXCAVEDOCS, "CAVEDOCS.DBF"}};
    if (!aborted) {
        log.addLine(KELTXT(4107), false);
        for (const auto& [fn, name] : reindex) {
            const bool ok = fn();
            log.addLine(KELTXT(ok ? 4106 : 4105) + QString::fromLatin1(name), !ok);
        }
        log.addLine(KELTXT(4111), false);
        const QDateTime now = s.seams.now ? s.seams.now() : QDateTime::currentDateTime();
        log.addLine(KELTXT(4112) + now.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("    Date: ") +
                        now.toString(QStringLiteral("yyyyMMdd")),
                    false);
    } else {
        if (s.seams.reindexWait) s.seams.reindexWait(true);
        for (const auto& [fn, name] : reindex) fn();
        if (s.seams.reindexWait) s.seams.reindexWait(false);
    }
    winlib::returnFreedMemory();  // the re-index's threads freed far more than the program keeps
    // The re-index packed the image links: the thumbnails are named by their old record numbers.
    kv::emptyThumbnailCache();
    if (s.seams.refreshCaveWindow) s.seams.refreshCaveWindow();
    return s.result;
}

bool recoverInterruptedImport(const QString& tempFolder, QString* why) {
    const QString path = journalPath(tempFolder);
    if (!QFile::exists(path)) return true;
    std::vector<JournalEntry> entries;
    if (!Journal::read(path, entries)) {
        if (why) *why = QDir::toNativeSeparators(path) + QStringLiteral(": not a journal of the import");
        return false;
    }
    if (!undoEntries(entries, why)) return false;
    return QFile::remove(path);
}

QString failedOpenText(const QString& table) {
    return KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + table + QStringLiteral(".DBF");
}

}  // namespace kv::import
