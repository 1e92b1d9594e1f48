#pragma once
// The icon buttons: one class per pair of icons (OKPUSHBUTTON shows ICOOKUP, and ICOOKDISABLED while
// disabled). Each button makes its own two icon objects, starts enabled, and is created like
// `new OKPUSHBUTTON(owner, "PBOK")`: the control name is its object name, so a click calls the
// owner's command of that name. CANCELPUSHBUTTON alone has a coloured face, light yellow.
#include <memory>

#include "ui/iconclasses.h"
#include "ui/iconpushbutton.h"
#include "ui/picturelist.h"

namespace ui {
inline const QColor kCancelFace{255, 255, 128};
}  // namespace ui

#define KV_DECLARE_ICON_BUTTON(CLASS, ENABLED, DISABLED)                                                            \
    class CLASS : public ICONPUSHBUTTON {                                                                           \
    public:                                                                                                         \
        CLASS(QWidget* owner, const QString& id, QPoint origin = {}, QSize size = {}, const QString& caption = {}); \
                                                                                                                    \
    private:                                                                                                        \
        std::unique_ptr<ENABLED> enabledIcon_;                                                                      \
        std::unique_ptr<DISABLED> disabledIcon_;                                                                    \
    };
KV_ICON_BUTTONS(KV_DECLARE_ICON_BUTTON)
#undef KV_DECLARE_ICON_BUTTON

namespace ui {

// The names of the 52 button classes in table order.
QStringList iconButtonClassNames();
// Creates a button of the named class (any case); nullptr for an unknown name.
ICONPUSHBUTTON* createIconButton(const QString& className, QWidget* owner, const QString& id,
                                 const QString& caption = {});

}  // namespace ui
