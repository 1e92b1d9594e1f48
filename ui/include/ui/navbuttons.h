#pragma once
// The four grid navigation buttons, each with its pair of icons: to the first record, one back, one
// forward, to the last record. Created like `new NAVGOTOPBUTTON(owner, "PBTOP")`; they start enabled.
#include <memory>

#include "ui/iconclasses.h"
#include "ui/navbutton.h"

#define KV_DECLARE_NAV_BUTTON(CLASS, ENABLED, DISABLED)                                                             \
    class CLASS : public ui::NavButton {                                                                            \
    public:                                                                                                         \
        CLASS(QWidget* owner, const QString& id, QPoint origin = {}, QSize size = {}, const QString& caption = {}); \
                                                                                                                    \
    private:                                                                                                        \
        std::unique_ptr<ENABLED> enabledIcon_;                                                                      \
        std::unique_ptr<DISABLED> disabledIcon_;                                                                    \
    };
KV_DECLARE_NAV_BUTTON(NAVGOTOPBUTTON, NAVGOTOPUP, NAVGOTOPDISABLED)
KV_DECLARE_NAV_BUTTON(NAVSKIPPREVBUTTON, NAVSKIPPREVUP, NAVSKIPPREVDISABLED)
KV_DECLARE_NAV_BUTTON(NAVSKIPNEXTBUTTON, NAVSKIPNEXTUP, NAVSKIPNEXTDISABLED)
KV_DECLARE_NAV_BUTTON(NAVGOBOTTOMBUTTON, NAVGOBOTTOMUP, NAVGOBOTTOMDISABLED)
#undef KV_DECLARE_NAV_BUTTON
