#pragma once
// The switch of a restore: the copies of a backup generation, staged beside the live tables and
// synced, are renamed over them. Several renames are not atomic, so an intent file in the table
// folder says what is going on, each record sealed by a checksum: first which staged files are
// ours ("build"), then, before the first rename, every rename, the files that go afterwards and
// the safety generation ("ready"). The next start settles an intent left by a killed run before
// any table opens: a ready one is finished (or, when a rename cannot be made, the safety
// generation is put back), any other is dropped with its staged files.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace winlib {
class HeldLock;
}

namespace kv {

struct RestoreMove {
    QString staged;  // names in the table folder
    QString live;
    QString safety;  // the live file's copy in the safety generation (full path); empty: none
};

class RestoreSwitch {
public:
    // The intent's name in the table folder.
    static QString intentName();

    explicit RestoreSwitch(const QString& tableFolder);
    // Not committed: the staged files and the intent go.
    ~RestoreSwitch();
    RestoreSwitch(const RestoreSwitch&) = delete;
    RestoreSwitch& operator=(const RestoreSwitch&) = delete;

    // Writes the build record naming the staged files (none may exist yet) and holds the intent
    // locked. False with the reason when an intent or a staged file is in the way.
    bool begin(const QString& generation, const std::vector<RestoreMove>& moves, QString* why);
    // The staged files are written and synced: the ready record (the moves as begun, now with their
    // safety copies), the renames, the removals, then the intent goes. False when it could not be
    // made whole; *putBack then says whether the safety generation was put back in its place.
    bool commit(const std::vector<RestoreMove>& moves, const QString& safetyGeneration, const QStringList& removeAfter,
                QString* why, bool* putBack);
    // The staged files and the intent go now.
    void abandon();

private:
    QString folder_;
    QString intent_;
    QString generation_;
    std::vector<RestoreMove> moves_;
    std::unique_ptr<winlib::HeldLock> lock_;
    bool open_ = false;
};

// What the settling at start found.
struct SettledRestore {
    bool found = false;  // an intent of ours was there and is gone now
    bool finished = false;  // the chosen generation is in place: re-index and upgrade follow
    bool putBack = false;  // the safety generation is in place instead
    QString text;  // for the user's box; empty when nothing was found
};
// Before any table opens. An intent another running program holds is left alone.
SettledRestore settleInterruptedRestore(const QString& tableFolder);

}  // namespace kv
