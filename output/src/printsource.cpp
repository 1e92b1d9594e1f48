/*
 * Supplies the report runtime with cave records. The print table decides which caves appear and in
 * what order; each of its keys is looked up in the cave table, and the hit is turned into display
 * texts, code descriptions and link lists. A successful open comes first, since it selects the
 * index orders the lookups depend on and reads the code descriptions into memory. After that next
 * delivers one record per call until it returns false, and rewind starts over.
 */
#include "output/printsource.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QLocale>

#include "common/files.h"
#include "common/texts.h"
#include "report/source.h"
#include "xbase/codec.h"
#include "xbase/expr.h"
#include "xbase/table.h"

namespace kv::output {

namespace {

// Table bytes are Windows-1252 while QString expects UTF-8 here; without the conversion accented
// letters would be garbled.
QString text(const std::string& bytes) { return QString::fromStdString(xb::cp1252ToUtf8(bytes)); }

// The language library of that file name (any case) in the language folder, loaded once.
const kv::LanguageLibrary* libraryNamed(const QString& name) {
    // A name that was not found is kept as null as well, so the folder is not scanned again for
    // it.
    static QHash<QString, const kv::LanguageLibrary*> loaded;
    const QString key = name.trimmed().toUpper();
    if (key.isEmpty()) return nullptr;
    if (const auto it = loaded.constFind(key); it != loaded.constEnd()) return *it;
    const QDir folder(kv::languageFolder());
    const kv::LanguageLibrary* lib = nullptr;
    // Both names are compared in upper case, so KvFrench.dll is found for KVFRENCH.DLL on a
    // case-sensitive disk too.
    for (const QString& entry : folder.entryList(QDir::Files))
        if (entry.toUpper() == key && !QFileInfo(entry).fileName().contains(u'/')) {
            lib = kv::LanguageLibrary::load(folder.filePath(entry));
            break;
        }
    loaded.insert(key, lib);
    return lib;
}

// Ties a code file to the cave field that holds its codes, with one description column per
// language.
struct CodeTable {
    const char* file;
    const char* code;
    const char* descUk;
    const char* descFr;
    const char* field;  // the cave field it describes
};
// The countries have a single description column, so it is named for both languages.
constexpr CodeTable kCodes[] = {
    {"countries.dbf", "CYCODE", "CYDESCR", "CYDESCR", "CACYCODE"},
    {"TypeEntr.dbf", "TECODE", "TEDESCUK", "TEDESCFR", "CATYPEENTR"},
    {"CorSys.dbf", "CSCODE", "CSDESCUK", "CSDESCFR", "CACORSYS"},
    {"Perspect.dbf", "PPCODE", "PPDESCUK", "PPDESCFR", "CAPERSPECT"},
};

class CaveSource : public report::Source {
public:
    // The print table, the cave table and its index are required: a failure returns false and
    // names the file in error, unless error is null. Link and code tables are optional.
    bool open(const report::RunSettings& s, QString* error) override {
        settings_ = s;
        library_ = libraryNamed(s.language);
        french_ = s.language.trimmed().toUpper() == u"KVFRENCH.DLL";
        // File names are appended without a separator, so dataDir must end in one.
        const std::string folder = s.dataDir.toStdString();
        auto failed = [&](const xb::Table& t, const QString& name) {
            if (error)
                *error = QStringLiteral("Can't open a file! ") + name + u' ' + QString::fromStdString(t.errorMessage());
            return false;
        };
        xb::OpenOptions shared{xb::OpenMode::Shared, true};
        if (!print_.open(s.masterTable.toStdString(), shared)) return failed(print_, s.masterTable);
        if (!caves_.open(folder + "CAVEMAIN.DBF", shared)) return failed(caves_, QStringLiteral("CAVEMAIN.DBF"));
        if (!caves_.setIndex(folder + "CAVEMAIN.CDX") || !caves_.setOrder("CAVEMAINX2"))
            return failed(caves_, QStringLiteral("CAVEMAIN.CDX"));
        const char* linkTables[3][2] = {
            {"CAVEIMAG", "CAVEIMAGX1"}, {"CAVETOPO", "CAVETOPOX1"}, {"CAVEDOCS", "CAVEDOCSX1"}};
        for (int i = 0; i < 3; ++i) {
            // A link table that does not open leaves those links out.
            xb::Table& t = links_[i];
            // A table without its index order is closed again, because readLinks takes an open
            // table as one it can seek in.
            if (t.open(folder + linkTables[i][0] + ".DBF", shared) &&
                !(t.setIndex(folder + linkTables[i][0] + ".CDX") && t.setOrder(linkTables[i][1])))
                t.close();
        }
        // Any language but the French library takes the UK column. When a code occurs twice, the
        // later record wins.
        for (const CodeTable& c : kCodes) {
            xb::Table t(folder + c.file, shared);
            if (!t.used()) continue;
            QHash<QString, QString>& map = codes_[QString::fromLatin1(c.field)];
            const std::string desc = french_ ? c.descFr : c.descUk;
            for (bool more = t.goTop(); more && !t.eof(); more = t.skip())
                if (!t.deleted()) map.insert(text(t.getString(c.code)).trimmed(), text(t.getString(desc)).trimmed());
        }
        rewind();
        return true;
    }

    // An upper limit: next may deliver fewer, as it skips deleted rows and keys without a cave.
    int count() const override {
        auto& t = const_cast<xb::Table&>(print_);
        return int(t.recCount());
    }

    void rewind() override { next_ = 1; }

