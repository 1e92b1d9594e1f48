/*
 * Edits one file link: folder, name, type, author, date and description. SHOW() has the controls
 * filled before the modal run, from the server's current record or, for a new link, by emptying
 * them and opening the file chooser. PBSAVE() checks the input, writes it through the same server
 * and closes the window once the write has succeeded. The owner's new-record flag is read at
 * filling and again at saving, so it must not change while the editor is open.
 */
#include "links/toporecordwin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

#include "common/files.h"
#include "common/texts.h"
#include "links/linkowner.h"
#include "links/linkrecord.h"
#include "ui/datesle.h"
#include "ui/iconbuttons.h"
#include "ui/kellookupsle.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/dbserver.h"
#include "winlib/modal.h"

using namespace kv::links;

namespace {

const QString kWindow = QStringLiteral("TOPORECORDWIN");

}  // namespace

// Both void* arguments are ignored. The server is used but not owned, and it may be null: the
// edits then get no field specs and PBSAVE() writes nothing.
TOPORECORDWIN::TOPORECORDWIN(LinkEditorOwner* owner, void*, DBSERVER* server, void*)
    : NEWDATADIALOG(owner ? owner->pageWidget() : nullptr), owner_(owner), server_(server) {
    prepareEditor(this, kWindow, 1287);

    ODCGROUPBOX2 = new QGroupBox(this);
    ODCGROUPBOX2->setObjectName(QStringLiteral("GROUPBOX2"));
    QWidget* box = ODCGROUPBOX2;
    ODCSLETPDATE = makeEdit<DATESLE>(box, "SLETPDATE", 1131);
    ODCSLETPPATH = makeEdit<KELSINGLELINEEDIT>(box, "SLETPPATH", 1132, kFolderWidth);
    ODCSLETPNAME = makeEdit<KELSINGLELINEEDIT>(box, "SLETPNAME", 1134, kNameWidth);
    ODCSLETPTYPE = makeEdit<KELLOOKUPSLE>(box, "SLETPTYPE", 1144, 60);
    ODCSLETPAUTHOR = makeEdit<KELLOOKUPSLE>(box, "SLETPAUTHOR", 1135, 60);
    for (KELLOOKUPSLE* e : {ODCSLETPTYPE, ODCSLETPAUTHOR}) e->setHistoryWindow(kWindow);
    ODCSLETPDESCR = makeEdit<KELSINGLELINEEDIT>(box, "SLETPDESCR", 1136, 80);
    if (server_) {
        ODCSLETPPATH->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("TPPATH")));
        ODCSLETPNAME->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("TPNAME")));
        ODCSLETPTYPE->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("TPTYPE")));
        ODCSLETPAUTHOR->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("TPAUTHOR")));
        ODCSLETPDESCR->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("TPDESCR")));
    }
    OCCPBCHERCHER = makeEdit<FILEOPENPUSHBUTTON>(box, "PBCHERCHER", 1133);
    OCCPBCHERCHER->setAccessibleName(KELTXT(1133).trimmed());
    OCCPBCHERCHER->setFixedSize(32, 28);
    OCCPBSAVE = new OKPUSHBUTTON(this, QStringLiteral("PBSAVE"), {}, {}, KELTXT(1008));
    OCCPBSAVE->setToolTip(KELTXT(1008));
    OCCPBSAVE->setDefault(true);
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    for (QWidget* b : {static_cast<QWidget*>(OCCPBSAVE), static_cast<QWidget*>(OCCENDWINDOW)})
        b->setMinimumSize(150, 32);

    ODCFIXEDTEXT5 = fieldLabel(box, "FIXEDTEXT5", KELTXT(1126), ODCSLETPDATE);
    ODCFIXEDTEXT2 = fieldLabel(box, "FIXEDTEXT2", KELTXT(1130), ODCSLETPDESCR);
    ODCFIXEDTEXT4 = fieldLabel(box, "FIXEDTEXT4", KELTXT(1128), ODCSLETPNAME);
    ODCFIXEDTEXT3 = fieldLabel(box, "FIXEDTEXT3", KELTXT(1127), ODCSLETPPATH);
    ODCFIXEDTEXT6 = fieldLabel(box, "FIXEDTEXT6", KELTXT(1143), ODCSLETPTYPE, true);
    ODCFIXEDTEXT7 = fieldLabel(box, "FIXEDTEXT7", KELTXT(1129), ODCSLETPAUTHOR, true);
    ODCFIXEDTEXT8 = fieldLabel(box, "FIXEDTEXT8", KELTXT(1144), nullptr);

    auto* grid = new QGridLayout(ODCGROUPBOX2);
    grid->addWidget(ODCFIXEDTEXT3, 0, 0);
    grid->addWidget(ODCSLETPPATH, 0, 1, 1, 3);
    grid->addWidget(ODCFIXEDTEXT4, 1, 0);
    grid->addWidget(OCCPBCHERCHER, 1, 1);
    grid->addWidget(ODCSLETPNAME, 1, 2, 1, 2);
    grid->addWidget(ODCFIXEDTEXT6, 2, 0);
    grid->addWidget(ODCSLETPTYPE, 2, 1, 1, 2);
    grid->addWidget(ODCFIXEDTEXT8, 2, 3);
    grid->addWidget(ODCFIXEDTEXT7, 3, 0);
    grid->addWidget(ODCSLETPAUTHOR, 3, 1, 1, 3);
    grid->addWidget(ODCFIXEDTEXT5, 4, 0);
    grid->addWidget(ODCSLETPDATE, 4, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(ODCFIXEDTEXT2, 5, 0);
    grid->addWidget(ODCSLETPDESCR, 5, 1, 1, 3);
    // Spare width goes to column 2, which the text edits span, so column 1 stays narrow around the
    // browse button.
    grid->setColumnStretch(2, 1);
    ODCSLETPDATE->setFixedWidth(110);
    ODCSLETPPATH->setMinimumWidth(420);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OCCPBSAVE);
    buttons->addWidget(OCCENDWINDOW);
    auto* all = new QVBoxLayout(this);
    all->addWidget(ODCGROUPBOX2);
    all->addLayout(buttons);

    // Qt's own order follows creation, which would put the date first. Each call places its second
    // widget after its first, so the calls must stay in chain order.
    setTabOrder(ODCSLETPPATH, OCCPBCHERCHER);
    setTabOrder(OCCPBCHERCHER, ODCSLETPNAME);
    setTabOrder(ODCSLETPNAME, ODCSLETPTYPE);
    setTabOrder(ODCSLETPTYPE, ODCSLETPAUTHOR);
    setTabOrder(ODCSLETPAUTHOR, ODCSLETPDATE);
    setTabOrder(ODCSLETPDATE, ODCSLETPDESCR);
    setTabOrder(ODCSLETPDESCR, OCCPBSAVE);
    setTabOrder(OCCPBSAVE, OCCENDWINDOW);
}

