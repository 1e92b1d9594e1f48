#include "ui/newdtadlgsizeable.h"

#include "ui/sizememory.h"
#include "ui/windowgeometry.h"

NEWDTADLGSIZEABLE::NEWDTADLGSIZEABLE(QWidget* owner) : NEWDATADIALOG(owner) {}

NEWDTADLGSIZEABLE::~NEWDTADLGSIZEABLE() = default;

void NEWDTADLGSIZEABLE::MAKERESIZEABLE(bool keepSystemMenu) {
    QWidget* frame = DDIMP();
    const bool shown = frame->isVisible();
    Qt::WindowFlags flags = frame->windowFlags() | Qt::Window | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
    flags.setFlag(Qt::WindowContextHelpButtonHint, false);
    if (keepSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    else flags &= ~(Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    frame->setWindowFlags(flags);
    setSizeGripEnabled(true);
    if (shown) frame->show();
}

void NEWDTADLGSIZEABLE::INIREMEMBERWINDOWSIZE() { ui::rememberWindowSize(this); }

void NEWDTADLGSIZEABLE::INIRESTOREWINDOWSIZE() {
    const QSize stored = ui::storedWindowSize(this);
    if (!ui::usableSize(stored)) return;
    // Not shown yet: fix the top-left corner where the layout size would open, so the new size
    // grows from there instead of being centred anew.
    if (!isVisible() && !testAttribute(Qt::WA_Moved)) adjustPosition(parentWidget());
    ui::setOuterSize(this, stored);
}

void NEWDTADLGSIZEABLE::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    MAKERESIZEABLE(true);
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    OMINDRAGSIZE = ui::outerSize(this);
    // The window manager keeps the opposite edge when a drag reaches the minimum.
    setMinimumSize(size());
}
