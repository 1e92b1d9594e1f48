/*
 * Builds the first detail page from a table of control descriptions, keeps it laid out as the form
 * is resized, and hands out what its controls hold. buildControls makes one widget per table row
 * and files it by id, name and kind; formValue, setFormNumber and the event filter later rely on
 * those maps. showWholeLines corrects the designed rectangles once, and applyResizeRules then
 * derives each later geometry from them. The controls must therefore be complete before the
 * constructor calls ensurePostInit.
 */
#include "cavedetail/cavedetpag1win.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPalette>

#include "cavedetail/cavedetmainwin.h"
#include "cavedetail/maplink.h"
#include "cavedetpag1controls.h"
#include "common/texts.h"
#include "ui/datesle.h"
#include "ui/dialogunits.h"
#include "ui/iconbuttons.h"
#include "ui/kelcombobox.h"
#include "ui/kelcomboboxauto.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "ui/numbersle.h"
#include "ui/sefixedtext.h"
#include "ui/uppercaseedit.h"
#include "winlib/dbserver.h"
#include "winlib/fieldspec.h"

namespace {

using kv::detailpage1::Kind;
namespace page = kv::detailpage1;

QFont boldFont(const char* face, int points) {
    QFont f(QString::fromLatin1(face));
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

// The disabled colour group is left alone, so a disabled control keeps its usual greyed text.
void colourText(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(g, r, colour);
    w->setPalette(p);
}

// Decides both which controls get the event filter and which focus changes are acted on. Combo
// boxes, check boxes and buttons are left out.
bool isEdit(int kind) {
    const auto k = Kind(kind);
    return k == Kind::Text || k == Kind::Number || k == Kind::Date || k == Kind::Memo;
}

// The shown text of a box, and its code: the chosen entry's; for an editable box whose text is no
// entry's, the text typed.
QString codeOf(const QComboBox& box) {
    if (box.isEditable()) {
        const QString text = box.currentText();
        // The whole text must match, case included: "abc" typed beside an entry "ABC" is returned
        // as typed and does not take that entry's code. When two entries show the same text, the
        // first one's code is used.
        const int i = box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        return i >= 0 ? box.itemData(i).toString().trimmed() : text;
    }
    // With nothing chosen the code is a null string.
    return box.currentIndex() < 0 ? QString() : box.itemData(box.currentIndex()).toString().trimmed();
}

// The table keeps CR LF between lines, the edit "\n".
QString memoFromEdit(QString text) { return text.replace(u'\n', QStringLiteral("\r\n")); }

}  // namespace

// A server passed in wins over the owner's. Both may be missing, so server_ can be null and has to
// be tested before use, as SHOWEXPLOBMP does.
CAVEDETPAG1WIN::CAVEDETPAG1WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server, const QVariant& extra)
    : NEWDATAWINDOW(owner), frame_(owner), server_(server ? server : (owner ? owner->server() : nullptr)) {
    Q_UNUSED(id);
    Q_UNUSED(extra);
    setObjectName(QStringLiteral("CAVEDETPAG1WIN"));
    setWindowTitle(QString());
    buildControls();
    ensurePostInit();  // loads the cave
}

CAVEDETPAG1WIN::~CAVEDETPAG1WIN() {
    // The controls outlive this part of the page: no event of theirs may reach it any more.
    form()->removeEventFilter(this);
    // The map also holds labels, buttons and boxes that never got the filter; Qt ignores the
    // removal for those.
    for (QWidget* w : std::as_const(byName_)) w->removeEventFilter(this);
}

