#include "shell/upkeep_integrity.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <algorithm>

#include <memory>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/strings.h"
#include "common/texts.h"
#include "ui/logwindow.h"
#include "ui/pump.h"
#include "upkeep_run.h"
#include "winlib/system.h"
#include "xbase/dbf.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kv::upkeep {

namespace {

constexpr char kCrLf[] = "\r\n";
// Unreadable memos told one by one in a box; the rest go to a log window.
constexpr int kMemoBoxes = 10;

QPointer<LOGWINDOW> memoLog;

const QString kNoRealDbf =
    QStringLiteral("This is no real DBF file! / Ce n'est pas un vrai fichier DBF! / Geen echt DBF bestand!");

void tellMissingOrLocked(const QString& path) {
    KELERRORBOX(KELTXT(3546) + QStringLiteral(". ") + KELTXT(4094) + QStringLiteral(": ") + path);
}

void tellNotValid(const QString& path, const QString& why) {
    KELERRORBOX(path + QLatin1String(kCrLf) + kNoRealDbf + (why.isEmpty() ? QString() : QLatin1String(kCrLf) + why));
}

quint64 le(const QByteArray& b, int at, int width) {
    quint64 v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The header values the repair rule needs, in 64 bits. Empty when the rule can give a sound count,
// else why not: no record length, a header length below one field, a file shorter than its
// header, or a count whose length does not fit a 32-bit file offset.
QString headerProblem(const QString& path) {
    QFile f(kv::nativePath(path));
    if (!f.open(QIODevice::ReadOnly)) return f.errorString();
    const QByteArray h = f.read(12);
    const quint64 size = quint64(f.size());
    if (h.size() < 12) return QStringLiteral("The file is shorter than a table header.");
    const quint64 count = le(h, 4, 4), headerLength = le(h, 8, 2), recordLength = le(h, 10, 2);
    if (recordLength == 0) return QStringLiteral("The header gives a record length of 0.");
    if (headerLength < 65) return QStringLiteral("The header length is too small.");
    if (size < headerLength) return QStringLiteral("The file is shorter than its header.");
    if (headerLength + recordLength * count + 1 > 0xFFFFFFFFull)
        return QStringLiteral("The header counts more records than a table file can hold.");
    return QString();
}

// The safety copy's four files, any letter case, so that no file of an older copy of that
// number stays beside a new one.
void eraseCopy(const QString& copyPath) {
    if (copyPath.isEmpty()) return;
    const QString folder = KELEXTRACTFILEPATH(copyPath);
    const QString stem = KELBASENAMEOFPATH(KELEXTRACTFILENAME(copyPath));
    detail::removeTableFiles(
        folder, stem, {QStringLiteral("DBF"), QStringLiteral("FPT"), QStringLiteral("CDX"), QStringLiteral("IA")});
}

// The settings key advances before the copy is made, whatever comes of it.
QString takeSafetyCopyNumber() {
    winlib::IniFile* ini = KELAPPOBJ() ? KELAPPOBJ()->GLOOINIFILE.get() : nullptr;
    const QString stored = ini ? ini->readString(ini::kDefault, ini::kFileTempBackUpSeqNr) : QString();
    const QString nn = nextSequenceNumber(stored, 10);
    if (ini) ini->writeString(ini::kDefault, ini::kFileTempBackUpSeqNr, nn);
    return nn;
}

struct MemoPass {
    int blanked = 0;
    bool logged = false;  // this pass opened the log window
    QStringList unblankable;  // fields whose empty text could not be written
};

// Every memo field of every record, deleted ones too, read under an error guard; what cannot be
// read is blanked. The first few are told in a box, the rest go to a log window.
MemoPass blankUnreadableMemos(QWidget* owner, xb::Table& t, const QString& tablePath) {
    MemoPass pass;
    xb::SettingGuard<bool> showDeleted(xb::settings().deletedHidden, false);
    std::vector<std::size_t> memoFields;
    for (std::size_t i = 1; i <= t.fieldCount(); ++i)
        if (t.fieldType(i) == 'M') memoFields.push_back(i);
    const uint32_t count = t.recCount();
    for (uint32_t r = 1; r <= count; ++r) {
        t.goTo(r);
        for (std::size_t field : memoFields) {
            try {
                (void)t.getMemo(field);
                continue;
            } catch (const std::exception&) {}
            const QString name = QString::fromStdString(t.fieldName(field));
            const QString where =
                QStringLiteral(" RecordNo: ") + QString::number(r) + QStringLiteral(" - ") + KELTXT(3550) + name;
            try {
                t.putString(field, "");
                t.commit();
            } catch (const std::exception& e) {
                pass.unblankable << where + QStringLiteral(": ") + QString::fromStdString(e.what());
                continue;
            }
            ++pass.blanked;
            if (pass.blanked <= kMemoBoxes) {
                KELWARNINGBOX(KELTXT(3549), where);
            } else {
                if (pass.blanked == kMemoBoxes + 1) {
                    if (memoLog && memoLog->isClosed()) delete memoLog.data();
                    memoLog = new LOGWINDOW(owner);
                    memoLog->setCAPTION(KELTXT(3549));
                    memoLog->setCMESSAGE(QString());
                    if (KELAPPOBJ()) memoLog->CLANGUAGE = KELAPPOBJ()->GLOCLANGUAGE;
                    memoLog->CLOGNAME =
                        (KELAPPOBJ() ? KELAPPOBJ()->GLOCTEMPDIR : QString()) + QStringLiteral("memofields.LOG");
                    memoLog->show();
                    memoLog->ADDLOGLINE(tablePath);
                    pass.logged = true;
                }
                if (memoLog) memoLog->ADDLOGLINE(where, true);
                // Closing the log window gives its owner back; the run is not over yet.
                if (owner) owner->setEnabled(false);
            }
            ui::pump();
        }
    }
    return pass;
}

// Only the test that opened the log closes it; a log still open from an earlier table is not this one's.
void closeMemoLog(const MemoPass& pass, const QString& copyPath) {
    if (!pass.logged || !memoLog || memoLog->isClosed()) return;
    const int blanked = pass.blanked;
    memoLog->ADDLOGLINE(QString::number(blanked) + KELTXT(3553) + copyPath);
    memoLog->LCONFIRM = false;
    memoLog->setCMESSAGE(KELTXT(4113));
    memoLog->ACTIVATESAVELOGBUTTON();
    KELDONEBEEP();
}

}  // namespace

LOGWINDOW* lastMemoLog() { return memoLog.data(); }

QString nextSequenceNumber(const QString& stored, int wrapAt) {
    const QString s = stored.trimmed();
    int n = 1;
    if (!s.isEmpty() && s.size() <= 2 &&
        std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        n = s.toInt() + 1;
        if (n >= wrapAt || n < 1) n = 1;
    }
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

TestResult testTable(QWidget* owner, const QString& dbfPath) {
    detail::WaitRun run(owner, KELTXT(3546), KELTXT(3548) + QLatin1String(kCrLf) + dbfPath);

    // Missing, locked, not a table, or a header for which no sound count exists: nothing changes.
    if (!KELFILEEXISTS(dbfPath) || !KELISLOCKPOSSIBLE(dbfPath)) {
        tellMissingOrLocked(dbfPath);
        return TestResult::NotTested;
    }
    if (!KELISVALIDFOXPRODBF(dbfPath)) return TestResult::NotTested;
    if (const QString why = headerProblem(dbfPath); !why.isEmpty()) {
        tellNotValid(dbfPath, why);
        return TestResult::NotTested;
    }
    // One exclusive hold from here through the repair; the open itself writes nothing.
    const QString native = kv::nativePath(KELREPLACEEXT(dbfPath, QStringLiteral("DBF")));
    xb::Table table(QFile::encodeName(native).toStdString(), {xb::OpenMode::Exclusive, false, true});
    if (!table.used()) {
        if (!KELISLOCKPOSSIBLE(dbfPath)) tellMissingOrLocked(dbfPath);
        else tellNotValid(dbfPath, QString::fromStdString(table.errorMessage()));
        return TestResult::NotTested;
    }

    // The safety copy, before any change; without it nothing is changed.
    const QString tempDir = KELAPPOBJ() ? KELAPPOBJ()->GLOCTEMPDIR : QString();
    const QString nn = takeSafetyCopyNumber();
    const QString copyPath = tempDir + nn + KELEXTRACTFILENAME(dbfPath);
    eraseCopy(copyPath);
    QString copyWhy;
    if (tempDir.isEmpty() || !QDir().mkpath(tempDir) || !KELCREATEBACKUP(dbfPath, tempDir, nn, &copyWhy)) {
        eraseCopy(copyPath);
        KELERRORBOX(
            KELTXT(3546) + QStringLiteral(". ") + dbfPath + QLatin1String(kCrLf) +
            (copyWhy.isEmpty() ? QString() : copyWhy + QLatin1String(kCrLf)) +
            QStringLiteral("The safety copy could not be made in ") + tempDir +
            QStringLiteral(" ; the file has not been tested or changed. / La copie de sécurité n'a pas pu être faite; "
                           "le fichier n'a pas été contrôlé ni modifié. / De veiligheidskopie kon niet gemaakt worden; "
                           "het bestand werd niet gecontroleerd of gewijzigd."));
        return TestResult::NotTested;
    }

    bool damaged = false;
    ui::pump();
    try {
        const xb::HeaderRepair header = table.repairHeader();
        damaged = header.damaged;
    } catch (const std::exception& e) {
        tellNotValid(dbfPath, QString::fromStdString(e.what()));
        eraseCopy(copyPath);
        return TestResult::NotTested;
    }

    MemoPass memos;
    if (table.hasMemo()) {
        run.setMessage(KELTXT(3554) + QLatin1String(kCrLf) + KELREPLACEEXT(dbfPath, QStringLiteral("FPT")));
        try {
            if (table.checkMemo().damaged) {
                damaged = true;
                table.recoverMemo();
            }
        } catch (const std::exception& e) {
            damaged = true;
            memos.unblankable << QString::fromStdString(e.what());
        }
        MemoPass pass = blankUnreadableMemos(owner, table, dbfPath);
        memos.blanked = pass.blanked;
        memos.logged = pass.logged;
        memos.unblankable << pass.unblankable;
        if (memos.blanked > 0) damaged = true;
    }
    table.close();
    closeMemoLog(memos, copyPath);

    if (!memos.unblankable.isEmpty())
        KELERRORBOX(dbfPath + QLatin1String(kCrLf) + memos.unblankable.join(QLatin1String(kCrLf)));
    if (!damaged) {
        eraseCopy(copyPath);
        return TestResult::Sound;
    }
    if (memos.blanked == 0) {
        KELINFOBOX(KELTXT(3546), KELTXT(3551) + copyPath);
    } else {
        KELINFOBOX(KELTXT(3546),
                   KELTXT(3552) + QLatin1String(kCrLf) + QString::number(memos.blanked) + KELTXT(3553) + copyPath);
    }
    return TestResult::Repaired;
}

bool testCorruption(QWidget* owner, const QString& dbfPath) {
    return testTable(owner, dbfPath) == TestResult::Repaired;
}

bool testAllFilesCorruption(QWidget* owner, bool* allSound) {
    static const char* const kTables[] = {"CAVEMAIN.DBF",  "CAVETOPO.DBF", "CAVEIMAG.DBF", "CAVEDOCS.DBF",
                                          "COUNTRIES.DBF", "PERSPECT.DBF", "TYPEENTR.DBF", "CORSYS.DBF"};
    bool damage = false, sound = true;
    for (const char* name : kTables) {
        const TestResult r = testTable(owner, detail::tableFolder() + QLatin1String(name));
        damage = damage || r == TestResult::Repaired;
        sound = sound && r == TestResult::Sound;
    }
    if (allSound) *allSound = sound;
    return damage;
}

}  // namespace kv::upkeep
