#include "output/exportrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/appobject.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "exportwriters.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "winlib/dbserver.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kv::output {
namespace {

using detail::number;
using detail::text;

QString temporaryFolder() {
    const MYAPP* app = KELAPPOBJ();
    return app ? app->GLOCTEMPDIR : QString();
}

QString language() {
    const MYAPP* app = KELAPPOBJ();
    return app && !app->GLOCLANGUAGE.isEmpty() ? app->GLOCLANGUAGE : QStringLiteral("E");
}

QString programFolder() {
    const MYAPP* app = KELAPPOBJ();
    return app ? app->GLOCPROGRAMDIR : QString();
}

// The walk's bracket: notifications of the grid held back, LDOLOOPRUNNING, the hourglass.
class Walk {
public:
    Walk(const ExportSources& sources, const ExportHooks& hooks) : sources_(sources), hooks_(hooks) {
        sources_.caves->SUSPENDNOTIFICATION();
        if (hooks_.walking) hooks_.walking(true);
    }
    ~Walk() { end(); }
    void end() {
        if (done_) return;
        done_ = true;
        if (hooks_.walking) hooks_.walking(false);
        sources_.caves->RESETNOTIFICATION();
    }

private:
    const ExportSources& sources_;
    const ExportHooks& hooks_;
    bool done_ = false;
};

class Hourglass {
public:
    explicit Hourglass(const ExportHooks& hooks) : hooks_(hooks) {
        if (hooks_.hourglass) hooks_.hourglass(true);
    }
    ~Hourglass() { end(); }
    void end() {
        if (on_ && hooks_.hourglass) hooks_.hourglass(false);
        on_ = false;
    }

private:
    const ExportHooks& hooks_;
    bool on_ = true;
};

// The process-wide separator for the length of a walk, as the file kinds' runs set it.
class Separator {
public:
    void set(char s) {
        if (!saved_) saved_ = xb::settings().decimalSeparator;
        xb::settings().decimalSeparator = s;
    }
    void restore() {
        if (saved_) xb::settings().decimalSeparator = *saved_;
        saved_.reset();
    }
    ~Separator() { restore(); }

private:
    std::optional<char> saved_;
};

// The output file under a temporary name beside the destination, written in large pieces, each
// write checked; it takes the destination's name when committed, and is removed otherwise.
class OutputFile {
public:
    explicit OutputFile(const QString& destination) : file_(destination) {}
    bool open() { return file_.open(QIODevice::WriteOnly); }
    bool write(const QByteArray& bytes) {
        pending_ += bytes;
        return pending_.size() < kChunk || flush();
    }
    bool commit() {
        if (!flush()) return false;
        errno = 0;
        if (file_.commit()) return true;
        if (errno != 0) why_ = qt_error_string(errno);
        return false;
    }
    // The system's text of the failure that ended the file.
    QString errorText() const { return why_.isEmpty() ? file_.errorString() : why_; }

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    bool flush() {
        if (pending_.isEmpty()) return true;
        errno = 0;
        const bool ok = file_.write(pending_) == pending_.size() && file_.flush();
        if (!ok && errno != 0) why_ = qt_error_string(errno);
        pending_.clear();
        return ok;
    }
    QSaveFile file_;
    QByteArray pending_;
    QString why_;
};

void reportWriteFailure(ExportLog& log, const QString& why) {
    const QString t = KELTXT(4165) + why;
    log.addLine(t, true);
    KELERRORBOX(t);
}

void summary(ExportLog& log, const QString& first) {
    log.addLine(first, false);
    log.addLine(endLine(), false);
    log.finished();
}

// ---- the Karto, PCX5, CSV, KML and GPX files
ExportEnd runFile(ExportKind kind, const QString& destination, const ExportOptions& options,
                  const ExportSources& sources, const ExportHooks& hooks) {
    const ExportKindInfo& info = kindInfo(kind);
    std::optional<CORSYSSRV> corsys;
    if (info.opensCorSys) {
        corsys.emplace();
        if (corsys->NETERR() || !corsys->USED()) {
            KELERRORBOX(kv::openFailureText(*corsys));
            return ExportEnd::NotStarted;
        }
        corsys->SETINDEX(QStringLiteral("CorSys.CDX"));
        corsys->SETORDER(QStringLiteral("CorSysX1"));
    }
    OutputFile file(destination);
    if (!file.open()) {
        KELERRORBOX(KELTXT(4165) + file.errorText());
        return ExportEnd::NotStarted;
    }
    const std::unique_ptr<ExportLog> log = hooks.openLog(QStringLiteral("Export - log"), info.logName);
    Hourglass hourglass(hooks);

    std::optional<detail::Wgs84> wgs84;
    if (corsys) wgs84.emplace(*corsys);
    std::unique_ptr<detail::TextWriter> writer;
    switch (kind) {
        case ExportKind::Karto: writer = detail::kartoWriter(); break;
        case ExportKind::Pcx5: writer = detail::pcx5Writer(*wgs84, options.symbols); break;
        case ExportKind::Csv: writer = detail::csvWriter(*sources.caves, options.decimalComma); break;
        case ExportKind::Kml: writer = detail::kmlWriter(*wgs84, sources.images, programFolder()); break;
        case ExportKind::Gpx: writer = detail::gpxWriter(*wgs84, language()); break;
        case ExportKind::Exchange: return ExportEnd::NotStarted;
    }
    bool ok = file.write(writer->head());
    Separator separator;
    if (kind == ExportKind::Csv) separator.set(options.decimalComma ? ',' : '.');
    else if (kind == ExportKind::Kml || kind == ExportKind::Gpx) separator.set('.');

    int written = 0, passed = 0;
    bool stopped = false;
    {
        Walk walk(sources, hooks);
        for (int row = ok ? sources.firstRow() : 0; row > 0; row = sources.nextRow()) {
            if (log->closeAsked()) {
                stopped = true;
                break;
            }
            sources.caves->GOTO(row);
            detail::CaveOutput out = writer->cave(*sources.caves);
            if (out.written) {
                if (!file.write(out.bytes)) {
                    ok = false;
                    break;
                }
                ++written;
            } else {
                ++passed;
            }
            log->addLine(out.log, out.error);
        }
        walk.end();
        hourglass.end();
        separator.restore();
        ok = ok && file.write(writer->tail()) && file.commit();
    }
    if (corsys) corsys->CLOSE();
    if (!ok) {
        reportWriteFailure(*log, file.errorText());
        return ExportEnd::Failed;
    }
    if (stopped) return ExportEnd::Stopped;
    summary(*log,
            KELTXT(4162) + QString::number(written) + QStringLiteral(" - ") + KELTXT(4191) + QString::number(passed));
    return ExportEnd::Complete;
}

// ---- the exchange set
struct SetFile {
    const char* name;  // in the set
    const char* live;  // the code table copied, or nullptr for a new table
};
constexpr SetFile kSetFiles[] = {
    {"KVCaveMain.DBF", nullptr},    {"KVCaveDocs.DBF", nullptr},        {"KVCaveImag.DBF", nullptr},
    {"KVCaveTopo.DBF", nullptr},    {"KVPerspect.DBF", "PERSPECT.DBF"}, {"KVCOUNTRIES.DBF", "COUNTRIES.DBF"},
    {"KVCORSYS.DBF", "CORSYS.DBF"}, {"KVTypeEntr.DBF", "TYPEENTR.DBF"},
};
const QString kComplete = QStringLiteral("COMPLETE");

// The set's files that a move into place replaces: the nine files and their index files, in any
// letter case (the set's names are matched without regard to case).
QStringList setNames() {
    QStringList names;
    for (const SetFile& f : kSetFiles) {
        const QString n = QLatin1String(f.name);
        names << n << n.left(n.size() - 3) + QStringLiteral("CDX");
    }
    names << QStringLiteral("KVCaveMain.FPT");
    return names;
}

void removeOtherCases(const QString& folder, const QString& name) {
    for (const QString& e : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (e != name && e.compare(name, Qt::CaseInsensitive) == 0) QFile::remove(folder + e);
}

// Moves a complete staged set into place; the marker goes last, so a move cut short is finished by
// the next run.
bool moveIntoPlace(const QString& folder, const QString& staging) {
    bool ok = true;
    for (const QString& n : setNames()) {
        removeOtherCases(folder, n);
        if (QFileInfo::exists(staging + n)) {
            ok = std::rename(QFile::encodeName(staging + n).constData(), QFile::encodeName(folder + n).constData()) ==
                     0 &&
                 ok;
        } else if (n.endsWith(QStringLiteral(".CDX"))) {
            QFile::remove(folder + n);  // no index file goes with the set
        }
    }
    if (ok) QDir(staging).removeRecursively();
    return ok;
}

// A killed run's staging folder: finished when it was complete, removed otherwise.
void recoverStaging(const QString& folder, const QString& staging) {
    if (!QFileInfo(staging).isDir()) return;
    if (QFileInfo::exists(staging + kComplete)) moveIntoPlace(folder, staging);
    else QDir(staging).removeRecursively();
}

// Copies the current record of one table into another's by field name; the pairs of fields are
// matched once, not per record (a set holds hundreds of thousands of them).
class RecordCopier {
public:
    RecordCopier(const xb::Table& from, const xb::Table& to) {
        for (std::size_t pos = 1; pos <= from.fieldCount(); ++pos) {
            const std::size_t target = to.fieldPos(from.fieldName(pos));
            if (target == 0) continue;
            const char type = from.fieldType(pos);
            // A text field of the same width is copied as stored: nothing trimmed or converted.
            const bool asStored =
                type == 'C' && to.fieldType(target) == 'C' && from.fieldWidth(pos) == to.fieldWidth(target);
            pairs_.push_back({pos, target, type == 'M', asStored});
        }
    }
    void operator()(const xb::Table& from, xb::Table& to) const {
        for (const Pair& p : pairs_) {
            if (p.memo) {
                to.putString(p.target, from.getMemo(p.source));
                continue;
            }
            const std::string_view raw = from.getRaw(p.source);
            if (p.asStored) to.putString(p.target, raw);
            // A blank number, date or logical stays blank (not 0, not false).
            else if (raw.find_first_not_of(' ') == std::string_view::npos) to.putBlank(p.target);
            else to.putText(p.target, from.getText(p.source));
        }
    }

private:
    struct Pair {
        std::size_t source, target;
        bool memo, asStored;
    };
    std::vector<Pair> pairs_;
};

QString trimmed(const DBSERVER& s, const char* field) { return text(s, field).trimmed(); }

ExportEnd runExchange(const QString& destination, const ExportSources& sources, const ExportHooks& hooks) {
    const QString folder = QDir::fromNativeSeparators(KELADDSLASH(destination));
    const QString staging = exchangeStagingFolder(folder);
    recoverStaging(folder, staging);
    QDir().mkpath(staging);
    const QString tables =
        QDir::fromNativeSeparators(KELADDSLASH(QString::fromStdString(xb::settings().defaultFolder)));
    bool made = QFileInfo(staging).isDir();
    made = CREATECAVEMAIN(staging + QLatin1String(kSetFiles[0].name)) && made;
    made = CREATECAVEDOCS(staging + QLatin1String(kSetFiles[1].name)) && made;
    made = CREATECAVEIMAG(staging + QLatin1String(kSetFiles[2].name)) && made;
    made = CREATECAVETOPO(staging + QLatin1String(kSetFiles[3].name)) && made;
    for (const SetFile& f : kSetFiles)
        if (f.live) {
            QString live = kv::nativePath(tables + QLatin1String(f.live));
            if (live.isEmpty()) live = tables + QLatin1String(f.live);
            made = KELFILECOPYSILENT(live, staging + QLatin1String(f.name)) && made;
        }
    const auto refuse = [&] {
        QDir(staging).removeRecursively();
        KELERRORBOX(KELTXT(4159));
        return ExportEnd::NotStarted;
    };
    if (!made) return refuse();

    Hourglass hourglass(hooks);
    const xb::OpenOptions exclusive{xb::OpenMode::Exclusive};
    xb::Table caves(QFile::encodeName(staging + QLatin1String(kSetFiles[0].name)).toStdString(), exclusive);
    xb::Table images(QFile::encodeName(staging + QLatin1String(kSetFiles[2].name)).toStdString(), exclusive);
    xb::Table topos(QFile::encodeName(staging + QLatin1String(kSetFiles[3].name)).toStdString(), exclusive);
    xb::Table docs(QFile::encodeName(staging + QLatin1String(kSetFiles[1].name)).toStdString(), exclusive);
    if (!caves.used() || !images.used() || !topos.used() || !docs.used()) {
        caves.close();
        images.close();
        topos.close();
        docs.close();
        return refuse();
    }

    const std::unique_ptr<ExportLog> log = hooks.openLog(KELTXT(4160), QStringLiteral("KVExport.log"));
    log->addLine(KELTXT(4161), false);
    struct Links {
        DBSERVER* server;
        xb::Table* table;
        const char* key;
        const char* path;
        const char* name;
        const char* label;
        std::optional<RecordCopier> copy = {};
    };
    Links links[] = {
        {sources.images, &images, "IMINTKEY", "IMPATH", "IMNAME", "   :....Imagelink: "},
        {sources.topos, &topos, "TPINTKEY", "TPPATH", "TPNAME", "   :....Topolink: "},
        {sources.docs, &docs, "DCINTKEY", "DCPATH", "DCNAME", "   :....Docslink: "},
    };
    std::optional<RecordCopier> copyCave;
    int n = 0;
    bool stopped = false;
    QString failure;
    {
        Walk walk(sources, hooks);
        try {
            for (int row = sources.firstRow(); row > 0; row = sources.nextRow()) {
                if (log->closeAsked()) {
                    stopped = true;
                    break;
                }
                DBSERVER& cave = *sources.caves;
                cave.GOTO(row);
                const double key = number(cave, "CAINTKEY");
                if (!caves.append()) throw std::runtime_error(caves.errorMessage());
                if (!copyCave) copyCave.emplace(cave.table(), caves);
                (*copyCave)(cave.table(), caves);
                ++n;
                log->addLine(QStringLiteral("CAVE: ") + QString::number(n) + QStringLiteral("  ") +
                                 trimmed(cave, "CANUMBER") + u'/' + trimmed(cave, "CANAME") + u'/' +
                                 trimmed(cave, "CALOCAL"),
                             false);
                for (Links& l : links) {
                    if (!l.server || !l.server->USED()) continue;
                    if (!l.server->SEEK(QVariant(key)) || !l.server->FOUND()) continue;
                    while (!l.server->ATEOF() && number(*l.server, l.key) == key) {
                        if (!l.server->DELETED()) {
                            if (!l.table->append()) throw std::runtime_error(l.table->errorMessage());
                            if (!l.copy) l.copy.emplace(l.server->table(), *l.table);
                            (*l.copy)(l.server->table(), *l.table);
                            log->addLine(
                                QLatin1String(l.label) + trimmed(*l.server, l.path) + trimmed(*l.server, l.name),
                                false);
                        }
                        if (!l.server->SKIP(1)) break;
                    }
                }
                log->addLine(QStringLiteral("   "), false);
            }
            for (xb::Table* t : {&caves, &docs, &images, &topos}) {
                t->commit();
                t->close();
                if (!t->errorMessage().empty()) throw std::runtime_error(t->errorMessage());
            }
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        walk.end();
        hourglass.end();
    }
    // All nine files are complete: the marker says so, then they take their places.
    bool ok = failure.isEmpty();
    if (ok) {
        QFile marker(staging + kComplete);
        ok = marker.open(QIODevice::WriteOnly) && marker.flush();
        marker.close();
        if (!ok) failure = marker.errorString();
    }
    if (ok && !moveIntoPlace(folder, staging)) {
        ok = false;
        failure = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!ok) {
        if (!QFileInfo::exists(staging + kComplete)) QDir(staging).removeRecursively();
        reportWriteFailure(*log, failure);
        return ExportEnd::Failed;
    }
    if (stopped) return ExportEnd::Stopped;
    log->addLine(KELTXT(4162) + QString::number(n), false);
    log->addLine(KELTXT(4163), false);
    log->addLine(endLine(), false);
    log->finished();
    return ExportEnd::Complete;
}

}  // namespace

const ExportKindInfo& kindInfo(ExportKind kind) {
    static const ExportKindInfo kinds[] = {
        {ExportKind::Karto, "RBKARTO", false, QStringLiteral("ExpKarto.TAB"), 4149, QStringLiteral("*.TAB"), 4150,
         QStringLiteral("TAB"), 4151, true, QStringLiteral("ExpKarto.log"), false},
        {ExportKind::Pcx5, "RBPCX5", false, QStringLiteral("ExpPCX5.WPT"), 4154, QStringLiteral("*.WPT"), 4155,
         QStringLiteral("WPT"), 4156, true, QStringLiteral("ExpPCX5.log"), false},
        {ExportKind::Exchange, "RBKORVELLA", true, QStringLiteral("KVExchange"), 4157, QString(), 0, QString(), 4158,
         false, QStringLiteral("KVExport.log"), false},
        {ExportKind::Csv, "RBCSVFILE", false, QStringLiteral("ExpKV_CSV.CSV"), 4238, QStringLiteral("*.CSV"), 4239,
         QStringLiteral("CSV"), 4240, false, QStringLiteral("ExpKV_CSV.log"), false},
        {ExportKind::Kml, "RBGEFILE", false, QStringLiteral("ExpKVGoogle.KML"), 4242, QStringLiteral("*.KML"), 4243,
         QStringLiteral("KML"), 4244, true, QStringLiteral("ExpKVGoogle.log"), true},
        {ExportKind::Gpx, "RBGPX", false, QStringLiteral("ExpKVGPS.GPX"), 4256, QStringLiteral("*.GPX"), 4257,
         QStringLiteral("GPX"), 4258, true, QStringLiteral("ExpKVGPS.log"), true},
    };
    return kinds[int(kind)];
}

ExportEnd runExport(ExportKind kind, const QString& destination, const ExportOptions& options,
                    const ExportSources& sources, const ExportHooks& hooks) {
    if (destination.trimmed().isEmpty()) {
        KELERRORBOX(KELTXT(4164));
        return ExportEnd::NotStarted;
    }
    if (kind == ExportKind::Exchange) return runExchange(destination, sources, hooks);
    ExportHooks withLog = hooks;
    const QString logFile = temporaryFolder() + kindInfo(kind).logName;
    withLog.openLog = [&hooks, logFile](const QString& caption, const QString&) {
        return hooks.openLog(caption, logFile);
    };
    return runFile(kind, destination, options, sources, withLog);
}

bool emptiesDestination(ExportKind kind, ExportEnd end) {
    if (end == ExportEnd::Complete) return true;
    return end == ExportEnd::Stopped && !kindInfo(kind).keepsDestinationAfterStop;
}

QString endLine() {
    const QDateTime now = kv::currentDateTime();
    return KELTXT(4113) + QStringLiteral("  ") + KELTXT(4112) + now.time().toString(QStringLiteral("HH:mm:ss")) + u' ' +
           now.date().toString(QStringLiteral("yyyyMMdd"));
}

void recoverExchangeSet(const QString& folder) {
    const QString f = QDir::fromNativeSeparators(KELADDSLASH(folder));
    recoverStaging(f, exchangeStagingFolder(f));
}

QString exchangeStagingFolder(const QString& folder) {
    return QDir::fromNativeSeparators(KELADDSLASH(folder)) + QStringLiteral(".KVExchange-part/");
}

}  // namespace kv::output
