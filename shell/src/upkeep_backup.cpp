#include <QDir>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "shell/upkeep_integrity.h"
#include "ui/pump.h"
#include "upkeep_run.h"

namespace kv::upkeep {

namespace {
const char* const kBackupTables[] = {"CaveMain",  "CaveImag", "CaveTopo", "CaveDocs",
                                     "Countries", "Perspect", "TypeEntr", "Corsys"};
QString& lastBackupCause() {
    static QString cause;
    return cause;
}
}  // namespace

bool createKvFileBackup(QWidget* owner) {
    const auto& kTables = kBackupTables;
    MYAPP* app = KELAPPOBJ();
    if (!app) return false;
    bool result = true;
    lastBackupCause().clear();
    const QString folder = app->GLOCPROGRAMDIR + QStringLiteral("KVSave/");
    if (!KELISDIR(folder)) QDir().mkpath(folder);
    detail::WaitRun run(owner, KELTXT(4199), KELTXT(4207));
    ui::pump();

    winlib::IniFile* ini = app->GLOOINIFILE.get();
    const QString nn = nextSequenceNumber(ini ? ini->readString(ini::kDefault, ini::kFileBackUpSeqNr) : QString(), 15);
    if (ini) ini->writeString(ini::kDefault, ini::kFileBackUpSeqNr, nn);

    // The generation this number held fourteen runs ago goes first, whole, so that no file of it
    // stays beside the new one (a table or an index missing now would otherwise leave its old copy).
    const QStringList all = {QStringLiteral("DBF"), QStringLiteral("FPT"), QStringLiteral("CDX"), QStringLiteral("IA")};
    for (const char* stem : kTables)
        if (!detail::removeTableFiles(folder, nn + QLatin1String(stem), all)) result = false;

    // Without the folder no copy can be made (and the copies would each say so in a box).
    if (!KELISDIR(folder)) return false;
    const QString tables = detail::tableFolder();
    for (const char* stem : kTables) {
        QString why;
        if (!KELCREATEBACKUP(tables + QLatin1String(stem) + QStringLiteral(".DBF"), folder, nn, &why)) {
            result = false;
            if (lastBackupCause().isEmpty()) lastBackupCause() = why;
        }
        ui::pump();
    }
    return result;
}

void createBackupOnExit(QWidget* owner) {
    MYAPP* app = KELAPPOBJ();
    if (!app) return;
    const QString now = KELGETTIMESTAMP(detail::tableFolder() + QStringLiteral("cavemain.dbf"));
    if (now.isEmpty() || now == app->GLOCCOLDTIMESTAMP) return;
    bool whole = false;
    {
        detail::WaitRun run(owner, KELTXT(4199), KELTXT(4207));
        whole = createKvFileBackup(owner);
    }
    if (whole) return;
    // A generation that lacks a table or a memo file would be offered for a restore as if whole:
    // its files go, and the user is told once.
    const QString folder = app->GLOCPROGRAMDIR + QStringLiteral("KVSave/");
    const QString nn =
        app->GLOOINIFILE ? app->GLOOINIFILE->readString(ini::kDefault, ini::kFileBackUpSeqNr) : QString();
    if (nn.size() == 2)
        for (const char* stem : kBackupTables)
            detail::removeTableFiles(
                folder, nn + QLatin1String(stem),
                {QStringLiteral("DBF"), QStringLiteral("FPT"), QStringLiteral("CDX"), QStringLiteral("IA")});
    const QString cause = lastBackupCause();
    KELERRORBOX(
        QStringLiteral("The backup copy %1 of the tables could not be made whole in %2 (%3); its "
                       "files have been removed, the earlier copies are kept.")
            .arg(nn, QDir::toNativeSeparators(folder), cause.isEmpty() ? QStringLiteral("is the disk full?") : cause));
}

}  // namespace kv::upkeep
