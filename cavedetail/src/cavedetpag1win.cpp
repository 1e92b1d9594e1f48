#include "cavedetail/cavedetpag1win.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPalette>
#include <QRegularExpression>
#include <QValidator>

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

// Numbers the field can hold: at most its width in characters, at most its decimals after the
// point, and the integer digits that are left once the point, the decimals and a sign have their
// places (N 7.1: 99999.9 down to -9999.9).
class FieldNumberValidator : public QValidator {
public:
    FieldNumberValidator(int width, int decimals, QObject* parent)
        : QValidator(parent), width_(width), decimals_(decimals) {}

    State validate(QString& input, int& /*pos*/) const override {
        const QString t = input.trimmed();
        if (t.size() > width_) return Invalid;
        static const QRegularExpression shape(QStringLiteral("^(-?)([0-9]*)(?:\\.([0-9]*))?$"));
        const QRegularExpressionMatch m = shape.match(t);
        if (!m.hasMatch()) return Invalid;
        const bool negative = !m.captured(1).isEmpty();
        const qsizetype fraction = m.captured(3).size();
        if (fraction > decimals_ || (decimals_ == 0 && t.contains(u'.'))) return Invalid;
        const int integerRoom = width_ - (decimals_ > 0 ? decimals_ + 1 : 0) - (negative ? 1 : 0);
        if (m.captured(2).size() > integerRoom) return Invalid;
        if (m.captured(2).isEmpty() && fraction == 0) return Intermediate;  // "", "-", "."
        return Acceptable;
    }

private:
    int width_;
    int decimals_;
};

QFont boldFont(const char* face, int points) {
    QFont f(QString::fromLatin1(face));
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

void colourText(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) p.setColor(g, r, colour);
    w->setPalette(p);
}

bool isEdit(int kind) {
    const auto k = Kind(kind);
    return k == Kind::Text || k == Kind::Number || k == Kind::Date || k == Kind::Memo;
}

// The shown text of a box, and its code: the chosen entry's; for an editable box whose text is no
// entry's, the text typed.
QString codeOf(const QComboBox& box) {
    if (box.isEditable()) {
        const QString text = box.currentText();
        const int i = box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        return i >= 0 ? box.itemData(i).toString().trimmed() : text;
    }
    return box.currentIndex() < 0 ? QString() : box.itemData(box.currentIndex()).toString().trimmed();
}

// The table keeps CR LF between lines, the edit "\n".
QString memoFromEdit(QString text) { return text.replace(u'\n', QStringLiteral("\r\n")); }

}  // namespace

CAVEDETPAG1WIN::CAVEDETPAG1WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server, const QVariant& extra)
    : NEWDATAWINDOW(owner), frame_(owner), server_(server ? server : (owner ? owner->server() : nullptr)) {
    Q_UNUSED(id);
    Q_UNUSED(extra);
    setObjectName(QStringLiteral("CAVEDETPAG1WIN"));
    setWindowTitle(QString());
    buildControls();
    takeFields();
    ODCSLECANAME->setMaxLength(50);
    ensurePostInit();  // loads the cave
}

CAVEDETPAG1WIN::~CAVEDETPAG1WIN() {
    // The controls outlive this part of the page: no event of theirs may reach it any more.
    form()->removeEventFilter(this);
    for (QWidget* w : std::as_const(byName_)) w->removeEventFilter(this);
}

void CAVEDETPAG1WIN::buildControls() {
    QWidget* f = form();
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
            auto* e = new NUMBERSLE(f, name, spec->LENGTH(), spec->DECIMALS());
            e->setValidator(new FieldNumberValidator(spec->LENGTH(), spec->DECIMALS(), e));
            w = e;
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
        case Kind::CheckBox:
            w = new QCheckBox(KELTXT(c.caption), f);
            break;
        case Kind::Label: {
            auto* l = new SEFIXEDTEXT(f, c.id);
            l->setText(c.fixedCaption ? QString::fromLatin1(c.fixedCaption) : KELTXT(c.caption));
            w = l;
            break;
        }
        case Kind::GroupBox:
            w = new QGroupBox(KELTXT(c.caption), f);
            break;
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
        if (c.kind == Kind::Picture) r.setSize(QSize(32, 32));
        w->setGeometry(r);
        placed_.push_back({w, r, c.rule});
        byId_.insert(c.id, w);
        byName_.insert(name, w);
        kinds_.insert(name, int(c.kind));
        if (isEdit(int(c.kind))) w->installEventFilter(this);
    }

    // Labels name their controls for the keyboard and for screen readers.
    for (const page::Control& c : page::controls()) {
        if (!c.label) continue;
        auto* label = qobject_cast<QLabel*>(byId_.value(c.label));
        QWidget* w = byId_.value(c.id);
        if (!label || !w) continue;
        if (!label->buddy()) label->setBuddy(w);
        w->setAccessibleName(label->text().simplified());
    }
    // The group boxes only frame their groups: beneath every control, out of the tab chain.
    for (int id : {164, 165, 166, 179}) byId_.value(id)->lower();
    QWidget* previous = nullptr;
    for (int id = 100; id <= 140; ++id) {
        QWidget* w = byId_.value(id);
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }

    designed_ = units.rect(0, 0, page::designedUnits().width(), page::designedUnits().height()).size();
    showWholeLines();
    setMinimumSize(designed_);
    f->setMinimumSize(designed_);
    f->installEventFilter(this);
}

