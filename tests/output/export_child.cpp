// A second process that exports every cave of a program folder: for the full-disk and kill tests.
// Arguments: the program folder, the kind (its number), the destination. Prints the end, the boxes
// and the last log line.
#include <QFile>

#include <cstdio>

#include "export_fixture.h"

namespace exporttest {
namespace {

// Returns 2 when an argument is missing and 0 once the run has ended, whatever its outcome: the
// outcome itself travels in the printed "end" line. The folder is passed without its closing
// slash, which is added here.
int exportRun(int argc, char** argv) {
    if (argc < 4) return 2;
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    const QString home = QString::fromLocal8Bit(argv[1]) + u'/';
    app->GLOCPROGRAMDIR = home;
    app->GLOCTEMPDIR = home + QStringLiteral("Temp/");
    app->GLOCLANGUAGE = QStringLiteral("E");
    kvtest::UsingLanguage english("KVEnglish.DLL");
    xb::settings().defaultFolder = QFile::encodeName(home + QStringLiteral("DBFFiles/")).toStdString();
    kv::setCoordConvertFolder([] { return QStringLiteral(KV_SOURCE_DIR "/data"); });
    winlib::ModalScript boxes;
    // Declared outside the block below because they are printed after the table servers have
    // closed.
    int end = -1;
    std::vector<RecordedLog::Line> lines;
    {
        // The servers live in this inner block so that they are destroyed before the application
        // object is released at the end.
        CAVEMAINSRV caves;
        CAVEIMAGSRV images;
        CAVETOPOSRV topos;
        CAVEDOCSSRV docs;
        images.SETORDER(QStringLiteral("CaveImagX1"));
        topos.SETORDER(QStringLiteral("CaveTopoX1"));
        docs.SETORDER(QStringLiteral("CaveDocsX1"));
        bool finished = false;
        int row = 0;
        kv::output::ExportSources s{&caves, &images, &topos, &docs, {}, {}};
        const int count = caves.RECCOUNT();
        // Rows count from 1 and 0 ends the walk. With three records the calls give 1, 2, 3, then
        // 0, and further nextRow calls stay at 0; an empty table gives 0 at once.
        s.firstRow = [&row, count] { return count > 0 ? (row = 1) : 0; };
        s.nextRow = [&row, count] { return row < count ? ++row : 0; };
        kv::output::ExportHooks hooks;
        hooks.openLog = [&](const QString&, const QString&) {
            return std::unique_ptr<kv::output::ExportLog>(std::make_unique<RecordedLog>(lines, finished, 0));
        };
        end = int(kv::output::runExport(ExportKind(std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]), {}, s, hooks));
    }
    std::printf("end %d\n", end);
    for (const winlib::AskedBox& b : boxes.boxes()) std::printf("box %s\n", b.request.text.toUtf8().constData());
    // The log may have no lines, and back() on an empty vector is undefined.
    if (!lines.empty())
        std::printf("last %s %s\n", lines.back().error ? "error" : "plain", lines.back().text.toUtf8().constData());
    // Output to a pipe is block buffered, so the report is pushed out before the teardown.
    std::fflush(stdout);
    kv::setCoordConvertFolder(nullptr);
    kv::releaseAppObject();
    return 0;
}
const kvtest::ChildCommand kExportRun("export-run", exportRun);

}  // namespace
}  // namespace exporttest
