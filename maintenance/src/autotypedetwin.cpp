/*
 * Edits the text of one EDITSTR record: window, control and date are shown read-only, and only
 * FSTRING can be changed. The dialog holds no record number of its own; it works on the record the
 * caller's server stands on, so that server must outlive the dialog and stay on its row. POSTINIT
 * loads the edits, and PBSAVE checks, locks, writes and commits before it refreshes the owner's
 * grid and closes.
 */
#include "maintenance/autotypedetwin.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "blanks.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "ui/bbrowser.h"
#include "ui/browserowner.h"
#include "ui/datesle.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "winlib/dbserver.h"

AUTOTYPEDETWIN::AUTOTYPEDETWIN(QWidget* owner, int, DBSERVER* server) : NEWDATADIALOG(owner), server_(server) {
    setObjectName(QStringLiteral("AUTOTYPEDETWIN"));
    setWindowTitle(KELTXT(1411));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto edit = [&](const char* name, int label, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        auto* l = new QLabel(KELTXT(label), this);
        l->setBuddy(e);
        e->setAccessibleName(KELTXT(label).trimmed());
        form->addRow(l, e);
        return e;
    };
    ODCSLEFWINDOW = edit("SLEFWINDOW", 1407, true);
    ODCSLEFCONTROL = edit("SLEFCONTROL", 1408, true);
    ODCSLEFSTRDATE = edit("SLEFSTRDATE", 1409, true);
    ODCSLEFSTRING = edit("SLEFSTRING", 1410, false);
    ODCSLEFSTRING->setMinimumWidth(360);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OCCPBSAVE = new OKPUSHBUTTON(this, QStringLiteral("PBSAVE"), {}, {}, KELTXT(1008));
    OCCPBSAVE->setToolTip(KELTXT(1008));
    OCCPBSAVE->setDefault(true);
    OCCPBSAVE->setAccessibleName(KELTXT(1008).trimmed());
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    OCCENDWINDOW->setAccessibleName(KELTXT(1005).trimmed());
    buttons->addWidget(OCCPBSAVE);
    buttons->addWidget(OCCENDWINDOW);
    layout->addLayout(buttons);
}

void AUTOTYPEDETWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    // Without an open server or a current record the edits stay empty, and PBSAVE then writes
    // nothing.
    if (server_ && server_->USED() && !server_->ATEOF()) {
        ODCSLEFWINDOW->setText(server_->FIELDGET(QStringLiteral("FWINDOW")).toString());
        ODCSLEFCONTROL->setText(server_->FIELDGET(QStringLiteral("FCONTROL")).toString());
        const QDate date = server_->FIELDGET(QStringLiteral("FSTRDATE")).toDate();
        // An invalid date, as an empty field gives, shows as empty text.
        ODCSLEFSTRDATE->setText(date.isValid() ? date.toString(DATESLE::format()) : QString());
        ODCSLEFSTRING->setText(kv::blanksTrimmed(server_->FIELDGET(QStringLiteral("FSTRING")).toString()));
    }
    ODCSLEFSTRING->setFocus(Qt::OtherFocusReason);
}

void AUTOTYPEDETWIN::PBSAVE() {
    // Trimmed before the test, so a string of blanks alone is refused like an empty one.
    const QString text = kv::blanksTrimmed(ODCSLEFSTRING->text());
    if (text.isEmpty()) {
        KELERRORBOX(QStringLiteral("Please enter a string!"));
        ODCSLEFSTRING->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!server_ || !server_->USED() || server_->ATEOF()) return;
    // Each way out from here has to reach RESETNOTIFICATION, the refused lock included, since the
    // list's grid uses this same server.
    server_->SUSPENDNOTIFICATION();
    if (!server_->RLOCK()) {
        KELERRORBOX(QStringLiteral("Cannot lock this record"));
        server_->RESETNOTIFICATION();
        return;
    }
    // The commit is tried only when the put returned a valid value. The record is unlocked after
    // either outcome and before the error box opens, so no lock is held while the user reads it.
    const bool written = server_->FIELDPUT(QStringLiteral("FSTRING"), text).isValid() && server_->COMMIT();
    server_->UNLOCK();
    server_->RESETNOTIFICATION();
    if (!written) {
        // The dialog keeps the text, so Save can be pressed again.
        KELERRORBOX(KELTXT(4070));
        return;
    }
    // An owner without such a grid is passed over; the dialog still closes with 1.
    if (auto* owner = dynamic_cast<ui::BrowserOwner*>(this->owner()))
        if (auto* grid = dynamic_cast<BBROWSER*>(owner->BROWSER())) grid->REFRESH();
    ENDDIALOG(1);
}
