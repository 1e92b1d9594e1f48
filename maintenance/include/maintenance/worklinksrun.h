#pragma once
// The link maintenance run without its window: the destination checks and, per chosen link record,
// the move, copy or update of its file and folder. Every row is locked and positioned on its writer
// before a file moves; a move copies, writes and commits the link and only then removes the source,
// so a kill leaves two copies and never a link to a file that is gone. A file is never overwritten.
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

class DBSERVER;

namespace kv {

struct LinkKind;

class WorkLinksRun {
public:
    enum class Action { Move, Copy, Update };

    // The error text the destination is refused with (texts 4164, 4187), empty when it is accepted:
    // missing, not a folder, the program folder itself, inside its Temp/, DBFFiles/ or KVSave/, or
    // a stored form longer than the folder field's 254 characters.
    static QString checkDestination(const QString& destination, const QString& programFolder);

    // writer: the kind's own shared server for the writes, with the caller's locking (ccNone is set).
    WorkLinksRun(const LinkKind& kind, DBSERVER& writer, const QString& programFolder, const QString& destination,
                 Action action);
    ~WorkLinksRun();
    WorkLinksRun(const WorkLinksRun&) = delete;
    WorkLinksRun& operator=(const WorkLinksRun&) = delete;

    // Each message a row gives (an error box's text); the default shows it in an error box.
    std::function<void(const QString&)> report;

    // The row of that record; false when it was left alone or skipped. An update or a copy waits
    // for the commit of its group of 250 (or the run's end, or the destruction); a move commits
    // before its source goes.
    bool runRow(int recno);
    // Every record in turn, in that order; how many were done.
    int run(const std::vector<int>& recnos);

    // Rows done and rows refused with a message.
    int done() const { return done_; }
    int refused() const { return refused_; }

private:
    bool writeFolder();
    // Commits the rows written so far and releases their records; how many were lost.
    int commitHeld();
    void refuse(const QString& text);
    QString field(const char* name) const;

    const LinkKind& kind_;
    DBSERVER& writer_;
    QString program_;
    QString destination_;  // native, ending in '/'
    QString storedFolder_;
    Action action_;
    // Source (case-folded) and target of each file this run moved or copied.
    std::map<QString, QString> made_;
    // A name in the destination in some letter case (its entries read at the first need).
    bool destinationHolds(const QString& name);
    QSet<QString> destinationNames_;
    bool destinationRead_ = false;
    // A row written but not yet committed: its record stays locked; a copy made for it goes again
    // when the commit fails.
    struct Held {
        int recno;
        QString name, copy;
    };
    // The row's folder written and the row held for its group's commit; false (said, and its copy
    // removed) when the write fails.
    bool writeHeld(Held row);
    std::vector<Held> held_;
    std::chrono::steady_clock::time_point heldSince_;  // when the group's first row was written
    int done_ = 0, refused_ = 0;
};

}  // namespace kv
