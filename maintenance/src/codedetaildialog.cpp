/*
 * Builds, fills and saves the entry form for one record of a code table; field names, widths, text
 * numbers and control ids come from the codes::Member of the table's kind. The constructor lays
 * out the controls, POSTINIT fills them, and PBSAVE checks the input and hands it to
 * codes::addCode or codes::writeCurrent. The form works on the list window's own server and reads
 * that window's LNEWRECORD to tell a new code from a change to the current record. The list must
 * therefore set the flag before opening the form and leave the server on its record until the form
 * closes.
 */
#include "maintenance/codedetaildialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include "common/messagebox.h"
#include "common/texts.h"
#include "maintenance/codelistwindow.h"
#include "maintenance/corsysdetwin.h"
#include "maintenance/landcodesdetwin.h"
#include "maintenance/perspdetwin.h"
#include "maintenance/typeentrdetwin.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/kelsinglelineedit.h"
#include "ui/numbersle.h"
#include "ui/pictures.h"
#include "ui/uppercaseedit.h"
#include "winlib/dbserver.h"

namespace kv {

namespace {

// Null is accepted because buildControls numbers the controls of all kinds in one run, and some
// exist only for coordinate systems.
void number(QWidget* control, int id) {
    if (control) control->setProperty("controlId", id);
}

QString field(const char* name) { return QString::fromLatin1(name); }

}  // namespace

std::unique_ptr<CodeDetailDialog> CodeDetailDialog::create(CodeListWindow* owner, DBSERVER* server) {
    switch (owner->codeMember().kind) {
        case codes::Kind::Countries: return std::make_unique<LANDCODESDETWIN>(owner, 0, server);
        case codes::Kind::EntranceTypes: return std::make_unique<TYPEENTRDETWIN>(owner, 0, server);
        case codes::Kind::CoordinateSystems: return std::make_unique<CORSYSDETWIN>(owner, 0, server);
        case codes::Kind::Perspectives: return std::make_unique<PERSPECTDETWIN>(owner, 0, server);
    }
    // Reached only for a kind without a case above. CodeListWindow::openDetail dereferences the
    // result, so a new Kind needs its case here.
    return nullptr;
}

CodeDetailDialog::CodeDetailDialog(CodeListWindow* owner, DBSERVER* server, codes::Kind kind)
    : NEWDATADIALOG(owner), member_(codes::member(kind)), list_(owner), server_(server) {
    setObjectName(QString::fromLatin1(member_.detailClass));
    setWindowTitle(KELTXT(member_.detailCaption));
    setWindowIcon(QIcon(QPixmap::fromImage(ui::resourcePicture(QStringLiteral("A0_APPICON")))));
    setModal(true);
    // Comes last because it reads member_ and server_, which the initialisers set.
    buildControls();
}

CodeDetailDialog::~CodeDetailDialog() = default;

void CodeDetailDialog::buildControls() {
    const codes::Member& m = member_;
    const codes::DetailControls& ids = m.detailIds;
    const QString code = field(m.codeField), description = field(m.descriptionField), flag = field(m.flagField);
    // Without a server the edits get a null field specification and the form can still be built.
    const auto spec = [&](const QString& name) { return server_ ? server_->FIELDSPEC(name) : nullptr; };

    // The object name is derived from the field: CYCODE gives SLECYCODE, and the flag CYDEACT
    // gives CHBCYDEACT further down.
    ODCSLECODE = new KELSINGLELINEEDIT(this, QStringLiteral("SLE") + code);
    // Limits the typing only. What the field can hold is measured again in stored bytes by
    // codes::fits before a write.
    ODCSLECODE->setMaxLength(m.codeWidth);
    ODCSLECODE->setFIELDSPEC(spec(code));
    ODCSLECODE->setToolTip(KELTXT(m.codeLabel));
    ui::setUpperCaseEntry(ODCSLECODE);
    ODCSLEDESCR = new KELSINGLELINEEDIT(this, QStringLiteral("SLE") + description);
    ODCSLEDESCR->setMaxLength(m.descriptionLimit);
    ODCSLEDESCR->setFIELDSPEC(spec(description));
    ODCSLEDESCR->setToolTip(KELTXT(m.descriptionLabel));
    // The code is upper case for each kind, the description only where the member asks for it, as
    // Countries does.
    if (m.upperDescription) ui::setUpperCaseEntry(ODCSLEDESCR);
    ODCCHBDEACT = new QCheckBox(KELTXT(1214), this);
    ODCCHBDEACT->setObjectName(QStringLiteral("CHB") + flag);
    ODCCHBDEACT->setToolTip(KELTXT(1215));

    ODCFIXEDTEXT1 = new QLabel(KELTXT(m.codeLabel), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCFIXEDTEXT1->setBuddy(ODCSLECODE);
    ODCFIXEDTEXT2 = new QLabel(KELTXT(m.descriptionLabel), this);
    ODCFIXEDTEXT2->setObjectName(QStringLiteral("FIXEDTEXT2"));
    ODCFIXEDTEXT2->setBuddy(ODCSLEDESCR);
    ODCSLECODE->setAccessibleName(KELTXT(m.codeLabel).trimmed());
    ODCSLEDESCR->setAccessibleName(KELTXT(m.descriptionLabel).trimmed());

    ODCGROUPBOX1 = new QGroupBox(this);
    ODCGROUPBOX1->setObjectName(QStringLiteral("GROUPBOX1"));
    auto* g1 = new QGridLayout(ODCGROUPBOX1);
    g1->addWidget(ODCFIXEDTEXT1, 0, 0);
    g1->addWidget(ODCSLECODE, 0, 1);
    g1->addWidget(ODCFIXEDTEXT2, 1, 0);
    g1->addWidget(ODCSLEDESCR, 1, 1);
    g1->addWidget(ODCCHBDEACT, 2, 1);
    g1->setColumnStretch(1, 1);
    ODCSLEDESCR->setMinimumWidth(300);

    auto* all = new QVBoxLayout(this);
    all->addWidget(ODCGROUPBOX1);

    // For the other kinds these pointers must stay null: POSTINIT and PBSAVE take a null pointer
    // to mean that the table has no such field.
    if (m.kind == codes::Kind::CoordinateSystems) {
        ODCSLECONVCDE = new KELSINGLELINEEDIT(this, QStringLiteral("SLECSCONVCDE"));
        ODCSLECONVCDE->setMaxLength(15);
        ODCSLECONVCDE->setFIELDSPEC(spec(QStringLiteral("CSCONVCDE")));
        ODCSLECONVCDE->setToolTip(KELTXT(1218));
        ODCSLEINDEX = new NUMBERSLE(this, QStringLiteral("SLECSINDEX"), 3, 0);
        ODCSLEINDEX->setToolTip(KELTXT(1220));
        ODCFIXEDTEXT4 = new QLabel(KELTXT(1217), this);
        ODCFIXEDTEXT4->setObjectName(QStringLiteral("FIXEDTEXT4"));
        ODCFIXEDTEXT4->setBuddy(ODCSLECONVCDE);
        ODCFIXEDTEXT5 = new QLabel(KELTXT(1219), this);
        ODCFIXEDTEXT5->setObjectName(QStringLiteral("FIXEDTEXT5"));
        ODCFIXEDTEXT5->setBuddy(ODCSLEINDEX);
        ODCSLECONVCDE->setAccessibleName(KELTXT(1217).trimmed());
        ODCSLEINDEX->setAccessibleName(KELTXT(1219).trimmed());
        ODCFIXEDTEXT6 = new QLabel(KELTXT(1221), this);
        ODCFIXEDTEXT6->setObjectName(QStringLiteral("FIXEDTEXT6"));
        ODCFIXEDTEXT6->setWordWrap(true);
        // Starts from the label's own palette so that only the text colour changes.
        QPalette red = ODCFIXEDTEXT6->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        ODCFIXEDTEXT6->setPalette(red);
        ODCGROUPBOX2 = new QGroupBox(KELTXT(1216), this);
        ODCGROUPBOX2->setObjectName(QStringLiteral("GROUPBOX2"));
        auto* g2 = new QGridLayout(ODCGROUPBOX2);
        g2->addWidget(ODCFIXEDTEXT4, 0, 0);
        g2->addWidget(ODCSLECONVCDE, 0, 1);
        g2->addWidget(ODCFIXEDTEXT5, 1, 0);
        g2->addWidget(ODCSLEINDEX, 1, 1);
        // The warning spans both columns of the third row, so its wrapped text has the full width
        // of the box.
        g2->addWidget(ODCFIXEDTEXT6, 2, 0, 1, 2);
        g2->setColumnStretch(1, 1);
        ODCSLEINDEX->setMaximumWidth(60);
        all->addWidget(ODCGROUPBOX2);
    }

    OCCPBSAVE = new OKPUSHBUTTON(this, QStringLiteral("PBSAVE"), {}, {}, KELTXT(1008));
    OCCPBSAVE->setToolTip(KELTXT(1008));
    OCCPBSAVE->setDefault(true);
    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    for (QPushButton* b : {OCCPBSAVE, OCCENDWINDOW}) b->setAccessibleName(b->text().trimmed());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OCCPBSAVE);
    buttons->addWidget(OCCENDWINDOW);
    all->addLayout(buttons);

    // Done once all controls have been created. number skips null without a word, so a call placed
    // earlier would leave its control without an id.
    number(ODCSLECODE, ids.code);
    number(ODCSLEDESCR, ids.description);
    number(ODCCHBDEACT, ids.deactivate);
    number(ODCSLECONVCDE, ids.convCode);
    number(ODCSLEINDEX, ids.zone);
    number(OCCPBSAVE, ids.save);
    number(ODCFIXEDTEXT1, ids.codeLabel);
    number(ODCFIXEDTEXT2, ids.descriptionLabel);
    number(ODCGROUPBOX1, ids.group);
    number(ODCFIXEDTEXT4, ids.convLabel);
    number(ODCFIXEDTEXT5, ids.zoneLabel);
    number(ODCFIXEDTEXT6, ids.warning);
    number(ODCGROUPBOX2, ids.group2);
    number(OCCENDWINDOW, ids.close);
}

// Asked of the list window at each call and not stored, so it turns false as soon as the flag is
// cleared. Without a list the record counts as an existing one.
bool CodeDetailDialog::isNew() const { return list_ && list_->LNEWRECORD; }

void CodeDetailDialog::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    const codes::Member& m = member_;
    QWidget* focus = ODCSLECODE;
    // The form is also blank when there is no record to show. PBSAVE goes by isNew alone, so
    // saving such a form at end of file reaches writeCurrent, which answers Failed.
    if (isNew() || !server_ || !server_->USED() || server_->ATEOF()) {
        ODCSLECODE->setTEXTVALUE(QString());
        ODCSLEDESCR->setTEXTVALUE(QString());
        ODCCHBDEACT->setChecked(false);
        if (ODCSLECONVCDE) ODCSLECONVCDE->setTEXTVALUE(QString());
        if (ODCSLEINDEX) ODCSLEINDEX->setVALUE(0);
    } else {
        const DBSERVER& s = *server_;
        // The tables hold text padded with blanks; untrimmed, the padding would use up the length
        // the edit allows.
        ODCSLECODE->setTEXTVALUE(s.FIELDGET(field(m.codeField)).toString().trimmed());
        ODCSLEDESCR->setTEXTVALUE(s.FIELDGET(field(m.descriptionField)).toString().trimmed());
        ODCCHBDEACT->setChecked(s.FIELDGET(field(m.flagField)).toBool());
        if (ODCSLECONVCDE) ODCSLECONVCDE->setTEXTVALUE(s.FIELDGET(QStringLiteral("CSCONVCDE")).toString().trimmed());
        if (ODCSLEINDEX) ODCSLEINDEX->setVALUE(s.FIELDGET(QStringLiteral("CSINDEX")).toDouble());
        // Cave records refer to an entry by its code, so the code of an existing record stays
        // fixed, and the focus starts on the description instead.
        ODCSLECODE->setEnabled(false);
        focus = ODCSLEDESCR;
    }
    focus->setFocus();
    // Set once more when the event loop runs, because showing the dialog can move the focus. With
    // the widget as context, the call is dropped if the widget is gone by then.
    QTimer::singleShot(0, focus, [focus] { focus->setFocus(); });
}

