/*
 * Shows the log of a long run in a window that stays on top and keeps its owner disabled until it
 * closes. Lines go into table_, which the window owns, and view_ is told of those that pass the
 * filter. The end button, Escape and the title bar all lead to close(), then closeEvent and
 * QUERYCLOSE, which may ask and save before finishClose drops the table. After that closed_ is
 * true and the calls that add lines or change controls do nothing.
 */
#include "ui/logwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "common/files.h"
#include "longrun_layout.h"
#include "ui/loglinetable.h"
#include "ui/logtexts.h"
#include "ui/logview.h"
#include "ui/pump.h"
#include "winlib/modal.h"

namespace {

// How a control follows the window's size: its place in the original form, and which of the extra
// width and height stretch it or shift it.
struct Anchored {
    QWidget* control;
    QRect form;  // in the form's pixels at its layout size
    bool growW, growH;  // grows with the width / height
    bool moveX, moveY;  // keeps its distance to the right / bottom edge
};

// Restores the cursor on every way out of its scope, so each override is matched by one restore.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The dialog has no Qt parent, so the owner does not delete it; whoever creates the window looks
// after its life.
LOGWINDOW::LOGWINDOW(QWidget* owner, const QVariant& /*extra*/) : QDialog(nullptr), owner_(owner) {
    setObjectName(QStringLiteral("LOGWINDOW"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    setWindowTitle(QStringLiteral("LogWindow"));
    // Has to come first: the lines below use the label, the button and the view made there.
    build();
    // POSTINIT
    LCONFIRM = true;
    LCLOSEASKED = false;
    message_->clear();
    // Selects the English texts, as logTexts knows only "F" and "NL" by name.
    CLANGUAGE = QStringLiteral("E");
    saveButton_->setEnabled(false);
    table_ = std::make_unique<ui::LogLineTable>();
    // The view gets a bare pointer and owns nothing, so it must be detached before the table is
    // freed; see finishClose.
    view_->setTable(table_.get());
    ui::bindCommands(this);
    ui::longrun::setTransientOwner(this, owner);
    if (owner_) owner_->setEnabled(false);
}

LOGWINDOW::~LOGWINDOW() {
    // Deleted while still open: the owner must not stay disabled.
    if (!closed_ && owner_) owner_->setEnabled(true);
}

void LOGWINDOW::build() {
    const QFont font = ui::longrun::dialogFont();
    setFont(font);
    // The size at which the form's coordinates hold; resizeEvent measures growth against it.
    formSize_ = ui::longrun::dluSize(font, 525, 196);
    resize(formSize_);
    setMinimumSize(ui::longrun::dluSize(font, 320, 90));

    view_ = new ui::LogView(this);
    view_->setObjectName(QStringLiteral("LOGBROWSER"));
    view_->setAccessibleName(QStringLiteral("Log"));

    message_ = new QLabel(QStringLiteral("."), this);
    message_->setObjectName(QStringLiteral("FTMESSAGE"));
    QPalette red = message_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    message_->setPalette(red);

    endButton_ = new QPushButton(QStringLiteral("Cancel/Fermer"), this);
    endButton_->setObjectName(QStringLiteral("ENDDIALOG"));
    saveButton_ = new QPushButton(QStringLiteral("Save / Sauvegarder log"), this);
    saveButton_->setObjectName(QStringLiteral("PBSAVELOG"));
    filter_ = new QCheckBox(QStringLiteral("Show errors only/Montrer que les erreurs"), this);
    filter_->setObjectName(QStringLiteral("CHBFILTER"));
    connect(filter_, &QCheckBox::toggled, this, &LOGWINDOW::filterToggled);

    // Tab order as the form lists them: grid, buttons, check box.
    setTabOrder(view_, endButton_);
    setTabOrder(endButton_, saveButton_);
    setTabOrder(saveButton_, filter_);
    // Places the controls once before the window is shown. The null event tells resizeEvent to
    // skip the base class.
    resizeEvent(nullptr);
}

// Works from the form's coordinates each time, not from the last geometry, so rounding or repeated
// resizing cannot add up. A window 100 pixels wider and 40 higher than the form stretches the view
// by both, moves the end button by both, and moves the save button and check box down by 40. In a
// smaller window the differences are negative and work the same way.
void LOGWINDOW::resizeEvent(QResizeEvent* event) {
    if (event) QDialog::resizeEvent(event);
    const QFont& f = font();
    const int dw = width() - formSize_.width(), dh = height() - formSize_.height();
    const Anchored controls[] = {
        {view_, ui::longrun::dlu(f, 0, 17, 524, 150), true, true, false, false},
        {message_, ui::longrun::dlu(f, 2, 2, 372, 12), false, false, false, false},
        {endButton_, ui::longrun::dlu(f, 437, 174, 77, 18), false, false, true, true},
        {saveButton_, ui::longrun::dlu(f, 18, 177, 98, 17), false, false, false, true},
        {filter_, ui::longrun::dlu(f, 125, 182, 181, 11), false, false, false, true},
    };
    for (const Anchored& a : controls) {
        QRect r = a.form;
        if (a.growW) r.setWidth(r.width() + dw);
        if (a.growH) r.setHeight(r.height() + dh);
        if (a.moveX) r.moveLeft(r.left() + dw);
        if (a.moveY) r.moveTop(r.top() + dh);
        a.control->setGeometry(r);
    }
}

QString LOGWINDOW::CMESSAGE() const { return message_->text(); }
void LOGWINDOW::setCMESSAGE(const QString& text) {
    if (!closed_) message_->setText(text);
}

int LOGWINDOW::lineCount() const { return table_ ? int(table_->count()) : 0; }

void LOGWINDOW::ADDLOGLINE(const QString& text, bool error) {
    if (!table_) return;
    // The view hears only of lines that pass the filter. A hidden line is stored all the same and
    // appears when the filter is lifted.
    if (table_->append(text, error)) view_->lineAppended();
    ui::pump();
}

// For many lines at once: none is marked as an error, and the pump runs once at the end instead of
// after each line.
void LOGWINDOW::addLogLines(const QStringList& lines) {
    if (!table_) return;
    for (const QString& text : lines)
        if (table_->append(text, false)) view_->lineAppended();
    ui::pump();
}

bool LOGWINDOW::ACTIVATESAVELOGBUTTON() {
    if (!closed_) saveButton_->setEnabled(true);
    return true;
}

void LOGWINDOW::filterToggled(bool on) {
    if (!table_) return;
    table_->setErrorsOnly(on);
    // The view's rows list only lines that passed when they were measured, so a changed filter
    // needs a full rebuild, not a repaint.
    view_->rebuild();
    view_->goBottom();
}

int LOGWINDOW::ask(const QString& caption, const QString& text, int icon, int defaultButton) {
    winlib::BoxRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = winlib::BoxIcon(icon);
    r.buttons = {winlib::BoxYes, winlib::BoxNo};
    r.defaultButton = defaultButton;
    // No button stands for Escape, so the question has to be answered with one of the two.
    r.escapeButton = winlib::BoxNone;
    r.owner = this;
    return winlib::messageBox(r);
}

void LOGWINDOW::tell(const QString& caption, const QString& text, int icon) {
    winlib::BoxRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = winlib::BoxIcon(icon);
    r.owner = this;  // the window is on top: a box without owner could hide behind it
    winlib::messageBox(r);
    takeKeyboardBack();
}

void LOGWINDOW::takeKeyboardBack() {
    // The box may have opened while the window was becoming active again (after the save dialog),
    // so the box's own hand-back finds no window to return to.
    if (isVisible() && !closed_) activateWindow();
}

void LOGWINDOW::ENDDIALOG() { close(); }

// Escape reaches QDialog as reject(), which would hide the window without a question; this sends
// it through closeEvent.
void LOGWINDOW::reject() { close(); }

void LOGWINDOW::closeEvent(QCloseEvent* event) {
    // Not QDialog's own handling: it would reject() and so ask to close once more.
    if (closed_ || QUERYCLOSE()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// True means the window may go, and by then finishClose has already run. A No to the first
// question returns false with nothing changed, so the run and its log carry on.
bool LOGWINDOW::QUERYCLOSE() {
    if (closed_) return true;
    const ui::LogTexts& t = ui::logTexts(CLANGUAGE);
    if (LCONFIRM) {
        if (ask(t.cancelCaption, t.cancelText, int(winlib::BoxIcon::Warning), winlib::BoxNo) != winlib::BoxYes)
            return false;
        // Set as soon as the user has confirmed, so it already holds while the save question and
        // the file dialog are open.
        LCLOSEASKED = true;
        if (ask(t.saveCaption, t.saveText, int(winlib::BoxIcon::Question), winlib::BoxYes) == winlib::BoxYes)
            PBSAVELOG();
    }
    LCLOSEASKED = true;
    finishClose();
    return true;
}

// The view lets go of the table before it is freed, as a repaint in between would read it. The
// owner is enabled while this window is still showing, so it can take the activation when the
// window goes.
void LOGWINDOW::finishClose() {
    closed_ = true;
    view_->setTable(nullptr);
    table_.reset();
    if (owner_) owner_->setEnabled(true);
}

void LOGWINDOW::PBSAVELOG() {
    if (!table_) return;
    if (table_->count() == 0) {
        tell(QStringLiteral("Logging"), QStringLiteral("Nothing to save!"), int(winlib::BoxIcon::Warning));
        return;
    }
    const ui::LogTexts& t = ui::logTexts(CLANGUAGE);
    QString folder, proposed;
    if (CLOGNAME.isEmpty()) {
        CLOGNAME = QStringLiteral("logging.LOG");
    } else {
        // The dialog takes the folder and the file name separately.
        folder = KELEXTRACTFILEPATH(CLOGNAME);
        proposed = KELEXTRACTFILENAME(CLOGNAME);
    }
    QString chosen;
    {
        QFileDialog dialog(this, t.dialogCaption);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("Log Textfile (*.log)"));
        dialog.setDefaultSuffix(QStringLiteral("LOG"));
        if (!folder.isEmpty()) dialog.setDirectory(kv::nativePath(folder));
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
        // The dialog must come over the window, so the window is not on top meanwhile.
        ui::longrun::setTopmost(this, false, owner_);
        const int result = winlib::execDialog(dialog);
        ui::longrun::setTopmost(this, true, owner_);
        // The dialog had the keyboard; it comes back here.
        activateWindow();
        if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    chosen = chosen.trimmed();
    // Empty after a cancel, which ends without a message. The table is tested again because the
    // window may have closed while the dialog ran.
    if (chosen.isEmpty() || !table_) return;

    QFile file(chosen);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        tell(QStringLiteral("ERROR"), t.errorText + file.errorString(), int(winlib::BoxIcon::Error));
        return;
    }
    bool written = false;
    {
        WaitCursor wait;
        const QByteArray bytes = table_->fileBytes();
        // A short write counts as a failure: 600 of 1000 bytes makes this false and skips the
        // flush. The flush brings out errors that buffering would hide.
        written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        // Read after close(), which can fail on its own.
        written = written && file.error() == QFileDevice::NoError;
    }
    // A write or close that failed (a full disk) is a failure, not "File created".
    if (!written) {
        tell(QStringLiteral("ERROR"), t.errorText + file.errorString(), int(winlib::BoxIcon::Error));
        return;
    }
    tell(t.createdCaption, t.createdText + chosen, int(winlib::BoxIcon::Information));
}