void CAVEDETPAG1WIN::takeFields() {
    auto at = [this](int id) { return byId_.value(id); };
    ODCSLECANUMBER = qobject_cast<KELSINGLELINEEDIT*>(at(100));
    ODCSLECANAME = qobject_cast<KELSINGLELINEEDIT*>(at(101));
    ODCSLECAENTDATE = qobject_cast<DATESLE*>(at(102));
    ODCSLECAINVNR = qobject_cast<KELSINGLELINEEDIT*>(at(103));
    ODCSLECANAMESYN = qobject_cast<KELSINGLELINEEDIT*>(at(104));
    ODCSLECAMODDATE = qobject_cast<DATESLE*>(at(105));
    ODCSLECASYSTEM = qobject_cast<KELSINGLELINEEDIT*>(at(106));
    ODCSLECAOLDNR1 = qobject_cast<KELSINGLELINEEDIT*>(at(107));
    ODCSLECAOLDNR2 = qobject_cast<KELSINGLELINEEDIT*>(at(108));
    ODCCBCAAUTHOR = qobject_cast<KELCOMBOBOXAUTO*>(at(109));
    ODCSLECADEPTH = qobject_cast<NUMBERSLE*>(at(110));
    ODCSLECADEV = qobject_cast<NUMBERSLE*>(at(111));
    ODCSLECADEPTH2 = qobject_cast<NUMBERSLE*>(at(112));
    ODCSLECADEV2 = qobject_cast<NUMBERSLE*>(at(113));
    ODCMLECAMETINF = qobject_cast<KELMULTILINEEDIT*>(at(114));
    ODCMLECAMETINF2 = qobject_cast<KELMULTILINEEDIT*>(at(115));
    ODCCBCACYCODE = qobject_cast<KELCOMBOBOX*>(at(116));
    ODCCBCALOCAL = qobject_cast<KELCOMBOBOXAUTO*>(at(117));
    ODCCBCAPROVDEP = qobject_cast<KELCOMBOBOXAUTO*>(at(118));
    ODCCBCAMASSIF = qobject_cast<KELCOMBOBOXAUTO*>(at(119));
    ODCCBCAAREA = qobject_cast<KELCOMBOBOXAUTO*>(at(120));
    ODCCBCAMAP = qobject_cast<KELCOMBOBOXAUTO*>(at(121));
    ODCSLECAXCOORD = qobject_cast<NUMBERSLE*>(at(122));
    ODCSLECAYCOORD = qobject_cast<NUMBERSLE*>(at(123));
    OCCPBMAPCOORDINATES = qobject_cast<QPushButton*>(at(124));
    ODCCBCAXYMETHOD = qobject_cast<KELCOMBOBOXAUTO*>(at(125));
    ODCCBCAZONE = qobject_cast<KELCOMBOBOXAUTO*>(at(126));
    ODCSLECAZCOORD = qobject_cast<NUMBERSLE*>(at(127));
    ODCSLECAZCARTO = qobject_cast<NUMBERSLE*>(at(128));
    ODCCBCAZMETHOD = qobject_cast<KELCOMBOBOXAUTO*>(at(129));
    ODCCBCACORSYS = qobject_cast<KELCOMBOBOX*>(at(130));
    ODCCBCACORPREC = qobject_cast<KELCOMBOBOX*>(at(131));
    ODCMLECACORINFO = qobject_cast<KELMULTILINEEDIT*>(at(132));
    ODCMLECADESCPOS = qobject_cast<KELMULTILINEEDIT*>(at(133));
    ODCCBCAEXPLNAME = qobject_cast<KELCOMBOBOXAUTO*>(at(134));
    ODCCBCAPERSPECT = qobject_cast<KELCOMBOBOX*>(at(135));
    ODCCBCAWORKCODE = qobject_cast<KELCOMBOBOXAUTO*>(at(136));
    ODCSLECAWORKDESC = qobject_cast<KELSINGLELINEEDIT*>(at(137));
    ODCSLECAAIROBS = qobject_cast<KELSINGLELINEEDIT*>(at(138));
    ODCCBCASTATUS = qobject_cast<KELCOMBOBOX*>(at(139));
    ODCCHBCACONFID = qobject_cast<QCheckBox*>(at(140));
    ODCSC_CANAME = qobject_cast<QLabel*>(at(141));
    ODCSC_CANUMBER = qobject_cast<QLabel*>(at(142));
    ODCSC_CAOLDNR1 = qobject_cast<QLabel*>(at(143));
    ODCSC_CACYCODE = qobject_cast<QLabel*>(at(144));
    ODCSC_CAPROVDEP = qobject_cast<QLabel*>(at(145));
    ODCSC_CALOCAL = qobject_cast<QLabel*>(at(146));
    ODCSC_CASYSTEM = qobject_cast<QLabel*>(at(147));
    ODCSC_CAAREA = qobject_cast<QLabel*>(at(148));
    ODCSC_CAZONE = qobject_cast<QLabel*>(at(149));
    ODCSC_CAZONE1 = qobject_cast<QLabel*>(at(150));
    ODCSC_CAXCOORD = qobject_cast<QLabel*>(at(151));
    ODCSC_CAZCOORD = qobject_cast<QLabel*>(at(152));
    ODCSC_CAXYMETHOD = qobject_cast<QLabel*>(at(153));
    ODCSC_CAZMETHOD = qobject_cast<QLabel*>(at(154));
    ODCSC_CACORSYS = qobject_cast<QLabel*>(at(155));
    ODCSC_CACORPREC = qobject_cast<QLabel*>(at(156));
    ODCSC_CACORINFO = qobject_cast<QLabel*>(at(157));
    ODCSC_CAZCARTO = qobject_cast<QLabel*>(at(158));
    ODCSC_CADESCPOS = qobject_cast<QLabel*>(at(159));
    ODCSC_CADEPTH = qobject_cast<QLabel*>(at(160));
    ODCSC_CADEPTH2 = qobject_cast<QLabel*>(at(161));
    ODCSC_CADEV = qobject_cast<QLabel*>(at(162));
    ODCSC_CADEV2 = qobject_cast<QLabel*>(at(163));
    ODCGROUPBOX1 = qobject_cast<QGroupBox*>(at(164));
    ODCGROUPBOX2 = qobject_cast<QGroupBox*>(at(165));
    ODCGROUPBOX3 = qobject_cast<QGroupBox*>(at(166));
    ODCFIXEDTEXT33 = qobject_cast<QLabel*>(at(167));
    ODCFIXEDTEXT34 = qobject_cast<QLabel*>(at(168));
    ODCFIXEDTEXT35 = qobject_cast<QLabel*>(at(169));
    ODCFIXEDTEXT36 = qobject_cast<QLabel*>(at(170));
    ODCFBBITMAP = qobject_cast<QLabel*>(at(171));
    ODCFIXEDTEXT27 = qobject_cast<QLabel*>(at(172));
    ODCFIXEDTEXT28 = qobject_cast<QLabel*>(at(173));
    ODCFIXEDTEXT29 = qobject_cast<QLabel*>(at(174));
    ODCSC_CANAMESYN = qobject_cast<QLabel*>(at(175));
    ODCSC_CAINVNR = qobject_cast<QLabel*>(at(176));
    ODCSC_CAMASSIF = qobject_cast<QLabel*>(at(177));
    ODCFIXEDTEXT30 = qobject_cast<QLabel*>(at(178));
    ODCGROUPBOX4 = qobject_cast<QGroupBox*>(at(179));
    ODCFIXEDTEXT4 = qobject_cast<QLabel*>(at(180));
    ODCFIXEDTEXT3 = qobject_cast<QLabel*>(at(181));
    ODCFIXEDTEXT6 = qobject_cast<QLabel*>(at(182));
    ODCFIXEDTEXT5 = qobject_cast<QLabel*>(at(183));
    ODCFIXEDTEXT2 = qobject_cast<QLabel*>(at(184));
    ODCFIXEDTEXT7 = qobject_cast<QLabel*>(at(185));
    ODCFIXEDTEXT9 = qobject_cast<QLabel*>(at(186));
}

