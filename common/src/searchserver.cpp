#include "common/searchserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <string_view>

#include "common/messagebox.h"
#include "fts/fts.h"
#include "xbase/codec.h"
#include "xbase/settings.h"

namespace {

// Index files found out of step that could not be marked or rebuilt, by absolute path.
QSet<QString>& outOfStepFiles() {
    static QSet<QString> files;
    return files;
}

std::string_view rtrimBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view trimBlanks(std::string_view s) {
    s = rtrimBlanks(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// The words of a search text, split at blanks (runs of blanks give no empty words).
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) words.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

// A memo of the key; one that cannot be read counts as empty, so that the rest of the record's
// text is still indexed and found.
std::string memoText(const xb::RecordView& v, std::size_t field) {
    if (!v.memo) return {};
    try {
        return v.memo->readMemo(v.raw(field));
    } catch (const xb::MemoError&) {
        return {};
    }
}

// The deleted flags of the hits read from the table's file, one byte per hit rather than a whole
// record, when nothing else of the record is needed.
class DeletedFlags {
public:
    DeletedFlags(xb::Table& t, bool wanted) : table_(wanted ? &t : nullptr) {}
    // 1 when record n is deleted, 0 when not, -1 when the record must be read to tell.
    int at(uint32_t n) {
        if (!table_) return -1;
        const std::optional<bool> deleted = table_->storedDeleted(n);
        return deleted ? int(*deleted) : -1;
    }

private:
    xb::Table* table_;
};

bool onlyBlanks(const QString& s) {
    for (QChar c : s)
        if (c != u' ') return false;
    return true;
}

}  // namespace

// What a search tests besides the words: the scopes of the current order, the server's filter and
// the order's condition, each compiled once per search.
struct SEARCHSERVER::Checks {
    bool on = false;
    std::optional<std::string> low, high;  // key prefixes, as the order's cursor bounds them
    xb::Expr key;  // the order's key, for the scopes
    QString filterText;
    xb::Expr filter;
    QString conditionText;
    xb::Expr condition;
    std::string scratch;
    std::string text;  // the index text read so far, for one candidate
    std::vector<const std::string*> missing;
};

// The words of a search as a candidate is tested against them.
struct SEARCHSERVER::Words {
    std::vector<std::string> list;
    bool folded = true;  // trimmed and upper-cased, as both sides are compared
};

SEARCHSERVER::SEARCHSERVER() : checks_(std::make_unique<Checks>()) {}

SEARCHSERVER::~SEARCHSERVER() = default;

void SEARCHSERVER::OPENTABLE(const QString& file, bool shared, bool readOnly, const QVariant& driver) {
    KELBBSERVER::OPENTABLE(file, shared, readOnly, driver);
    if (!S_BLOCK)
        KELERRORBOX(QStringLiteral("SEARCHSERVER: no key expression (S_BLOCK) is set, so no index text can be built."));
    // The index file lies beside the table: for a table opened from the default folder that is the
    // default folder.
    QString stem = QFileInfo(CNAME).completeBaseName();
    if (S_PATH.isEmpty()) {
        if (USED()) {
            const QFileInfo table(FILESPEC());
            S_PATH = table.absolutePath() + u'/';
            stem = table.completeBaseName();
        } else {
            const QString folder = QString::fromStdString(xb::settings().defaultFolder);
            S_PATH = folder.isEmpty() ? QDir::currentPath() + u'/' : QDir(folder).absolutePath() + u'/';
        }
    }
    const IndexSettings& s = S_INDEXSETTINGS;
    index_ = std::make_unique<TXFTSEARCH>(s.fileName, s.bufferSize, s.hashKeySize, s.caseSensitive, s.filter,
                                          indexBase(S_PATH + stem));
}

// An index file already there in another letter case is that file.
QString SEARCHSERVER::indexBase(const QString& base) {
    const std::string resolved = xb::resolvePath(QFile::encodeName(base + QStringLiteral(".IA")).toStdString());
    if (!xb::fileExists(resolved)) return base;
    const QString found = QFile::decodeName(QByteArray::fromStdString(resolved));
    return found.left(found.size() - 3);
}

QString SEARCHSERVER::indexPath() const { return QFileInfo(index_->FILENAME()).absoluteFilePath(); }

bool SEARCHSERVER::indexOutOfStep() const { return outOfStepFiles().contains(indexPath()); }

// ---- key text ----------------------------------------------------------------------------------

void SEARCHSERVER::S_SETFIELDKEY(const QStringList& fields, char separator) {
    keyFields_ = fields;
    keySeparator_ = separator;
    keyPositions_.clear();
    S_BLOCK = [](const SEARCHSERVER& server, const xb::RecordView& v) { return server.keyText(v); };
}

std::vector<std::size_t> SEARCHSERVER::fieldPositions(const QStringList& fields, const xb::RecordLayout& layout) {
    std::vector<std::size_t> positions;
    for (const QString& f : fields) {
        const int p = layout.find(f.toStdString());
        positions.push_back(p < 0 ? std::size_t(-1) : std::size_t(p));
    }
    return positions;
}

QByteArray SEARCHSERVER::keyText(const xb::RecordView& v) const {
    if (keyPositions_.size() != std::size_t(keyFields_.size())) keyPositions_ = fieldPositions(keyFields_, *v.layout);
    return fieldKeyText(keyPositions_, keySeparator_, v);
}

QByteArray SEARCHSERVER::fieldKeyText(const std::vector<std::size_t>& positions, char separator,
                                      const xb::RecordView& v) {
    QByteArray out;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i) out += separator;
        const std::size_t p = positions[i];
        if (p == std::size_t(-1)) continue;
        const xb::FieldDesc& f = v.layout->field(p);
        if (f.type == 'M') {
            const std::string memo = memoText(v, p);
            const std::string_view t = rtrimBlanks(memo);
            out.append(t.data(), qsizetype(t.size()));
        } else {
            const std::string_view t = rtrimBlanks(v.raw(p));
            out.append(t.data(), qsizetype(t.size()));
        }
    }
    xb::upperInPlace(out.data(), std::size_t(out.size()));
    return out;
}