    // Walks by record number. With record 2 of 3 deleted, the calls deliver 1, then 3, then false;
    // r is untouched when nothing is left.
    bool next(report::Record* r) override {
        const std::uint32_t total = print_.recCount();
        while (next_ <= total) {
            // The position advances before the checks, so a skipped record cannot hold up the
            // loop.
            const std::uint32_t recno = next_++;
            if (!print_.goTo(recno) || print_.eof() || print_.deleted()) continue;
            const double key = print_.getNumber("PRINTKEY");
            if (!caves_.seek(xb::Value::number(key)) || caves_.deleted()) continue;
            fill(r, key);
            return true;
        }
        return false;
    }

    QString caption(int n) const override {
        if (library_)
            if (const auto t = library_->text(n)) return *t;
        return KELTXT(n);
    }

private:
    // The record may still hold the previous cave, so everything is emptied first; otherwise old
    // links would be added to.
    void fill(report::Record* r, double key) {
        r->values.clear();
        r->images.clear();
        r->surveys.clear();
        r->documents.clear();
        // Field numbers run from 1 up to and including the count.
        for (std::size_t i = 1; i <= caves_.fieldCount(); ++i) {
            const QString name = QString::fromStdString(caves_.fieldName(i));
            r->values.insert(name, valueOf(caves_, i));
        }
        // The description is stored beside the code, as CACYCODE.DESC next to CACYCODE. An unknown
        // code gets no such entry.
        for (const CodeTable& c : kCodes) {
            const QString field = QString::fromLatin1(c.field);
            const QString d = codes_.value(field).value(r->value(field));
            if (!d.isEmpty()) r->values.insert(field + QStringLiteral(".DESC"), d);
        }
        static const std::pair<const char*, int> statuses[] = {
            {"O", 1449}, {"/", 1450}, {"X", 1451}, {"*", 1452}, {"?", 1453}};
        // Status O gets caption 1449; a status outside the list gets no description.
        for (const auto& [code, number] : statuses)
            if (r->value(QStringLiteral("CASTATUS")) == QLatin1String(code))
                r->values.insert(QStringLiteral("CASTATUS.DESC"), caption(number));
        readLinks(links_[0], "IM", key, &r->images);
        readLinks(links_[1], "TP", key, &r->surveys);
        readLinks(links_[2], "DC", key, &r->documents);
    }

    // Turns a field into print text by its type. Dates follow the default locale and an invalid
    // one is empty; T and Y print as X; numbers keep their stored digits and decimals.
    static QString valueOf(const xb::Table& t, std::size_t i) {
        switch (t.fieldType(i)) {
            case 'M': try { return text(t.getMemo(i));
                } catch (...) {
                    return QString();  // a damaged memo prints empty rather than stop the run
                }
            case 'D': {
                const QDate d = QDate::fromString(QString::fromStdString(t.getText(i)), QStringLiteral("yyyyMMdd"));
                return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QString();
            }
            case 'L': {
                const std::string raw(t.getRaw(i));
                return raw == "T" || raw == "Y" ? QStringLiteral("X") : QString();
            }
            case 'N': return QString::fromStdString(std::string(t.getRaw(i))).trimmed();
            default: return text(t.getString(i)).trimmed();
        }
    }

    // Needs rows ordered by key: the seek finds the first match and the walk ends when the key
    // changes. For key 7 in 4, 7, 7, 9 it reads two rows and stops at 9. The prefix p completes
    // the column names.
    void readLinks(xb::Table& t, const std::string& p, double key, std::vector<report::Link>* out) {
        if (!t.used()) return;
        if (!t.seek(xb::Value::number(key))) return;
        for (; !t.eof() && t.getNumber(p + "INTKEY") == key; t.skip()) {
            if (t.deleted()) continue;
            report::Link l;
            l.description = text(t.getString(p + "DESCR")).trimmed();
            l.author = text(t.getString(p + "AUTHOR")).trimmed();
            const QDate d =
                QDate::fromString(QString::fromStdString(t.getText(p + "DATE")), QStringLiteral("yyyyMMdd"));
            if (d.isValid()) l.date = QLocale().toString(d, QLocale::ShortFormat);
            const QString path = text(t.getString(p + "PATH")).trimmed(),
                          name = text(t.getString(p + "NAME")).trimmed();
            if (p == "DC" && t.getLogical("DCWEBLINK")) {
                l.web = true;
                const QString url = text(t.getString("DCWEBURL")).trimmed();
                // A web link without a URL shows its path and name instead, and file is not set.
                l.shown = url.isEmpty() ? path + name : url;
            } else {
                l.shown = path + name;
                // The stored path is shown as it is, while the file to open is resolved against
                // the program folder.
                const QString absolute = KELREL2ABSPATH(settings_.programDir, path + name);
                if (!absolute.isEmpty()) l.file = kv::nativePath(absolute);
            }
            out->push_back(l);
        }
    }

    report::RunSettings settings_;
    const kv::LanguageLibrary* library_ = nullptr;
    bool french_ = false;
    // The three link tables are images, surveys and documents, in the order fill reads them.
    xb::Table print_, caves_, links_[3];
    // Cave field to code to description.
    QHash<QString, QHash<QString, QString>> codes_;
    std::uint32_t next_ = 1;
};

}  // namespace

// Every call of the factory makes a new source, so runs do not share tables or position.
void registerReportSource() {
    report::setSourceFactory([] { return std::make_unique<CaveSource>(); });
}

}  // namespace kv::output
