/*
 * Runs the setup window, in which the user edits the settings file. The constructor lays out the
 * controls and ends with POSTINIT, which fills them from the file. PBSAVE checks the input,
 * gathers the values into one list of changes, applies it, and only then updates the running
 * application. The functions in kv::setup turn the survey viewer section into rows and back, and
 * ExtensionValidator keeps out extensions that could not serve as a key there.
 */
#include "shell/setupwin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QValidator>
#include <algorithm>
#include <utility>

#include "common/appobject.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "ui/dialogunits.h"
#include "ui/filesle.h"
#include "ui/foldersle.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "winlib/codepage.h"
#include "winlib/inifile.h"

namespace kv::setup {

// Each key of the section is an extension and its value the program. Rows come in the order keys()
// gives them, and no more than the window has room for.
std::vector<ViewerRow> readSurveyViewers(winlib::IniFile& ini) {
    std::vector<ViewerRow> rows;
    for (const QString& key : ini.keys(kv::ini::kSurveyViewers)) {
        if (static_cast<int>(rows.size()) == kViewerRows) break;
        rows.push_back({key, ini.readString(kv::ini::kSurveyViewers, key)});
    }
    return rows;
}

// Returns the index, from 0, of the first row with only one of its two fields filled, or -1. Rows
// that are blank in both fields are fine: with row 0 full, row 1 blank and row 2 holding only a
// program, the answer is 2. Fields of blanks alone count as empty.
int incompleteViewerRow(const ViewerRows& rows) {
    for (int i = 0; i < kViewerRows; ++i) {
        const bool noExtension = rows[i].extension.trimmed().isEmpty();
        const bool noProgram = rows[i].program.trimmed().isEmpty();
        if (noExtension != noProgram) return i;
    }
    return -1;
}

std::vector<winlib::IniChange> surveyViewerChanges(const ViewerRows& rows) {
    // The section is deleted first and then written anew, so an extension that was renamed or
    // cleared leaves no old key behind. The order of the list matters.
    std::vector<winlib::IniChange> changes{{winlib::IniChange::DeleteSection, kv::ini::kSurveyViewers, {}, {}}};
    for (const ViewerRow& row : rows) {
        // The key is stored without surrounding blanks, the program as it was typed. Blank rows
        // add no change, so gaps between rows close up at the next opening.
        const QString extension = row.extension.trimmed();
        if (!extension.isEmpty())
            changes.push_back({winlib::IniChange::Set, kv::ini::kSurveyViewers, extension, row.program});
    }
    return changes;
}

}  // namespace kv::setup

namespace {

constexpr int kExtensionLength = 4;

// Input in upper case, at most four characters typed, and nothing a settings key cannot hold.
// A longer key stored by hand is shown whole (as the edit limit of Windows does) and may only shrink.
class ExtensionValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The longest text accepted now; it exceeds kExtensionLength only while a longer stored key is
    // being shown.
    int allowed = kExtensionLength;

    State validate(QString& input, int& /*pos*/) const override {
        // The edit field takes over the changed input, so small letters turn into capitals as they
        // are typed.
        input = input.toUpper();
        if (input.size() > std::max(kExtensionLength, allowed)) return Invalid;
        // In the settings file an equals sign ends the key, and a line that begins with a bracket
        // or a semicolon is no key at all. The start is tested without blanks because the key is
        // saved without them.
        if (input.contains(u'=')) return Invalid;
        const QString key = input.trimmed();
        if (key.startsWith(u'[') || key.startsWith(u';')) return Invalid;
        bool lossy = false;
        winlib::toCp1252(input, &lossy);
        // An empty input is acceptable too, since a row may be left blank.
        return lossy ? Invalid : Acceptable;
    }
};

