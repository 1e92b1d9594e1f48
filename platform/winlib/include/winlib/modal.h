#pragma once
// The one place through which every message box and every modal dialog of the program runs.
// A test installs a ModalScript: from then on nothing is shown, every request is recorded and
// answered from the script (or with its default when the script has no answer left), so no test
// ever blocks. Without a script, on a headless platform (offscreen, minimal) nothing can be answered
// by a person either: the default answer is given and a warning logged, unless real boxes were
// asked for with setShowOnHeadless (the tests that drive a real box by keys).
#include <QList>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace winlib {

// Button numbers as the Windows message box reports them.
enum BoxButton : int {
    BoxNone = 0,
    BoxOk = 1,
    BoxCancel = 2,
    BoxAbort = 3,
    BoxRetry = 4,
    BoxIgnore = 5,
    BoxYes = 6,
    BoxNo = 7
};
enum class BoxIcon { None, Information, Warning, Error, Question };

struct BoxRequest {
    QString caption;
    QString text;
    BoxIcon icon = BoxIcon::None;
    std::vector<int> buttons{BoxOk};  // in the order shown
    int defaultButton = BoxOk;
    // The button that Escape and the close box answer; BoxNone: only a button ends the box.
    int escapeButton = BoxOk;
    QWidget* owner = nullptr;  // none: application-modal and on top of every window
};

// Shows the box and returns the number of the pressed button; BoxNone when it cannot be shown
// (no application object).
int messageBox(const BoxRequest& request);
// A question owned by a window (none: on top of every window): Yes and No, Yes the default,
// Escape and the close box answering No.
int askYesNo(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon = BoxIcon::Question);

// Runs a modal dialog; returns its result (QDialog::Accepted / Rejected or a done() code).
int execDialog(QDialog& dialog);

// A modal window of ours made on the heap and shown (its SHOW() waits for its answer): a close of
// the windows from elsewhere (a logout) may delete its owner, and it with it as a child, while it
// waits. Freed here only when that did not happen.
template <class Window, class... Args>
void showOwned(Args&&... args) {
    const QPointer<Window> window = new Window(std::forward<Args>(args)...);
    window->SHOW();
    delete window.data();
}

// What a script saw.
struct AskedBox {
    BoxRequest request;
    int answer = BoxNone;
    bool scripted = false;  // false: the script had no answer left and the default was taken
};
struct AskedDialog {
    QString className;  // metaObject()->className()
    QString title;
    int result = 0;
    bool scripted = false;
};

class ModalScript {
public:
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // Answers for the next boxes, in order.
    ModalScript& answer(int button);
    // Handlers for the next dialogs, in order. A handler may fill and press the dialog's controls;
    // it returns the result, or kUseDialogResult to take what the dialog's own buttons set.
    using DialogHandler = std::function<int(QDialog&)>;
    static constexpr int kUseDialogResult = -1;
    ModalScript& onDialog(DialogHandler handler);

    const std::vector<AskedBox>& boxes() const { return boxes_; }
    const std::vector<AskedDialog>& dialogs() const { return dialogs_; }
    // Requests that found no scripted answer.
    int unanswered() const;
    std::size_t pendingAnswers() const { return answers_.size() + handlers_.size(); }
    void clear();

private:
    friend int messageBox(const BoxRequest&);
    friend int execDialog(QDialog&);
    std::deque<int> answers_;
    std::deque<DialogHandler> handlers_;
    std::vector<AskedBox> boxes_;
    std::vector<AskedDialog> dialogs_;
    ModalScript* previous_ = nullptr;
};

// Real boxes and dialogs even on a headless platform (for tests that answer them by keys).
void setShowOnHeadless(bool show);

}  // namespace winlib
