#include "output/exportrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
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

// Copies a record of one table into the current record of another by field name; the pairs of
// fields are matched once, not per record (a set holds hundreds of thousands of them). The record
// is the source's current one, or a stored image read without moving the source (a move of the
// grid's cave server would make every link server follow it).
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
            pairs_.push_back({pos, target, type, asStored});
        }
        whole_ = from.fieldCount() == to.fieldCount() && from.layout().recordLength() == to.layout().recordLength();
        for (std::size_t i = 0; whole_ && i < from.fieldCount(); ++i) {
            const xb::FieldDesc& f = from.layout().field(i);
            const xb::FieldDesc& t = to.layout().field(i);
            const auto kind = [](char c) { return c == 'F' ? 'N' : c; };
            whole_ = f.name == t.name && kind(f.type) == kind(t.type) && f.width == t.width &&
                     f.decimals == t.decimals && f.offset == t.offset;
            if (f.type != 'C' && f.type != 'M') checked_.push_back(&f);
        }
    }
    // Appends the stored image as a whole when that gives what the copy field by field gives: the
    // same fields in the same places, each number, date and logical stored as a put would store
    // it. False when it does not (nothing appended); a damaged memo throws xb::MemoError, nothing
    // appended either.
    bool appendWhole(const xb::Table& from, const xb::RecordView& v, xb::Table& to, std::string& scratch) const {
        if (!whole_) return false;
        for (const xb::FieldDesc* f : checked_)
            if (!storedAsPut(*f, {v.data + f->offset, f->width})) return false;
        const char* image = v.data;
        if (image[0] != ' ') {
            // The copy is not deleted, whatever the source's flag.
            scratch.assign(image, from.layout().recordLength());
            scratch[0] = ' ';
            image = scratch.data();
        }
        to.appendImage(from, image);
        return true;
    }
    void operator()(const xb::Table& from, xb::Table& to) const {
        for (const Pair& p : pairs_) {
            if (p.type == 'M') to.putString(p.target, from.getMemo(p.source));
            else put(p, from.getRaw(p.source), to, [&] { return from.getText(p.source); });
        }
    }
    // The same from a stored image of the source; a damaged memo throws xb::MemoError.
    void operator()(const xb::RecordView& from, xb::Table& to) const {
        for (const Pair& p : pairs_) {
            const std::string_view raw = from.raw(p.source - 1);
            if (p.type == 'M') {
                if (!from.memo) throw xb::MemoError("no memo file");
                to.putString(p.target, from.memo->readMemo(raw));
            } else {
                // As Table::getText gives the value.
                put(p, raw, to, [&] {
                    if (p.type == 'C') return std::string(xb::trimRight(raw));
                    if (p.type == 'L') return std::string(xb::decodeLogical(raw[0]) ? "T" : "F");
                    return std::string(xb::trimBoth(raw));
                });
            }
        }
    }

private:
    struct Pair {
        std::size_t source, target;
        char type;
        bool asStored;
    };
    template <class Text>
    static void put(const Pair& p, std::string_view raw, xb::Table& to, const Text& text) {
        if (p.asStored) to.putString(p.target, raw);
        // A blank number, date or logical stays blank (not 0, not false).
        else if (raw.find_first_not_of(' ') == std::string_view::npos) to.putBlank(p.target);
        else to.putText(p.target, text());
    }
    // A blank field, or one stored as put() would store its text.
    static bool storedAsPut(const xb::FieldDesc& f, std::string_view raw) {
        if (raw.find_first_not_of(' ') == std::string_view::npos) return true;
        switch (f.type) {
            case 'L': return raw[0] == 'T' || raw[0] == 'F';
            case 'D': return dateAsFormatted(raw);
            case 'N':
            case 'F': return numberAsFormatted(raw, f.decimals);
            default: return false;
        }
    }
    // YYYYMMDD of a day that exists.
    static bool dateAsFormatted(std::string_view raw) {
        if (raw.size() != 8 || !std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const auto num = [&](std::size_t at, std::size_t n) {
            int v = 0;
            for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (raw[i] - '0');
            return v;
        };
        const int year = num(0, 4), month = num(4, 2), day = num(6, 2);
        const xb::JulianDay jd = xb::julianFromYmd(year, month, day);
        if (jd <= 0) return false;
        int y = 0, m = 0, d = 0;
        xb::ymdFromJulian(jd, y, m, d);
        return y == year && m == month && d == day;
    }
    // Right-aligned, an optional minus, the integer digits without leading zeros (a lone 0 before
    // the point), exactly the field's decimals; no more digits than a double carries, no minus
    // zero.
    static bool numberAsFormatted(std::string_view raw, int decimals) {
        std::size_t i = raw.find_first_not_of(' ');
        bool negative = false;
        if (raw[i] == '-') {
            negative = true;
            ++i;
        }
        const std::size_t intStart = i;
        while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
        const std::size_t intDigits = i - intStart;
        if (intDigits == 0 || (intDigits > 1 && raw[intStart] == '0')) return false;
        bool nonZero = raw[intStart] != '0';
        if (decimals > 0) {
            if (i >= raw.size() || raw[i] != '.') return false;
            ++i;
            const std::size_t fracStart = i;
            while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') {
                nonZero = nonZero || raw[i] != '0';
                ++i;
            }
            if (i - fracStart != std::size_t(decimals)) return false;
        }
        return i == raw.size() && intDigits + std::size_t(decimals) <= 15 && (nonZero || !negative);
    }
    std::vector<Pair> pairs_;
    bool whole_ = false;
    std::vector<const xb::FieldDesc*> checked_;  // of the source: numbers, dates, logicals
};