// Works in two passes over the same table, because a label can be tied to its control only when
// both exist. Rows of kind Text, Number and History must carry a field spec, since their length is
// read from it without a test.
void CAVEDETPAG1WIN::buildControls() {
    QWidget* f = form();
    // The font has to be set first: the dialog units below are computed from it, and with them
    // each position and size on the page.
    f->setFont(ui::layoutFont(QStringLiteral("MS Shell Dlg"), 8));
    const QFont f1 = boldFont("MS Sans Serif", 10), f2 = boldFont("Microsoft Sans Serif", 9),
                f3 = boldFont("Microsoft Sans Serif", 8);
    const ui::DialogUnits units(f->font());
    const QColor blue(0, 0, 255), red(255, 0, 0);

    for (const page::Control& c : page::controls()) {
        const QString name = QString::fromLatin1(c.name);
        const std::shared_ptr<FIELDSPEC> spec = c.spec ? c.spec() : nullptr;
        const bool editable = c.look & page::Editable;
        QWidget* w = nullptr;
        switch (c.kind) {
            case Kind::Text: {
                auto* e = new KELSINGLELINEEDIT(f, name);
                e->setFIELDSPEC(spec);
                e->setMaxLength(spec->LENGTH());  // never more than the field keeps
                if (c.look & page::Upper) ui::setUpperCaseEntry(e);
                w = e;
                break;
            }
            case Kind::Number: {
                w = new NUMBERSLE(f, name, spec->LENGTH(), spec->DECIMALS());
                break;
            }
            case Kind::Date: {
                auto* e = new DATESLE(f, name);
                e->setReadOnly(c.look & page::ReadOnly);
                w = e;
                break;
            }
            case Kind::Memo: {
                auto* e = new KELMULTILINEEDIT(f, name);
                // Tab moves on to the next control here and does not insert a tab character into
                // the note.
                e->setTabChangesFocus(true);
                e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                w = e;
                break;
            }
            case Kind::Code:
            case Kind::History:
            case Kind::Status: {
                KELCOMBOBOX* box = nullptr;
                if (c.kind == Kind::History) {
                    auto* h = new KELCOMBOBOXAUTO(f, name, true);
                    h->setHistoryWindow(QStringLiteral("CAVEDETPAG1WIN"));
                    box = h;
                } else {
                    box = new KELCOMBOBOX(f, name, editable);
                }
                // Pressing Enter on typed text must not add it to the list as a new entry.
                box->setInsertPolicy(QComboBox::NoInsert);
                box->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                // A history box holds what its field keeps; an editable code box shows its entries' texts.
                if (c.kind == Kind::History) box->lineEdit()->setMaxLength(spec->LENGTH());
                if (c.kind == Kind::Status) box->setIconSize(QSize(16, 16));
                w = box;
                break;
            }
            case Kind::MapButton:
                w = new EARTHPUSHBUTTON(f, name);
                w->setAccessibleName(KELTXT(c.tip));
                break;
            case Kind::CheckBox: w = new QCheckBox(KELTXT(c.caption), f); break;
            case Kind::Label: {
                auto* l = new SEFIXEDTEXT(f, c.id);
                // A caption fixed in the table takes precedence over the numbered text.
                l->setText(c.fixedCaption ? QString::fromLatin1(c.fixedCaption) : KELTXT(c.caption));
                w = l;
                break;
            }
            case Kind::GroupBox: w = new QGroupBox(KELTXT(c.caption), f); break;
            case Kind::Picture: {
                auto* l = new QLabel(f);
                l->setAlignment(Qt::AlignCenter);
                w = l;
                break;
            }
        }
        w->setObjectName(name);
        if (c.tip) w->setToolTip(KELTXT(c.tip));
        if (c.look & page::F1) w->setFont(f1);
        if (c.look & page::F2) w->setFont(f2);
        if (c.look & page::F3) w->setFont(f3);
        if (c.look & page::Blue) colourText(w, blue);
        if (c.look & page::Red) colourText(w, red);
        if (spec) specs_.insert(name, spec);

        QRect r = units.rect(c.place.x(), c.place.y(), c.place.width(), c.place.height());
        // Dialog units vary with the font, but statusPicture always draws 32 x 32 pixels, so the
        // picture's size is set in pixels and only its position comes from the units.
        if (c.kind == Kind::Picture) r.setSize(QSize(32, 32));
        w->setGeometry(r);
        // The rectangle stored here is the designed one. It is the base for all resizing, so a
        // later change of geometry must not be written back to it.
        placed_.push_back({w, r, c.rule});
        byId_.insert(c.id, w);
        byName_.insert(name, w);
        // Filled in step with byName_, under the same key. The static casts in formValue depend on
        // the two maps agreeing.
        kinds_.insert(name, int(c.kind));
        if (isEdit(int(c.kind))) w->installEventFilter(this);
    }

    // Labels name their controls for the keyboard and for screen readers.
    for (const page::Control& c : page::controls()) {
        if (!c.label) continue;
        auto* label = qobject_cast<QLabel*>(byId_.value(c.label));
        QWidget* w = byId_.value(c.id);
        if (!label || !w) continue;
        // A label can have one buddy only. If two controls name the same label, the first in table
        // order gets its keyboard shortcut, and both still get its text as accessible name.
        if (!label->buddy()) label->setBuddy(w);
        w->setAccessibleName(label->text().simplified());
    }
    // The group boxes only frame their groups: beneath every control, out of the tab chain.
    for (int id : {164, 165, 166, 179}) byId_.value(id)->lower();
    QWidget* previous = nullptr;
    // Tab follows the ids from 100 to 140, so a control's number decides its place in the chain,
    // not its position in the table.
    for (int id = 100; id <= 140; ++id) {
        QWidget* w = byId_.value(id);
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }

    // The order matters here: showWholeLines may enlarge designed_, and the minimum sizes must be
    // taken from the enlarged value.
    designed_ = units.rect(0, 0, page::designedUnits().width(), page::designedUnits().height()).size();
    showWholeLines();
    setMinimumSize(designed_);
    f->setMinimumSize(designed_);
    // Installed last, when placed_ and designed_ are final, because a resize event leads straight
    // to applyResizeRules, which divides by the designed width.
    f->installEventFilter(this);
}

