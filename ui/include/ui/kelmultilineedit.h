#pragma once
// The focus-coloured multi-line edit (memo fields): light yellow while focused, the ordinary edit
// background after, whether enabled or not; no disabled look of its own.
#include <QPlainTextEdit>

class KELMULTILINEEDIT : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit KELMULTILINEEDIT(QWidget* owner = nullptr, const QString& name = {});

    // The height for a layout's `height` pixels in whole lines: as many lines of the edit's font as
    // that height holds, rounded (at least one), shown whole with the edit's frame and margins.
    int wholeLinesHeight(int height) const;

    QString TEXTVALUE() const { return toPlainText(); }
    void setTEXTVALUE(const QString& value) { setPlainText(value); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