// Fields of a server's table read by position, found once: the log lines and keys of every cave and
// link, as FIELDGET gives them, without the look-up by name and the QVariant.
class FieldReader {
public:
    FieldReader(const xb::Table& table, const char* name) : pos_(table.fieldPos(name)) {
        if (pos_ != 0) decimals_ = table.fieldDecimals(pos_);
    }
    QString trimmed(std::string_view raw) const {
        // Plain ASCII (nearly every cave): Windows-1252 is Latin-1 there, and trimmed() takes off
        // blanks and the controls 9 to 13.
        const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
            while (!raw.empty() && blank(raw.front())) raw.remove_prefix(1);
            return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        }
        // Without the bytes 0x80-0x9F (where Windows-1252 has its own characters) it is Latin-1 too.
        if (std::none_of(raw.begin(), raw.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return u >= 0x80 && u < 0xA0;
            }))
            return QString::fromLatin1(raw.data(), qsizetype(raw.size())).trimmed();
        return winlib::fieldText(raw).trimmed();
    }
    QString trimmed(const xb::Table& t) const { return pos_ ? trimmed(t.getString(pos_)) : QString(); }
    QString trimmed(const xb::RecordView& v) const { return pos_ ? trimmed(v.raw(pos_ - 1)) : QString(); }
    double number(double v) const {
        if (decimals_ == 0 && std::fabs(v) < 9.0e15) v = double(std::llround(v));
        return std::isfinite(v) ? v : 0.0;
    }
    double number(const xb::Table& t) const { return pos_ ? number(t.getNumber(pos_)) : 0.0; }
    double number(const xb::RecordView& v) const { return pos_ ? number(xb::decodeNumber(v.raw(pos_ - 1))) : 0.0; }

private:
    std::size_t pos_ = 0;
    int decimals_ = 0;
};

