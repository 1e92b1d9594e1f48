#pragma once
// What a test of the program's own start sets around START: the program folder KORVELLA_HOME, the
// build's language libraries and shipped files; put back, with the table layer's settings and the
// runtime folder, once the windows of the run and the application object are gone. Header only: for
// the test programs that link the program's start (kv_shell).
#include <QApplication>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "common/appobject.h"
#include "common/texts.h"
#include "shell/upkeep_firstrun.h"
#include "xbase/settings.h"

namespace kvtest {

// Deletes every window of the run; a window owned by another goes with its owner.
inline void deleteWindows() {
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget()) windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
}

class ProgramStart {
public:
    explicit ProgramStart(const QString& home) {
        qputenv("KORVELLA_HOME", QFile::encodeName(home));
        kv::setLanguageFolder(QStringLiteral(KV_PROGRAM_DIR));
        kv::upkeep::setShippedFolder(QStringLiteral(KV_PROGRAM_DIR));
    }
    ~ProgramStart() {
        deleteWindows();
        kv::releaseAppObject();
        xb::settings() = savedSettings_;
        kv::setLanguageFolder(QString());
        kv::upkeep::setShippedFolder(QString());
        qunsetenv("KORVELLA_HOME");
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

private:
    QByteArray savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    xb::Settings savedSettings_ = xb::settings();
};

}  // namespace kvtest
