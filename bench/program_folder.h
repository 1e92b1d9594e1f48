#pragma once
// A program folder for the benchmarks in a temporary folder: DBFFiles and Temp made, the table
// layer's default folder on DBFFiles, and an application object registered on it with its settings
// file. Removed with the object.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "common/appobject.h"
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

}  // namespace kvbench
