#pragma once
// Commands by name. A button, menu or tool-bar item or key command calls the command of its window
// that bears the control's object name, in any case. A command is a public Q_INVOKABLE method named
// in capitals: only what a class declares so is reachable (never Qt's slots such as deleteLater or
// close, nor what Qt declares invokable).
// A command that is missing goes to the window's NOMETHOD: an error box
// "NAME method not defined", or what the window puts in its place.
#include <QList>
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
    QVariant value;  // what it answered (invalid for void)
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

// A control that sends another item's command (a tool-bar button sending its menu item's): it keeps
// its own name, runs the command through that item (once, whatever its name), and is usable while
// the item is.
void sendCommandOf(QAction* control, QAction* item);
void sendCommandOf(QAbstractButton* control, QAction* item);
// A control the window wires itself (to a slot of Qt's, a dialog's own button): it calls no command.
void keepOwnWiring(QObject* control);

// The command a control calls: its object name, the command of the item it sends, or empty for a
// control that calls none (own wiring, Qt's own parts, no name).
QString commandName(const QObject* control);
// Every control of the window that bindCommands binds, sends for or leaves to its own wiring.
QList<QObject*> commandControls(QWidget* window);
// "CONTROL -> COMMAND" for each control of the window whose window lacks its command; empty when
// every name has its command.
QStringList missingCommands(QWidget* window);

}  // namespace ui
