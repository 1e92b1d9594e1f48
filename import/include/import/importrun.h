#pragma once
// The import run without its windows: the caves selected in a source table (an exchange set, another
// installation's table folder, or any table sharing field names with the cave table) appended to the
// live tables under new keys, with their links and missing code rows, by the add, replace or skip
// rule.
//
// prepare() does everything before the first write (the boxes, the backup, the source read whole,
// the companions opened, the rule); bad input is refused there with one error box and nothing
// written, so the caller opens its log window only when prepare() agreed. execute() writes, keeping
// a journal of what it appended and deleted so that a failure, or a kill, is rolled back to the
// tables as they were.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv::import {

// Where the run's lines go (the log window); closeAsked is read before each record.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void addLine(const QString& text, bool error) = 0;
    // The lines of one record at once, none of them an error.
    virtual void addLines(const QStringList& lines) {
        for (const QString& text : lines) addLine(text, false);
    }
    virtual bool closeAsked() { return false; }
};

enum class Rule { Add, Replace, Skip };

// What the run needs from the program around it; every member may stay empty.
struct Seams {
    std::function<bool()> caveWindowOpen;  // a cave table window is open (text 4245 first)
    std::function<bool()> backup;  // the backup generation; true when made
    std::function<void()> refreshCaveWindow;  // SETCAVEFILTER on the open cave table window
    std::function<QDateTime()> now;  // the clock; none: the system's
    // Around the re-index after a stopped run (the wait window).
    std::function<void(bool starting)> reindexWait;
};

struct Result {
    enum Outcome {
        LeftEarly,  // refused, declined or a failed open: nothing written
        Finished,
        Stopped,  // the log window was closed: what was written stays
        RolledBack,  // a write failed; the tables hold their records from before
        RollBackFailed,  // ... and the roll-back did not finish: the backup is to be restored
    };
    Outcome outcome = LeftEarly;
    QString error;  // the reason of a refusal or failure
    int handled = 0, added = 0, replaced = 0, skipped = 0;
    std::vector<uint32_t> newKeys;  // CAINTKEY of every cave written, in order
};

class ImportRun {
public:
    // The source path (native) and the selected records of it, as record numbers.
    ImportRun(QString sourcePath, std::vector<uint32_t> selection, Rule rule, Seams seams = {});
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Steps before the log window: false when the run left early (result() says why).
    bool prepare();
    // The record loop and its end, or the roll-back after a failed write.
    Result execute(LogSink& log);
    const Result& result() const;
    // The rule in force after prepare (replace and skip fall back to add without key fields).
    Rule rule() const;
    bool withCompanions() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// A journal left by a run that did not end (a kill, a power cut) is applied before any table opens:
// its appended records are marked deleted, its deleted ones recalled, the four tables re-indexed
// and the journal removed. Tables are those of the table layer's default folder. True when there
// was none or it was applied; false (with why) when it could not be.
bool recoverInterruptedImport(const QString& tempFolder, QString* why = nullptr);

// The journal's file in the temporary folder.
QString journalPath(const QString& tempFolder);

// The failed-open message (4023, 4024) naming the table file: "CAVEMAIN" gives "…CAVEMAIN.DBF".
QString failedOpenText(const QString& table);

}  // namespace kv::import