void CAVEDETPAG1WIN::showWholeLines() {
    // The notes show whole lines (two for the metrics notes, not one and a half): the rows below
    // them move down, their groups and the page grow.
    std::vector<QRect> rects;
    for (const Placed& p : placed_) rects.push_back(p.designed);
    // The page itself goes in as the last rectangle, so it can grow with the rest. The indexes
    // before it still match placed_, and rects.back() gives the new page size at the end.
    rects.emplace_back(QPoint(0, 0), designed_);
    std::vector<std::size_t> notes;
    for (std::size_t i = 0; i < placed_.size(); ++i)
        if (qobject_cast<KELMULTILINEEDIT*>(placed_[i].widget)) notes.push_back(i);
    // Handled from top to bottom, by the tops as designed, since room made for one note shifts
    // those below it.
    std::sort(notes.begin(), notes.end(),
              [&](std::size_t a, std::size_t b) { return rects[a].top() < rects[b].top(); });
    std::vector<std::pair<int, int>> rows;  // top and height as designed: notes side by side grow together
    for (std::size_t i : notes) {
        // The key uses the designed values because those in rects may already have moved. Two
        // notes both designed at top 100 with height 40 form one row: the first makes the room,
        // and the second is skipped so that the room is not added twice.
        const std::pair<int, int> row{placed_[i].designed.top(), placed_[i].designed.height()};
        if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
        rows.push_back(row);
        // The cast holds because notes lists only placed widgets that passed the qobject_cast
        // above.
        ui::makeRoom(rects, i, static_cast<KELMULTILINEEDIT*>(placed_[i].widget)->wholeLinesHeight(rects[i].height()));
    }
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        placed_[i].designed = rects[i];
        placed_[i].widget->setGeometry(rects[i]);
    }
    designed_ = rects.back().size();
}

// Starts from the designed rectangles each time, never from the current ones, so rounding does not
// build up and returning to the designed size restores the layout exactly. With a designed width
// of 600 and a form now 750 wide, dw is 150 and ratio 1.25: a GrowWidth control gains 150 pixels,
// while a ScaleLeft control at 100 moves to 125.
void CAVEDETPAG1WIN::applyResizeRules() {
    const QSize now = form()->size();
    const int dw = now.width() - designed_.width(), dh = now.height() - designed_.height();
    const double ratio = double(now.width()) / designed_.width();
    // Adding 0.5 before the cut to int rounds to the nearest pixel: 101 at ratio 1.25 is 126.25
    // and gives 126.
    auto scaled = [ratio](int v) { return int(v * ratio + 0.5); };
    for (const Placed& p : placed_) {
        QRect r = p.designed;
        switch (page::Rule(p.rule)) {
            case page::Keep: break;
            case page::GrowWidth: r.setWidth(r.width() + dw); break;
            case page::GrowBoth: r.setSize(r.size() + QSize(dw, dh)); break;
            case page::ScaleWidth: r.setSize({scaled(r.width()), r.height() + dh}); break;
            case page::ScaleLeftWidth: r = QRect(scaled(r.left()), r.top(), scaled(r.width()), r.height() + dh); break;
            case page::ScaleLeft: r.moveLeft(scaled(r.left())); break;
            case page::DownScaleWidth: r = QRect(r.left(), r.top() + dh, scaled(r.width()), r.height()); break;
            case page::Down: r.translate(0, dh); break;
            case page::KeepRight: r.translate(dw, 0); break;
        }
        p.widget->setGeometry(r);
    }
}

// Only watches: each event is passed on to the base class, whose answer is returned, so nothing is
// swallowed here.
bool CAVEDETPAG1WIN::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form() && event->type() == QEvent::Resize) {
        applyResizeRules();
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The kind is found through the object name, so renaming a widget after buildControls
        // would cut it off from its focus handling. An object without an entry gets -1.
        const int kind = kinds_.value(w ? w->objectName() : QString(), -1);
        if (w && isEdit(kind)) {
            // The text and number edits select their whole text on entry, alike.
            auto* line = qobject_cast<KELSINGLELINEEDIT*>(w);
            // Queued so that the selection is made after the current event is done; on a mouse
            // click, the press that follows the focus change would otherwise clear it. With the
            // edit as context object, the call is dropped if the edit is destroyed first.
            if (line && event->type() == QEvent::FocusIn)
                QMetaObject::invokeMethod(
                    line, [line] { line->selectAll(); }, Qt::QueuedConnection);
            EDITFOCUSCHANGE(w, event->type() == QEvent::FocusIn);
        }
    }
    return NEWDATAWINDOW::eventFilter(watched, event);
}

