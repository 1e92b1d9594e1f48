#pragma once
// Commands by name. A button, menu or tool-bar item or key command calls the command of its window
// that bears the control's object name, in any case. A command is a public Q_INVOKABLE method named
// in capitals: only what a class declares so is reachable (never Qt's slots such as deleteLater or
// close, nor what Qt declares invokable).
// A command that is missing goes to the window's NOMETHOD: an error box
// "NAME method not defined", or what the window puts in its place.
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractButton;
class QAction;
class QObject;
class QShortcut;
class QWidget;

namespace ui {

// What a window does with a command it lacks. The window bases implement it.
class CommandOwner {
public:
    virtual ~CommandOwner();
    // Default: KELERRORBOX(noMethodText(name)); the window stays as it is.
    virtual void NOMETHOD(const QString& name);
};

// NAME in capitals followed by " method not defined".
QString noMethodText(const QString& name);

// True when the object's class (or a base) declares the command, whatever its arguments.
bool hasCommand(const QObject* target, const QString& name);
// The names of every command of the object, in capitals, sorted.
QStringList commandNames(const QObject* target);

struct CommandResult {
    bool found = false;  // the command existed and ran
    QVariant value;      // what it answered (invalid for void)
};
// Runs the command without arguments, or with `argument` when it takes one object pointer.
// When the object lacks it (or its arguments differ) the object's NOMETHOD is called (the error box
// for an object that is no CommandOwner) and found stays false.
CommandResult callCommand(QObject* target, const QString& name, QObject* argument = nullptr);
// The same, but nothing happens when the object lacks the command.
CommandResult callIfPresent(QObject* target, const QString& name, QObject* argument = nullptr);

// The window whose commands a control calls: its nearest ancestor that is a CommandOwner.
QObject* commandWindow(const QObject* control);

// A click (or Space, or the action's shortcut) calls the command named like the control on its
// window at that moment. Binding twice binds once.
void bindCommand(QAbstractButton* button);
void bindCommand(QAction* action);
void bindCommand(QShortcut* shortcut);
// Binds every push button, tool button, action and shortcut with an object name inside the window
// (the window bases do it at post-initialisation; call it again for controls made later).
void bindCommands(QWidget* window);

}  // namespace ui
