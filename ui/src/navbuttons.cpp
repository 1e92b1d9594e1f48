/*
 * Defines the four navigation buttons from one macro, each a NavButton with a fixed move and its
 * own pair of icons.
 */
#include "ui/navbuttons.h"

// The button owns both icons through its unique_ptr members and hands ICONENABLED and ICONDISABLED
// plain pointers. ENABLE() comes last, once both icons are set.
#define KV_DEFINE_NAV_BUTTON(CLASS, MOVE, ENABLED, DISABLED)                                           \
    CLASS::CLASS(QWidget* owner, const QString& id, QPoint origin, QSize size, const QString& caption) \
        : ui::NavButton(ui::NavButton::Move::MOVE, owner, id, origin, size, caption),                  \
          enabledIcon_(std::make_unique<ENABLED>()),                                                   \
          disabledIcon_(std::make_unique<DISABLED>()) {                                                \
        setButtonClass(#CLASS);                                                                        \
        ICONENABLED(enabledIcon_.get());                                                               \
        ICONDISABLED(disabledIcon_.get());                                                             \
        ENABLE();                                                                                      \
    }
// The class name also becomes the button class as text: this line passes "NAVGOTOPBUTTON" to
// setButtonClass and uses Move::Top.
KV_DEFINE_NAV_BUTTON(NAVGOTOPBUTTON, Top, NAVGOTOPUP, NAVGOTOPDISABLED)
KV_DEFINE_NAV_BUTTON(NAVSKIPPREVBUTTON, Previous, NAVSKIPPREVUP, NAVSKIPPREVDISABLED)
KV_DEFINE_NAV_BUTTON(NAVSKIPNEXTBUTTON, Next, NAVSKIPNEXTUP, NAVSKIPNEXTDISABLED)
KV_DEFINE_NAV_BUTTON(NAVGOBOTTOMBUTTON, Bottom, NAVGOBOTTOMUP, NAVGOBOTTOMDISABLED)
#undef KV_DEFINE_NAV_BUTTON
