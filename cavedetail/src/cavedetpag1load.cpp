// Loading a cave into the first detail page: the choice lists, the history boxes and the three
// load paths (an existing cave, a new empty one, a copy), chosen by the cave table window's
// LNEWRECORD and the mode letter.
#include "cavedetail/cavedetpag1win.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <algorithm>

#include "cavedetail/cavebindings.h"
#include "cavedetail/cavedetmainwin.h"
#include "cavedetpag1controls.h"
#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "common/settings.h"
#include "ui/cavestatus.h"
#include "ui/datesle.h"
#include "ui/kelcombobox.h"
#include "ui/kelcomboboxauto.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "ui/numbersle.h"
#include "winlib/dbserver.h"
#include "winlib/inifile.h"

namespace {

using kv::detailpage1::Kind;
namespace page = kv::detailpage1;

QString withoutTrailingBlanks(QString s) {
    while (s.endsWith(u' ')) s.chop(1);
    return s;
}

void fill(KELCOMBOBOX* box, kv::ChoiceList list, bool sorted) {
    if (sorted)
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
    std::vector<KELCOMBOBOX::Entry> entries;
    for (const auto& [text, code] : list) entries.emplace_back(withoutTrailingBlanks(text), code);
    box->FILLUSING(entries);
    box->setCurrentIndex(-1);
}

// Selects the entry carrying the code (stored codes arrive padded). A code no entry carries: an
// editable box shows it as typed; a list box, when asked, takes it as an entry of its own, so that
// a deactivated code is shown and saved unchanged.
void selectCode(QComboBox* box, const QString& stored, bool offerStoredCode) {
    const QString code = stored.trimmed();
    int found = -1;
    for (int i = 0; i < box->count() && found < 0 && !code.isEmpty(); ++i)
        if (box->itemData(i).toString().trimmed() == code) found = i;
    if (found < 0 && !code.isEmpty() && offerStoredCode) {
        if (box->isEditable()) {
            box->setCurrentIndex(-1);
            box->setEditText(code);
            return;
        }
        box->addItem(code, code);
        found = box->count() - 1;
    }
    box->setCurrentIndex(found);
}

}  // namespace

void CAVEDETPAG1WIN::POSTINIT() {
    NEWDATAWINDOW::POSTINIT();
    ALLOWSCROLL(false);
    fillLists();

    CAVEBROWSERWIN* owner = frame_ ? frame_->ownerWindow() : nullptr;
    const bool newRecord = owner && owner->LNEWRECORD;
    const QString mode = frame_ ? frame_->CPARINUEXTRA.trimmed().left(1).toUpper() : QString();
    if (!newRecord) {
        if (frame_ && server_) {
            frame_->ICAVERECNO = server_->RECNO();
            frame_->setSLECAINTKEY(server_->FIELDGET(QStringLiteral("CAINTKEY")).toDouble());
            frame_->loadedRecord = kv::cavesave::recordImage(*server_);
        }
        loadRecord(false);
        SHOWEXPLOBMP();
    } else if (mode == u"K") {
        frame_->ICAVERECNO = 0;
        loadRecord(true);
        SHOWEXPLOBMP();
    } else {
        frame_->ICAVERECNO = 0;
        const MYAPP* app = KELAPPOBJ();
        loadLastSaveValues(app && app->GLOLUSELASTSAVEVALUES);
        loadEmpty();
    }
}