class ExtensionEdit : public QLineEdit {
public:
    ExtensionEdit(QWidget* parent, const QString& name) : QLineEdit(parent), validator_(new ExtensionValidator(this)) {
        setObjectName(name);
        setValidator(validator_);
        // The signal comes for the user's edits and not for setText. After each edit a raised
        // limit sinks to the new length, but never below four: a stored key of six cut to five
        // gives min(6, max(4, 5)) = 5, and the sixth character cannot be typed again.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
            validator_->allowed = std::min<int>(validator_->allowed, std::max<int>(kExtensionLength, text.size()));
        });
    }
    void setStoredText(const QString& text) {
        // The limit is raised before the text is set, so the validator accepts it. It is measured
        // in capitals, as the validator does, because capitals can be longer: "ß" becomes "SS".
        validator_->allowed = std::max<int>(kExtensionLength, text.toUpper().size());
        setText(text);
    }

private:
    ExtensionValidator* validator_;
};

QString switchValue(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Sets the control at its rectangle, given in window dialog units, inside its parent.
class Placer {
public:
    // The units follow from this font, so the window must have its final font before a Placer is
    // made.
    explicit Placer(const QFont& font) : units_(font) {}
    template <class W>
    W* operator()(W* control, int x, int y, int w, int h) const {
        QRect r = units_.rect(x, y, w, h);
        // Positions are given relative to the window, but Qt wants them relative to the parent.
        // For a control in a group box the box's position is subtracted, so the box must be placed
        // before its contents. One level is taken into account, which is enough for boxes that lie
        // directly in the window.
        if (QWidget* parent = control->parentWidget(); parent && !parent->isWindow()) r.translate(-parent->pos());
        control->setGeometry(r);
        return control;
    }
    QSize size(int w, int h) const { return units_.rect(0, 0, w, h).size(); }

private:
    ui::DialogUnits units_;
};

QGroupBox* groupBox(QWidget* owner, const QString& name, const QString& title) {
    auto* box = new QGroupBox(title, owner);
    box->setObjectName(name);
    return box;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, int text, int tip) {
    auto* box = new QCheckBox(KELTXT(text), parent);
    box->setObjectName(name);
    box->setToolTip(KELTXT(tip));
    return box;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& text, const QString& tip) {
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoExclusive(false);  // the button group keeps one pressed, and allows none at first
    return b;
}

}  // namespace

