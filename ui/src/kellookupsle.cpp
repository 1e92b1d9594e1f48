/*
 * A line edit that completes typed text from the input history. A letter, digit or space restarts
 * a single-shot timer; when it fires, the text is looked up and a match replaces it, with the
 * added part selected so that further typing overwrites it. WRITESTRING adds a string to the same
 * history.
 */
#include "ui/kellookupsle.h"

#include <QKeyEvent>

#include "ui/inputhistory.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/fieldspec.h"

namespace {

bool startsLookup(int key) {
    // Letters, digits (also on the keypad: same key codes) and the space bar.
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space;
}

}  // namespace

KELLOOKUPSLE::KELLOOKUPSLE(QWidget* owner, const QString& name) : KELYELLOWSLE(owner, name) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &KELLOOKUPSLE::lookupTimerFired);
    setMaxLength(150);
}

QString KELLOOKUPSLE::historyWindow() const { return window_.isEmpty() ? ui::historyWindowName(this) : window_; }

void KELLOOKUPSLE::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (startsLookup(key)) {
        if (started_) timer_.stop();
        timer_.start(int(delay_));
        started_ = true;
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (started_) timer_.stop();
    }
    if (event->text() == QLatin1String(" ")) {
        // Set only while the base handles the key, so a SETTEXT called from within keeps the blank
        // just typed.
        spaceTyped_ = true;
        KELYELLOWSLE::keyPressEvent(event);
        spaceTyped_ = false;
        return;
    }
    KELYELLOWSLE::keyPressEvent(event);
}

void KELLOOKUPSLE::lookupTimerFired() {
    if (!started_) return;
    timer_.stop();
    LOOKUPSTRING(text());
}

// The edit changes only on a match; otherwise the shortened and trimmed text is merely returned,
// and blank input comes back as it was.
QString KELLOOKUPSLE::LOOKUPSTRING(const QString& typed) {
    if (typed.trimmed().isEmpty()) return typed;
    QString t = ui::historyString(typed);
    if (const auto found = ui::lookUpString(ui::historyServer(), historyWindow(), ui::historyControlName(this), t)) {
        t = *found;
        MAGICFILL(t);
    }
    return t;
}

void KELLOOKUPSLE::MAGICFILL(const QString& value) {
    // Read before setText moves the caret. With "Par" typed and "Paris" found, start is 3 and the
    // last two characters become selected.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    setText(value);
    setSelection(start, int(text().size()) - start);
}

void KELLOOKUPSLE::WRITESTRING(const QString& value) {
    ui::rememberString(ui::historyServer(), historyWindow(), ui::historyControlName(this), value);
}

void KELLOOKUPSLE::SETTEXT(const QString& value) {
    if (fieldSpec_ && fieldSpec_->VALTYPE().compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
        const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
        setText(KELSINGLELINEEDIT::charFieldText(value, spaceTyped_, end));
        return;
    }
    setText(value);
}
