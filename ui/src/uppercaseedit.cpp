#include "ui/uppercaseedit.h"

#include <QLineEdit>
#include <QString>

namespace ui {

QString upperCaseEntry(const QString& text) {
    QString out = text;
    for (QChar& c : out) c = c.toUpper();
    return out;
}

void setUpperCaseEntry(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& t) {
        const QString upper = upperCaseEntry(t);
        if (upper == t) return;
        const int caret = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(caret);
    });
}

}  // namespace ui
