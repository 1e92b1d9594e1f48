#pragma once
// The application object: the one object of the run that carries the program-wide values.
// Folder fields are native and end in '/' (see common/files.h); code joins names to them directly.
//
// The program's own names (KELTOPAPP, KELTXT, KELADDSLASH ...) are global and spelled as the
// program always spelled them; helpers added on this platform live in namespace kv (common) and
// winlib (platform/winlib).
#include <QPointer>
#include <QString>
#include <memory>

#include "winlib/inifile.h"

class QPrinter;
class QWidget;
class EDITSTRSRV;

class KELTOPAPP {
public:
    virtual ~KELTOPAPP();

    QString GLOCDBFFILESPATH;                    // table folder: GLOCPROGRAMDIR + "DBFFiles/"
    QString GLOCPROGRAMDIR;                      // program folder
    std::shared_ptr<winlib::IniFile> GLOOINIFILE;  // Korvella.INI in the program folder
    std::shared_ptr<QPrinter> GLOOPRINTDEV;
    QString GLOCLANGUAGE;                        // "E", "F" or "S"
    QString GLOCTEMPDIR;                         // GLOCPROGRAMDIR + "Temp/"
    std::shared_ptr<EDITSTRSRV> GLOOEDITSTRSRV;  // the open input-history server, or none
    QPointer<QWidget> GLOOSHELL;                 // the main window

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

// The application class of the program. Start-up extends it; this much is what the common
// functions and their tests need: settings file, program folder, language and language library.
class MYAPP : public KELTOPAPP {
public:
    QString GLOCLANGUAGEDLL;     // "KVENGLISH.DLL", "KVFRENCH.DLL" or "KVSPANISH.DLL"
    QString GLOCEXTERNALVIEWER;
    QString GLOCCOLDTIMESTAMP;
    bool GLOLUSELASTSAVEVALUES = false;

    // Settings file, program folder, language letter and language library; false only when the
    // library could not be loaded (the user has been told).
    virtual bool INITIALIZE();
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

// Loads the language library of the letter from the program folder into LanguageLibraryHandle.
// On failure shows the fixed error message that names the file and returns false. A letter that
// is none of "E", "F", "S" loads nothing and returns true.
bool loadLanguageLibrary(const QString& letter, QString* dllName = nullptr);

}  // namespace kv
