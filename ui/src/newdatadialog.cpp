/*
 * Joins QDialog with ui::BaseWindow, so that showing first runs the base's post-init step and
 * ending or closing first asks whether it may.
 */
#include "ui/newdatadialog.h"

#include <QCloseEvent>

NEWDATADIALOG::NEWDATADIALOG(QWidget* owner) : QDialog(owner), ui::BaseWindow(this, owner) {}

NEWDATADIALOG::~NEWDATADIALOG() = default;

bool NEWDATADIALOG::ENDWINDOW() { return close(); }

void NEWDATADIALOG::ENDDIALOG(int result) { done(result); }

void NEWDATADIALOG::PRINTSCREEN() { printWindow(); }

void NEWDATADIALOG::SETWINDOWNONCLOSEABLE() { setCloseable(false); }

void NEWDATADIALOG::setVisible(bool visible) {
    if (visible) ensurePostInit();
    QDialog::setVisible(visible);
}

// ENDDIALOG comes through here as well, so when closing() says no the dialog stays open and its
// result is not set.
void NEWDATADIALOG::done(int result) {
    if (!closing()) return;
    QDialog::done(result);
}

void NEWDATADIALOG::closeEvent(QCloseEvent* event) {
    if (refuses(event->spontaneous())) {
        event->ignore();
        return;
    }
    // A shown dialog closes through reject() and done(); a hidden one closes here.
    QDialog::closeEvent(event);
    if (event->isAccepted() && !closing()) event->ignore();
}
