#include "common/appobject.h"
#include "common/editstr.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "common/thumbnailcache.h"
#include "shell/upkeep_integrity.h"
#include "tables/definitions.h"
#include "ui/pump.h"
#include "upkeep_run.h"
#include "winlib/memstats.h"
#include "winlib/modal.h"

namespace kv::upkeep {

namespace {

// The window library's plain error box, owned by the main window.
void ownedErrorBox(QWidget* owner, const QString& text) {
    winlib::BoxRequest r;
    r.caption = QStringLiteral("Error");
    r.text = text;
    r.icon = winlib::BoxIcon::Error;
    r.owner = owner;
    winlib::messageBox(r);
}

// The fixed text names both causes a failure may have; the run adds the one the table layer found.
QString failure(const char* name, const std::string& why) {
    return QLatin1String(name) + KELTXT(3516) +
           (why.empty() ? QString() : QStringLiteral("\r\n") + QString::fromStdString(why));
}

}  // namespace

void callReindex(QWidget* owner) {
    struct Step {
        bool (*reindex)();
        const char* name;
    };
    static const Step kSteps[] = {{REINDEXCAVEMAIN, "CAVEMAIN.DBF "},   {REINDEXCAVEIMAG, "CAVEIMAG.DBF "},
                                  {REINDEXCOUNTRIES, "COUNTRIES.DBF "}, {REINDEXCAVETOPO, "CAVETOPO.DBF "},
                                  {REINDEXCAVEDOCS, "CAVEDOCS.DBF "},   {REINDEXTYPEENTR, "TYPEENTR.DBF "},
                                  {REINDEXPERSPECT, "PERSPECT.DBF "},   {REINDEXCORSYS, "CORSYS.DBF "}};
    bool failed = false;
    {
        detail::WaitRun run(owner, KELTXT(4199), KELTXT(4200));
        ui::pump();
        for (const Step& s : kSteps) {
            const bool ok = s.reindex();
            if (!ok) {
                ownedErrorBox(owner, failure(s.name, kv::lastDefinitionError()));
                failed = true;
            }
            // The cache files are named by the packed records' numbers.
            if (ok && s.reindex == REINDEXCAVEIMAG) kv::emptyThumbnailCache();
        }
        if (!(KELAPPOBJ() && KELAPPOBJ()->EDITSTRSRVREINDEX())) {
            KELERRORBOX(failure("EDITSTR.DBF ", kv::lastEditStrReindexError()));
            failed = true;
        }
    }
    winlib::returnFreedMemory();  // the index builders' threads freed far more than the program keeps
    if (failed) KELERRORBOX(KELTXT(3517));
    else KELINFOBOX(KELTXT(3514), KELTXT(3518));
}

void onCallReindex(QWidget* owner) {
    if (!KELPROCEED(KELTXT(3514), KELTXT(3515))) return;
    // "No corruption" only for a cave table that was tested and found sound; a locked or missing
    // one has had its own box.
    if (testTable(owner, detail::tableFolder() + QStringLiteral("CAVEMAIN.DBF")) == TestResult::Sound)
        KELINFOBOX(KELTXT(3546), KELTXT(3547));
    callReindex(owner);
}

}  // namespace kv::upkeep
