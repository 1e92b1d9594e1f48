/*
 * Generates the constructors of the icon button classes from one macro list, and offers the same
 * classes by name for callers that know only a string. Because both parts expand KV_ICON_BUTTONS,
 * a class added to that list gets its constructor and its place in the name table together. Each
 * button owns its two icons and passes plain pointers to the base class.
 */
#include "ui/iconbuttons.h"

#include <QHash>
#include <functional>

// Each button makes its own pair of icon objects; none are shared or cached.
#define KV_DEFINE_ICON_BUTTON(CLASS, ENABLED, DISABLED)                                                    \
    CLASS::CLASS(QWidget* owner, const QString& id, QPoint origin, QSize size, const QString& caption)     \
        : ICONPUSHBUTTON(owner, id, origin, size, caption),                                                \
          enabledIcon_(std::make_unique<ENABLED>()),                                                       \
          disabledIcon_(std::make_unique<DISABLED>()) {                                                    \
        setButtonClass(#CLASS);                                                                            \
        ICONENABLED(enabledIcon_.get());                                                                   \
        ICONDISABLED(disabledIcon_.get());                                                                 \
        if (QLatin1String(#CLASS) == QLatin1String("CANCELPUSHBUTTON")) USECOLOR(QBrush(ui::kCancelFace)); \
        ENABLE();                                                                                          \
    }
// ENABLE() has to follow the two icon calls, since it puts up the picture for the current state.
KV_ICON_BUTTONS(KV_DEFINE_ICON_BUTTON)
#undef KV_DEFINE_ICON_BUTTON

namespace ui {

namespace {

using Factory = std::function<ICONPUSHBUTTON*(QWidget*, const QString&, const QString&)>;

// Built on the first call and kept. The empty position and size make the base constructor leave
// the geometry alone.
const std::vector<std::pair<QString, Factory>>& factories() {
    static const std::vector<std::pair<QString, Factory>> all = {
#define KV_FACTORY(CLASS, ENABLED, DISABLED)                                                                    \
    {QStringLiteral(#CLASS), [](QWidget* owner, const QString& id, const QString& caption) -> ICONPUSHBUTTON* { \
         return new CLASS(owner, id, {}, {}, caption);                                                          \
     }},
        KV_ICON_BUTTONS(KV_FACTORY)
#undef KV_FACTORY
    };
    return all;
}

}  // namespace

QStringList iconButtonClassNames() {
    QStringList names;
    for (const auto& [name, make] : factories()) names << name;
    return names;
}

// Blanks around the name and its case do not matter; an unknown name gives nullptr. The new button
// belongs to owner, or to the caller if owner is null.
ICONPUSHBUTTON* createIconButton(const QString& className, QWidget* owner, const QString& id, const QString& caption) {
    for (const auto& [name, make] : factories())
        if (name.compare(className.trimmed(), Qt::CaseInsensitive) == 0) return make(owner, id, caption);
    return nullptr;
}

}  // namespace ui
