/*
 * Turns INI values into switches, and sends INI file problems to the log and, unless the path's
 * last shown cause repeats, to a message box.
 */
#include "common/settings.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QtDebug>
#include <mutex>

#include "common/messagebox.h"
#include "winlib/inifile.h"

namespace kv::ini {

bool readSwitch(winlib::IniFile& ini, const QString& section, const QString& key) {
    return switchOn(ini.readString(section, key));
}

void reportProblems() {
    winlib::IniFile::setReporter([](const winlib::IniProblem& problem) {
        static std::mutex m;
        static QHash<QString, int> told;  // path -> the cause last shown
        {
            const std::lock_guard<std::mutex> lock(m);
            if (!problem) {
                // With these entries gone, the same cause is shown again when it comes back.
                told.remove(problem.path);
                told.remove(problem.path + QStringLiteral(".lock"));
                return;
            }
            qWarning().noquote() << problem.text();
            if (told.value(problem.path, winlib::IniProblem::None) == problem.kind) return;
            told.insert(problem.path, problem.kind);
        }
        // Queued, so the box opens in the application object's thread and outside the mutex;
        // without an application only the log has it.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [text = problem.text()] { KELERRORBOX(text); }, Qt::QueuedConnection);
    });
}

}  // namespace kv::ini
