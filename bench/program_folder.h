#pragma once
// A program folder for the benchmarks in a temporary folder: DBFFiles and Temp made, the table
// layer's default folder on DBFFiles, and an application object registered on it with its settings
// file. Removed with the object.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "common/appobject.h"
#include "common/texts.h"
#include "xbase/settings.h"

namespace kvbench {

struct ProgramFolder {
    ProgramFolder() {
        QDir().mkpath(tables);
        QDir().mkpath(program + QStringLiteral("Temp"));
        xb::settings().defaultFolder = QFile::encodeName(tables).toStdString();
        app = kv::registerAppObject(std::make_unique<MYAPP>());
        app->GLOCPROGRAMDIR = program;
        app->GLOCDBFFILESPATH = tables;
        app->GLOCTEMPDIR = program + QStringLiteral("Temp/");
        app->GLOCLANGUAGE = QStringLiteral("E");
        app->GLOOINIFILE = std::make_shared<winlib::IniFile>(program + QStringLiteral("Korvella.INI"));
    }
    ~ProgramFolder() { kv::releaseAppObject(); }

    QTemporaryDir dir;
    const QString program = dir.path() + u'/';
    const QString tables = program + QStringLiteral("DBFFiles/");
    MYAPP* app = nullptr;
};

// The English texts from the build's program folder (the benches live beside it): without them every
// log line would be empty and the figures too kind.
inline bool loadEnglishTexts() {
    kv::setLanguageFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    if (kv::loadLanguageLibrary(QStringLiteral("E"))) return true;
    std::fprintf(stderr, "the English texts could not be loaded from %s/../bin\n",
                 qUtf8Printable(QCoreApplication::applicationDirPath()));
    return false;
}

}  // namespace kvbench
