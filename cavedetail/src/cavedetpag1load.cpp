// Loading a cave into the first detail page: the choice lists, the history boxes and the three
// load paths (an existing cave, a new empty one, a copy), chosen by the cave table window's
// LNEWRECORD and the mode letter.
#include "cavedetail/cavedetpag1win.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <algorithm>

#include "cavedetail/cavedetmainwin.h"
#include "cavedetpag1controls.h"
#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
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

const QString kLastSaveValues = QStringLiteral("LastSaveValues");

// The history boxes in the order they are filled and switched to drop down.
const char* const kHistoryBoxes[] = {"CBCALOCAL",   "CBCAPROVDEP", "CBCAAREA",     "CBCAXYMETHOD",
                                     "CBCAMASSIF",  "CBCAMAP",     "CBCAZONE",     "CBCAZMETHOD",
                                     "CBCAEXPLNAME", "CBCAAUTHOR", "CBCAWORKCODE"};

// The last-save keys in the order they are read, with the control each fills.
const std::pair<const char*, const char*> kLastSave[] = {
    {"SavCaCyCode", "CBCACYCODE"},     {"SavCaCorSys", "CBCACORSYS"}, {"SavCaLocal", "CBCALOCAL"},
    {"SavCaProvDep", "CBCAPROVDEP"},   {"SavCaArea", "CBCAAREA"},     {"SavCaXYMethod", "CBCAXYMETHOD"},
    {"SavCaMassif", "CBCAMASSIF"},     {"SavCaMap", "CBCAMAP"},       {"SavCaZone", "CBCAZONE"},
    {"SavCaZMethod", "CBCAZMETHOD"},   {"SavCaAuthor", "CBCAAUTHOR"}, {"SavCaExplName", "CBCAEXPLNAME"},
};

// The 40 controls a stored or copied cave fills, in the order they are filled.
const char* const kRecordControls[] = {
    "SLECANUMBER",  "SLECANAME",    "SLECASYSTEM",   "SLECAOLDNR1",  "SLECAOLDNR2",   "SLECADEPTH",
    "SLECADEV",     "SLECADEPTH2",  "SLECADEV2",     "CBCACYCODE",   "SLECAINVNR",    "SLECANAMESYN",
    "SLECAXCOORD",  "SLECAYCOORD",  "SLECAZCOORD",   "SLECAZCARTO",  "MLECACORINFO",  "MLECADESCPOS",
    "MLECAMETINF",  "SLECAENTDATE", "SLECAMODDATE",  "CBCACORSYS",   "CBCACORPREC",   "CHBCACONFID",
    "MLECAMETINF2", "SLECAAIROBS",  "SLECAWORKDESC", "CBCAEXPLNAME", "CBCAAUTHOR",    "CBCASTATUS",
    "CBCAPERSPECT", "CBCAWORKCODE", "CBCAPROVDEP",   "CBCALOCAL",    "CBCAAREA",      "CBCAMASSIF",
    "CBCAZONE",     "CBCAXYMETHOD", "CBCAZMETHOD",   "CBCAMAP",
};

QString fieldOf(const QString& control) {
    for (const auto& row : kv::detailpage1::controls())
        if (control == QLatin1String(row.name)) return QString::fromLatin1(row.field);
    return {};
}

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
    ODCCBCASTATUS->clear();
    ui::fillCaveStatusList(ODCCBCASTATUS);
    ODCCBCASTATUS->setCurrentIndex(-1);

    const MYAPP* app = KELAPPOBJ();
    CAVEBROWSERWIN* owner = frame_ ? frame_->ownerWindow() : nullptr;
    kv::ChoiceList precisions;
    if (owner) {
        for (const auto& [text, code] : owner->ACACORPREC) precisions.emplace_back(text, code);
    } else if (app) {
        precisions = app->FILLCBCACORPREC();
    }
    fill(ODCCBCAPERSPECT, app ? app->GLOACBCAPERSPECTACTIVE : kv::ChoiceList{}, false);
    fill(ODCCBCACORPREC, precisions, false);
    fill(ODCCBCACORSYS, app ? app->GLOACBCACORSYSACTIVE : kv::ChoiceList{}, false);
    fill(ODCCBCACYCODE, app ? app->GLOACBCACYCODEACTIVE : kv::ChoiceList{}, true);

    for (const char* name : kHistoryBoxes) {
        auto* box = static_cast<KELCOMBOBOXAUTO*>(control(QString::fromLatin1(name)));
        // Read when the box is first used: eleven long histories would slow every opening.
        box->fillOnFirstUse();
    }
    for (const char* name : kHistoryBoxes)
        if (qstrcmp(name, "CBCAWORKCODE") != 0)
            static_cast<KELCOMBOBOXAUTO*>(control(QString::fromLatin1(name)))->setLAUTODROP(true);
}

void CAVEDETPAG1WIN::setValue(const QString& name, const QVariant& value, bool offerStoredCode) {
    QWidget* w = control(name);
    switch (Kind(kinds_.value(name, -1))) {
    case Kind::Text: static_cast<KELSINGLELINEEDIT*>(w)->setTEXTVALUE(withoutTrailingBlanks(value.toString())); break;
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
    for (const char* c : kRecordControls) {
        const QString name = QString::fromLatin1(c);
        if (copy && (name == u"SLECAENTDATE" || name == u"SLECAMODDATE")) {
            setValue(name, QDate::currentDate(), false);
            continue;
        }
        // An existing cave keeps a code that is no longer offered; a new cave is offered only active codes.
        setValue(name, server_->FIELDGET(fieldOf(name)), !copy);
    }
}

void CAVEDETPAG1WIN::loadLastSaveValues(bool use) {
    winlib::IniFile* ini = KELAPPOBJ() ? KELAPPOBJ()->GLOOINIFILE.get() : nullptr;
    for (const auto& [key, name] : kLastSave) {
        const QString value = use && ini ? ini->readString(kLastSaveValues, QString::fromLatin1(key)) : QString();
        setValue(QString::fromLatin1(name), value, false);
    }
}

void CAVEDETPAG1WIN::loadEmpty() {
    for (const char* name : {"SLECAINVNR", "SLECANAMESYN", "SLECANUMBER", "SLECANAME", "SLECASYSTEM", "SLECAOLDNR1",
                             "SLECAOLDNR2"})
        setValue(QString::fromLatin1(name), QString(), false);
    for (const char* name : {"SLECADEPTH", "SLECADEV", "SLECADEPTH2", "SLECADEV2", "SLECAXCOORD", "SLECAYCOORD",
                             "SLECAZCOORD", "SLECAZCARTO"})
        setValue(QString::fromLatin1(name), 0.0, false);
    for (const char* name : {"MLECAMETINF", "MLECACORINFO", "MLECADESCPOS"}) setValue(QString::fromLatin1(name), QString(), false);
    setValue(QStringLiteral("SLECAENTDATE"), QDate::currentDate(), false);
    setValue(QStringLiteral("SLECAMODDATE"), QDate::currentDate(), false);
    setValue(QStringLiteral("CHBCACONFID"), false, false);
    for (const char* name : {"MLECAMETINF2", "SLECAAIROBS", "SLECAWORKDESC"}) setValue(QString::fromLatin1(name), QString(), false);
}
