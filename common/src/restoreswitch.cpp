/*
 * Replaces a set of live files by staged copies so that an interrupted run can be settled at the
 * next start. An intent file in the table folder carries the state: begin writes a "build" record,
 * the caller then stages its files, and commit appends a "ready" record before the first rename.
 * settleInterruptedRestore reads the last sound record and either drops the staged files, finishes
 * the renames or puts the safety copies back. The intent is removed last, since its presence is
 * what marks a restore as unsettled.
 */
#include "common/restoreswitch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/stagedcopy.h"
#include "winlib/heldlock.h"
#include "xbase/error.h"
#include "xbase/fileio.h"

namespace kv {

namespace {

constexpr qint64 kMaxIntent = 64 * 1024;

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Checksum that exposes a torn or altered record; the arithmetic wraps at 64 bits. The cast keeps
// bytes above 127 from being sign-extended, so the sum does not depend on whether char is signed.
quint64 fnv(const QByteArray& s) {
    quint64 h = 1469598103934665603ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// The body must end in a newline, because readIntent finds the seal by searching for a line break
// followed by "end ". Padding to 16 digits lets the reader compare the sums as text.
QByteArray sealed(const QByteArray& body) {
    return body + "end " + QByteArray::number(fnv(body), 16).rightJustified(16, '0') + '\n';
}

struct Intent {
    bool ready = false;
    QString generation, safety;
    std::vector<RestoreMove> moves;
    QStringList removeAfter;
};

// A plain name of the folder: no separator, no "..", nothing the intent could point elsewhere with.
bool plainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

// Tabs separate the three names and a newline ends the record line, so no name may contain either.
QByteArray moveLine(const RestoreMove& m) {
    return "move " + QFile::encodeName(m.staged) + '\t' + QFile::encodeName(m.live) + '\t' +
           QFile::encodeName(m.safety) + '\n';
}

// The intent as far as its sealed records go; nullopt when none is sound.
std::optional<Intent> readIntent(const QString& path) {
    QFile f(path);
    if (QFileInfo(path).isSymLink() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte more than the limit is requested, so that an oversized file shows itself and is
    // refused instead of being cut.
    const QByteArray bytes = f.read(kMaxIntent + 1);
    if (bytes.size() > kMaxIntent) return std::nullopt;
    std::optional<Intent> out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype endLine = bytes.indexOf("\nend ", at);
        if (endLine < 0) break;
        const qsizetype stop = bytes.indexOf('\n', endLine + 1);
        if (stop < 0) break;
        // The body keeps its final newline, as it was summed. For "ab\nend " plus 16 digits and a
        // newline, endLine is 2, the body is 3 bytes, the sum starts at 7 and stop is 23, leaving
        // 23 - 2 - 5 = 16 digits.
        const QByteArray body = bytes.mid(at, endLine + 1 - at);
        if (bytes.mid(endLine + 5, stop - endLine - 5) != QByteArray::number(fnv(body), 16).rightJustified(16, '0'))
            break;
        Intent in;
        bool ok = true;
        const QList<QByteArray> lines = body.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            if (line.isEmpty()) continue;
            if (i == 0) {
                if (line == "korvella restore build") in.ready = false;
                else if (line == "korvella restore ready") in.ready = true;
                else ok = false;
                continue;
            }
            const qsizetype sp = line.indexOf(' ');
            const QByteArray key = line.left(sp), rest = sp < 0 ? QByteArray() : line.mid(sp + 1);
            if (key == "generation") in.generation = QString::fromLatin1(rest);
            else if (key == "safety") in.safety = QString::fromLatin1(rest);
            else if (key == "remove" && plainName(QFile::decodeName(rest))) in.removeAfter << QFile::decodeName(rest);
            else if (key == "move") {
                const QList<QByteArray> parts = rest.split('\t');
                if (parts.size() != 3) ok = false;
                else {
                    RestoreMove m{QFile::decodeName(parts[0]), QFile::decodeName(parts[1]),
                                  QFile::decodeName(parts[2])};
                    // Staged and live names are appended to the table folder and so must be plain.
                    // The safety entry is used as a path of its own.
                    if (!plainName(m.staged) || !plainName(m.live)) ok = false;
                    in.moves.push_back(m);
                }
            } else ok = false;
        }
        if (!ok || in.moves.empty()) break;
        // A later sound record replaces the earlier one, so "build" followed by "ready" reads as
        // ready, while a torn "ready" leaves "build" in force.
        out = in;
        at = stop + 1;
    }
    return out;
}

// Adds the record at the end of the file, keeping earlier ones readable, and syncs it before
// returning so that the caller's next step can rely on it.
void appendRecord(const QString& path, const QByteArray& body) {
    xb::File f;
    std::string err;
    if (!f.open(native(path), true, false, &err))
        throw xb::Error(QFileInfo(path).fileName().toStdString() + ": " + err);
    const QByteArray rec = sealed(body);
    f.write(f.size(), rec.constData(), std::size_t(rec.size()));
    f.sync();
}

bool exists(const QString& path) {
    const QFileInfo fi(path);
    // exists() is false for a link with a missing target, yet such a link still occupies the name.
    return fi.exists() || fi.isSymLink();
}

// A file already gone counts as removed, which lets a clean-up be repeated after an interruption.
bool removeFile(const QString& path) { return xb::unlinkPath(native(path)) || errno == ENOENT; }

// The staged files still there renamed over their live files. False at the first that cannot be.
bool finishRenames(const QString& folder, const std::vector<RestoreMove>& moves, QString* why) {
    // Can be run again from the top: with files A, B and C and a stop after A, the staged A is
    // missing and skipped, and B and C are renamed.
    for (const RestoreMove& m : moves) {
        const QString staged = folder + m.staged;
        // Gone: renamed before the run stopped.
        if (!exists(staged)) continue;
        if (!renameOver(staged, folder + m.live)) {
            if (why) *why = m.live + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        winlib::syncFolder(folder);
    }
    return true;
}

// The safety generation's copies over the live files, each staged and synced first.
bool putSafetyBack(const QString& folder, const std::vector<RestoreMove>& moves, QString* why) {
    // A failure is noted but the loop goes on, so the remaining files still get their old contents
    // back.
    bool ok = true;
    for (const RestoreMove& m : moves) {
        if (m.safety.isEmpty()) {
            // The live file was new with this restore: it goes again.
            removeFile(folder + m.live);
            continue;
        }
        const QString back = folder + m.live + QStringLiteral(".back");
        // The copy is made under a ".back" name and renamed when complete, so the live file is
        // never seen half written.
        if (!copySynced(m.safety, back, why) || !renameOver(back, folder + m.live)) {
            removeFile(back);
            ok = false;
        }
    }
    winlib::syncFolder(folder);
    return ok;
}

void removeAfter(const QString& folder, const QStringList& names) {
    for (const QString& n : names) removeFile(folder + n);
    winlib::syncFolder(folder);
}

void dropStaged(const QString& folder, const std::vector<RestoreMove>& moves) {
    for (const RestoreMove& m : moves) removeFile(folder + m.staged);
    winlib::syncFolder(folder);
}

}  // namespace

QString RestoreSwitch::intentName() { return QStringLiteral("KVRESTORE.INTENT"); }

// The folder must end in a separator, because names are appended to it directly.
RestoreSwitch::RestoreSwitch(const QString& tableFolder) : folder_(tableFolder), intent_(tableFolder + intentName()) {}

// An object destroyed between begin and commit undoes its preparation; once commit has returned,
// abandon finds open_ false and does nothing.
RestoreSwitch::~RestoreSwitch() { abandon(); }

bool RestoreSwitch::begin(const QString& generation, const std::vector<RestoreMove>& moves, QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (exists(intent_)) return fail(intent_ + QStringLiteral(": a restore is under way or was cut short"));
    // Abandoning deletes these names, so a file already there must stop the restore before it is
    // taken for one of its own.
    for (const RestoreMove& m : moves)
        if (exists(folder_ + m.staged)) return fail(folder_ + m.staged + QStringLiteral(" is in the way"));
    {
        QFile f(intent_);
        // NewOnly makes creation fail when another program created the intent after the check
        // above.
        if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            return fail(intent_ + QStringLiteral(": ") + f.errorString());
    }
    // The held lock tells settleInterruptedRestore in another program that this restore is still
    // running.
    lock_ = std::make_unique<winlib::HeldLock>(intent_);
    moves_ = moves;
    generation_ = generation;
    // Set before the record is written, because abandon would otherwise return at once and leave
    // the intent behind.
    open_ = true;
    QByteArray body = "korvella restore build\ngeneration " + generation.toLatin1() + '\n';
    for (const RestoreMove& m : moves) body += moveLine(m);
    try {
        appendRecord(intent_, body);
    } catch (const xb::Error& e) {
        abandon();
        return fail(QString::fromStdString(e.what()));
    }
    winlib::syncFolder(folder_);
    return true;
}

// The caller must have staged every file by now: finishRenames takes a missing staged file for one
// already renamed. A false result with putBack set to true means the former tables are live again.
bool RestoreSwitch::commit(const std::vector<RestoreMove>& moves, const QString& safetyGeneration,
                           const QStringList& removeAfterNames, QString* why, bool* putBack) {
    if (putBack) *putBack = false;
    if (!open_) return false;
    if (moves.size() != moves_.size()) {
        if (why) *why = QStringLiteral("the files to replace changed");
        abandon();
        return false;
    }
    // Only the safety paths are taken over, matched by position, so the list must be in the order
    // given to begin. Staged and live names stay as first recorded.
    for (std::size_t i = 0; i < moves.size(); ++i) moves_[i].safety = moves[i].safety;
    QByteArray body = "korvella restore ready\ngeneration " + generation_.toLatin1() + "\nsafety " +
                      safetyGeneration.toLatin1() + '\n';
    for (const RestoreMove& m : moves_) body += moveLine(m);
    for (const QString& n : removeAfterNames) body += "remove " + QFile::encodeName(n) + '\n';
    try {
        // The turning point: an interruption before this record is complete leads to the staged
        // files being dropped, one after it to the renames being finished.
        appendRecord(intent_, body);
    } catch (const xb::Error& e) {
        if (why) *why = QString::fromStdString(e.what());
        abandon();
        return false;
    }
    bool ok = finishRenames(folder_, moves_, why);
    if (!ok) {
        // Passes no reason pointer, so that why keeps the cause of the failed rename.
        const bool back = putSafetyBack(folder_, moves_, nullptr);
        if (putBack) *putBack = back;
        // Not put back whole: the intent stays for the next start to try again.
        if (!back) {
            // Closed by hand instead of through abandon, which would delete the intent and the
            // staged files the next start needs.
            lock_.reset();
            open_ = false;
            return false;
        }
    }
    // Put back, the tables are the ones their index files were built for.
    if (ok) removeAfter(folder_, removeAfterNames);
    dropStaged(folder_, moves_);
    removeFile(intent_);
    winlib::syncFolder(folder_);
    lock_.reset();
    open_ = false;
    return ok;
}

void RestoreSwitch::abandon() {
    if (!open_) return;
    dropStaged(folder_, moves_);
    removeFile(intent_);
    winlib::syncFolder(folder_);
    lock_.reset();
    open_ = false;
}

SettledRestore settleInterruptedRestore(const QString& tableFolder) {
    SettledRestore out;
    const QString intent = tableFolder + RestoreSwitch::intentName();
    if (!exists(intent)) return out;
    winlib::HeldLock lock(intent);
    // Another program is in the middle of its restore.
    if (!lock.held() && QFileInfo(intent).isFile()) return out;
    const std::optional<Intent> in = readIntent(intent);
    out.found = true;
    // Renames begin only after a synced "ready" record, so without one no live file has been
    // touched. When no record is sound, the staged names are unknown and only the intent is
    // removed.
    if (!in || !in->ready) {
        if (in) dropStaged(tableFolder, in->moves);
        removeFile(intent);
        winlib::syncFolder(tableFolder);
        out.text = QStringLiteral(
            "A restore of a backup generation was cut short before any table was replaced. The tables are as "
            "they were before it; the files it had copied have been removed.");
        return out;
    }
    QString why;
    if (finishRenames(tableFolder, in->moves, &why)) {
        out.finished = true;
        out.text = QStringLiteral(
            "A restore of a backup generation was cut short while the tables were being replaced. It has "
            "been completed now: the tables are those of the chosen generation, and they are re-indexed at this "
            "start.");
    } else if (putSafetyBack(tableFolder, in->moves, nullptr)) {
        out.putBack = true;
        out.text = QStringLiteral(
                       "A restore of a backup generation was cut short while the tables were being replaced, and it "
                       "could not be completed (%1). The tables from before the restore (backup generation %2) "
                       "have been put back; they are re-indexed at this start.")
                       .arg(why, in->safety);
    } else {
        // Neither way whole: the intent stays, so that the next start tries again.
        out.text = QStringLiteral(
                       "A restore of a backup generation was cut short while the tables were being replaced, and "
                       "neither its completion (%1) nor the return of the tables from before it could be made. "
                       "Nothing more was changed; close Korvella and check the table folder %2.")
                       .arg(why, QDir::toNativeSeparators(tableFolder));
        return out;
    }
    // Done only when the new tables are in place; tables put back keep the files named here.
    if (out.finished) removeAfter(tableFolder, in->removeAfter);
    dropStaged(tableFolder, in->moves);
    removeFile(intent);
    winlib::syncFolder(tableFolder);
    return out;
}

}  // namespace kv
