#include "shell/korvellaapp.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPrinter>

#include "common/files.h"
#include "common/messagebox.h"
#include "common/restoreswitch.h"
#include "common/settings.h"
#include "common/strings.h"
#include "common/texts.h"
#include "import/importrun.h"
#include "shell/hoofdshellwin.h"
#include "shell/printdevice.h"
#include "shell/splashscreen.h"
#include "shell/taalkeuzewin.h"
#include "shell/upkeep_convert.h"
#include "shell/upkeep_firstrun.h"
#include "shell/upkeep_integrity.h"
#include "shell/upkeep_sessions.h"
#include "shell/version.h"
#include "tables/choicelists.h"
#include "tables/definitions.h"
#include "winlib/modal.h"
#include "xbase/settings.h"

namespace {

// True when the folder holds the file under any spelling of its name.
bool holdsFile(const QString& folder, const QString& name) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

KORVELLAAPP::KORVELLAAPP() = default;
KORVELLAAPP::~KORVELLAAPP() = default;

HOOFDSHELLWIN* KORVELLAAPP::shell() const { return qobject_cast<HOOFDSHELLWIN*>(GLOOSHELL.data()); }

void KORVELLAAPP::setUpTableLayer() {
    xb::Settings& s = xb::settings();
    // The engine writes FoxPro-kind tables in the ANSI code page and compares keys by its own fixed
    // collation, never by the locale; no index file opens by itself.
    s.autoOpenStructural = false;
    s.memoBlockSize = 33;
    s.exclusiveDefault = false;
    s.deletedHidden = false;
    s.century = true;
    s.epoch = QDate::currentDate().year() - 50;
    s.decimalSeparator = '.';
}

void KORVELLAAPP::CHOOSELANGUAGE() {
    TAALKEUZEWIN window(nullptr);
    window.SHOW();
}

void KORVELLAAPP::CHECKMOVEDATAFILES() { kv::upkeep::checkMoveDataFiles(*this); }

void KORVELLAAPP::FILLARRAYSCACYCODE() { GLOACBCACYCODEACTIVE = kv::activeCountries(); }
void KORVELLAAPP::FILLARRAYSCATYPEENTR() { GLOACBCATYPEENTRACTIVE = kv::activeEntranceTypes(); }
void KORVELLAAPP::FILLARRAYSCACORSYS() { GLOACBCACORSYSACTIVE = kv::activeCoordinateSystems(); }
void KORVELLAAPP::FILLARRAYSCAPERSPECT() { GLOACBCAPERSPECTACTIVE = kv::activePerspectives(); }

bool KORVELLAAPP::runUpgrades(bool firstRun) {
    winlib::IniFile& ini = *GLOOINIFILE;
    HOOFDSHELLWIN* main = shell();
    auto on = [&](const QString& key) { return kv::ini::switchOn(ini.readString(kv::ini::kDefault, key)); };
    auto set = [&](const QString& key, bool done) {
        ini.writeString(kv::ini::kDefault, key, done ? QStringLiteral("0") : QStringLiteral("1"));
    };
    if (firstRun) {
        for (const QString& key : {kv::ini::kRunConvertDBF, kv::ini::kRunConvertLinks, kv::ini::kRunCorrectUppercases,
                                   kv::ini::kRunConvertLanguageInParmFiles})
            set(key, true);
        return true;
    }
    if (on(kv::ini::kRunConvertDBF)) {
        if (!main->CREATEKVFILEBACKUP()) {
            KELERRORBOX(KELTXT(3555));
            return false;
        }
        // An older cave table lacks fields its tags name: its re-index waits for the upgrade,
        // which copies in record order and needs no index.
        const bool damaged = main->TESTALLFILESCORRUPTION();
        const bool upgradeFirst = kv::upkeep::structureUpgradeNeeded();
        if (damaged && !upgradeFirst) main->CALLREINDEX();
        if (!main->CONVERTDBF(false)) return false;
        if (damaged && upgradeFirst) main->CALLREINDEX();
        set(kv::ini::kRunConvertDBF, true);
    }
    if (on(kv::ini::kRunConvertLinks)) {
        main->CONVERTLINKS();
        set(kv::ini::kRunConvertLinks, true);
    }
    if (on(kv::ini::kRunCorrectUppercases)) set(kv::ini::kRunCorrectUppercases, main->CORRECTUPPERCASES());
    if (on(kv::ini::kRunConvertLanguageInParmFiles))
        set(kv::ini::kRunConvertLanguageInParmFiles, main->CONVERTLANGUAGEINPARMFILES());
    return true;
}

int KORVELLAAPP::START() {
    setUpTableLayer();
    // Said once, before the settings, the language and the tables each fail on it in a box of their own.
    if (const QString locked = kv::upkeep::writeProtectedFolder(kv::programFolder()); !locked.isEmpty()) {
        KELERRORBOX(QStringLiteral("The folder %1 is write-protected: Korvella keeps its tables and settings there and "
                                   "cannot run from it. / Le dossier %1 est protégé en écriture: Korvella y garde ses "
                                   "fichiers et ne peut pas démarrer.")
                        .arg(QDir::toNativeSeparators(locked)));
        return 1;
    }
    if (!INITIALIZE()) return 1;

    auto* main = new HOOFDSHELLWIN(nullptr);
    GLOOSHELL = main;
    main->setWindowTitle(main->windowTitle() + QStringLiteral("  Version: ") + VERSIONINFO());
    main->show();

    // The main window shows first, so a second copy is seen until its message is confirmed.
    if (KELALREADYRUNNING(mutexName)) {
        KELERRORBOX(KELTXT(3501));
        delete main;
        return 1;
    }

    if (kv::ini::readSwitch(*GLOOINIFILE, kv::ini::kDefault, kv::ini::kShowSplashscreen)) {
        auto* splash = new SPLASHSCREEN(nullptr);
        splash->SHOW();
    }

    GLOCDBFFILESPATH = GLOCPROGRAMDIR + QStringLiteral("DBFFiles/");
    xb::settings().defaultFolder = QFile::encodeName(GLOCDBFFILESPATH).toStdString();
    CHECKMOVEDATAFILES();
    if (!CHECKFREESPACE()) {
        KELERRORBOX(KELTXT(3558));
        delete main;
        return 1;
    }
    GLOCTEMPDIR = GLOCPROGRAMDIR + QStringLiteral("Temp/");
    if (!KELISDIR(GLOCTEMPDIR)) QDir().mkpath(GLOCPROGRAMDIR + QStringLiteral("Temp"));
    // An import killed half-way is undone before anything reads the tables.
    if (QString why; !kv::import::recoverInterruptedImport(GLOCTEMPDIR, &why)) KELERRORBOX(why);
    // So is a restore killed while it replaced the tables; what it put in place is re-indexed and
    // brought to the current structure by this start's own steps.
    if (const kv::SettledRestore settled = kv::settleInterruptedRestore(GLOCDBFFILESPATH); settled.found) {
        if (settled.finished || settled.putBack) {
            GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kReindexAtStart, QStringLiteral("1"));
            GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kRunConvertDBF, QStringLiteral("1"));
        }
        KELWARNINGBOX(QStringLiteral("Korvella"), settled.text);
    }
    GETINIVALUES();
    UPDATERRWINI();

    const QString tableFolder = QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder));
    bool firstRun = false;
    const bool remade = kv::upkeep::repairHalfMadeFirstRun();
    if (!main->CHECKFILESPRESENCE()) {
        // A cave table that was there before and is missing now (a folder emptied, a drive not
        // connected) is said, and the new tables are made only when the user says so.
        QString expected;
        if (!remade && !holdsFile(tableFolder, QStringLiteral("CAVEMAIN.DBF"))) {
            const bool ran = GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kRunConvertDBF).trimmed() == u"0";
            expected = kv::upkeep::tablesExpected(ran, GLOCPROGRAMDIR);
        }
        winlib::BoxRequest box;
        box.caption = KELTXT(3504);
        box.text = KELTXT(3505) + u' ' + KELTXT(3506);
        if (!expected.isEmpty())
            box.text = QStringLiteral(
                           "The table folder %1 holds no cave table, but %2. If the tables are on a drive that is "
                           "not connected, or were moved, answer No and put them back.")
                           .arg(QDir::toNativeSeparators(tableFolder), expected) +
                       QStringLiteral("\r\n\r\n") + box.text;
        box.icon = winlib::BoxIcon::Warning;
        box.buttons = {winlib::BoxYes, winlib::BoxNo};
        box.defaultButton = expected.isEmpty() ? winlib::BoxYes : winlib::BoxNo;
        box.escapeButton = winlib::BoxNo;
        box.owner = main;
        if (winlib::messageBox(box) != winlib::BoxYes) {
            delete main;
            return 1;
        }
        // A run that had its cave table already is no first run: its pending upgrades still run.
        const bool hadCaveTable = holdsFile(tableFolder, QStringLiteral("CAVEMAIN.DBF"));
        kv::upkeep::beginFirstRun();
        if (!main->CREATEFILES()) {
            delete main;
            return 1;
        }
        firstRun = !hadCaveTable;
        if (main->IMPORTDEMOCAVE()) KELINFOBOX(KELTXT(3537), KELTXT(3538));
    }

    if (!runUpgrades(firstRun)) {
        delete main;
        return 1;
    }
    kv::upkeep::endFirstRun();

    winlib::IniFile& ini = *GLOOINIFILE;
    // The key is shared by every session on the folder; the sessions' marks tell whose run it was.
    // A session still running holds the tables and set the key itself: no repair under it (a
    // crashed session's mark stays for a later start).
    const kv::upkeep::SessionsFound sessions = kv::upkeep::openSession(GLOCPROGRAMDIR);
    // What a killed session of ours left goes only while no other session may be writing it.
    if (!sessions.running) kv::upkeep::removeOurLeftovers(GLOCPROGRAMDIR, tableFolder);
    const bool repair = kv::ini::readSwitch(ini, kv::ini::kDefault, kv::ini::kReindexAtStart) || sessions.crashed;
    if (repair && !sessions.running) {
        KELINFOBOX(KELTXT(3508), KELTXT(3507));
        // "All O.K." only when every table was tested and found sound.
        bool allSound = false;
        kv::upkeep::testAllFilesCorruption(main, &allSound);
        if (allSound) KELINFOBOX(KELTXT(3546), KELTXT(3547));
        main->CALLREINDEX();
        kv::upkeep::clearEndedSessions();
    } else if (!sessions.running) {
        // A damaged cave index is not used by anyone; rebuilt here, while nobody else has the table,
        // and said once.
        if (const std::string said = kv::rebuildRefusedCaveIndex(); !said.empty())
            KELWARNINGBOX(KELTXT(3508), QString::fromStdString(said));
    }
    ini.writeString(kv::ini::kDefault, kv::ini::kReindexAtStart, QStringLiteral("1"));

    GLOOPRINTDEV = kv::makePrintDevice();
    GLOCCOLDTIMESTAMP = KELGETTIMESTAMP(tableFolder + QStringLiteral("cavemain.dbf"));

    // The re-index may have opened the input history already; one server stays open.
    EDITSTRSRVCLOSE();
    EDITSTRSRVOPEN();

    if (KELISDRIVEREMOVABLE(GLOCPROGRAMDIR)) KELWARNINGBOX(QStringLiteral("WARNING"), KELTXT(3560));

    const int result = messageLoop ? messageLoop() : EXEC();
    return result;
}
