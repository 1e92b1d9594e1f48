/*
 * Calls a command by name on the window a control belongs to, using Qt's meta-object data.
 * callOwnerCommand finds the window, then goes through its public invokable methods for one with
 * the same name, in any case, and the same number of parameters. invokeWith fits the arguments to
 * that method's parameter types, and the first call that goes through ends the search.
 */
#include "ui/ownercommand.h"

#include <QMetaMethod>
#include <QObject>
#include <QString>

#include "ui/commands.h"

namespace ui {

namespace {

// QGenericArgument for a QVariant of one of the two argument types the kit passes.
bool invokeWith(QObject* target, const QMetaMethod& method, const QVariantList& args) {
    QObject* object = nullptr;
    QString text;
    // These entries hold the addresses of the two locals above, so a call can carry one object and
    // one text at most.
    std::vector<QGenericArgument> generic;
    for (int i = 0; i < args.size(); ++i) {
        const QMetaType want = method.parameterMetaType(i);
        if (want.id() == QMetaType::QObjectStar || (want.flags() & QMetaType::PointerToQObject)) {
            object = args[i].value<QObject*>();
            generic.emplace_back(want.name(), &object);
        } else if (want.id() == QMetaType::QString) {
            text = args[i].toString();
            generic.emplace_back("QString", &text);
        } else {
            return false;
        }
    }
    // Pads the list with empty arguments, because invoke takes ten and stops at the first empty
    // one.
    generic.resize(10);
    // Direct, so the method has finished before the locals go out of scope. The result tells
    // whether the call was made, not what the method returned.
    return method.invoke(target, Qt::DirectConnection, generic[0], generic[1], generic[2], generic[3], generic[4],
                         generic[5], generic[6], generic[7], generic[8], generic[9]);
}

}  // namespace

bool callOwnerCommand(QObject* control, const char* name, const QVariantList& arguments) {
    QObject* window = commandWindow(control);
    if (!window || !hasCommand(window, QString::fromLatin1(name))) return false;
    const QMetaObject* meta = window->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.access() != QMetaMethod::Public || m.methodType() != QMetaMethod::Method) continue;
        if (QString::fromLatin1(m.name()).compare(QLatin1String(name), Qt::CaseInsensitive) != 0) continue;
        if (m.parameterCount() != arguments.size()) continue;
        // An overload with other parameter types is refused here, and the loop tries the next one.
        if (invokeWith(window, m, arguments)) return true;
    }
    return false;
}

}  // namespace ui
