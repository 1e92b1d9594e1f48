/*
 * Builds and runs the modal form in which one document link is entered, either a file or a web
 * address, and writes it through the page's server. The constructor only makes and lays out the
 * controls; POSTINIT fills them from the server's current record or with blanks, and SHOW must run
 * that before the modal loop starts. The checked radio button is the sole record of the link's
 * kind: showKind, FIRSTFOCUS, PBOPENURL and PBSAVE read it through webLink. PBSAVE checks the
 * input of that kind, writes the record, remembers the author and closes; a refusal or failed
 * write leaves the form open with its input.
 */
#include "links/docsrecordwin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>

#include "common/files.h"
#include "common/messagebox.h"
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

// Names both the dialog and the window under which the author edit keeps its history, so the two
// stay in step.
const QString kWindow = QStringLiteral("DOCSRECORDWIN");

}  // namespace

DOCSRECORDWIN::DOCSRECORDWIN(LinkEditorOwner* owner, void*, DBSERVER* server, void*)
    : NEWDTADLGSIZEABLE(owner ? owner->pageWidget() : nullptr), owner_(owner), server_(server) {
    prepareEditor(this, kWindow, 1125);

    ODCRADIOBUTTONGROUP1 = new QGroupBox(KELTXT(1357), this);
    ODCRADIOBUTTONGROUP1->setObjectName(QStringLiteral("RADIOBUTTONGROUP1"));
    QWidget* box = ODCRADIOBUTTONGROUP1;
    // Both radio buttons need the same parent: Qt makes sibling radio buttons exclusive by
    // themselves, and no button group is set up here.
    OCCRBFILELINK = new QRadioButton(KELTXT(1358), box);
    OCCRBFILELINK->setObjectName(QStringLiteral("RBFILELINK"));
    OCCRBWEBLINK = new QRadioButton(KELTXT(1359), box);
    OCCRBWEBLINK->setObjectName(QStringLiteral("RBWEBLINK"));
    ODCSLEDCPATH = makeEdit<KELSINGLELINEEDIT>(box, "SLEDCPATH", 1132, kFolderWidth);
    // makeEdit also serves for a button: its length limit applies just to kinds that have
    // setMaxLength, and none is passed here.
    OCCPBCHERCHER = makeEdit<FILEOPENPUSHBUTTON>(box, "PBCHERCHER", 1133);
    OCCPBCHERCHER->setAccessibleName(KELTXT(1133).trimmed());
    OCCPBCHERCHER->setFixedSize(32, 28);
    ODCSLEDCNAME = makeEdit<KELSINGLELINEEDIT>(box, "SLEDCNAME", 1134, kNameWidth);
    ODCSLEDCWEBURL = makeEdit<KELSINGLELINEEDIT>(box, "SLEDCWEBURL", 1360, kFolderWidth);
    OCCPBOPENURL = new EARTHPUSHBUTTON(box, QStringLiteral("PBOPENURL"), {}, {}, KELTXT(1364));
    OCCPBOPENURL->setToolTip(KELTXT(1365));
    OCCPBOPENURL->setMinimumSize(130, 32);
    ODCSLEDCDATE = makeEdit<DATESLE>(box, "SLEDCDATE", 1131);
    ODCSLEDCDATE->setFixedWidth(110);
    ODCSLEDCAUTHOR = new KELLOOKUPSLE(box, QStringLiteral("SLEDCAUTHOR"));
    ODCSLEDCAUTHOR->setHistoryWindow(kWindow);
    ODCSLEDCAUTHOR->setToolTip(KELTXT(1135));
    ODCSLEDCAUTHOR->setMaxLength(60);
    ODCSLEDCDESCR = makeEdit<KELSINGLELINEEDIT>(box, "SLEDCDESCR", 1136, 80);
    // Without a server the form still builds, with the length limits set above but no field
    // specifications.
    if (server_) {
        ODCSLEDCPATH->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("DCPATH")));
        ODCSLEDCNAME->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("DCNAME")));
        ODCSLEDCAUTHOR->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("DCAUTHOR")));
        ODCSLEDCDESCR->setFIELDSPEC(server_->FIELDSPEC(QStringLiteral("DCDESCR")));
    }
    OCCPBSAVE = new OKPUSHBUTTON(this, QStringLiteral("PBSAVE"), {}, {}, KELTXT(1008));
    OCCPBSAVE->setToolTip(KELTXT(1008));
    OCCPBSAVE->setDefault(true);
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    for (QWidget* b : {static_cast<QWidget*>(OCCPBSAVE), static_cast<QWidget*>(OCCENDWINDOW)})
        b->setMinimumSize(150, 32);

    ODCFIXEDTEXT5 = fieldLabel(box, "FIXEDTEXT5", KELTXT(1126), ODCSLEDCDATE);
    ODCFIXEDTEXT2 = fieldLabel(box, "FIXEDTEXT2", KELTXT(1130), ODCSLEDCDESCR);
    ODCFIXEDTEXT7 = fieldLabel(box, "FIXEDTEXT7", KELTXT(1129), ODCSLEDCAUTHOR, true);
    ODCFIXEDTEXT4 = fieldLabel(box, "FIXEDTEXT4", KELTXT(1128), ODCSLEDCNAME);
    ODCFIXEDTEXT3 = fieldLabel(box, "FIXEDTEXT3", KELTXT(1127), ODCSLEDCPATH);
    ODCFIXEDTEXT6 = fieldLabel(box, "FIXEDTEXT6", KELTXT(1361), ODCSLEDCWEBURL);
    ODCFI_FILETYPE = new QLabel(box);
    ODCFI_FILETYPE->setObjectName(QStringLiteral("FI_FILETYPE"));
    ODCFI_FILETYPE->setFixedSize(34, 34);

    // The folder and URL edits take the width; the lower fields follow the bottom edge.
    auto* grid = new QGridLayout(ODCRADIOBUTTONGROUP1);
    grid->addWidget(OCCRBFILELINK, 0, 0, 1, 3);
    grid->addWidget(ODCFI_FILETYPE, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(ODCFIXEDTEXT3, 1, 0);
    grid->addWidget(ODCSLEDCPATH, 1, 1, 1, 2);
    grid->addWidget(ODCFIXEDTEXT4, 2, 0);
    grid->addWidget(OCCPBCHERCHER, 2, 1);
    grid->addWidget(ODCSLEDCNAME, 2, 2, Qt::AlignLeft);
    // A left-aligned cell keeps its widget at its preferred width instead of filling the column,
    // so the name, author and description edits get their room from a minimum width.
    ODCSLEDCNAME->setMinimumWidth(300);
    grid->addWidget(OCCRBWEBLINK, 3, 0, 1, 3);
    grid->addWidget(ODCFIXEDTEXT6, 4, 0);
    grid->addWidget(ODCSLEDCWEBURL, 4, 1, 1, 2);
    grid->addWidget(OCCPBOPENURL, 4, 3);
    grid->setRowStretch(5, 1);
    grid->addWidget(ODCFIXEDTEXT5, 6, 0);
    grid->addWidget(ODCSLEDCDATE, 6, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(ODCFIXEDTEXT7, 7, 0);
    grid->addWidget(ODCSLEDCAUTHOR, 7, 1, 1, 2, Qt::AlignLeft);
    ODCSLEDCAUTHOR->setMinimumWidth(300);
    grid->addWidget(ODCFIXEDTEXT2, 8, 0);
    grid->addWidget(ODCSLEDCDESCR, 8, 1, 1, 2, Qt::AlignLeft);
    ODCSLEDCDESCR->setMinimumWidth(420);
    // Column 2 takes all extra width. The folder and URL edits span columns 1 and 2 without an
    // alignment, so they grow with it.
    grid->setColumnStretch(2, 1);
    ODCSLEDCPATH->setMinimumWidth(420);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OCCPBSAVE);
    buttons->addWidget(OCCENDWINDOW);
    auto* all = new QVBoxLayout(this);
    all->addWidget(ODCRADIOBUTTONGROUP1, 1);
    all->addLayout(buttons);

    // The chain puts the file fields between the two radio buttons, unlike the order of creation.
    // Tab skips disabled controls, so one chain serves both kinds.
    setTabOrder(OCCRBFILELINK, ODCSLEDCPATH);
    setTabOrder(ODCSLEDCPATH, OCCPBCHERCHER);
    setTabOrder(OCCPBCHERCHER, ODCSLEDCNAME);
    setTabOrder(ODCSLEDCNAME, OCCRBWEBLINK);
    setTabOrder(OCCRBWEBLINK, ODCSLEDCWEBURL);
    setTabOrder(ODCSLEDCWEBURL, OCCPBOPENURL);
    setTabOrder(OCCPBOPENURL, ODCSLEDCDATE);
    setTabOrder(ODCSLEDCDATE, ODCSLEDCAUTHOR);
    setTabOrder(ODCSLEDCAUTHOR, ODCSLEDCDESCR);
    setTabOrder(ODCSLEDCDESCR, OCCPBSAVE);
    setTabOrder(OCCPBSAVE, OCCENDWINDOW);

    // The radio buttons are the dialog's click event.
    for (QRadioButton* r : {OCCRBFILELINK, OCCRBWEBLINK})
        connect(r, &QRadioButton::clicked, this, [this] { showKind(true); });
}

