/*
 * A line edit for fields whose values may arrive padded with blanks. For fields of type C, SETTEXT
 * drops the padding but keeps a blank that is being typed, which keyPressEvent signals through
 * spaceTyped_ while the base handles the key.
 */
#include "ui/kelsinglelineedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaObject>

#include "winlib/fieldspec.h"

KELSINGLELINEEDIT::KELSINGLELINEEDIT(QWidget* owner, const QString& name) : KELYELLOWSLE(owner, name) {}

// For "ab" followed by three blanks, the result is "ab"; while a space is typed with the caret at
// 3, it is "ab" and one blank.
QString KELSINGLELINEEDIT::charFieldText(const QString& text, bool spaceTyped, int selectionEnd) {
    int trimmed = int(text.size());
    while (trimmed > 0 && text.at(trimmed - 1) == QLatin1Char(' ')) --trimmed;
    if (!spaceTyped) return text.left(trimmed);
    return text.left(std::max(trimmed, selectionEnd));
}

void KELSINGLELINEEDIT::SETTEXT(const QString& value) {
    if (fieldSpec_ && fieldSpec_->VALTYPE().compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
        const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
        const int caret = cursorPosition();
        setText(charFieldText(value, spaceTyped_, end));
        // setText puts the caret at the end; it goes back to where the user was typing, or to the
        // end of a shorter text.
        if (spaceTyped_) setCursorPosition(std::min(caret, int(text().size())));
        return;
    }
    setText(value);
}

void KELSINGLELINEEDIT::keyPressEvent(QKeyEvent* event) {
    if (event->text() == QLatin1String(" ")) {
        spaceTyped_ = true;
        KELYELLOWSLE::keyPressEvent(event);
        spaceTyped_ = false;
        return;
    }
    KELYELLOWSLE::keyPressEvent(event);
}

void KELSINGLELINEEDIT::focusInEvent(QFocusEvent* event) {
    // Qt gives the focus before it hands the click to the edit: queued, the caret moves after the
    // click has placed it.
    if (event->reason() == Qt::MouseFocusReason && text().trimmed().isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { setCursorPosition(0); }, Qt::QueuedConnection);
    KELYELLOWSLE::focusInEvent(event);
}
