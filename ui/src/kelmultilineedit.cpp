/*
 * A multi-line edit that turns yellow while it has the focus and can work out a height that cuts
 * no line in half.
 */
#include "ui/kelmultilineedit.h"

#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "ui/focuscolour.h"

KELMULTILINEEDIT::KELMULTILINEEDIT(QWidget* owner, const QString& name) : QPlainTextEdit(owner) {
    if (!name.isEmpty()) setObjectName(name);
    // Tab moves on, as in every other field of a form.
    setTabChangesFocus(true);
}

void KELMULTILINEEDIT::focusInEvent(QFocusEvent* event) {
    ui::setBackground(this, ui::focusYellow());
    QPlainTextEdit::focusInEvent(event);
}

void KELMULTILINEEDIT::focusOutEvent(QFocusEvent* event) {
    ui::setBackground(this, ui::standardBackground(this));
    ui::sendMouseMoveToSelf(viewport());
    QPlainTextEdit::focusOutEvent(event);
}

// Rounds to the nearest number of lines, at least one, then adds frame and document margins. With
// 16-pixel lines a height of 40 is 2.5 lines, so 3: 48 pixels plus margins.
int KELMULTILINEEDIT::wholeLinesHeight(int height) const {
    const int line = std::max(1, fontMetrics().lineSpacing());
    const int lines = std::max(1, int(std::lround(double(height) / line)));
    const int margins = 2 * frameWidth() + int(std::ceil(2 * document()->documentMargin()));
    return lines * line + margins;
}