DOCSRECORDWIN::~DOCSRECORDWIN() = default;

bool DOCSRECORDWIN::webLink() const { return OCCRBWEBLINK->isChecked(); }

// A null owner counts as an existing link. The fields are loaded just when the server stands on a
// record; at its end, or without a server, the form starts blank with today's date and the file
// kind.
void DOCSRECORDWIN::POSTINIT() {
    NEWDTADLGSIZEABLE::POSTINIT();
    const bool isNew = owner_ && owner_->newRecordFlag();
    if (!isNew && server_ && !server_->ATEOF()) {
        const auto text = [this](const char* field) {
            return trimBlanks(server_->FIELDGET(QString::fromLatin1(field)).toString());
        };
        ODCSLEDCDESCR->setText(text("DCDESCR"));
        ODCSLEDCPATH->setText(text("DCPATH"));
        ODCSLEDCNAME->setText(text("DCNAME"));
        ODCSLEDCAUTHOR->setText(text("DCAUTHOR"));
        ODCSLEDCDATE->setVALUE(server_->FIELDGET(QStringLiteral("DCDATE")).toDate());
        ODCSLEDCWEBURL->setText(text("DCWEBURL"));
        (server_->FIELDGET(QStringLiteral("DCWEBLINK")).toBool() ? OCCRBWEBLINK : OCCRBFILELINK)->setChecked(true);
        // Folder and name are joined without a separator because checkFileLink gives the folder
        // its own before a save.
        showTypeIcon(ODCFI_FILETYPE, ODCSLEDCPATH->text() + ODCSLEDCNAME->text());
    } else {
        for (QLineEdit* e : {static_cast<QLineEdit*>(ODCSLEDCDESCR), static_cast<QLineEdit*>(ODCSLEDCPATH),
                             static_cast<QLineEdit*>(ODCSLEDCNAME), static_cast<QLineEdit*>(ODCSLEDCAUTHOR)})
            e->clear();
        ODCSLEDCDATE->setVALUE(QDate::currentDate());
        OCCRBFILELINK->setChecked(true);
    }
    // The hint while the URL edit is empty; no completion from other programs' URL histories.
    ODCSLEDCWEBURL->setPlaceholderText(KELTXT(1360));
    // setChecked does not emit clicked, so the enabled states must be set by hand here. False
    // keeps the focus where it is while the form is being filled.
    showKind(false);
}

