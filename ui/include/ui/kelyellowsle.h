#pragma once
// The focus-coloured single-line edit: light yellow while it has the keyboard focus, the ordinary
// edit background after (only while enabled), the owner window's background once disabled.
// Enabling it again keeps that look until it has had the focus once.
#include <QLineEdit>

class KELYELLOWSLE : public QLineEdit {
    Q_OBJECT
public:
    explicit KELYELLOWSLE(QWidget* owner = nullptr, const QString& name = {});

    // Disables the edit and gives it the owner's background (also what setEnabled(false) does).
    void DISABLE();
    void ENABLE() { setEnabled(true); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
};
