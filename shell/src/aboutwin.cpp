/*
 * Builds and shows the About window from one table of controls. The constructor turns each row
 * into a Qt widget named after it, and applyLook picks its font and colours by control number.
 * POSTINIT later finds widgets by those names to fill in the version, the pictures and the
 * donation text, the last two through helpers shared with the splash. A click on a link goes
 * through linkTarget, which works out the destination, to the replaceable linkOpener. SHOW does
 * the filling before it centres the window and runs it as a dialog.
 */
#include "shell/aboutwin.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <optional>

#include "common/appobject.h"
#include "shell/splashscreen.h"
#include "shell/version.h"
#include "ui/dialogunits.h"
#include "ui/iconbuttons.h"
#include "ui/iconclasses.h"
#include "ui/kelfabpaintlib.h"
#include "winlib/modal.h"
#include "winlib/system.h"

namespace {

// The folder link's target stands for the program folder, known only at run time.
constexpr char kProgramFolder[] = "<program folder>";

const QColor kRed(128, 0, 0);
const QColor kBlue(0, 0, 128);
const QColor kDonationBlue(0, 0, 255);

using Control = ABOUTWIN::Control;

// Falls back to the executable's folder when there is no application object or its GLOCPROGRAMDIR
// is still empty, so the folder link has a target in those cases too.
QString programFolder() {
    const MYAPP* app = KELAPPOBJ();
    return app && !app->GLOCPROGRAMDIR.isEmpty() ? app->GLOCPROGRAMDIR : winlib::executableFolder();
}

QFont windowFont(const char* face, int points, bool bold = false, bool underline = false) {
    QFont f = ui::layoutFont(QString::fromLatin1(face), points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

// The fonts and text colours of the layout, by control number.
void applyLook(QWidget* w, int id) {
    // Stays empty for a control that keeps the palette's own text colour; only 100, 103, 111 and
    // 126 set it.
    std::optional<QColor> colour;
    switch (id) {
        case 100: {
            QFont title = windowFont("Arial Black", 14);
            // Has to follow windowFont, whose setBold(false) resets the weight to normal.
            title.setWeight(QFont::Black);
            w->setFont(title);
            colour = kRed;
            break;
        }
        case 101:
        case 104: w->setFont(windowFont("Microsoft Sans Serif", 8, true)); break;
        case 103:
        case 111:
            w->setFont(windowFont("Microsoft Sans Serif", 8, true));
            colour = kRed;
            break;
        case 102: w->setFont(windowFont("Microsoft Sans Serif", 10, true, true)); break;
        case 113: w->setFont(windowFont("Microsoft Sans Serif", 7)); break;
        case 118:
        case 119:
        case 120:
        case 121:
        case 123:
        case 125: w->setFont(windowFont("Microsoft Sans Serif", 8, false, true)); break;
        case 126: colour = kDonationBlue; break;
        // Numbers without a case, such as label 105, keep the font they take over from the window.
        default: break;
    }
    QPalette p = w->palette();
    if (colour) {
        // Labels draw their text with WindowText and the donation edit with Text, so setting both
        // roles serves either kind.
        for (const auto role : {QPalette::WindowText, QPalette::Text}) p.setColor(role, *colour);
    }
    // Link and Window are set for every control, whether or not the switch chose a text colour.
    p.setColor(QPalette::Link, kBlue);
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
}

}  // namespace

// Rows hold number, object name, kind, text, target and a rectangle (x, y, width, height) in
// dialog units. The numbers tie a row to applyLook and the names tie it to POSTINIT, so change
// them together. Row order is the order of creation, which Qt also uses as the default tab order.
// The vector is static and const because the link handlers keep pointers to its rows.
const std::vector<Control>& ABOUTWIN::controls() {
    static const std::vector<Control> all = {
        {100, "FTTITLE", Control::Label, "Korvella - The Explorer's Cave Database", nullptr, {64, 4, 317, 15}},
        {101, "FTVERSION", Control::Label, "Version ", nullptr, {357, 263, 128, 12}},
        {102, "HLPROGRAMFOLDER", Control::Link, "Open the program folder", kProgramFolder, {312, 59, 116, 12}},
        {103,
         "FTDOWNLOAD",
         Control::Label,
         "Manuals and release notes are in the program folder:",
         nullptr,
         {304, 34, 117, 20}},
        {104, "GBCREDITS", Control::Group, "Credits and Thanks", nullptr, {10, 171, 483, 85}},
        {105, "FTTHANKSCOMMUNITY", Control::Label, "Thanks to the free-software community", nullptr, {16, 192, 176, 9}},
        {106, "FTCREDITQT", Control::Label, "Windows and printing: Qt 6 (LGPL 3)", nullptr, {16, 204, 142, 10}},
        {107, "FTCREDITEXIV2", Control::Label, "EXIF data of pictures: Exiv2 (GPL 2)", nullptr, {16, 214, 188, 12}},
        {108, "FTCREDITSANE", Control::Label, "Scanning: SANE (GPL 2)", nullptr, {16, 224, 138, 12}},
        {109, "FTTHANKSCAVERS", Control::Label, "Thanks to every caver who shares data", nullptr, {16, 182, 176, 10}},
        {110, "ENDDIALOG", Control::Button, "Close", nullptr, {426, 292, 60, 20}},
        {111, "FTMAKER", Control::Label, "Made by cavers, for cavers", nullptr, {194, 34, 91, 20}},
        {112, "GBPICTURES", Control::Group, "", nullptr, {5, 22, 437, 142}},
        {113,
         "FTPICTURECAPTION",
         Control::Label,
         "Start picture: a karst landscape (drawing)",
         nullptr,
         {13, 152, 141, 10}},
        {114, "ODCSPLASH", Control::Picture, "Start picture", "SPLASH.JPG", {8, 29, 166, 121}},
        {115, "ODCSURVEY", Control::Picture, "Cave survey", "CaveSurvey.JPG", {194, 59, 75, 91}},
        {116, "ODCLOGO", Control::Picture, "Korvella logo", "KorvellaLogo.JPG", {328, 78, 58, 70}},
        {117, "FTCREDITTANGO", Control::Label, "Icons: Tango (public domain)", nullptr, {16, 233, 158, 10}},
        {118, "HLQT", Control::Link, "www.qt.io", "https://www.qt.io", {201, 201, 100, 10}},
        {119, "HLEXIV2", Control::Link, "exiv2.org", "https://exiv2.org", {201, 212, 100, 10}},
        {120, "HLSANE", Control::Link, "www.sane-project.org", "http://www.sane-project.org", {201, 222, 100, 10}},
        {121, "HLTANGO", Control::Link, "tango.freedesktop.org", "http://tango.freedesktop.org", {201, 232, 100, 10}},
        {122, "FTCREDITPROJ", Control::Label, "Coordinates: PROJ, under the MIT licence", nullptr, {309, 201, 171, 13}},
        {123, "HLPROJ", Control::Link, "proj.org", "https://proj.org", {389, 211, 85, 13}},
        {124,
         "FTCREDITFONTS",
         Control::Label,
         "Fonts of the manuals: DejaVu (free licence)",
         nullptr,
         {309, 228, 173, 13}},
        {125, "HLFONTS", Control::Link, "dejavu-fonts.github.io", "https://dejavu-fonts.github.io", {373, 238, 85, 13}},
        {126, "MLEDONATION", Control::Edit, "", nullptr, {10, 260, 338, 52}},
    };
    return all;
}

// Returns a reference to the one stored function, so a caller can put another in its place for all
// About windows; an empty function makes the links do nothing.
ABOUTWIN::LinkOpener& ABOUTWIN::linkOpener() {
    static LinkOpener open = [](const QString& target) { return winlib::shellOpen(target); };
    return open;
}

// A row without a target gives an empty text, and the marker kProgramFolder is swapped for the
// real folder at the time of the call. Row 102 therefore gives the program folder, while row 119
// gives its web address unchanged.
QString ABOUTWIN::linkTarget(const Control& control) {
    if (!control.target) return {};
    if (qstrcmp(control.target, kProgramFolder) == 0) return programFolder();
    return QString::fromLatin1(control.target);
}

ABOUTWIN::ABOUTWIN(QWidget* owner) : NEWDIALOGWINDOW(owner, true) {
    setObjectName(QStringLiteral("AboutWin"));
    setWindowTitle(QStringLiteral("About Korvella"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QFont font = ui::layoutFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(font);
    // The units are measured from this font, so the window size and every control's rectangle must
    // use the same one. The rows reach 493 units across and 312 down, just inside the 496 by 317
    // set below; a row placed further out would be cut off, as the size is fixed.
    const ui::DialogUnits du(font);
    setFixedSize(du.x(496), du.y(317));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    for (const Control& c : controls()) {
        const QString text = QString::fromLatin1(c.text);
        QWidget* w = nullptr;
        switch (c.kind) {
            case Control::Label: w = new QLabel(text, this); break;
            case Control::Link: {
                // The href carries only the control number and is not used to open anything; the
                // handler below takes the target from the row. The visible text is escaped because
                // the label reads it as rich text.
                auto* link = new QLabel(
                    QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::number(c.id), text.toHtmlEscaped()), this);
                link->setTextFormat(Qt::RichText);
                link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
                link->setAccessibleName(text);
                // Points at the row in the static table, which outlives the window, so the handler
                // may use it long after this loop has ended.
                const Control* control = &c;
                connect(link, &QLabel::linkActivated, this, [control] {
                    // The opener and the target are both looked up at the click, so an opener
                    // replaced after the window was built still takes effect.
                    if (const LinkOpener& open = linkOpener()) open(linkTarget(*control));
                });
                w = link;
                break;
            }
            case Control::Group: w = new QGroupBox(text, this); break;
            case Control::Picture: {
                auto* picture = new FABPAINTLIBCTRL(this);
                picture->setFrameShape(QFrame::NoFrame);
                picture->setAccessibleName(text);
                w = picture;
                break;
            }
            case Control::Button: w = new CANCELPUSHBUTTON(this, QString::fromLatin1(c.name), {}, {}, text); break;
            case Control::Edit: {
                auto* edit = new QPlainTextEdit(this);
                edit->setReadOnly(true);
                edit->setAccessibleName(QStringLiteral("Donation"));
                w = edit;
                break;
            }
        }
        w->setObjectName(QString::fromLatin1(c.name));
        // The two red lines beside the pictures take two rows.
        if (c.id == 103 || c.id == 111) static_cast<QLabel*>(w)->setWordWrap(true);
        applyLook(w, c.id);
        w->setGeometry(du.rect(c.units.x(), c.units.y(), c.units.width(), c.units.height()));
    }
    // The frames lie behind the texts and pictures they hold.
    for (QGroupBox* box : findChildren<QGroupBox*>()) box->lower();
    setWindowIcon(A0_APPICON().handle());
}

ABOUTWIN::~ABOUTWIN() = default;

// Each name looked up here must exist in controls() with the matching widget type: findChild gives
// null otherwise, and the results are used without a test.
void ABOUTWIN::POSTINIT() {
    NEWDIALOGWINDOW::POSTINIT();
    findChild<QLabel*>(QStringLiteral("FTVERSION"))->setText(VERSIONINFO());
    for (const Control& c : controls()) {
        if (c.kind != Control::Picture) continue;
        auto* box = findChild<FABPAINTLIBCTRL*>(QString::fromLatin1(c.name));
        // pictures_ owns the loaded picture and the box receives a plain pointer to it, so the
        // entry has to stay for as long as the box shows it.
        pictures_.push_back(std::make_unique<KELFABPAINTLIB>(kv::shippedPicture(QString::fromLatin1(c.target)), this));
        box->IMAGEFIT(true);
        box->IMAGE(pictures_.back().get());
    }
    findChild<QPlainTextEdit*>(QStringLiteral("MLEDONATION"))->setPlainText(kv::donationRequestForEdit());
    // Without this the focus could start on the program-folder link, which accepts the keyboard
    // and comes before the button in the table.
    findChild<QWidget*>(QStringLiteral("ENDDIALOG"))->setFocus();
}

// The argument is ignored. The content is filled in before the window is centred and shown, and
// the call returns the dialog's result once it has closed.
int ABOUTWIN::SHOW(int) {
    ensurePostInit();
    CENTER();
    return winlib::execDialog(*this);
}
