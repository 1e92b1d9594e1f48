#pragma once
// The replacement run over the folders of the three link tables, without windows: all three
// tables opened exclusively first, a read-only pass that plans and counts every change, then the
// planned folders written. Nothing is written unless every table opened; a folder whose result
// would not fit the field stays as it was. Document rows that are web links are left alone.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DBSERVER;

namespace kv::paths {

struct TableCount {
    QString file;  // "CaveImag.DBF"
    int folders = 0;  // visited (live rows, web links not counted)
    int changed = 0;  // written differently (replaced, or only trimmed or upper-cased)
    int replaced = 0;  // of those, the ones that held the string
    int tooLong = 0;  // left as they were: the result would be longer than the field
};

struct FolderChange {
    QString before, after;  // trimmed
};

class ReplacePathsRun {
public:
    // oldText and newText in the stored form (typedFolder).
    ReplacePathsRun(QString oldText, QString newText);
    ~ReplacePathsRun();
    ReplacePathsRun(const ReplacePathsRun&) = delete;
    ReplacePathsRun& operator=(const ReplacePathsRun&) = delete;

    // Opens the image, document and survey-data link tables exclusively, in that order. On the
    // first failure none stays open and its file name ("CaveDocs.DBF") is returned; "" when all
    // three are open.
    QString open();
    // The read-only pass; tick is called now and then (to let events through).
    void preview(const std::function<void()>& tick = {});
    const std::vector<TableCount>& counts() const { return counts_; }
    // Up to five distinct folders that change, those holding the string first.
    std::vector<FolderChange> examples() const;
    int changedTotal() const;
    // Writes what the preview planned and commits each table; false with the cause in why when a
    // write or commit failed (the tables written so far keep what was written).
    bool write(QString* why, const std::function<void()>& tick = {});
    // Closes the tables (also done when the run goes).
    void close();

private:
    struct Planned {
        std::vector<std::pair<std::uint32_t, std::string>> rows;  // record, new folder bytes
    };
    QString old_, new_;
    std::vector<std::unique_ptr<DBSERVER>> servers_;
    std::vector<TableCount> counts_;
    std::vector<Planned> planned_;
    std::vector<FolderChange> replacedExamples_, otherExamples_;
};

}  // namespace kv::paths