QByteArray SEARCHSERVER::S_KEYTEXT() const {
    if (!S_BLOCK || !table().used()) return {};
    return S_BLOCK(*this, table().currentView());
}

// ---- index file for one operation --------------------------------------------------------------

bool SEARCHSERVER::S_OPEN() {
    LOPENED = index_ && index_->OPEN();
    return LOPENED;
}

bool SEARCHSERVER::S_CLOSE() {
    // Not open any more, whatever the engine answered: the next operation opens it afresh.
    if (index_) index_->CLOSE();
    LOPENED = false;
    return LOPENED;
}

void SEARCHSERVER::markOutOfStep() {
    if (S_OPEN()) {
        index_->MARKSTALE();
        S_CLOSE();
    }
    outOfStepFiles().insert(indexPath());
}

// Opens the index for a change; an index that is missing, unreadable or out of step is rebuilt
// first. False when there is no usable index even then.
bool SEARCHSERVER::openForChange(bool& opened) {
    opened = false;
    if (LOPENED) return true;
    if (!indexOutOfStep() && S_OPEN()) {
        if (!index_->STALE()) {
            opened = true;
            return true;
        }
        S_CLOSE();
    }
    if (!build(false)) return false;
    if (!S_OPEN()) return false;
    opened = true;
    return true;
}

bool SEARCHSERVER::S_OPENFORCHANGES() {
    bool opened = false;
    return openForChange(opened);
}

// The current record, as a change of the index needs it.
bool SEARCHSERVER::onRecord() {
    return USED() && S_BLOCK && !table().eof() && table().recno() >= 1 && table().recno() <= uint32_t(RECCOUNT());
}

bool SEARCHSERVER::S_ADDKEY() {
    if (!onRecord()) return false;
    bool opened = false;
    if (!openForChange(opened)) return false;
    bool ok = false;
    try {
        ok = index_->ADD(S_KEYTEXT(), RECNO());
        if (!ok) index_->CHECKERROR();
    } catch (const xb::Error&) {
        ok = false;  // the key could not be read (a damaged memo); the entry keeps its old text
    }
    if (opened) S_CLOSE();
    return ok;
}

bool SEARCHSERVER::S_DELETEKEY() {
    if (!onRecord()) return false;
    bool opened = false;
    if (!openForChange(opened)) return false;
    const int n = RECNO();
    bool ok = true;
    if (!index_->ISDELETED(n)) {
        if (index_->ERRORNO() < 0) {
            // No such entry yet: it is added for this record first, so the numbers stay bound.
            try {
                index_->REPLACE(S_KEYTEXT(), n);
            } catch (const xb::Error&) {
                index_->REPLACE(QByteArray(), n);
            }
        }
        if (!index_->DELETE(n)) index_->CHECKERROR();
        ok = index_->ERRORNO() == 1;
    }
    if (opened) S_CLOSE();
    return ok;
}

