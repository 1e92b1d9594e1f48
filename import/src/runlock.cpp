/*
 * Disables the wizard and its two entries on the navigation bar for as long as a RunLock lives,
 * and on destruction gives back just what it had disabled itself, so the scope of the object is
 * the length of the lock.
 */
#include "import/runlock.h"

#include "common/appobject.h"
#include "ui/outlookbar.h"

namespace kv::import {

namespace {
const QString kGroup = QStringLiteral("IMPORT");
const char* const kItems[] = {"OPENTEXTWIZSTEP1WIN", "OPENIMPORTWIZWIN"};
}  // namespace

RunLock::RunLock(QWidget* wizard) : wizard_(wizard) {
    if (wizard_) {
        wizardWasEnabled_ = wizard_->isEnabled();
        wizard_->setEnabled(false);
    }
    QWidget* shell = KELAPPOBJ() ? KELAPPOBJ()->GLOOSHELL.data() : nullptr;
    bar_ = shell ? shell->findChild<OUTLOOKBARDLG*>() : nullptr;
    // Without an application object, a shell or a bar, the wizard alone is locked.
    if (!bar_) return;
    for (const char* name : kItems) {
        const QString item = QString::fromLatin1(name);
        // An entry already disabled by someone else stays theirs to give back.
        if (OUTLOOKBARITEM* i = bar_->item(item, kGroup); i && i->isEnabledTo(bar_) && bar_->DISABLEITEM(item, kGroup))
            items_.push_back(item);
    }
}

RunLock::~RunLock() {
    if (bar_)
        for (const QString& item : items_) bar_->ENABLEITEM(item, kGroup);
    if (wizard_ && wizardWasEnabled_) wizard_->setEnabled(true);
}

}  // namespace kv::import