// Input errors are gathered first, each with its own box, and the focus goes to the last field
// found wrong. Nothing is written until the input passes, and a failed write leaves the form open
// with what was typed.
void CodeDetailDialog::PBSAVE() {
    const codes::Member& m = member_;
    const bool fresh = isNew();
    bool failed = false;
    QWidget* focus = nullptr;
    const QString typed = ODCSLECODE->TEXTVALUE();
    if (typed.trimmed().isEmpty()) {
        KELERRORBOX(KELTXT(4081));
        failed = true;
        focus = ODCSLECODE;
    }
    if (fresh) {
        // An early answer for the user that reserves nothing: addCode repeats the test under the
        // append lock. A failed seek ends the save at once, since it says nothing about
        // duplicates.
        switch (codes::findCode(m, typed)) {
            case codes::Outcome::SeekFailed: codes::report(m, codes::Outcome::SeekFailed, {}); return;
            case codes::Outcome::Duplicate:
                KELERRORBOX(KELTXT(4083));
                failed = true;
                break;
            // Written here means that no such code was found, not that a record was stored.
            default: break;
        }
    }
    if (ODCSLEDESCR->TEXTVALUE().trimmed().isEmpty()) {
        KELERRORBOX(KELTXT(m.emptyDescription));
        failed = true;
        focus = ODCSLEDESCR;
    }
    // Must stay ahead of the values below, where NUMBER() is dereferenced without a test.
    if (ODCSLEINDEX && !ODCSLEINDEX->ACCEPTABLE()) {
        ODCSLEINDEX->CHECKVALUE();
        failed = true;
        focus = ODCSLEINDEX;
    }
    if (failed) {
        if (focus) focus->setFocus();
        return;
    }

    QString description = ODCSLEDESCR->TEXTVALUE().trimmed();
    if (m.upperDescription) description = ui::upperCaseEntry(description);
    codes::Values values;
    const QByteArray code = QByteArray(m.codeField), desc = QByteArray(m.descriptionField), flag(m.flagField);
    // An existing record is saved without its code, so this path cannot change the key that cave
    // records hold.
    if (fresh) values.emplace_back(code.constData(), codes::storedCode(typed));
    values.emplace_back(desc.constData(), description);
    values.emplace_back(flag.constData(), ODCCHBDEACT->isChecked());
    if (ODCSLECONVCDE) values.emplace_back("CSCONVCDE", ODCSLECONVCDE->TEXTVALUE().trimmed());
    if (ODCSLEINDEX) values.emplace_back("CSINDEX", *ODCSLEINDEX->NUMBER());

    if (!server_) {
        codes::report(m, codes::Outcome::Failed, {});
        return;
    }
    QString cause;
    // writeCurrent has no key to look up: it changes the record on which the server stands, which
    // must still be the one POSTINIT showed.
    const codes::Outcome o =
        fresh ? codes::addCode(*server_, m, values, &cause) : codes::writeCurrent(*server_, values, &cause);
    if (o != codes::Outcome::Written) {
        codes::report(m, o, cause);
        // Possible although the test above passed, when another program added the same code in
        // between. The user is put back on the code to choose another.
        if (o == codes::Outcome::Duplicate) ODCSLECODE->setFocus();
        return;
    }
    if (KELBROWSER* g = list_ ? list_->grid() : nullptr) {
        // After an append the old selection belongs to another row than the new record, so it is
        // dropped before the grid reads again.
        if (fresh) g->SELECTIONREMOVE();
        g->REFRESH();
    }
    if (list_) list_->LNEWRECORD = false;
    ENDWINDOW();
}

bool CodeDetailDialog::QUERYCLOSE() {
    const bool answer = NEWDATADIALOG::QUERYCLOSE();
    // Covers closing without a save, where PBSAVE has not cleared the flag.
    if (list_) list_->LNEWRECORD = false;
    return answer;
}

}  // namespace kv
