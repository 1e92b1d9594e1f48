#pragma once
// The focus-coloured edit of data fields. A click that gives a blank edit the focus puts the caret
// at its start; a character field's text is shown without its trailing blanks, except a space the
// user has just typed.
#include <memory>

#include "ui/kelyellowsle.h"

class FIELDSPEC;

class KELSINGLELINEEDIT : public KELYELLOWSLE {
    Q_OBJECT
public:
    explicit KELSINGLELINEEDIT(QWidget* owner = nullptr, const QString& name = {});

    const std::shared_ptr<::FIELDSPEC>& FIELDSPEC() const { return fieldSpec_; }
    void setFIELDSPEC(std::shared_ptr<::FIELDSPEC> spec) { fieldSpec_ = std::move(spec); }

    QString TEXTVALUE() const { return text(); }
    void setTEXTVALUE(const QString& value) { SETTEXT(value); }
    // The text setter every new text goes through (the class library's __SETTEXT).
    virtual void SETTEXT(const QString& text);

    // The rule of SETTEXT for a character field: without trailing blanks, or while a typed space is
    // being handled, the first max(trimmed length, caret) characters (the caret stands after the
    // space just typed, so that space and nothing more survives).
    static QString charFieldText(const QString& text, bool spaceTyped, int selectionEnd);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool spaceTyped() const { return spaceTyped_; }

private:
    std::shared_ptr<::FIELDSPEC> fieldSpec_;
    bool spaceTyped_ = false;  // LSPACETYPED
};