SETUPWIN::SETUPWIN(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SETUPWIN"));
    // The caller keeps no pointer, so the window deletes itself on closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Must come before the Placer below, which takes its units from this font.
    setFont(ui::layoutFont(QStringLiteral("MS Shell Dlg"), 8));
    const Placer at(font());
    setFixedSize(at.size(495, 316));
    setWindowTitle(KELTXT(1177));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());

    // Created in control order, which is also the tab order.
    auto* preferences = at(groupBox(this, QStringLiteral("GROUPBOX3"), KELTXT(1178)), 6, 7, 401, 83);
    CHBUSESAVEINI = at(checkBox(preferences, QStringLiteral("CHBUSESAVEINI"), 1353, 1354), 9, 22, 388, 11);
    CHBXPTHEMES = at(checkBox(preferences, QStringLiteral("CHBXPTHEMES"), 1323, 1324), 9, 38, 383, 11);
    CHBTOOLTIPCAVEBROWSER =
        at(checkBox(preferences, QStringLiteral("CHBTOOLTIPCAVEBROWSER"), 1335, 1336), 9, 54, 393, 11);
    CHBSHOWSPLASHSCREEN = at(checkBox(preferences, QStringLiteral("CHBSHOWSPLASHSCREEN"), 1356, 1356), 9, 69, 393, 11);

    auto* images = at(groupBox(this, QStringLiteral("GROUPBOX4"), KELTXT(1503)), 8, 104, 464, 56);
    SLEEXTERNALVIEWER = at(new FILESLE(images, QStringLiteral("SLEEXTERNALVIEWER")), 188, 118, 263, 12);
    SLEEXTERNALVIEWER->setToolTip(KELTXT(1190));
    SLEBASEIMAGESFOLDER = at(new FOLDERSLE(images, QStringLiteral("SLEBASEIMAGESFOLDER")), 188, 136, 263, 12);
    SLEBASEIMAGESFOLDER->setToolTip(KELTXT(1505));

    auto* viewers = at(groupBox(this, QStringLiteral("GROUPBOX2"), KELTXT(1191)), 8, 172, 332, 108);
    // Heights of the rows in window units, shared by the fields and their labels. The steps are
    // uneven (15, 14, 15, 15), hence a table and not a formula.
    static constexpr int rowY[kv::setup::kViewerRows] = {199, 214, 228, 243, 258};
    for (int i = 0; i < kv::setup::kViewerRows; ++i) {
        // The control names and the accessible names count from 1, the arrays from 0.
        const QString n = QString::number(i + 1);
        auto* extension = at(new ExtensionEdit(viewers, QStringLiteral("SLEEXTENSION") + n), 26, rowY[i], 37, 12);
        extension->setToolTip(KELTXT(1194));
        extension->setAccessibleName(KELTXT(1192).trimmed() + u' ' + n);
        SLEEXTENSION[i] = extension;
        auto* program = at(new FILESLE(viewers, QStringLiteral("SLEEXTERNALPROGRAM") + n), 66, rowY[i], 264, 12);
        program->setToolTip(KELTXT(1195));
        program->setAccessibleName(KELTXT(1193).trimmed() + u' ' + n);
        SLEEXTERNALPROGRAM[i] = program;
    }

    RADIOBUTTONGROUP1 = at(groupBox(this, QStringLiteral("RADIOBUTTONGROUP1"), KELTXT(1196)), 357, 219, 110, 56);
    RBFRANCAIS = at(radio(RADIOBUTTONGROUP1, QStringLiteral("RBFRANCAIS"), QStringLiteral("Français"),
                          QStringLiteral("Choissisez la langue de Korvella")),
                    370, 231, 80, 11);
    RBANGLAIS = at(radio(RADIOBUTTONGROUP1, QStringLiteral("RBANGLAIS"), QStringLiteral("English"),
                         QStringLiteral("Choose the language of Korvella")),
                   370, 243, 80, 11);
    RBESPAGNOL = at(radio(RADIOBUTTONGROUP1, QStringLiteral("RBESPAGNOL"), QStringLiteral("Espagnol"),
                          QStringLiteral("Choose the language of Korvella")),
                    370, 256, 80, 11);
    // The group makes the three buttons exclusive; their own exclusiveness was turned off in
    // radio().
    languages_ = new QButtonGroup(this);
    languages_->addButton(RBFRANCAIS);
    languages_->addButton(RBANGLAIS);
    languages_->addButton(RBESPAGNOL);
    // One tab stop for the group, on the pressed button (the first while none is); arrows move inside.
    const auto tabStop = [this] {
        // With no language pressed the first button takes the tab stop, since otherwise the
        // keyboard could not reach the group. The others keep ClickFocus, so the mouse still works
        // on them.
        QAbstractButton* stop = languages_->checkedButton() ? languages_->checkedButton() : RBFRANCAIS;
        for (QAbstractButton* b : languages_->buttons())
            b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
    };
    connect(languages_, &QButtonGroup::buttonToggled, this, tabStop);
    // No button has been toggled yet, so the first state has to be set by hand.
    tabStop();

    PBSAVEBUTTON = at(new OKPUSHBUTTON(this, QStringLiteral("PBSAVE"), {}, {}, KELTXT(1008)), 340, 290, 60, 20);
    PBSAVEBUTTON->setToolTip(KELTXT(1008));
    PBSAVEBUTTON->setDefault(true);
    ENDWINDOWBUTTON =
        at(new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005)), 408, 290, 60, 20);
    ENDWINDOWBUTTON->setToolTip(KELTXT(1023));

    at(label(viewers, QStringLiteral("FIXEDTEXT1"), KELTXT(1192)), 24, 184, 36, 12);
    at(label(viewers, QStringLiteral("FIXEDTEXT2"), KELTXT(1193)), 64, 184, 106, 12);
    QFont rowFont = ui::layoutFont(QStringLiteral("Microsoft Sans Serif"), 10);
    rowFont.setBold(true);
    for (int i = 0; i < kv::setup::kViewerRows; ++i) {
        // The label names go on from FIXEDTEXT3, as 1 and 2 are the column headings above.
        auto* rowLabel = label(viewers, QStringLiteral("FIXEDTEXT%1").arg(i + 3), QStringLiteral("%1.").arg(i + 1));
        rowLabel->setFont(rowFont);
        // The buddy must exist already, which is why the labels are made after the fields.
        rowLabel->setBuddy(SLEEXTENSION[i]);
        at(rowLabel, 13, rowY[i], 11, 12);
    }
    at(label(images, QStringLiteral("FIXEDTEXT8"), KELTXT(1189)), 12, 118, 172, 12)->setBuddy(SLEEXTERNALVIEWER);
    at(label(images, QStringLiteral("FIXEDTEXT9"), KELTXT(1504)), 12, 136, 172, 12)->setBuddy(SLEBASEIMAGESFOLDER);

    ui::bindCommands(this);
    POSTINIT();
}

