#pragma once
// The commands on the caves selected in the cave table window, one function per command method:
//   PBDELETE     -> deleteSelectedCaves(window)
//   PBAFDRUKKEN  -> printSelectedCaves(window)
//   MAILEN       -> mailSelectedCave(window)
//   PBTEXTEXPORT -> exportSelectedCaves(window)
// They work on the window's grid, its cave server and its link servers, and hand the work over to
// the print, e-mail and export windows, which open through one factory (see OutputWindows below).
//
// Delete takes a cave whole or not at all: the cave record and every link record of it are locked
// before anything changes; when one lock fails the cave, its links and their files stay as they
// are. Then, link by link: its file to the trash (on request), the link deleted, committed and
// unlocked; the cave record last. A journal in the table folder names the caves in progress, so a
// run killed within a cave is finished by the next delete or the next open of the window. A file goes only to the trash (never deleted outright, so where
// there is no trash it stays), and only a file: an empty name, a folder, a link to a folder, a web
// link and a path that names no place here are left alone.
#include <QString>

#include <functional>

class CAVEBROWSERWIN;
class DBSERVER;

namespace kv::cave {

void deleteSelectedCaves(CAVEBROWSERWIN& window);
// Finishes the deletes of runs killed part way (their journals in the table folder): each cave of
// which anything went goes whole, with its links. The journals finished (and removed).
int finishInterruptedDeletes(CAVEBROWSERWIN& window);
// Fills CAPRINT.DBF with the keys of the selected caves, under a progress window with Abort, and
// opens AFDRUKWIN with the mode "OVZ" + the number of rows written.
void printSelectedCaves(CAVEBROWSERWIN& window);
// Exactly one selected cave: CAPRINT.DBF holds its key, then SENDMAILWIN opens on the grid's server.
void mailSelectedCave(CAVEBROWSERWIN& window);
void exportSelectedCaves(CAVEBROWSERWIN& window);

// ---- the print, e-mail and export windows
// What an output window is handed: always its owner; AFDRUKWIN the print mode ("OVZ3"), SENDMAILWIN
// the cave server standing on the cave to mail. TEXTEXPORTWIN reads the owner's grid and link
// servers itself.
struct OutputRequest {
    CAVEBROWSERWIN* owner = nullptr;
    QString mode;
    DBSERVER* server = nullptr;
};
using OutputWindowOpener = std::function<void(const OutputRequest&)>;

class OutputWindows {
public:
    // The opener of the window of that class name ("AFDRUKWIN", "SENDMAILWIN", "TEXTEXPORTWIN");
    // an empty one puts the stand-in back.
    static void setOpener(const QString& window, OutputWindowOpener opener);
    // Creates and shows the window through its opener, or the stand-in: an information box captioned
    // with the window's name that says what it was handed (the mode, the cave key, the count of
    // selected caves).
    static void open(const QString& window, const OutputRequest& request);
};

}  // namespace kv::cave
