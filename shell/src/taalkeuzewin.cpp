#include "shell/taalkeuzewin.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include "common/appobject.h"
#include "common/settings.h"
#include "ui/dialogunits.h"
#include "ui/icon.h"
#include "ui/windowgeometry.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"

namespace {

struct Choice {
    const char* name;
    const char* text;  // UTF-8
    const char* value;
    const char* letter;
    int x, y, width, height;  // dialog units, in the window
};
// In the order of the arrow keys.
constexpr Choice kChoices[3] = {
    {"RBENGLISH", "English", "rbEnglish", "E", 40, 41, 70, 11},
    {"RBFRENCH",
     "Fran\xC3\xA7"
     "ais",
     "rbFrench", "F", 116, 41, 54, 11},
    {"RBESPAGNOL", "Espagnol", "rbEspagnol", "S", 192, 41, 54, 11},
};
constexpr int kFrench = 1;
constexpr int kGroupX = 22, kGroupY = 22;

}  // namespace

TAALKEUZEWIN::TAALKEUZEWIN(QWidget* owner) : NEWDATADIALOG(owner) {
    setObjectName(QStringLiteral("TAALKEUZEWIN"));
    setWindowTitle(QStringLiteral("Language"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    const QFont font = ui::layoutFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(font);
    const ui::DialogUnits du(font);
    setFixedSize(du.x(290), du.y(121));
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());

    auto* group =
        new QGroupBox(QStringLiteral("Choose your language / Choisissez votre langue/Seleccione el idioma"), this);
    group->setObjectName(QStringLiteral("RADIOBUTTONGROUP1"));
    group->setGeometry(du.rect(kGroupX, kGroupY, 258, 50));
    for (int i = 0; i < 3; ++i) {
        const Choice& c = kChoices[i];
        // Children of the group, so a screen reader names the group with each button.
        auto* b = new QRadioButton(QString::fromUtf8(c.text), group);
        b->setObjectName(QString::fromLatin1(c.name));
        // The template places them in the window; rounded there, then moved into the group.
        b->setGeometry(du.rect(c.x, c.y, c.width, c.height).translated(-group->pos()));
        b->installEventFilter(this);
        buttons_[i] = b;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ENDWINDOW"));
    ok->setGeometry(du.rect(109, 81, 53, 18));
    ok->setDefault(true);  // Return presses it wherever the focus is
    ok->setAutoDefault(false);
}

TAALKEUZEWIN::~TAALKEUZEWIN() = default;

void TAALKEUZEWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    buttons_[kFrench]->setChecked(true);
    buttons_[kFrench]->setFocus();
}

int TAALKEUZEWIN::SHOW(int) {
    ensurePostInit();
    move(ui::centreFloored(ui::desktopRect(), ui::outerSize(this)));
    const int result = winlib::execDialog(*this);
    // A run ended without closing the window (nobody to answer it) still yields the letter.
    closing();
    return result;
}

QString TAALKEUZEWIN::RADIOBUTTONGROUP1() const {
    for (int i = 0; i < 3; ++i)
        if (buttons_[i]->isChecked()) return QString::fromLatin1(kChoices[i].value);
    return QString();
}

void TAALKEUZEWIN::setRADIOBUTTONGROUP1(const QString& value) {
    for (int i = 0; i < 3; ++i)
        if (value.compare(QLatin1String(kChoices[i].value), Qt::CaseInsensitive) == 0) buttons_[i]->setChecked(true);
}

QString TAALKEUZEWIN::chosenLetter() const {
    // French first: it is the choice when nothing was touched.
    for (const int i : {kFrench, 0, 2})
        if (buttons_[i]->isChecked()) return QString::fromLatin1(kChoices[i].letter);
    return QString();
}

bool TAALKEUZEWIN::QUERYCLOSE() {
    const bool answer = NEWDATADIALOG::QUERYCLOSE();
    // Stored whatever the answer: the choice is made by closing the window.
    const QString letter = chosenLetter();
    if (MYAPP* app = KELAPPOBJ(); app && !letter.isEmpty()) {
        app->GLOCLANGUAGE = letter;
        if (app->GLOOINIFILE) app->GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kLanguage, letter);
    }
    return answer;
}

// The arrow keys move through the three buttons, pressing each, and wrap round as in a Windows
// radio group.
bool TAALKEUZEWIN::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        int step = 0;
        if (key == Qt::Key_Right || key == Qt::Key_Down) step = 1;
        if (key == Qt::Key_Left || key == Qt::Key_Up) step = 2;
        for (int i = 0; step && i < 3; ++i) {
            if (watched != buttons_[i]) continue;
            QRadioButton* next = buttons_[(i + step) % 3];
            next->setChecked(true);
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return NEWDATADIALOG::eventFilter(watched, event);
}