// Switching the kind only enables and disables; the other kind's text stays in its edits, so
// clicking back loses nothing until PBSAVE stores it empty.
void DOCSRECORDWIN::showKind(bool fromClick) {
    const bool web = webLink();
    ODCSLEDCWEBURL->setEnabled(web);
    OCCPBOPENURL->setEnabled(web);
    ODCSLEDCPATH->setEnabled(!web);
    ODCSLEDCNAME->setEnabled(!web);
    OCCPBCHERCHER->setEnabled(!web);
    if (web) showBalloon();
    else if (fromClick) OCCPBCHERCHER->setFocus(Qt::OtherFocusReason);
}

void DOCSRECORDWIN::showBalloon() {
    // POSTINIT gets here before the dialog is on screen, when the edit has no useful screen
    // position; FIRSTFOCUS shows the balloon later.
    if (!isVisible()) return;
    // The bold tag makes the tip rich text, so the caption is escaped, or a < or & in it would be
    // read as markup.
    QToolTip::showText(ODCSLEDCWEBURL->mapToGlobal(QPoint(8, ODCSLEDCWEBURL->height())),
                       QStringLiteral("<b>Korvella</b><br>") + KELTXT(1360).toHtmlEscaped(), ODCSLEDCWEBURL);
}

void DOCSRECORDWIN::SHOW() {
    ensurePostInit();
    // Queued before execDialog because that call blocks until closing; the zero timer fires inside
    // the modal loop. With this as context, it is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { FIRSTFOCUS(); });
    winlib::execDialog(*this);
}