void CAVEDETPAG1WIN::showWholeLines() {
    // The notes show whole lines (two for the metrics notes, not one and a half): the rows below
    // them move down, their groups and the page grow.
    std::vector<QRect> rects;
    for (const Placed& p : placed_) rects.push_back(p.designed);
    rects.emplace_back(QPoint(0, 0), designed_);
    std::vector<std::size_t> notes;
    for (std::size_t i = 0; i < placed_.size(); ++i)
        if (qobject_cast<KELMULTILINEEDIT*>(placed_[i].widget)) notes.push_back(i);
    std::sort(notes.begin(), notes.end(), [&](std::size_t a, std::size_t b) { return rects[a].top() < rects[b].top(); });
    std::vector<std::pair<int, int>> rows;  // top and height as designed: notes side by side grow together
    for (std::size_t i : notes) {
        const std::pair<int, int> row{placed_[i].designed.top(), placed_[i].designed.height()};
        if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
        rows.push_back(row);
        ui::makeRoom(rects, i, static_cast<KELMULTILINEEDIT*>(placed_[i].widget)->wholeLinesHeight(rects[i].height()));
    }
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        placed_[i].designed = rects[i];
        placed_[i].widget->setGeometry(rects[i]);
    }
    designed_ = rects.back().size();
}