bool SEARCHSERVER::S_REPLACEKEY() {
    if (!onRecord()) return false;
    bool opened = false;
    if (!openForChange(opened)) return false;
    const int n = RECNO();
    if (index_->ISDELETED(n) && !index_->UNDELETE(n)) index_->CHECKERROR();
    bool ok = false;
    try {
        ok = index_->REPLACE(S_KEYTEXT(), n);
        if (!ok) index_->CHECKERROR();
    } catch (const xb::Error&) {
        ok = false;
    }
    if (opened) S_CLOSE();
    return ok;
}

// ---- rebuild -----------------------------------------------------------------------------------

bool SEARCHSERVER::S_BUILD() { return build(true); }

// One pass in record-number order over the stored records, one addition each, deleted ones marked.
// fromUser: the server's own rebuild, with its message, leaving the server in record order at the
// end; otherwise the rebuild of an index found unusable, silent, the server not moved.
bool SEARCHSERVER::build(bool fromUser) {
    if (!USED() || !index_ || !S_BLOCK) return false;
    xb::SettingGuard<bool> shown(xb::settings().deletedHidden, false);
    if (fromUser) SETORDER(0);
    if (LOPENED) S_CLOSE();
    index_->CREATE();
    if (index_->HANDLE() < 0) {
        if (fromUser) KELERRORBOX(QStringLiteral("Can't create SEARCH file - Abandoning"));
        markOutOfStep();
        return false;
    }
    const uint32_t count = table().recCount();
    const auto add = [&](uint32_t n, const std::optional<QByteArray>& text, bool deleted) {
        addEntry(*index_, n, text, deleted);
    };
    try {
        if (!keyTextsInParallel(count, add)) keyTextsHere(1, count, add);
    } catch (...) {
        // A build broken off must not pass for a complete index: what it holds is written stale.
        index_->MARKSTALE();
        index_->CLOSE();
        LOPENED = false;
        outOfStepFiles().insert(indexPath());
        throw;
    }
    const bool ok = index_->CLOSE();
    LOPENED = false;
    noteInStep(indexPath(), ok);
    if (fromUser) GOTO(int(count) + 1);
    return ok;
}

// One entry per record, in record-number order, bound to its number also when the text is missing
// (a damaged memo) or its addition failed.
void SEARCHSERVER::addEntry(TXFTSEARCH& index, uint32_t n, const std::optional<QByteArray>& text, bool deleted) {
    if (!text || !index.ADD(*text, int(n))) {
        index.CHECKERROR();
        index.ADD(QByteArray(), int(n));
    }
    if (deleted && !index.DELETE(int(n))) index.CHECKERROR();
}

void SEARCHSERVER::noteInStep(const QString& indexPath, bool inStep) {
    if (inStep) outOfStepFiles().remove(indexPath);
    else outOfStepFiles().insert(indexPath);
}

// The key texts of records first to last, read on the server's own handle without moving it.
void SEARCHSERVER::keyTextsHere(uint32_t first, uint32_t last, const AddEntry& add) {
    std::string image;
    for (uint32_t n = first; n <= last; ++n) {
        if (!table().readRecord(n, image)) break;
        const xb::RecordView v{&table().layout(), image.data(), n, table().memoReader()};
        std::optional<QByteArray> text;
        try {
            text = S_BLOCK(*this, v);
        } catch (const xb::Error&) {}
        add(n, text, v.deleted());
    }
}

// ---- search ------------------------------------------------------------------------------------

