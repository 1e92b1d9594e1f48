#pragma once
// Every running session of the program on one program folder holds a mark of its own in the
// folder's Sessions/, locked for as long as the process lives. The settings key ReindexAtStart is
// shared by all sessions; the marks tell which of them ended without the confirmed close (a mark
// whose lock anyone can take) and which still run (a mark that stays locked), so one session's close
// never erases another's crash and no start re-indexes the tables under a session still running.
#include <QString>
#include <QStringList>

namespace kv::upkeep {

struct SessionsFound {
    bool crashed = false;  // a mark of a session that ended without the confirmed close
    bool running = false;  // another session holds its mark
};

// Looks at the other sessions' marks (erasing stray half-made ones), then makes and locks this
// session's mark. A mark that cannot be made leaves the run without one (the key alone then counts).
SessionsFound openSession(const QString& programFolder);
// After the repair at start: erases the marks of the sessions that ended without the close.
void clearEndedSessions();
// True when another session's mark is there, running or ended without the close.
bool otherSessions();
// The temporary files a killed session of ours left, erased when no other session runs (the
// caller asks openSession first): names only we make, and nothing an interrupted pack or zap still
// needs (a table with the engine's intent beside it keeps its new files until its next open
// settles them). In the program folder: the settings writer's "<settings file>.<pid>-<n>.tmp",
// the write probes "KVWRITE.xxxxxx" and copies in the making ".kvcopy-xxxxxx"; the same probes and
// copies in the table folder, with the re-index's "<table>.CDX.new" and, without an intent, the
// pack's "<table>.DBF.pack" and "<table>.FPT.pack"/".old"; the copies in the making in Temp/ and
// KVSave/. Returns the paths erased.
QStringList removeOurLeftovers(const QString& programFolder, const QString& tableFolder);
// The confirmed close: erases this session's mark and lets its lock go.
void closeSession();

}  // namespace kv::upkeep
