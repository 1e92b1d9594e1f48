/*
 * Asks the user through message boxes and modal dialogs, or answers in the user's place. A request
 * goes first to the current script, which replies from its queues and records what was asked.
 * Without a script, a headless platform gets a logged default or a rejection, and elsewhere the
 * window really runs. Scripts nest through a global pointer, so they must be destroyed in the
 * reverse order of their creation. That pointer and the headless switch have no lock.
 */
#include "winlib/modal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtDebug>
#include <map>

namespace winlib {
namespace {

ModalScript* gScript = nullptr;
bool gShowOnHeadless = false;

bool headless() {
    const QString p = QGuiApplication::platformName();
    return p == u"offscreen" || p == u"minimal";
}

QMessageBox::StandardButton standardButton(int b) {
    switch (b) {
        case BoxOk: return QMessageBox::Ok;
        case BoxCancel: return QMessageBox::Cancel;
        case BoxAbort: return QMessageBox::Abort;
        case BoxRetry: return QMessageBox::Retry;
        case BoxIgnore: return QMessageBox::Ignore;
        case BoxYes: return QMessageBox::Yes;
        case BoxNo: return QMessageBox::No;
        default: return QMessageBox::NoButton;
    }
}

// None and values outside the enum both leave the switch and end at NoIcon.
QMessageBox::Icon standardIcon(BoxIcon i) {
    switch (i) {
        case BoxIcon::Information: return QMessageBox::Information;
        case BoxIcon::Warning: return QMessageBox::Warning;
        case BoxIcon::Error: return QMessageBox::Critical;
        case BoxIcon::Question: return QMessageBox::Question;
        case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Without a window manager (Xvfb) nobody activates the window that was active before a modal
// window: it gets the focus back here, so the keyboard goes on working there.
class GiveFocusBack {
public:
    // Must be constructed before the modal window opens, while the earlier window is still the
    // active one.
    GiveFocusBack() : active_(QApplication::activeWindow()) {}
    ~GiveFocusBack() {
        // The QPointer turns null if that window was destroyed in the meantime; a hidden one is
        // left alone.
        if (active_ && active_->isVisible()) active_->activateWindow();
    }

private:
    QPointer<QWidget> active_;
};

// A message box that only its buttons end when it has no escape button: QMessageBox would otherwise
// pick No or Cancel for Escape and for the close box by itself.
class Box : public QMessageBox {
public:
    bool escapable = true;
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Accepting the key here ends its handling, so the base class never sees Escape.
        if (!escapable && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!escapable) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }
};

// An explicit default wins, then the first button: {BoxYes, BoxNo} without a default gives BoxYes,
// and an empty list gives BoxOk.
int defaultAnswer(const BoxRequest& r) {
    if (r.defaultButton != BoxNone) return r.defaultButton;
    return r.buttons.empty() ? BoxOk : r.buttons.front();
}

}  // namespace

// Escape means No but the default is Yes, so a headless run without a script answers Yes.
int askYesNo(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) {
    BoxRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = {BoxYes, BoxNo};
    r.defaultButton = BoxYes;
    r.escapeButton = BoxNo;
    r.owner = owner;
    return messageBox(r);
}

int messageBox(const BoxRequest& r) {
    if (gScript) {
        AskedBox asked{r, defaultAnswer(r), false};
        // With the queue empty the default answer stands and scripted stays false, which
        // unanswered() counts later.
        if (!gScript->answers_.empty()) {
            asked.answer = gScript->answers_.front();
            asked.scripted = true;
            gScript->answers_.pop_front();
        }
        gScript->boxes_.push_back(asked);
        return asked.answer;
    }
    // Widgets need a QApplication; with a plain core application, or none, the result is BoxNone
    // even if the request names a default.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return BoxNone;
    if (headless() && !gShowOnHeadless) {
        qWarning().noquote() << "message box without anyone to answer it:" << r.caption << "/" << r.text;
        return defaultAnswer(r);
    }

    Box box(r.owner);
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(standardIcon(r.icon));
    // Leads from the clicked button back to the caller's number, which differs from Qt's own
    // button values.
    std::map<QAbstractButton*, int> numbers;
    for (int b : r.buttons) {
        QPushButton* button = box.addButton(standardButton(b));
        // A number that standardButton() doesn't know becomes NoButton, for which Qt adds nothing.
        if (!button) continue;
        numbers[button] = b;
        if (b == r.defaultButton) box.setDefaultButton(button);
        if (b == r.escapeButton) box.setEscapeButton(button);
    }
    box.escapable = r.escapeButton != BoxNone;
    if (!box.escapable) box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    // With no owner to block or to stay above, the box blocks the whole application and stays on
    // top.
    if (!r.owner) {
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    {
        // The inner scope gives the focus back as soon as exec() returns.
        const GiveFocusBack back;
        box.exec();
    }
    auto it = numbers.find(box.clickedButton());
    if (it != numbers.end()) return it->second;
    // Reached when the box ended without one of the mapped buttons.
    return r.escapeButton != BoxNone ? r.escapeButton : BoxNone;
}

int execDialog(QDialog& dialog) {
    if (gScript) {
        // Class name and title are copied before the handler runs, since the dialog may be gone
        // afterwards.
        AskedDialog asked{QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle(),
                          QDialog::Rejected, false};
        // A handler may close the dialog's owner, and the dialog with it.
        const QPointer<QDialog> alive(&dialog);
        if (!gScript->handlers_.empty()) {
            // Taken off the queue before the call, so a dialog opened inside the handler gets the
            // next handler and not this one again.
            ModalScript::DialogHandler h = std::move(gScript->handlers_.front());
            gScript->handlers_.pop_front();
            int result = h(dialog);
            // A handler that calls dialog.accept() and returns kUseDialogResult gives 1,
            // QDialog::Accepted; another return value is the result itself.
            asked.result = result == ModalScript::kUseDialogResult && alive ? dialog.result() : result;
            asked.scripted = true;
        }
        if (alive) {
            dialog.setResult(asked.result);
            dialog.hide();
        }
        // Recorded after the handler, so dialogs opened inside it come earlier in the list.
        gScript->dialogs_.push_back(asked);
        return asked.result;
    }
    if (headless() && !gShowOnHeadless) {
        qWarning().noquote() << "modal dialog without anyone to answer it:" << dialog.windowTitle();
        return QDialog::Rejected;
    }
    const GiveFocusBack back;
    return dialog.exec();
}

ModalScript::ModalScript() : previous_(gScript) { gScript = this; }
ModalScript::~ModalScript() { gScript = previous_; }

ModalScript& ModalScript::answer(int button) {
    answers_.push_back(button);
    return *this;
}

ModalScript& ModalScript::onDialog(DialogHandler handler) {
    handlers_.push_back(std::move(handler));
    return *this;
}

// Two boxes with one queued answer, plus a dialog without a handler, give 2.
int ModalScript::unanswered() const {
    int n = 0;
    for (const AskedBox& b : boxes_) n += !b.scripted;
    for (const AskedDialog& d : dialogs_) n += !d.scripted;
    return n;
}

// Drops queued replies and records alike; the script itself stays installed.
void ModalScript::clear() {
    answers_.clear();
    handlers_.clear();
    boxes_.clear();
    dialogs_.clear();
}

void setShowOnHeadless(bool show) { gShowOnHeadless = show; }

}  // namespace winlib
