#pragma once
// Quick positioning of the cave grid: the grid goes to the first cave whose number (tag CaveMainX1)
// or name (CaveMainX4) begins with a text. A second server on the cave table does the seek, with the
// grid server's filter but not its record filter (a super search), so a cave the grid does not
// show is refused by the grid's checked go-to.
//   the window's SLESEARCH(edit)  -> kv::cave::SLESEARCH(grid, edit)
// or, with a second server of its own, quickPosition(grid, second, searchTag(name), text).
#include <QString>

class DBSERVER;
class KELBROWSER;
class QLineEdit;

namespace kv::cave {

// What a super search shows when the full-text index cannot answer (missing, unreadable or out of
// step with the table): not "nothing found".
QString unusableIndexText();

// "CaveMainX1" for the edit SLEPOSCANUMBER, "CaveMainX4" for SLEPOSCANAME, empty for any other.
QString searchTag(const QString& editName);

// The text as the tags hold it: blanks at both ends removed, letters upper-cased by the engine's
// Windows-1252 table (as UPPER() in the key expressions: a sharp s stays a sharp s).
QString searchKey(const QString& text);

enum class SeekResult {
    Skipped,  // no tag, or a text of blanks only: nothing done, nothing shown
    Found,  // the grid stands on the cave, refreshed and focused
    NotFound,  // 4039 shown (owned by the grid's window): no key, or a cave the grid does not show
    NoServer,  // the second server is not in use or its order cannot be set (nothing shown here)
};

// Seeks searchKey(text) in `second` (a server on the cave table) after setting its order to `tag`
// (attaching CAVEMAIN when needed) and its filter to that of the grid's server; no soft seek.
// Found: the grid's checked go-to; a refusal gives 4039 like a missed key.
SeekResult quickPosition(KELBROWSER& grid, DBSERVER& second, const QString& tag, const QString& text);

// The whole search of one of the two edits: the edit's text trimmed and put back, a CAVEMAINSRV of
// its own (4023 + CR LF + 4024 + "CAVEMAINSRV.DBF" when it cannot be opened), quickPosition, the
// focus back in the edit when nothing was found. The server is closed before returning.
SeekResult SLESEARCH(KELBROWSER& grid, QLineEdit& edit);

}  // namespace kv::cave
