#pragma once
// The desktop's opener (xdg-open) for documents, web addresses and the manual: the target goes to it
// as its one argument, never through a shell, and its exit status is read when it ends, never
// waited for.
#include <QString>

#include <functional>

class QObject;

namespace winlib {

enum class OpenOutcome {
    Opened,  // the opener ended with 0
    NoProgram,  // exit status 3 or 4: nothing found to open it with, or the file is missing
    Failed,  // any other status, a crash, or the opener did not start
};

// The opener's program (default "xdg-open", looked for on PATH); tests put a recorder in its place.
QString desktopOpener();
void setDesktopOpener(const QString& program);

// Starts the opener on the target. `done` hears the outcome once, when the opener has ended or could
// not start, while `context` lives (none: for the rest of the run).
void openWithDesktop(const QString& target, QObject* context, std::function<void(OpenOutcome)> done);

}  // namespace winlib