SETUPWIN::~SETUPWIN() = default;

void SETUPWIN::POSTINIT() {
    MYAPP* app = KELAPPOBJ();
    // Without a settings file the controls stay as they were created.
    if (!app || !app->GLOOINIFILE) return;
    winlib::IniFile& ini = *app->GLOOINIFILE;
    namespace k = kv::ini;

    // A missing or other letter presses no button, and a save then leaves the stored language
    // alone.
    const QString language = ini.readString(k::kDefault, k::kLanguage);
    if (language == u"F") RBFRANCAIS->setChecked(true);
    else if (language == u"E") RBANGLAIS->setChecked(true);
    else if (language == u"S") RBESPAGNOL->setChecked(true);

    CHBXPTHEMES->setChecked(k::readSwitch(ini, k::kDefault, k::kUseXPThemes));
    CHBTOOLTIPCAVEBROWSER->setChecked(k::readSwitch(ini, k::kDefault, k::kUseToolTipsinCaveBrowser));
    CHBSHOWSPLASHSCREEN->setChecked(k::readSwitch(ini, k::kDefault, k::kShowSplashscreen));
    CHBUSESAVEINI->setChecked(k::readSwitch(ini, k::kDefault, k::kUseLastSaveValues));

    const std::vector<kv::setup::ViewerRow> rows = kv::setup::readSurveyViewers(ini);
    // readSurveyViewers returns at most kViewerRows rows, so the index stays within the arrays;
    // rows it does not fill stay blank.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The constructor puts an ExtensionEdit in each of these slots, so the cast holds.
        // setStoredText is needed to let a key of more than four characters in.
        static_cast<ExtensionEdit*>(SLEEXTENSION[i])->setStoredText(rows[i].extension);
        SLEEXTERNALPROGRAM[i]->setText(rows[i].program);
    }

    SLEEXTERNALVIEWER->setText(ini.readString(k::kDefault, k::kExternalViewer));
    SLEBASEIMAGESFOLDER->setText(ini.readString(k::kDefault, k::kBaseImagesFolder));
}

void SETUPWIN::SHOW() {
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    // Centred over the owner's window, or on the free area of the screen when there is no owner.
    const QRect area = over ? over->frameGeometry() : screen()->availableGeometry();
    // The size was fixed in the constructor, so it is already right before the window is shown.
    move(area.center() - QPoint(width() / 2, height() / 2));
    show();
}

kv::setup::ViewerRows SETUPWIN::viewerRows() const {
    kv::setup::ViewerRows rows;
    // The texts are taken as they stand; trimming is left to the functions that use the rows.
    for (int i = 0; i < kv::setup::kViewerRows; ++i) rows[i] = {SLEEXTENSION[i]->text(), SLEEXTERNALPROGRAM[i]->text()};
    return rows;
}

