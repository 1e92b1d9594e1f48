#include "ui/commands.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "common/messagebox.h"

namespace ui {
namespace {

// Marks a control whose signal is already connected to its command.
constexpr char kBound[] = "kvCommandBound";
// The item whose command a control sends.
constexpr char kSends[] = "kvSendsCommandOf";
// A control that calls no command: the window wired it itself.
constexpr char kOwnWiring[] = "kvOwnWiring";

// Commands are spelled in capitals, as the windows' control names are; that also keeps out what Qt
// declares invokable itself (QWidget::grab).
bool capitals(const QByteArray& name) {
    if (name.isEmpty() || name[0] < 'A' || name[0] > 'Z') return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool isCommand(const QMetaMethod& m) {
    return m.methodType() == QMetaMethod::Method && m.access() == QMetaMethod::Public && capitals(m.name());
}

bool takesObject(const QMetaMethod& m) {
    if (m.parameterCount() != 1) return false;
    const QMetaType t = m.parameterMetaType(0);
    return t.flags().testFlag(QMetaType::PointerToQObject);
}

// The declared command of that name; with `argument` one taking an object pointer is preferred,
// without one the form without arguments (default arguments give Qt one of each).
std::optional<QMetaMethod> findCommand(const QObject* target, const QString& name, bool withArgument, bool anyArity) {
    if (!target || name.isEmpty()) return std::nullopt;
    const QMetaObject* mo = target->metaObject();
    const QByteArray wanted = name.toLatin1().toUpper();
    std::optional<QMetaMethod> any;
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (!isCommand(m) || m.name().toUpper() != wanted) continue;
        if (anyArity) return m;
        if (withArgument ? takesObject(m) : m.parameterCount() == 0) return m;
        if (!any) any = m;
    }
    return std::nullopt;
}

CommandResult invoke(QObject* target, const QMetaMethod& m, QObject* argument) {
    CommandResult r;
    const QMetaType rt = m.returnMetaType();
    const bool hasValue = rt.isValid() && rt.id() != QMetaType::Void;
    QVariant value = hasValue ? QVariant(rt) : QVariant();
    QGenericReturnArgument ret = hasValue ? QGenericReturnArgument(rt.name(), value.data()) : QGenericReturnArgument();
    bool ok = false;
    if (m.parameterCount() == 0) {
        ok = m.invoke(target, Qt::DirectConnection, ret);
    } else {
        // The parameter's own pointer type: Qt checks the type name of the argument.
        void* p = argument;
        ok = m.invoke(target, Qt::DirectConnection, ret, QGenericArgument(m.parameterMetaType(0).name(), &p));
    }
    r.found = ok;
    if (ok) r.value = value;
    return r;
}

void missing(QObject* target, const QString& name) {
    if (auto* owner = dynamic_cast<CommandOwner*>(target)) owner->NOMETHOD(name);
    else KELERRORBOX(noMethodText(name));
}

void run(QObject* control) {
    QObject* window = commandWindow(control);
    const QString name = control->objectName();
    if (window) callCommand(window, name);
    else KELERRORBOX(noMethodText(name));
}

// Qt's own parts (a line edit's clear action ...) are named "qt_..." or "_q_...".
bool ownName(const QString& name) { return !name.isEmpty() && !name.startsWith(u"qt_") && !name.startsWith(u"_q_"); }

bool markBound(QObject* control) {
    if (!ownName(control->objectName())) return false;
    if (control->property(kBound).toBool()) return false;
    control->setProperty(kBound, true);
    return true;
}

QObject* sentItem(const QObject* control) { return control->property(kSends).value<QPointer<QObject>>().data(); }

// The send is in place before bindCommands comes: it never binds the control's own name.
template <typename Control, typename Signal>
void sendThrough(Control* control, Signal signal, QAction* item) {
    if (!control || !item) return;
    control->setProperty(kBound, true);
    control->setProperty(kSends, QVariant::fromValue(QPointer<QObject>(item)));
    control->setEnabled(item->isEnabled());
    QObject::connect(control, signal, item, [item] { item->trigger(); });
    QObject::connect(item, &QAction::enabledChanged, control, [control](bool on) { control->setEnabled(on); });
}

}  // namespace

CommandOwner::~CommandOwner() = default;

void CommandOwner::NOMETHOD(const QString& name) { KELERRORBOX(noMethodText(name)); }

QString noMethodText(const QString& name) { return name.toUpper() + QStringLiteral(" method not defined"); }

bool hasCommand(const QObject* target, const QString& name) {
    return findCommand(target, name, false, true).has_value();
}

QStringList commandNames(const QObject* target) {
    QStringList names;
    if (!target) return names;
    const QMetaObject* mo = target->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (isCommand(m)) names << QString::fromLatin1(m.name()).toUpper();
    }
    names.removeDuplicates();
    names.sort();
    return names;
}

