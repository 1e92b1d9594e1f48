/*
 * Starts the desktop's opener program for a target without waiting for it, and reports the outcome
 * from the process's signals. The program name is shared by the whole process and read at each
 * call.
 */
#include "winlib/opener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <memory>

namespace winlib {
namespace {

QString& openerProgram() {
    static QString program = QStringLiteral("xdg-open");
    return program;
}

}  // namespace

QString desktopOpener() { return openerProgram(); }
void setDesktopOpener(const QString& program) { openerProgram() = program; }

void openWithDesktop(const QString& target, QObject* context, std::function<void(OpenOutcome)> done) {
    // Parented to the application so it outlives the window that asked; it deletes itself.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(openerProgram());
    process->setArguments({target});
    process->setStandardInputFile(QProcess::nullDevice());
    const QPointer<QObject> guard(context);
    // Tells "no context given" from "context destroyed": the guard is null in both cases, but only
    // the second silences the callback.
    const bool guarded = context != nullptr;
    // Shared by both copies of the lambda, so only the first outcome is reported.
    auto told = std::make_shared<bool>(false);
    auto tell = [process, guard, guarded, told, done = std::move(done)](OpenOutcome outcome) {
        if (*told) return;
        *told = true;
        process->deleteLater();
        if (done && (!guarded || guard)) done(outcome);
    };
    // Other errors, such as a crash, are left to the finished handler.
    QObject::connect(process, &QProcess::errorOccurred, process, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) tell(OpenOutcome::Failed);
    });
    QObject::connect(process, &QProcess::finished, process, [tell](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit) tell(OpenOutcome::Failed);
        else if (code == 0) tell(OpenOutcome::Opened);
        else if (code == 3 || code == 4) tell(OpenOutcome::NoProgram);
        else tell(OpenOutcome::Failed);
    });
    // Started after both connections are made, so an immediate failure is reported too.
    process->start();
}

}  // namespace winlib