// Gaining and losing focus have the same effect, a refresh of the number and name shown by the
// frame, so neither argument is used.
void CAVEDETPAG1WIN::EDITFOCUSCHANGE(QWidget* control, bool gained) {
    Q_UNUSED(control);
    Q_UNUSED(gained);
    // No refresh without a frame, while it is being set up, or once closing has been asked for.
    if (!frame_ || frame_->LSETTINGUPWINDOW || frame_->LCLOSEASKED) return;
    frame_->showNumberAndName();
}

// Takes the coordinates and their system from the controls, not from the record, so edits that are
// not yet saved count. The system is passed both as code and as shown text.
void CAVEDETPAG1WIN::PBMAPCOORDINATES() {
    const kv::cavesave::FormValue corsys = formValue(QStringLiteral("CBCACORSYS"));
    kv::maplink::showOnMap(this, formValue(QStringLiteral("SLECAXCOORD")).value.toDouble(),
                           formValue(QStringLiteral("SLECAYCOORD")).value.toDouble(), corsys.value.toString(),
                           corsys.shown);
}

// Returns two things: the value in its own type or code, and the text as the user sees it. A code
// box gives the entry's code with its caption, a number edit its number with the typed text.
// Unknown names, labels, group boxes, pictures and the map button give an empty result.
kv::cavesave::FormValue CAVEDETPAG1WIN::formValue(const QString& name) const {
    QWidget* w = byName_.value(name);
    if (!w) return {};
    switch (Kind(kinds_.value(name))) {
        case Kind::Text: {
            const QString t = static_cast<QLineEdit*>(w)->text();
            return {t, t};
        }
        case Kind::Number: {
            auto* e = static_cast<NUMBERSLE*>(w);
            return {e->VALUE(), e->text()};
        }
        case Kind::Date: {
            auto* e = static_cast<DATESLE*>(w);
            return {e->VALUE(), e->text()};
        }
        case Kind::Memo: {
            // The line breaks are converted for both parts, so value and shown text are the same
            // string here.
            const QString t = memoFromEdit(static_cast<KELMULTILINEEDIT*>(w)->toPlainText());
            return {t, t};
        }
        case Kind::History: {
            // A history box has no codes behind its entries; the text itself is the value.
            const QString t = static_cast<QComboBox*>(w)->currentText();
            return {t, t};
        }
        case Kind::Code:
        case Kind::Status: {
            auto* box = static_cast<QComboBox*>(w);
            return {codeOf(*box), box->currentText()};
        }
        case Kind::CheckBox: {
            auto* box = static_cast<QCheckBox*>(w);
            return {box->isChecked(), box->text()};
        }
        default: return {};
    }
}

// A name that is unknown or belongs to another kind of control is ignored without notice. The
// default of -1 keeps an unknown name from being read as kind 0, and the test must come before the
// cast.
void CAVEDETPAG1WIN::setFormNumber(const QString& name, double value) {
    if (Kind(kinds_.value(name, -1)) == Kind::Number) static_cast<NUMBERSLE*>(byName_.value(name))->setVALUE(value);
}

// The cast gives null for unknown names as well as for other controls, so callers may pass either
// and nothing happens.
void CAVEDETPAG1WIN::rememberHistory(const QString& name) {
    if (auto* box = qobject_cast<KELCOMBOBOXAUTO*>(byName_.value(name))) box->WRITESTRING(box->currentText());
}

// Reads the status from the server's current record, not from the status box, so a choice that has
// not reached the record does not change the picture. A status of "X" gives the TERMINE figure
// with text 1451 as its accessible name. Without an open server the picture stays as it is.
void CAVEDETPAG1WIN::SHOWEXPLOBMP() {
    if (!server_ || !server_->USED()) return;
    const QString status = server_->FIELDGET(QStringLiteral("CASTATUS")).toString();
    struct Shown {
        const char* picture;
        int text;
    };
    Shown shown{nullptr, 0};
    if (status == u"X") shown = {"TERMINE", 1451};
    else if (status == u"O") shown = {"REPERE", 1449};
    else if (status == u"/") shown = {"INEXPLO", 1450};
    else if (status == u"*") shown = {"NEVE", 1452};
    else if (status.trimmed().isEmpty() || status == u"?") shown = {"INCONNU", 1453};
    if (!shown.picture) return;  // any other code leaves the picture as it was
    const QString picture = QString::fromLatin1(shown.picture);
    auto* bitmap = control<QLabel>("FBBITMAP");
    bitmap->setPixmap(statusPicture(picture));
    bitmap->setAccessibleName(KELTXT(shown.text));
    // Set only once the picture is in place, so it names the one really on display.
    shownPicture_ = picture;
}