// Returns true only when the settings were written. On a refused input the focus goes to the field
// concerned.
bool SETUPWIN::PBSAVE() {
    MYAPP* app = KELAPPOBJ();
    if (!app || !app->GLOOINIFILE) return false;
    winlib::IniFile& ini = *app->GLOOINIFILE;
    namespace k = kv::ini;
    using winlib::IniChange;

    // Every check comes before the first write, so a refused save changes nothing.
    const kv::setup::ViewerRows rows = viewerRows();
    if (const int bad = kv::setup::incompleteViewerRow(rows); bad >= 0) {
        KELERRORBOX(KELTXT(4078));
        SLEEXTENSION[bad]->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A path the settings file cannot hold would be lost there: it is named, and nothing is saved.
    std::vector<QLineEdit*> paths{SLEEXTERNALVIEWER, SLEBASEIMAGESFOLDER};
    // The extensions are not in this list, because their validator already refuses characters
    // outside the code page.
    paths.insert(paths.end(), SLEEXTERNALPROGRAM.begin(), SLEEXTERNALPROGRAM.end());
    for (QLineEdit* edit : paths) {
        const QString unstorable = winlib::IniFile::unstorable(edit->text());
        if (unstorable.isEmpty()) continue;
        QStringList characters;
        for (qsizetype i = 0; i < unstorable.size(); ++i) {
            // A character beyond the basic plane takes two places in the string and must be named
            // as one. For it n is 2, and the n - 1 added here plus the loop's own step pass over
            // both halves.
            const qsizetype n = unstorable[i].isHighSurrogate() ? 2 : 1;
            characters << u'"' + unstorable.mid(i, n) + u'"';
            i += n - 1;
        }
        KELERRORBOX(tr("\"%1\" cannot be kept in the settings, which hold only characters of Windows-1252: "
                       "%2 cannot be stored.\r\nChoose a name without them. Nothing was saved.")
                        .arg(edit->text(), characters.join(QStringLiteral(", "))));
        // The check stops at the first path that fails; a second one is reported at the next try.
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        return false;
    }

    // All of it in one change of the file: saved whole, or not at all and the window keeps the values.
    std::vector<IniChange> changes;
    // Stays empty when no language is pressed, which below means no change to the stored or the
    // running language.
    QString letter;
    const std::pair<QRadioButton*, QString> letters[] = {
        {RBFRANCAIS, QStringLiteral("F")}, {RBANGLAIS, QStringLiteral("E")}, {RBESPAGNOL, QStringLiteral("S")}};
    for (const auto& [button, l] : letters) {
        if (!button->isChecked()) continue;
        letter = l;
        changes.push_back({IniChange::Set, k::kDefault, k::kLanguage, letter});
        break;
    }
    const bool themes = CHBXPTHEMES->isChecked();
    changes.push_back({IniChange::Set, k::kDefault, k::kUseXPThemes, switchValue(themes)});
    changes.push_back(
        {IniChange::Set, k::kDefault, k::kUseToolTipsinCaveBrowser, switchValue(CHBTOOLTIPCAVEBROWSER->isChecked())});
    changes.push_back(
        {IniChange::Set, k::kDefault, k::kShowSplashscreen, switchValue(CHBSHOWSPLASHSCREEN->isChecked())});
    changes.push_back({IniChange::Set, k::kDefault, k::kUseLastSaveValues, switchValue(CHBUSESAVEINI->isChecked())});
    changes.push_back({IniChange::Set, k::kDefault, k::kExternalViewer, SLEEXTERNALVIEWER->text()});
    changes.push_back({IniChange::Set, k::kDefault, k::kBaseImagesFolder, SLEBASEIMAGESFOLDER->text()});
    // Added in the order received, with the deletion of the section ahead of its new keys.
    for (const IniChange& c : kv::setup::surveyViewerChanges(rows)) changes.push_back(c);
    {
        const winlib::IniFile::OwnReport own;
        // On failure the method leaves before the application object is touched, so the running
        // values never get ahead of the file.
        if (!ini.apply(changes)) {
            KELERRORBOX(winlib::IniFile::lastProblem().text());
            return false;
        }
    }

    // What takes effect at once follows what was saved.
    const bool languageChanged = !letter.isEmpty() && app->GLOCLANGUAGE != letter;
    if (!letter.isEmpty()) app->GLOCLANGUAGE = letter;
    kv::applyVisualStyles(themes);
    app->GLOLUSELASTSAVEVALUES = CHBUSESAVEINI->isChecked();
    // The running value is trimmed, while the file holds the text as typed.
    app->GLOCEXTERNALVIEWER = SLEEXTERNALVIEWER->text().trimmed();

    if (languageChanged) KELINFOBOX(KELTXT(4079), KELTXT(4080));
    return true;
}

// Closes without writing anything, so changes that were not saved are dropped together with the
// window.
bool SETUPWIN::ENDWINDOW() { return close(); }
