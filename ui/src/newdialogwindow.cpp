/*
 * A dialog, modal or not, that joins QDialog with ui::BaseWindow and can remember, restore and
 * centre its size. Showing first runs the post-init step, and done() and closeEvent() ask
 * closing() before they let the dialog go.
 */
#include "ui/newdialogwindow.h"

#include <QCloseEvent>

#include "ui/sizememory.h"
#include "ui/windowgeometry.h"

NEWDIALOGWINDOW::NEWDIALOGWINDOW(QWidget* owner, bool modal) : QDialog(owner), ui::BaseWindow(this, owner) {
    setModal(modal);
}

NEWDIALOGWINDOW::~NEWDIALOGWINDOW() = default;

bool NEWDIALOGWINDOW::ENDWINDOW() { return close(); }

void NEWDIALOGWINDOW::ENDDIALOG(int result) { done(result); }

void NEWDIALOGWINDOW::PRINTSCREEN() { printWindow(); }

bool NEWDIALOGWINDOW::CENTER() {
    move(ui::centreFloored(ui::desktopRect(), ui::outerSize(this)));
    return true;
}

void NEWDIALOGWINDOW::INIREMEMBERWINDOWSIZE() { ui::rememberWindowSize(this); }

void NEWDIALOGWINDOW::INIRESTOREWINDOWSIZE() {
    const QSize stored = ui::storedWindowSize(this);
    if (!ui::usableSize(stored)) return;
    ui::setOuterSize(this, stored);
    // Centring uses the outer size, so it has to follow the resize; without a usable stored size
    // both are skipped.
    CENTER();
}

void NEWDIALOGWINDOW::setVisible(bool visible) {
    if (visible) ensurePostInit();
    QDialog::setVisible(visible);
}

void NEWDIALOGWINDOW::POSTINIT() {
    // The layout's size, unless the window was given one already.
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    // The size reached here becomes the lower limit: the user can enlarge the dialog but not
    // shrink it below this.
    setMinimumSize(size());
}

void NEWDIALOGWINDOW::done(int result) {
    if (!closing()) return;
    QDialog::done(result);
}

void NEWDIALOGWINDOW::closeEvent(QCloseEvent* event) {
    if (refuses(event->spontaneous())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    if (event->isAccepted() && !closing()) event->ignore();
}