void CAVEDETPAG1WIN::fillLists() {
    auto* status = control<KELCOMBOBOX>("CBCASTATUS");
    status->clear();
    ui::fillCaveStatusList(status);
    status->setCurrentIndex(-1);

    const MYAPP* app = KELAPPOBJ();
    CAVEBROWSERWIN* owner = frame_ ? frame_->ownerWindow() : nullptr;
    kv::ChoiceList precisions;
    if (owner) {
        for (const auto& [text, code] : owner->ACACORPREC) precisions.emplace_back(text, code);
    } else if (app) {
        precisions = app->FILLCBCACORPREC();
    }
    const kv::ChoiceList none;
    const std::pair<const char*, const kv::ChoiceList*> lists[] = {
        {"CBCAPERSPECT", app ? &app->GLOACBCAPERSPECTACTIVE : &none},
        {"CBCACORPREC", &precisions},
        {"CBCACORSYS", app ? &app->GLOACBCACORSYSACTIVE : &none},
        {"CBCACYCODE", app ? &app->GLOACBCACYCODEACTIVE : &none},
    };
    for (const auto& [name, list] : lists) {
        const QString n = QString::fromLatin1(name);
        fill(control<KELCOMBOBOX>(n), *list, page::controlNamed(n)->look & page::Sorted);
    }

    for (const page::Control& c : page::controls()) {
        if (c.kind != Kind::History) continue;
        auto* box = control<KELCOMBOBOXAUTO>(c.name);
        // Read when the box is first used: eleven long histories would slow every opening.
        box->fillOnFirstUse();
        if (c.look & page::AutoDrop) box->setLAUTODROP(true);
    }
}

void CAVEDETPAG1WIN::setValue(const QString& name, const QVariant& value, bool offerStoredCode) {
    QWidget* w = control(name);
    switch (Kind(kinds_.value(name, -1))) {
        case Kind::Text:
            static_cast<KELSINGLELINEEDIT*>(w)->setTEXTVALUE(withoutTrailingBlanks(value.toString()));
            break;
        case Kind::Number: static_cast<NUMBERSLE*>(w)->setVALUE(value.toDouble()); break;
        case Kind::Date: static_cast<DATESLE*>(w)->setVALUE(value.toDate()); break;
        case Kind::Memo: {
            QString t = value.toString();
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            static_cast<KELMULTILINEEDIT*>(w)->setTEXTVALUE(t);
            break;
        }
        case Kind::History: {
            auto* box = static_cast<QComboBox*>(w);
            box->setCurrentIndex(-1);
            box->setEditText(withoutTrailingBlanks(value.toString()));
            break;
        }
        case Kind::Code:
        case Kind::Status: selectCode(static_cast<QComboBox*>(w), value.toString(), offerStoredCode); break;
        case Kind::CheckBox: static_cast<QCheckBox*>(w)->setChecked(value.toBool()); break;
        default: break;
    }
}

void CAVEDETPAG1WIN::loadRecord(bool copy) {
    if (!server_ || !server_->USED()) return;
    for (const page::Control& c : page::controls()) {
        if (!c.field) continue;
        const QString name = QString::fromLatin1(c.name);
        // A copy is made today.
        if (copy && c.kind == Kind::Date) {
            setValue(name, QDate::currentDate(), false);
            continue;
        }
        // An existing cave keeps a code that is no longer offered; a new cave is offered only active codes.
        setValue(name, server_->FIELDGET(QString::fromLatin1(c.field)), !copy);
    }
}

void CAVEDETPAG1WIN::loadLastSaveValues(bool use) {
    winlib::IniFile* ini = KELAPPOBJ() ? KELAPPOBJ()->GLOOINIFILE.get() : nullptr;
    for (const kv::cavedetail::LastSave& s : kv::cavedetail::lastSaveValues()) {
        const QString value = use && ini ? ini->readString(kv::ini::kLastSaveValues, *s.key) : QString();
        setValue(QString::fromLatin1(s.control), value, false);
    }
}

void CAVEDETPAG1WIN::loadEmpty() {
    // The edits and the check box start empty (dates today); the boxes keep what the last-save
    // values gave them.
    for (const page::Control& c : page::controls()) {
        const QString name = QString::fromLatin1(c.name);
        switch (c.kind) {
            case Kind::Text:
            case Kind::Memo: setValue(name, QString(), false); break;
            case Kind::Number: setValue(name, 0.0, false); break;
            case Kind::Date: setValue(name, QDate::currentDate(), false); break;
            case Kind::CheckBox: setValue(name, false, false); break;
            default: break;
        }
    }
}
