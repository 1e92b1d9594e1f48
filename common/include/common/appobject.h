#pragma once
// The application object: the one object of the run that carries the program-wide values.
// Folder fields are native and end in '/' (see common/files.h); code joins names to them directly.
//
// The program's own names (KELTOPAPP, KELTXT, KELADDSLASH ...) are global and spelled as the
// program always spelled them; helpers added on this platform live in namespace kv (common) and
// winlib (platform/winlib).
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "winlib/inifile.h"

class QPrinter;
class QWidget;
class EDITSTRSRV;

class KELTOPAPP {
public:
    virtual ~KELTOPAPP();

    QString GLOCDBFFILESPATH;  // table folder: GLOCPROGRAMDIR + "DBFFiles/"
    QString GLOCPROGRAMDIR;  // program folder
    std::shared_ptr<winlib::IniFile> GLOOINIFILE;  // Korvella.INI in the program folder
    std::shared_ptr<QPrinter> GLOOPRINTDEV;
    QString GLOCLANGUAGE;  // "E", "F" or "S"
    QString GLOCTEMPDIR;  // GLOCPROGRAMDIR + "Temp/"
    std::shared_ptr<EDITSTRSRV> GLOOEDITSTRSRV;  // the open input-history server, or none
    QPointer<QWidget> GLOOSHELL;  // the main window

    // Mode 1 lets the pending events through and returns; any other mode runs the event loop.
    int EXEC(int mode = 0);
    // The run, sent by START.
    virtual int START() { return 0; }

    // The input-history table in the table layer's default folder (common/editstr.h).
    // Makes sure table and index exist and opens GLOOEDITSTRSRV on them; true when it is open.
    bool EDITSTRSRVOPEN();
    // A new empty table with its index, then the server opened.
    bool EDITSTRSRVCREATE();
    // Packs the table and builds its index anew, then reopens the server; true also without a table.
    bool EDITSTRSRVREINDEX();
    // Closes GLOOEDITSTRSRV and sets it to none (a server whose table never opened stays).
    void EDITSTRSRVCLOSE();
};

namespace kv {
// A choice list: pairs {display text, code} in the order shown.
using ChoiceList = std::vector<std::pair<QString, QString>>;
}  // namespace kv

// The application class of the program. What needs only the settings, the files and the language
// library lives here; the program's own object (shell/) adds the start-up sequence and the choice
// lists read from the code tables.
class MYAPP : public KELTOPAPP {
public:
    QString GLOCLANGUAGEDLL;  // "KVENGLISH.DLL", "KVFRENCH.DLL" or "KVSPANISH.DLL"
    QString GLOCEXTERNALVIEWER;
    QString GLOCCOLDTIMESTAMP;
    bool GLOLUSELASTSAVEVALUES = false;

    // The active codes of the four code tables, rebuilt when the cave table window opens.
    kv::ChoiceList GLOACBCACYCODEACTIVE;
    kv::ChoiceList GLOACBCATYPEENTRACTIVE;
    kv::ChoiceList GLOACBCACORSYSACTIVE;
    kv::ChoiceList GLOACBCAPERSPECTACTIVE;
    // Here they stay empty: the code tables are read by the program's own object.
    virtual void FILLARRAYSCACYCODE() {}
    virtual void FILLARRAYSCATYPEENTR() {}
    virtual void FILLARRAYSCACORSYS() {}
    virtual void FILLARRAYSCAPERSPECT() {}
    // The 26 filterable cave fields and the 13 coordinate precisions; a new list each call.
    kv::ChoiceList FILLCBCOMPAREFIELD() const;
    kv::ChoiceList FILLCBCACORPREC() const;

    // Settings file, program folder, language letter and language library; false only when the
    // library could not be loaded (the user has been told).
    virtual bool INITIALIZE();
    // False when the file system of the table folder has less free room than twice the size of the
    // CAVE*.* files there (equal is enough).
    bool CHECKFREESPACE();
    // Seam for tests: free bytes on the file system of a folder (default winlib::freeSpace).
    std::function<qint64(const QString& folder)> freeSpaceOf;
    void GETINIVALUES();
    void UPDATERRWINI();
    // The printer set-up dialog of GLOOPRINTDEV; its result (0 without a printer).
    int PRTSETUP();
    // Moves the tables of an older version into the table folder; the program's own object does it.
    virtual void CHECKMOVEDATAFILES() {}
    // INITIALIZE, then the folders of the run; 0 when start-up may go on.
    int START() override;

protected:
    // Shown when the settings hold no valid language letter; sets GLOCLANGUAGE and the setting.
    virtual void CHOOSELANGUAGE() {}
};

// The registered application object (none before START).
MYAPP* KELAPPOBJ();

// The start function: makes the application object (a MYAPP unless one is given), registers it and
// sends it START; returns what START returned. The object stays registered afterwards.
int START();
int START(std::unique_ptr<MYAPP> app);

namespace kv {

// Registers the object without starting it (tests stand one up on a temporary program folder).
MYAPP* registerAppObject(std::unique_ptr<MYAPP> app);
// Drops the registered object.
void releaseAppObject();

// Loads the language library of the letter from kv::languageFolder() (the executable's folder) into
// LanguageLibraryHandle; *dllName gets its upper-case name first. On failure shows the fixed error
// message that names the file and returns false. A letter that is none of "E", "F", "S" loads
// nothing and returns true.
bool loadLanguageLibrary(const QString& letter, QString* dllName = nullptr);

// The visual-styles switch: on, the Fusion style; off, the Windows style where Qt has it (else the
// style stays). Nothing without a widget application.
void applyVisualStyles(bool on);

}  // namespace kv