void DOCSRECORDWIN::FIRSTFOCUS() {
    activateWindow();
    if (webLink()) {
        ODCSLEDCWEBURL->setFocus(Qt::OtherFocusReason);
        showBalloon();
    } else {
        OCCPBCHERCHER->setFocus(Qt::OtherFocusReason);
    }
}

void DOCSRECORDWIN::PBCHERCHER() {
    const auto chosen = browseForFile(this, {QStringLiteral("All files (*)")}, ODCSLEDCNAME);
    // A cancelled or refused choice leaves every field as it was.
    if (!chosen) return;
    showTypeIcon(ODCFI_FILETYPE, chosen->full);
    ODCSLEDCNAME->setText(chosen->name);
    ODCSLEDCPATH->setText(chosen->folder);
    // Browsing replaces the date by today's, for an existing link too; the focus then goes there
    // so that it can be corrected.
    ODCSLEDCDATE->setVALUE(QDate::currentDate());
    ODCSLEDCDATE->setFocus(Qt::OtherFocusReason);
}

// Opens the address as typed, saved or not.
void DOCSRECORDWIN::PBOPENURL() {
    if (!webLink()) return;
    const QString url = trimBlanks(ODCSLEDCWEBURL->text());
    if (url.isEmpty()) return refuse({4228, ODCSLEDCWEBURL});
    openWebLink(url);
}

void DOCSRECORDWIN::PBSAVE() {
    const bool web = webLink();
    QString url;
    if (!web) {
        // This check rewrites the folder edit, trimmed and with its separator, so it must run
        // before the folder is read for the warning and for the values below.
        if (const auto refusal = checkFileLink(ODCSLEDCPATH, ODCSLEDCNAME)) return refuse(*refusal);
        if (const auto refusal = checkDate(ODCSLEDCDATE)) return refuse(*refusal);
        // Only a warning: the link is saved even when its file is missing.
        warnWhenMissing(ODCSLEDCPATH->text(), ODCSLEDCNAME);
    } else {
        url = trimBlanks(ODCSLEDCWEBURL->text());
        if (url.isEmpty()) return refuse({4227, ODCSLEDCWEBURL});
        // Measured after trimming: 254 characters pass, 255 are refused.
        if (url.size() > kFolderWidth) return refuse({4055, ODCSLEDCWEBURL});
        // A Greek capital omega in the address, for example, is refused, as Windows-1252 has no
        // such character.
        if (!storable(url)) return refuse({4187, ODCSLEDCWEBURL});
        if (const auto refusal = checkDate(ODCSLEDCDATE)) return refuse(*refusal);
    }
    if (!server_) return;
    const QDate date = ODCSLEDCDATE->VALUE();
    // The fields of the kind not chosen are written empty, so a record never holds both. A file
    // link with DCNAME "A.PDF" switched to web is stored with DCPATH and DCNAME empty, DCWEBLINK
    // true and the URL. The cave key is written again for an existing link too.
    const FieldValues values{
        {"DCINTKEY", owner_ ? owner_->caveKey() : 0.0},
        {"DCWEBURL", web ? url : QString()},
        {"DCWEBLINK", web},
        {"DCPATH", web ? QString() : ODCSLEDCPATH->text()},
        {"DCNAME", web ? QString() : trimBlanks(ODCSLEDCNAME->text())},
        {"DCDESCR", trimBlanks(ODCSLEDCDESCR->text())},
        {"DCAUTHOR", trimBlanks(ODCSLEDCAUTHOR->text())},
        {"DCDATE", date.isValid() ? date : QDate()},
    };
    // A refusal keeps the input for another try (the image editor under its close guard).
    if (!writeAndReport(*server_, owner_ && owner_->newRecordFlag(), values)) return;
    // Reached after a successful write only, so an author from a refused save does not enter the
    // history.
    rememberHistory({ODCSLEDCAUTHOR});
    ENDWINDOW();
}
