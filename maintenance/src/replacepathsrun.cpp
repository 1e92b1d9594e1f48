/*
 * Replaces a folder text in the link tables in two passes: preview() works out the new bytes of
 * each row to change and keeps them by record number, and write() puts exactly those bytes down.
 * The calls go open, preview, write, close, and the plan belongs to the tables as that open holds
 * them. servers_, counts_ and planned_ follow kTables by index, so entry i means the same table in
 * each.
 */
#include "maintenance/replacepathsrun.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "maintenance/linkfolderrule.h"
#include "tables/indexsetaside.h"
#include "winlib/dbserver.h"
#include "xbase/table.h"

namespace kv::paths {

namespace {

struct LinkTable {
    const char* name;
    const char* bag;
    const char* tag;
    const char* folder;
    const char* webFlag;  // rows with this flag set are left alone
};
constexpr LinkTable kTables[] = {{"CaveImag", "CAVEIMAG.CDX", "CaveImagX1", "IMPATH", nullptr},
                                 {"CaveDocs", "CAVEDOCS.CDX", "CaveDOCSX1", "DCPATH", "DCWEBLINK"},
                                 {"CaveTopo", "CAVETOPO.CDX", "CaveTopoX1", "TPPATH", nullptr}};
constexpr std::size_t kExamples = 5;
constexpr int kTickEvery = 4096;
constexpr std::size_t kOutcomesKept = 65536;

struct Outcome {
    std::string bytes;  // the new folder
    bool held;  // it held the string
};
// With is_transparent and std::equal_to<> the map can be searched by a string_view, so no
// std::string is built for a folder already known.
struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Does nothing once the list holds five, or when the same old folder is already in it.
void addExample(std::vector<FolderChange>& list, const QString& before, const QString& after) {
    if (list.size() >= kExamples) return;
    for (const FolderChange& c : list)
        if (c.before == before) return;
    list.push_back({before, after});
}

}  // namespace

ReplacePathsRun::ReplacePathsRun(QString oldText, QString newText)
    : old_(std::move(oldText)), new_(std::move(newText)) {}

ReplacePathsRun::~ReplacePathsRun() { close(); }

// All or nothing: when one table fails, those opened before it are closed again and the name of
// the failing file is returned. The first close() lets a run be opened anew.
QString ReplacePathsRun::open() {
    close();
    for (const LinkTable& t : kTables) {
        auto server = std::make_unique<DBSERVER>(QLatin1String(t.name), false);
        if (server->NETERR() || !server->USED()) {
            close();
            return QLatin1String(t.name) + QStringLiteral(".DBF");
        }
        servers_.push_back(std::move(server));
    }
    return QString();
}

void ReplacePathsRun::preview(const std::function<void()>& tick) {
    counts_.clear();
    planned_.clear();
    replacedExamples_.clear();
    otherExamples_.clear();
    int visits = 0;
    // Links share their folders: each folder is worked out once.
    std::unordered_map<std::string, Outcome, BytesHash, std::equal_to<>> outcomes;
    for (std::size_t i = 0; i < servers_.size(); ++i) {
        const LinkTable& l = kTables[i];
        DBSERVER& server = *servers_[i];
        TableCount count;
        count.file = QLatin1String(l.name) + QStringLiteral(".DBF");
        Planned plan;
        // The live rows of the order (its condition passes the deleted ones by), visited in
        // file order: each row stands alone.
        server.SETINDEX(QLatin1String(l.bag));
        server.SETORDER(QLatin1String(l.tag));
        std::vector<int> records = server.recordNumbers();
        std::sort(records.begin(), records.end());
        xb::Table& table = server.table();
        // Field positions count from 1 and 0 means not found, hence the pos - 1 below and the
        // skipping of rows when pos is 0.
        const std::size_t pos = table.fieldPos(l.folder), web = l.webFlag ? table.fieldPos(l.webFlag) : 0;
        const std::size_t width = pos ? table.layout().fields()[pos - 1].width : 0;
        for (int r : records) {
            // visits runs on across the tables, so tick is called at rows 4096, 8192 and so on of
            // the whole run.
            if (tick && ++visits % kTickEvery == 0) tick();
            if (!pos || !table.goTo(std::uint32_t(r)) || table.eof() || table.deleted()) continue;
            if (web && table.getLogical(web)) continue;
            ++count.folders;
            const std::string_view stored = table.getRaw(pos);
            const std::string_view trimmed = xb::trimBoth(stored);
            auto known = outcomes.find(trimmed);
            if (known == outcomes.end()) {
                // Bounds the memory: at 65536 different folders the map starts again empty, which
                // costs some repeated work but changes no result.
                if (outcomes.size() >= kOutcomesKept) outcomes.clear();
                const QString before = winlib::fieldText(trimmed);
                known =
                    outcomes
                        .emplace(std::string(trimmed), Outcome{winlib::fieldBytes(replacedFolder(before, old_, new_)),
                                                               holdsFolderText(before, old_)})
                        .first;
            }
            const Outcome& outcome = known->second;
            // Only trailing blanks are taken off the stored side, while the outcome is trimmed at
            // both ends and upper-cased. A folder stored in lower case therefore counts as a
            // change even without the old text in it; its held is false and it goes to the other
            // examples.
            if (outcome.bytes == xb::trimRight(stored)) continue;
            // A result wider than the field is not cut: the row is counted and stays out of the
            // plan.
            if (outcome.bytes.size() > width) {
                ++count.tooLong;
                continue;
            }
            ++count.changed;
            if (outcome.held) ++count.replaced;
            std::vector<FolderChange>& examples = outcome.held ? replacedExamples_ : otherExamples_;
            // Tested here as well as in addExample, to save converting both texts for each row
            // once the list is full.
            if (examples.size() < kExamples)
                addExample(examples, winlib::fieldText(trimmed), winlib::fieldText(outcome.bytes));
            plan.rows.emplace_back(std::uint32_t(r), outcome.bytes);
        }
        counts_.push_back(count);
        planned_.push_back(std::move(plan));
    }
}

// Folders that held the old text come first and the others fill what is left of the five: 2 and 5
// give 2 and 3.
std::vector<FolderChange> ReplacePathsRun::examples() const {
    std::vector<FolderChange> out = replacedExamples_;
    for (const FolderChange& c : otherExamples_) addExample(out, c.before, c.after);
    return out;
}

int ReplacePathsRun::changedTotal() const {
    int n = 0;
    for (const TableCount& c : counts_) n += c.changed;
    return n;
}

// Works table by table and stops at the first failure, with the reason in why if that is given.
// Tables finished before it stay changed.
bool ReplacePathsRun::write(QString* why, const std::function<void()>& tick) {
    int visits = 0;
    for (std::size_t i = 0; i < servers_.size() && i < planned_.size(); ++i) {
        const LinkTable& l = kTables[i];
        if (planned_[i].rows.empty()) continue;
        DBSERVER& server = *servers_[i];
        xb::Table& table = server.table();
        try {
            const std::size_t pos = table.fieldPos(l.folder);
            {
                // The block fixes the order: rows, table.commit(), the end of aside, then
                // server.COMMIT(). An exception also ends aside before the catch runs.
                IndexSetAside aside(table);
                for (const auto& [recno, bytes] : planned_[i].rows) {
                    if (tick && ++visits % kTickEvery == 0) tick();
                    if (!table.goTo(recno)) throw xb::Error("record " + std::to_string(recno) + " cannot be read");
                    table.putString(pos, bytes);
                }
                table.commit();
            }
        } catch (const std::exception& e) {
            if (why) *why = QLatin1String(l.name) + QStringLiteral(".DBF: ") + QString::fromLocal8Bit(e.what());
            return false;
        }
        if (!server.COMMIT()) {
            if (why)
                *why = QLatin1String(l.name) + QStringLiteral(".DBF: ") +
                       (server.STATUS() ? server.STATUS()->DESCRIPTION() : QString());
            return false;
        }
    }
    return true;
}

// May be called again at any time, as open() and the destructor do: with no servers left it does
// nothing.
void ReplacePathsRun::close() {
    for (auto& s : servers_)
        if (s && s->USED()) s->CLOSE();
    servers_.clear();
}

}  // namespace kv::paths