TOPORECORDWIN::~TOPORECORDWIN() = default;

void TOPORECORDWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    // Fixed size, the layout's.
    adjustSize();
    setFixedSize(size());
    const bool isNew = owner_ && owner_->newRecordFlag();
    // With no server, or at end of file, there is no record to show, so a change then also gets
    // the empty form and the file chooser.
    if (!isNew && server_ && !server_->ATEOF()) {
        const auto text = [this](const char* field) {
            return trimBlanks(server_->FIELDGET(QString::fromLatin1(field)).toString());
        };
        ODCSLETPDESCR->setText(text("TPDESCR"));
        ODCSLETPPATH->setText(text("TPPATH"));
        ODCSLETPNAME->setText(text("TPNAME"));
        ODCSLETPTYPE->setText(text("TPTYPE"));
        ODCSLETPAUTHOR->setText(text("TPAUTHOR"));
        ODCSLETPDATE->setVALUE(server_->FIELDGET(QStringLiteral("TPDATE")).toDate());
        return;
    }
    for (QLineEdit* e : {static_cast<QLineEdit*>(ODCSLETPDESCR), static_cast<QLineEdit*>(ODCSLETPPATH),
                         static_cast<QLineEdit*>(ODCSLETPNAME), static_cast<QLineEdit*>(ODCSLETPTYPE),
                         static_cast<QLineEdit*>(ODCSLETPAUTHOR)})
        e->clear();
    // Set before the chooser runs, so cancelling it still leaves today's date.
    ODCSLETPDATE->setVALUE(QDate::currentDate());
    // A new link starts with the file, before the editor is on screen.
    PBCHERCHER();
}

void TOPORECORDWIN::SHOW() {
    ensurePostInit();
    // The timer fires once an event loop runs, so the focus moves after SHOW() has gone on to
    // execDialog. It has to be queued before that call, which holds SHOW() until the dialog ends.
    QTimer::singleShot(0, this, [this] { FIRSTFOCUS(); });
    winlib::execDialog(*this);
}

void TOPORECORDWIN::FIRSTFOCUS() {
    activateWindow();
    ODCSLETPTYPE->setFocus(Qt::OtherFocusReason);
}

// Cancelling changes nothing. A chosen file replaces folder and name and also sets the date to
// today, even on an existing link: one dated 3 March 2001 loses that date, whereas typing another
// name by hand keeps it.
void TOPORECORDWIN::PBCHERCHER() {
    const auto chosen = browseForFile(this, {QStringLiteral("All files (*)")}, ODCSLETPNAME);
    if (!chosen) return;
    ODCSLETPNAME->setText(chosen->name);
    ODCSLETPPATH->setText(chosen->folder);
    ODCSLETPDATE->setVALUE(QDate::currentDate());
    ODCSLETPTYPE->setFocus(Qt::OtherFocusReason);
}

// Both checks run before anything is written, the file link first, so with both wrong just that
// refusal is shown. The warning about a missing file does not stop the save.
void TOPORECORDWIN::PBSAVE() {
    if (const auto refusal = checkFileLink(ODCSLETPPATH, ODCSLETPNAME)) return refuse(*refusal);
    if (const auto refusal = checkDate(ODCSLETPDATE)) return refuse(*refusal);
    // The name goes through trimBlanks; the folder is taken exactly as the edit holds it.
    const QString folder = ODCSLETPPATH->text(), name = trimBlanks(ODCSLETPNAME->text());
    warnWhenMissing(folder, ODCSLETPNAME);
    if (!server_) return;
    const QDate date = ODCSLETPDATE->VALUE();
    // Without an owner the key is written as 0. An invalid date is passed as a null QDate.
    const FieldValues values{
        {"TPINTKEY", owner_ ? owner_->caveKey() : 0.0},
        {"TPDESCR", trimBlanks(ODCSLETPDESCR->text())},
        {"TPPATH", folder},
        {"TPNAME", name},
        {"TPTYPE", trimBlanks(ODCSLETPTYPE->text())},
        {"TPAUTHOR", trimBlanks(ODCSLETPAUTHOR->text())},
        {"TPDATE", date.isValid() ? date : QDate()},
    };
    // A refusal keeps the input for another try (the image editor under its close guard).
    if (!writeAndReport(*server_, owner_ && owner_->newRecordFlag(), values)) return;
    // Reached only after a successful write, so refused input does not enter the history.
    rememberHistory({ODCSLETPAUTHOR, ODCSLETPTYPE});
    ENDWINDOW();
}
