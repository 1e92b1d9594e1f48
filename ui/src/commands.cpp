#include "ui/commands.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "common/messagebox.h"

namespace ui {
namespace {

// Marks a control whose signal is already connected to its command.
constexpr char kBound[] = "kvCommandBound";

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

bool markBound(QObject* control) {
    const QString name = control->objectName();
    // Qt's own parts (a line edit's clear action ...) are named "qt_..." or "_q_...".
    if (name.isEmpty() || name.startsWith(u"qt_") || name.startsWith(u"_q_")) return false;
    if (control->property(kBound).toBool()) return false;
    control->setProperty(kBound, true);
    return true;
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

void bindCommands(QWidget* window) {
    if (!window) return;
    for (QPushButton* b : window->findChildren<QPushButton*>()) bindCommand(b);
    // A tool button that shows an action runs through the action.
    for (QToolButton* b : window->findChildren<QToolButton*>())
        if (!b->defaultAction()) bindCommand(b);
    for (QAction* a : window->findChildren<QAction*>())
        if (!a->menu() && !a->isSeparator()) bindCommand(a);
    for (QShortcut* s : window->findChildren<QShortcut*>()) bindCommand(s);
}

}  // namespace ui
