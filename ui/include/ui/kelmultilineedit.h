#pragma once
// The focus-coloured multi-line edit (memo fields): light yellow while focused, the ordinary edit
// background after, whether enabled or not; no disabled look of its own.
#include <QPlainTextEdit>

class KELMULTILINEEDIT : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit KELMULTILINEEDIT(QWidget* owner = nullptr, const QString& name = {});

    QString TEXTVALUE() const { return toPlainText(); }
    void setTEXTVALUE(const QString& value) { setPlainText(value); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
