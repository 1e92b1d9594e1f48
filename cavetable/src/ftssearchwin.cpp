/*
 * Modal dialog that takes search words, looks them up through the cave server's S_FIND and leaves
 * the outcome with the owning cave browser. The dialog keeps no result itself: the words and the
 * active flag live in the owner, the hits in the server's AFOUNDRECS. POSTINIT shows the owner's
 * current words, PBOK replaces them and ends the dialog with 1 only when something was found, and
 * PBCLEAR forgets them and ends it with 0. A search without hits or with an unusable index leaves
 * the dialog open for another try.
 */
#include "cavetable/ftssearchwin.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include "cavetable/cavebrowserwin.h"
#include "cavetable/cavesearch.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "ui/animatewin.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "ui/uppercaseedit.h"
#include "winlib/modal.h"

namespace {

QFont boldSansSerif() {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    return f;
}

}  // namespace

FTSSEARCHWIN::FTSSEARCHWIN(CAVEBROWSERWIN* owner) : NEWDATADIALOG(owner), owner_(owner) {
    setObjectName(QStringLiteral("FTSSEARCHWIN"));
    setWindowTitle(KELTXT(1320));
    setModal(true);
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());
    const QFont bold = boldSansSerif();

    ODCMLEINFO = new KELMULTILINEEDIT(this, QStringLiteral("MLEINFO"));
    ODCMLEINFO->setReadOnly(true);
    ODCMLEINFO->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ODCMLEINFO->setFont(bold);
    QPalette red = ODCMLEINFO->palette();
    red.setColor(QPalette::Text, QColor(255, 0, 0));
    ODCMLEINFO->setPalette(red);
    // Tab passes over this read-only text, while a click still lets the user scroll it or select
    // from it.
    ODCMLEINFO->setFocusPolicy(Qt::ClickFocus);
    ODCMLEINFO->setFixedHeight(80);

    ODCSLEZOEKSTRING = new KELSINGLELINEEDIT(this, QStringLiteral("SLEZOEKSTRING"));
    ui::setUpperCaseEntry(ODCSLEZOEKSTRING);
    ODCFIXEDTEXT1 = new QLabel(KELTXT(1318), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCFIXEDTEXT1->setFont(bold);
    ODCFIXEDTEXT1->setBuddy(ODCSLEZOEKSTRING);
    ODCSLEZOEKSTRING->setAccessibleName(KELTXT(1318).trimmed());
    OCCPBCLEAR = new UNDOPUSHBUTTON(this, QStringLiteral("PBCLEAR"), {}, {}, KELTXT(1297));
    OCCPBCLEAR->setToolTip(KELTXT(1315));
    OCCPBOK = new OKPUSHBUTTON(this, QStringLiteral("PBOK"), {}, {}, KELTXT(1316));
    OCCPBOK->setToolTip(KELTXT(1317));
    OCCPBOK->setDefault(true);
    ODCFIXEDTEXT2 = new QLabel(KELTXT(1319), this);
    ODCFIXEDTEXT2->setObjectName(QStringLiteral("FIXEDTEXT2"));
    ODCFIXEDTEXT2->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(ODCMLEINFO, 0, 0, 1, 3);
    grid->addWidget(ODCFIXEDTEXT1, 1, 0, 1, 3);
    grid->addWidget(ODCSLEZOEKSTRING, 2, 0, 1, 3);
    grid->addWidget(ODCFIXEDTEXT2, 3, 0, 1, 3);
    grid->addWidget(OCCPBCLEAR, 4, 1);
    grid->addWidget(OCCPBOK, 4, 2);
    grid->setColumnStretch(0, 1);
    resize(460, 260);
    // The keyboard goes from the edit to OK first, although PBCLEAR stands to the left of it in
    // the grid.
    setTabOrder(ODCSLEZOEKSTRING, OCCPBOK);
    setTabOrder(OCCPBOK, OCCPBCLEAR);
}

void FTSSEARCHWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    ODCSLEZOEKSTRING->setText(owner_->CSUPERSEARCHSTRING);
    ODCMLEINFO->setPlainText(KELTXT(4193) + KELTXT(4194) + KELTXT(4195));
}

int FTSSEARCHWIN::SHOW() {
    ensurePostInit();
    // Once the window is up, the search edit has the focus.
    QTimer::singleShot(0, ODCSLEZOEKSTRING, [edit = ODCSLEZOEKSTRING] { edit->setFocus(); });
    // The queued call above runs only once an event loop turns, so the focus is also set directly
    // before the dialog starts.
    ODCSLEZOEKSTRING->setFocus();
    return winlib::execDialog(*this);
}

void FTSSEARCHWIN::PBOK() {
    CAVEMAINSRV* server = owner_->ODBCAVEMAIN.get();
    KELBROWSER& grid = *owner_->ODCBROWSER;
    if (!server) return;
    ANIMATEWIN wait(this, QStringLiteral("ZOEKEN"));
    wait.setCAPTION(KELTXT(4199));
    wait.setMELDING(KELTXT(4202));
    wait.SHOW();
    // Each way out below this line has to call RESETNOTIFICATION, or the grid stays suspended.
    grid.SUSPENDNOTIFICATION();
    const bool wasActive = owner_->LSUPERSEARCHACTIVE;
    const QString wordsBefore = owner_->CSUPERSEARCHSTRING;
    // Copies for the way back: S_FIND may give no answer after the old words, filter and hits are
    // already gone.
    const std::optional<std::vector<int>> before = server->RECORDFILTER(), foundBefore = server->AFOUNDRECS;
    // The record filter is lifted only when a search was active; with none active it is touched
    // neither here nor on the way back.
    if (wasActive) {
        owner_->CSUPERSEARCHSTRING.clear();
        server->setRECORDFILTER(std::nullopt);
    }
    const QString words = ODCSLEZOEKSTRING->text().trimmed();
    server->AFOUNDRECS = std::vector<int>{};
    // Blanks only find nothing (the index gives no answer to an empty text).
    const QString key = kv::cave::searchKey(words);
    // Three outcomes: no value means the index could not be used, an empty list means no match,
    // anything else is the hits. An empty key never reaches S_FIND and counts as no match.
    std::optional<std::vector<int>> hits = key.isEmpty() ? std::vector<int>{} : server->S_FIND(key);
    wait.DESTROY();
    if (!hits) {
        // An index that cannot be used is no answer: the grid stays as it was.
        owner_->CSUPERSEARCHSTRING = wordsBefore;
        server->AFOUNDRECS = foundBefore;
        if (wasActive) server->setRECORDFILTER(before);
        grid.RESETNOTIFICATION();
        KELERRORBOX(kv::cave::unusableIndexText());
        ODCSLEZOEKSTRING->setFocus();
        return;
    }
    server->AFOUNDRECS = std::move(hits);
    // LSUPERSEARCHACTIVE goes off because an earlier search's filter is already lifted; AFOUNDRECS
    // stays an empty list rather than no value.
    if (server->AFOUNDRECS->empty()) {
        KELINFOBOX(KELTXT(4196), KELTXT(4197));
        ODCSLEZOEKSTRING->setFocus();
        owner_->LSUPERSEARCHACTIVE = false;
        grid.RESETNOTIFICATION();
        return;
    }
    owner_->LSUPERSEARCHACTIVE = true;
    owner_->CSUPERSEARCHSTRING = words;
    grid.RESETNOTIFICATION();
    ENDDIALOG(1);
}

// Changes only the owner's two fields; the server's record filter and AFOUNDRECS are not touched
// here.
void FTSSEARCHWIN::PBCLEAR() {
    owner_->CSUPERSEARCHSTRING.clear();
    owner_->LSUPERSEARCHACTIVE = false;
    ENDDIALOG(0);
}