// The records of a link table that show, by key, each key's in the order the link server gives
// them (key order, ties by record number): one walk of the order instead of a seek and a skip per
// cave. None when the order is not on the key field.
class LinkRecords {
public:
    static std::optional<LinkRecords> of(xb::Table& from, const char* keyName, const FieldReader& key) {
        const xb::OrderInfo order = from.orderInfo();
        if (order.keyType != 'N' ||
            QString::fromStdString(order.keyExpr).trimmed().compare(QLatin1String(keyName), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        std::optional<xb::CdxCursor> cursor = from.orderCursor();
        if (!cursor) return std::nullopt;
        LinkRecords r;
        {
            const std::optional<xb::CdxBag::Lock> lock = from.lockOrderForRead();  // one lock, not one per step
            std::string scratch;
            for (bool on = cursor->first(); on; on = cursor->next()) {
                const uint32_t recno = cursor->recno();
                const xb::RecordView v = from.storedView(recno, scratch);
                if (v.data && from.visible(v)) r.entries_.emplace_back(key.number(v), recno);
            }
        }
        // Stable: a key's records keep the order's sequence.
        std::stable_sort(r.entries_.begin(), r.entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
        return r;
    }
    // The records of one key, in the order's sequence.
    template <class F>
    void forEach(double key, const F& f) const {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, double k) { return e.first < k; });
        for (; it != entries_.end() && it->first == key; ++it) f(it->second);
    }

private:
    using Entry = std::pair<double, uint32_t>;
    std::vector<Entry> entries_;
};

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
        std::optional<FieldReader> keyField = {}, pathField = {}, nameField = {};
        std::optional<LinkRecords> records = {};
    };
    Links links[] = {
        {sources.images, &images, "IMINTKEY", "IMPATH", "IMNAME", "   :....Imagelink: "},
        {sources.topos, &topos, "TPINTKEY", "TPPATH", "TPNAME", "   :....Topolink: "},
        {sources.docs, &docs, "DCINTKEY", "DCPATH", "DCNAME", "   :....Docslink: "},
    };
    for (Links& l : links)
        if (l.server && l.server->USED()) {
            l.keyField.emplace(l.server->table(), l.key);
            l.pathField.emplace(l.server->table(), l.path);
            l.nameField.emplace(l.server->table(), l.name);
        }
    DBSERVER& cave = *sources.caves;
    const FieldReader caveKey(cave.table(), "CAINTKEY"), caveNumber(cave.table(), "CANUMBER"),
        caveName(cave.table(), "CANAME"), caveLocal(cave.table(), "CALOCAL");
    std::optional<RecordCopier> copyCave;
    std::string scratch, linkScratch, image;
    QStringList lines;
    int n = 0, lastRow = 0;
    bool stopped = false;
    QString failure;
    {
        Walk walk(sources, hooks);
        try {
            std::vector<int> rows;
            for (int row = sources.firstRow(); row > 0; row = sources.nextRow()) rows.push_back(row);
            // The first move writes what the grid has pending; the caves are then read where they
            // lie, and the server goes to the last one at the end, as a walk leaves it.
            if (!rows.empty()) cave.GOTO(rows.front());
            for (Links& l : links)
                if (l.keyField) l.records = LinkRecords::of(l.server->table(), l.key, *l.keyField);
            for (const int row : rows) {
                if (log->closeAsked()) {
                    stopped = true;
                    break;
                }
                lastRow = row;
                if (!copyCave) copyCave.emplace(cave.table(), caves);
                // Read before the log line: its events may read the table, which ends the view.
                const xb::RecordView view = cave.table().storedView(uint32_t(row), scratch);
                bool viewed = view.data != nullptr, added = false;
                try {
                    if (viewed) added = copyCave->appendWhole(cave.table(), view, caves, image);
                    if (!added) {
                        if (!caves.append()) throw std::runtime_error(caves.errorMessage());
                        added = true;
                        if (viewed) (*copyCave)(view, caves);
                    }
                } catch (const xb::MemoError&) {
                    viewed = false;  // copied again from the record, for the message that names it
                    if (!added && !caves.append()) throw std::runtime_error(caves.errorMessage());
                }
                double key = 0;
                QString line = QStringLiteral("CAVE: ") + QString::number(++n) + QStringLiteral("  ");
                if (viewed) {
                    key = caveKey.number(view);
                    line += caveNumber.trimmed(view) + u'/' + caveName.trimmed(view) + u'/' + caveLocal.trimmed(view);
                } else {
                    cave.GOTO(row);
                    (*copyCave)(cave.table(), caves);
                    key = caveKey.number(cave.table());
                    line += caveNumber.trimmed(cave.table()) + u'/' + caveName.trimmed(cave.table()) + u'/' +
                            caveLocal.trimmed(cave.table());
                }
                lines.clear();
                lines << line;
                for (Links& l : links) {
                    if (!l.server || !l.server->USED()) continue;
                    if (l.records) {
                        xb::Table& from = l.server->table();
                        l.records->forEach(key, [&](uint32_t recno) {
                            const xb::RecordView v = from.storedView(recno, linkScratch);
                            if (!v.data || v.deleted() || l.keyField->number(v) != key) return;
                            if (!l.copy) l.copy.emplace(from, *l.table);
                            bool linkAdded = false;
                            try {
                                linkAdded = l.copy->appendWhole(from, v, *l.table, image);
                                if (!linkAdded) {
                                    if (!l.table->append()) throw std::runtime_error(l.table->errorMessage());
                                    linkAdded = true;
                                    (*l.copy)(v, *l.table);
                                }
                                lines << QLatin1String(l.label) + l.pathField->trimmed(v) + l.nameField->trimmed(v);
                            } catch (const xb::MemoError&) {
                                if (!linkAdded && !l.table->append()) throw std::runtime_error(l.table->errorMessage());
                                l.server->GOTO(int(recno));
                                (*l.copy)(from, *l.table);
                                lines << QLatin1String(l.label) + l.pathField->trimmed(from) +
                                             l.nameField->trimmed(from);
                            }
                        });
                        continue;
                    }
                    if (!l.server->SEEK(QVariant(key)) || !l.server->FOUND()) continue;
                    const xb::Table& from = l.server->table();
                    while (!l.server->ATEOF() && l.keyField->number(from) == key) {
                        if (!l.server->DELETED()) {
                            if (!l.table->append()) throw std::runtime_error(l.table->errorMessage());
                            if (!l.copy) l.copy.emplace(from, *l.table);
                            (*l.copy)(from, *l.table);
                            lines << QLatin1String(l.label) + l.pathField->trimmed(from) + l.nameField->trimmed(from);
                        }
                        if (!l.server->SKIP(1)) break;
                    }
                }
                lines << QStringLiteral("   ");
                log->addLines(lines);
            }
            if (lastRow != 0) cave.GOTO(lastRow);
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
