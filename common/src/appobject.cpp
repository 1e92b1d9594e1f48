#include "common/appobject.h"

#include <QCoreApplication>
#include <QPrinter>

#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "winlib/pump.h"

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
    GLOCPROGRAMDIR = kv::programFolder();
    GLOOINIFILE = std::make_shared<winlib::IniFile>(GLOCPROGRAMDIR + QStringLiteral("Korvella.INI"));
    GLOCLANGUAGE = GLOOINIFILE->readString(QStringLiteral("Default"), QStringLiteral("Language")).trimmed();
    auto valid = [this] { return GLOCLANGUAGE == u"E" || GLOCLANGUAGE == u"F" || GLOCLANGUAGE == u"S"; };
    if (!valid()) CHOOSELANGUAGE();
    return kv::loadLanguageLibrary(GLOCLANGUAGE, &GLOCLANGUAGEDLL);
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
        LanguageLibrary* lib = LanguageLibrary::load(shippedFile(file));
        if (!lib) {
            KELERRORBOX(QString::fromLatin1(c.message));
            return false;
        }
        LanguageLibraryHandle = lib;
        return true;
    }
    return true;
}

}  // namespace kv
