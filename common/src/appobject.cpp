#include "common/appobject.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyleFactory>

#include "common/files.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/translations.h"
#include "winlib/fileops.h"
#include "winlib/modal.h"
#include "winlib/pump.h"
#include "winlib/system.h"
#include "xbase/settings.h"

namespace {

std::unique_ptr<MYAPP>& registered() {
    static std::unique_ptr<MYAPP> app;
    return app;
}

}  // namespace

KELTOPAPP::~KELTOPAPP() = default;

int KELTOPAPP::EXEC(int mode) {
    if (!QCoreApplication::instance()) return 0;
    if (mode == 1) {
        winlib::pumpEvents();
        return 0;
    }
    return QCoreApplication::exec();
}

bool MYAPP::INITIALIZE() {
    namespace ini = kv::ini;
    ini::reportProblems();
    // The settings file lives in the program folder; no older copy is looked for in a Windows folder.
    GLOOINIFILE = std::make_shared<winlib::IniFile>(kv::programFolder() + ini::kKorvellaIni);
    winlib::IniFile& settings = *GLOOINIFILE;
    settings.deleteEntry(ini::kDefault, ini::kProgramDir);
    settings.deleteEntry(ini::kDefault, ini::kTempDir);
    settings.deleteEntry(ini::kFileLocations, ini::kDBFFiles);
    GLOCPROGRAMDIR = kv::programFolder();

    GLOCLANGUAGE = settings.readString(ini::kDefault, ini::kLanguage).trimmed();
    if (!ini::validLanguage(GLOCLANGUAGE)) CHOOSELANGUAGE();
    if (!kv::loadLanguageLibrary(GLOCLANGUAGE, &GLOCLANGUAGEDLL)) return false;

    if (ini::readSwitch(settings, ini::kDefault, ini::kUseXPThemes)) {
        settings.writeString(ini::kDefault, ini::kUseXPThemes, QStringLiteral("1"));
        kv::applyVisualStyles(true);
    } else {
        kv::applyVisualStyles(false);
    }
    settings.writeString(ini::kDefault, ini::kKorvellaVersion, ini::kVersionText);
    return true;
}

bool MYAPP::CHECKFREESPACE() {
    // The tables are where bare names open: the table folder, or the program folder for a run
    // whose move of older tables failed.
    QString folder = QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder));
    if (folder.isEmpty()) folder = GLOCDBFFILESPATH.isEmpty() ? QDir::currentPath() : GLOCDBFFILESPATH;
    if (!folder.endsWith(u'/')) folder += u'/';
    qint64 needed = 0;
    for (const QString& name : winlib::matchingEntries(folder, QStringLiteral("CAVE*.*"), true))
        needed += QFileInfo(folder + name).size();
    const qint64 free = freeSpaceOf ? freeSpaceOf(folder) : winlib::freeSpace(folder);
    // Unknown free space (-1) must not keep the user from the data.
    if (free < 0) return true;
    return free >= 2 * needed;
}

void MYAPP::GETINIVALUES() {
    namespace ini = kv::ini;
    if (!GLOOINIFILE) return;
    winlib::IniFile& settings = *GLOOINIFILE;
    GLOLUSELASTSAVEVALUES = ini::readSwitch(settings, ini::kDefault, ini::kUseLastSaveValues);
    if (GLOLUSELASTSAVEVALUES) settings.writeString(ini::kDefault, ini::kUseLastSaveValues, QStringLiteral("1"));
    GLOCEXTERNALVIEWER = settings.readString(ini::kDefault, ini::kExternalViewer);
}

void MYAPP::UPDATERRWINI() {
    namespace rrw = kv::rrw;
    if (GLOCPROGRAMDIR.isEmpty()) return;
    // Written afresh at every start; the report runtime reads native paths here, so the folders
    // keep their '/' form.
    winlib::IniFile file(GLOCPROGRAMDIR + rrw::kRrwIni);
    const QString values[][2] = {
        {rrw::kProgDir32, GLOCPROGRAMDIR},      {rrw::kDataDir, GLOCPROGRAMDIR + QStringLiteral("DBFFiles")},
        {rrw::kImgDir, GLOCPROGRAMDIR},         {rrw::kShowsplash, QStringLiteral("0")},
        {rrw::kIndExt, QStringLiteral("CDX")},  {rrw::kPrinter, QString()},
        {rrw::kPDFDriver, QStringLiteral("0")},  // every system here is later than XP
    };
    for (const auto& [key, value] : values) file.writeString(rrw::kDefaults, key, value);
}

int MYAPP::PRTSETUP() {
    if (!GLOOPRINTDEV) return 0;
    QPrintDialog dialog(GLOOPRINTDEV.get());
    return winlib::execDialog(dialog);
}

int MYAPP::START() {
    if (!INITIALIZE()) return 1;
    GLOCDBFFILESPATH = GLOCPROGRAMDIR + QStringLiteral("DBFFiles/");
    GLOCTEMPDIR = GLOCPROGRAMDIR + QStringLiteral("Temp/");
    return 0;
}

MYAPP* KELAPPOBJ() { return registered().get(); }

int START() { return START(std::make_unique<MYAPP>()); }

int START(std::unique_ptr<MYAPP> app) {
    MYAPP* a = kv::registerAppObject(std::move(app));
    return a ? a->START() : 1;
}

namespace kv {

MYAPP* registerAppObject(std::unique_ptr<MYAPP> app) {
    registered() = std::move(app);
    // Its printer and windows must go before the application's own objects do.
    static bool routineAdded = false;
    if (!routineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(releaseAppObject);
        routineAdded = true;
    }
    return registered().get();
}

void releaseAppObject() { registered().reset(); }

void applyVisualStyles(bool on) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (on) {
        QApplication::setStyle(QStringLiteral("Fusion"));
    } else if (QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive)) {
        QApplication::setStyle(QStringLiteral("Windows"));
    }
}

bool loadLanguageLibrary(const QString& letter, QString* dllName) {
    struct Choice {
        const char16_t* letter;
        const char* file;
        const char* message;
    };
    static const Choice choices[] = {
        {u"F", "KVFrench.DLL", "Impossible de charger le fichier: KVFrench.DLL"},
        {u"E", "KVEnglish.DLL", "Couldn't load the language file: KVEnglish.DLL"},
        {u"S", "KVSpanish.DLL", "Couldn't load the language file: KVSpanish.DLL"},
    };
    for (const Choice& c : choices) {
        if (letter != c.letter) continue;
        const QString file = QString::fromLatin1(c.file);
        if (dllName) *dllName = file.toUpper();
        // Only from the executable's folder, never from a program folder named from outside.
        QString why;
        LanguageLibrary* lib = LanguageLibrary::load(languageFolder() + file, &why);
        if (!lib) {
            qWarning("%s", qUtf8Printable(why));
            KELERRORBOX(QString::fromLatin1(c.message));
            return false;
        }
        LanguageLibraryHandle = lib;
        // Qt's own dialogs and our few texts outside the library follow the same language.
        if (!installTranslations(letter)) qWarning("Qt's own texts stay English: no qtbase translation found");
        return true;
    }
    return true;
}

}  // namespace kv