void CAVEDETPAG1WIN::applyResizeRules() {
    const QSize now = form()->size();
    const int dw = now.width() - designed_.width(), dh = now.height() - designed_.height();
    const double ratio = double(now.width()) / designed_.width();
    auto scaled = [ratio](int v) { return int(v * ratio + 0.5); };
    for (const Placed& p : placed_) {
        QRect r = p.designed;
        switch (page::Rule(p.rule)) {
        case page::Keep: break;
        case page::GrowWidth: r.setWidth(r.width() + dw); break;
        case page::GrowBoth: r.setSize(r.size() + QSize(dw, dh)); break;
        case page::ScaleWidth: r.setSize({scaled(r.width()), r.height() + dh}); break;
        case page::ScaleLeftWidth:
            r = QRect(scaled(r.left()), r.top(), scaled(r.width()), r.height() + dh);
            break;
        case page::ScaleLeft: r.moveLeft(scaled(r.left())); break;
        case page::DownScaleWidth: r = QRect(r.left(), r.top() + dh, scaled(r.width()), r.height()); break;
        case page::Down: r.translate(0, dh); break;
        case page::KeepRight: r.translate(dw, 0); break;
        }
        p.widget->setGeometry(r);
    }
}

bool CAVEDETPAG1WIN::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form() && event->type() == QEvent::Resize) {
        applyResizeRules();
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto* w = qobject_cast<QWidget*>(watched);
        const int kind = kinds_.value(w ? w->objectName() : QString(), -1);
        if (w && isEdit(kind)) {
            // The text and number edits select their whole text on entry, alike.
            auto* line = qobject_cast<KELSINGLELINEEDIT*>(w);
            if (line && event->type() == QEvent::FocusIn)
                QMetaObject::invokeMethod(line, [line] { line->selectAll(); }, Qt::QueuedConnection);
            EDITFOCUSCHANGE(w, event->type() == QEvent::FocusIn);
        }
    }
    return NEWDATAWINDOW::eventFilter(watched, event);
}

void CAVEDETPAG1WIN::EDITFOCUSCHANGE(QWidget* control, bool gained) {
    Q_UNUSED(control);
    Q_UNUSED(gained);
    if (!frame_ || frame_->LSETTINGUPWINDOW || frame_->LCLOSEASKED) return;
    frame_->showNumberAndName();
}

void CAVEDETPAG1WIN::PBMAPCOORDINATES() {
    const kv::cavesave::FormValue corsys = formValue(QStringLiteral("CBCACORSYS"));
    kv::maplink::showOnMap(this, ODCSLECAXCOORD->VALUE(), ODCSLECAYCOORD->VALUE(), corsys.value.toString(),
                           corsys.shown);
}

QWidget* CAVEDETPAG1WIN::control(const QString& name) const { return byName_.value(name); }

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
        const QString t = memoFromEdit(static_cast<KELMULTILINEEDIT*>(w)->toPlainText());
        return {t, t};
    }
    case Kind::History: {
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

void CAVEDETPAG1WIN::setFormNumber(const QString& name, double value) {
    if (Kind(kinds_.value(name, -1)) == Kind::Number) static_cast<NUMBERSLE*>(byName_.value(name))->setVALUE(value);
}

void CAVEDETPAG1WIN::rememberHistory(const QString& name) {
    if (auto* box = qobject_cast<KELCOMBOBOXAUTO*>(byName_.value(name))) box->WRITESTRING(box->currentText());
}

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
    ODCFBBITMAP->setPixmap(statusPicture(picture));
    ODCFBBITMAP->setAccessibleName(KELTXT(shown.text));
    shownPicture_ = picture;
}