CommandResult callIfPresent(QObject* target, const QString& name, QObject* argument) {
    const auto m = findCommand(target, name, argument != nullptr, false);
    if (!m) return {};
    return invoke(target, *m, argument);
}

CommandResult callCommand(QObject* target, const QString& name, QObject* argument) {
    const auto m = findCommand(target, name, argument != nullptr, false);
    if (!m) {
        missing(target, name);
        return {};
    }
    return invoke(target, *m, argument);
}

QObject* commandWindow(const QObject* control) {
    for (QObject* o = control ? control->parent() : nullptr; o; o = o->parent())
        if (dynamic_cast<CommandOwner*>(o)) return o;
    return nullptr;
}

void bindCommand(QAbstractButton* button) {
    if (!button || !markBound(button)) return;
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { run(button); });
}

void bindCommand(QAction* action) {
    if (!action || !markBound(action)) return;
    QObject::connect(action, &QAction::triggered, action, [action] { run(action); });
}

void bindCommand(QShortcut* shortcut) {
    if (!shortcut || !markBound(shortcut)) return;
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [shortcut] { run(shortcut); });
}

QList<QObject*> commandControls(QWidget* window) {
    QList<QObject*> controls;
    if (!window) return controls;
    auto add = [&](QObject* o) {
        if (ownName(o->objectName())) controls << o;
    };
    for (QPushButton* b : window->findChildren<QPushButton*>()) add(b);
    // A tool button that shows an action runs through the action; a tab bar's scroll arrows are
    // the tab bar's own.
    for (QToolButton* b : window->findChildren<QToolButton*>())
        if (!b->defaultAction() && !qobject_cast<QTabBar*>(b->parent())) add(b);
    for (QAction* a : window->findChildren<QAction*>())
        if (!a->menu() && !a->isSeparator()) add(a);
    for (QShortcut* s : window->findChildren<QShortcut*>()) add(s);
    return controls;
}

void bindCommands(QWidget* window) {
    for (QObject* o : commandControls(window)) {
        if (auto* b = qobject_cast<QAbstractButton*>(o)) bindCommand(b);
        else if (auto* a = qobject_cast<QAction*>(o)) bindCommand(a);
        else if (auto* s = qobject_cast<QShortcut*>(o)) bindCommand(s);
    }
}

void sendCommandOf(QAction* control, QAction* item) { sendThrough(control, &QAction::triggered, item); }

void sendCommandOf(QAbstractButton* control, QAction* item) { sendThrough(control, &QAbstractButton::clicked, item); }

void keepOwnWiring(QObject* control) {
    if (!control) return;
    control->setProperty(kOwnWiring, true);
    control->setProperty(kBound, true);
}

QString commandName(const QObject* control) {
    // A chain of sends ends at an item with a name of its own (bounded, in case of a loop).
    for (int depth = 0; control && depth < 8; ++depth) {
        if (control->property(kOwnWiring).toBool()) return {};
        if (QObject* item = sentItem(control)) {
            control = item;
            continue;
        }
        const QString name = control->objectName();
        return ownName(name) ? name.toUpper() : QString();
    }
    return {};
}

QStringList missingCommands(QWidget* window) {
    QStringList missing;
    for (QObject* o : commandControls(window)) {
        const QString name = commandName(o);
        if (name.isEmpty()) continue;
        const QObject* owner = commandWindow(sentItem(o) ? sentItem(o) : o);
        if (!owner || !hasCommand(owner, name)) missing << o->objectName() + QStringLiteral(" -> ") + name;
    }
    return missing;
}

}  // namespace ui
