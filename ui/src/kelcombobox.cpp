#include "ui/kelcombobox.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QStandardItemModel>
#include <QWheelEvent>

#include "ui/focuscolour.h"

KELCOMBOBOX::KELCOMBOBOX(QWidget* owner, const QString& name, bool editable) : QComboBox(owner) {
    if (!name.isEmpty()) setObjectName(name);
    setEditable(editable);
    setFocusPolicy(Qt::StrongFocus);  // the wheel alone never gives it the focus
    watchEditPart();
}

void KELCOMBOBOX::setLAUTODROP(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) autoDrop_ = value.toBool();
}

void KELCOMBOBOX::FILLUSING(const std::vector<Entry>& entries) {
    clear();
    auto* items = qobject_cast<QStandardItemModel*>(model());
    if (!items) {
        for (const Entry& e : entries) addItem(e.first, e.second);
        return;
    }
    // One insertion for the whole list: a history box may hold thousands of strings.
    QList<QStandardItem*> rows;
    rows.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries) {
        auto* item = new QStandardItem(e.first);
        item->setData(e.second, Qt::UserRole);
        rows.append(item);
    }
    items->invisibleRootItem()->appendRows(rows);
}

void KELCOMBOBOX::watchEditPart() {
    QLineEdit* edit = lineEdit();
    if (!edit) return;
    // The edit part colours the whole box too, wherever the focus lands.
    edit->installEventFilter(this);
    // A text put there by the window or the list shows from its first character: the edit would
    // leave the caret at its end and show the end of a long text ("…enne de 20 mesures").
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        if (!hasFocus() && !view()->isVisible()) edit->setCursorPosition(0);
    });
}

// A box without an edit part is painted as a button face, so Button follows Base.
void KELCOMBOBOX::colourFocused() { ui::setBackground(this, ui::focusYellow(), !isEditable()); }
void KELCOMBOBOX::colourUnfocused() { ui::clearBackground(this, true); }

bool KELCOMBOBOX::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        if (event->type() == QEvent::FocusIn) colourFocused();
        else if (event->type() == QEvent::FocusOut) colourUnfocused();
    }
    return QComboBox::eventFilter(watched, event);
}

void KELCOMBOBOX::focusInEvent(QFocusEvent* event) {
    colourFocused();
    // Not when the own list closes (it gives the focus back) or the window comes back to the front:
    // the list would open again at once, and Escape could never close it.
    const bool entered = event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
    if (autoDrop_ && entered && count() > 1)
        QMetaObject::invokeMethod(this, &QComboBox::showPopup, Qt::QueuedConnection);
    QComboBox::focusInEvent(event);
}

void KELCOMBOBOX::focusOutEvent(QFocusEvent* event) {
    // Opening the own list moves the focus into the popup: the box stays the focused field.
    if (event->reason() != Qt::PopupFocusReason) colourUnfocused();
    QComboBox::focusOutEvent(event);
    // Left for another field (not for its own list or another window): the beginning in view again.
    const bool left = event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason &&
                      !view()->isVisible();
    if (QLineEdit* edit = lineEdit(); edit && left) edit->setCursorPosition(0);
}

void KELCOMBOBOX::wheelEvent(QWheelEvent* event) {
    if (!view()->isVisible()) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}
