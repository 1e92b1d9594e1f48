#include "ui/uppercaseedit.h"

#include <QLineEdit>
#include <QString>

#include "common/editstr.h"
#include "winlib/dbserver.h"

namespace ui {

// The engine's own table, so what is typed is what its keys hold: the sharp s and the micro sign
// stay, and nothing becomes a letter the table's code page cannot store.
QString upperCaseEntry(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        bool lossy = false;
        (void)winlib::fieldBytes(QString(c), &lossy);
        if (lossy) continue;
        const QString upper = kv::editStrUpper(QString(c));
        if (upper.size() == 1) c = upper.front();
    }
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