QString SEARCHSERVER::S_SINGLESPACES(QString text) {
    while (text.contains(QStringLiteral("  "))) text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

void SEARCHSERVER::prepareChecks() {
    Checks& c = *checks_;
    c.on = false;
    c.low.reset();
    c.high.reset();
    c.filterText.clear();
    c.filter = xb::Expr();
    const xb::RecordLayout& layout = table().layout();
    const xb::OrderInfo oi = table().orderInfo();
    if (oi.order > 0) {
        const std::optional<xb::Value> top = table().scopeTop(), bottom = table().scopeBottom();
        if (top || bottom) {
            const auto prefix = [&](const std::optional<xb::Value>& v) -> std::optional<std::string> {
                if (!v) return std::nullopt;
                return xb::encodeSeekKey(*v, oi.keyType, std::size_t(oi.keyLen));
            };
            // In a descending order the top scope bounds the high end of the keys.
            c.low = prefix(oi.descending ? bottom : top);
            c.high = prefix(oi.descending ? top : bottom);
            c.key = xb::Expr::compile(oi.keyExpr, layout);
            c.on = true;
        }
    }
    const std::string& filter = table().filterText();
    if (!filter.empty()) {
        c.filterText = winlib::fieldText(filter);
        c.filter = xb::Expr::compile(filter, layout);
        c.on = true;
    }
    if (oi.order > 0 && oi.hasFor) {
        const QString text = winlib::fieldText(oi.forExpr);
        if (text != c.conditionText || c.condition.empty()) {
            c.condition = xb::Expr::compile(oi.forExpr, layout);
            c.conditionText = text;
        }
        c.on = true;
    } else {
        // Another order's condition must not judge records of this one.
        c.conditionText.clear();
        c.condition = xb::Expr();
    }
}

bool SEARCHSERVER::inChecks(const xb::RecordView& v) {
    Checks& c = *checks_;
    if (!c.on) return true;
    if (c.low || c.high) {
        c.key.evalKey(v, c.scratch);
        const std::string_view key(c.scratch);
        if (c.high && key.substr(0, c.high->size()) > std::string_view(*c.high)) return false;
        if (c.low && key.substr(0, c.low->size()) < std::string_view(*c.low)) return false;
    }
    if (!c.filter.empty() && !c.filter.evalBool(v)) return false;
    if (!c.condition.empty() && !c.condition.evalBool(v)) return false;
    return true;
}

// Every word occurs in the record's index text. With a field key the fields are read one by one
// until the last word has turned up; the text read so far is a prefix of the whole index text, so
// a word found in it is in the whole text.
bool SEARCHSERVER::wordsOccur(const std::vector<std::string>& words, const xb::RecordView& v,
                              const QByteArray* indexText) const {
    if (indexText || keyFields_.isEmpty() || !S_BLOCK) {
        const QByteArray whole = indexText ? *indexText : S_BLOCK(*this, v);
        std::string text = std::string(trimBlanks(std::string_view(whole.constData(), std::size_t(whole.size()))));
        xb::upperInPlace(text.data(), text.size());
        for (const std::string& w : words)
            if (text.find(w) == std::string::npos) return false;
        return true;
    }
    if (keyPositions_.size() != std::size_t(keyFields_.size())) keyText(v);  // resolves the positions
    std::vector<const std::string*>& missing = checks_->missing;
    missing.clear();
    for (const std::string& w : words) missing.push_back(&w);
    std::string& text = checks_->text;
    text.clear();
    for (std::size_t i = 0; i < keyPositions_.size() && !missing.empty(); ++i) {
        const std::size_t before = text.size();
        if (i) text += keySeparator_;
        const std::size_t p = keyPositions_[i];
        if (p != std::size_t(-1)) {
            const std::size_t at = text.size();
            if (v.layout->field(p).type == 'M') {
                text.append(rtrimBlanks(memoText(v, p)));
            } else {
                text.append(rtrimBlanks(v.raw(p)));
            }
            xb::upperInPlace(text.data() + at, text.size() - at);
        }
        std::erase_if(missing, [&](const std::string* w) {
            const std::size_t from = before >= w->size() ? before - (w->size() - 1) : 0;
            return text.find(*w, from) != std::string::npos;
        });
    }
    return missing.empty();
}

SEARCHSERVER::Words SEARCHSERVER::searchWords(const QByteArray& search) const {
    Words w;
    w.folded = index_->CASESENSITIVE();
    std::string s(search.constData(), std::size_t(search.size()));
    if (w.folded) {
        s = std::string(trimBlanks(s));
        xb::upperInPlace(s.data(), s.size());
    }
    if (s.find(' ') != std::string::npos) w.list = wordsOf(s);
    else w.list.push_back(s);
    return w;
}

bool SEARCHSERVER::matches(const Words& words, const xb::RecordView& v, const QByteArray* indexText) {
    if (!inChecks(v)) return false;
    if (words.folded) return wordsOccur(words.list, v, indexText);
    // Texts compared as they are.
    const QByteArray whole = indexText ? *indexText : S_BLOCK(*this, v);
    const std::string_view text(whole.constData(), std::size_t(whole.size()));
    for (const std::string& w : words.list)
        if (text.find(w) == std::string_view::npos) return false;
    return true;
}

bool SEARCHSERVER::S_VERIFYIT(const QString& searchText, const QByteArray& indexText) {
    if (!USED()) return false;
    try {
        return matches(searchWords(QByteArray::fromStdString(winlib::fieldBytes(searchText))), table().currentView(),
                       &indexText);
    } catch (const xb::Error&) {
        return false;
    }
}

std::optional<std::vector<int>> SEARCHSERVER::S_FIND(const QString& text) {
    if (text.isEmpty() || onlyBlanks(text)) return std::nullopt;
    if (!USED() || !index_ || indexOutOfStep()) return std::nullopt;
    bool opened = false;
    if (!LOPENED) {
        if (!S_OPEN()) return std::nullopt;
        opened = true;
    }
    if (index_->STALE()) {
        if (opened) S_CLOSE();
        return std::nullopt;
    }
    std::vector<int> result;
    bool complete = true;
    try {
        prepareChecks();
        index_->setTARGET(S_SINGLESPACES(text));
        if (index_->SETUP()) {
            const Words words = searchWords(QByteArray::fromStdString(winlib::fieldBytes(text)));
            // The engine offers exactly the entries whose kept text holds every word. With a field
            // key that text is the record's own key text as it was last written through a server, so
            // while the index holds one entry per record (and nothing marked it out of step) the
            // words need no second look; only the record's deleted flag and the checks do.
            const bool wordsSettled =
                words.folded && !keyFields_.isEmpty() && FtsNumRecs(index_->HANDLE()) == int(table().recCount());
            DeletedFlags flags(table(), wordsSettled && !checks_->on);
            std::string image;
            for (int n = index_->NEXTREC(); n > 0; n = index_->NEXTREC()) {
                if (const int d = flags.at(uint32_t(n)); d >= 0) {
                    if (d == 0 && (S_OUTPUTTYPE & kOutputRecnos)) result.push_back(n);
                    continue;
                }
                if (!table().readRecord(uint32_t(n), image)) continue;
                const xb::RecordView v{&table().layout(), image.data(), uint32_t(n), table().memoReader()};
                if (v.deleted()) continue;
                bool hit = false;
                try {
                    hit = wordsSettled ? inChecks(v) : matches(words, v, nullptr);
                } catch (const xb::Error&) {
                    hit = false;  // a record whose text cannot be read is no hit
                }
                if (hit && (S_OUTPUTTYPE & kOutputRecnos)) result.push_back(n);
            }
        }
    } catch (const xb::Error&) {
        // A scope or order condition that does not compile, or an index that fails on the way:
        // the hits so far are not the answer, and an empty list would say "nothing found".
        complete = false;
    }
    checks_->on = false;
    checks_->filterText.clear();
    checks_->filter = xb::Expr();
    if (opened) S_CLOSE();
    if (!complete) return std::nullopt;
    return result;
}

// ---- table operations, the index kept in step ---------------------------------------------------

bool SEARCHSERVER::APPEND(bool) {
    // The caller's argument is not passed on: an append never releases other locks here.
    const bool ok = KELBBSERVER::APPEND(false);
    if (ok) S_ADDKEY();
    return ok;
}

bool SEARCHSERVER::COMMIT() {
    const bool ok = KELBBSERVER::COMMIT();
    if (ok && onRecord()) S_REPLACEKEY();
    return ok;
}

bool SEARCHSERVER::DELETE() {
    const bool ok = KELBBSERVER::DELETE();
    if (ok) S_DELETEKEY();
    return ok;
}

bool SEARCHSERVER::RECALL() {
    const bool ok = KELBBSERVER::RECALL();
    if (ok) S_REPLACEKEY();
    return ok;
}

bool SEARCHSERVER::REPLACE(const QString& field, const QVariant& value) {
    const bool ok = KELBBSERVER::REPLACE(field, value);
    if (ok) S_REPLACEKEY();
    return ok;
}

bool SEARCHSERVER::ZAP() {
    const bool ok = KELBBSERVER::ZAP();
    if (ok) S_BUILD();
    return ok;
}

bool SEARCHSERVER::S_PACK() {
    const bool ok = KELBBSERVER::PACK();
    if (ok) S_BUILD();
    return ok;
}

bool SEARCHSERVER::PACK() { return S_PACK(); }
