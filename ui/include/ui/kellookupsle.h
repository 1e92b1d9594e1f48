#pragma once
// The type-ahead history edit: a pause of DELAYINTERVAL ms after a letter, digit or space completes
// the text with the first string remembered for its window and control that begins with it, the
// completed tail selected; Backspace or Delete cancels a pending lookup.
#include <QTimer>
#include <memory>

#include "ui/kelyellowsle.h"

class FIELDSPEC;

class KELLOOKUPSLE : public KELYELLOWSLE {
    Q_OBJECT
public:
    explicit KELLOOKUPSLE(QWidget* owner = nullptr, const QString& name = {});

    unsigned DELAYINTERVAL() const { return delay_; }
    void setDELAYINTERVAL(unsigned milliseconds) { delay_ = milliseconds; }

    // Seeks the first remembered string beginning with the text and fills it in; returns it (or the
    // text unchanged when nothing was found or it is blank).
    Q_INVOKABLE QString LOOKUPSTRING(const QString& text);
    // The edit's text := the text, the part after the old selection start selected.
    void MAGICFILL(const QString& text);
    // Remembers the string (does not commit).
    Q_INVOKABLE void WRITESTRING(const QString& text);

    QString TEXTVALUE() const { return text(); }
    void setTEXTVALUE(const QString& value) { SETTEXT(value); }
    void SETTEXT(const QString& text);
    const std::shared_ptr<::FIELDSPEC>& FIELDSPEC() const { return fieldSpec_; }
    void setFIELDSPEC(std::shared_ptr<::FIELDSPEC> spec) { fieldSpec_ = std::move(spec); }

    QString historyWindow() const;
    void setHistoryWindow(const QString& name) { window_ = name; }

    // The lookup timer: whether a lookup is pending, and what its expiry does (tests call it
    // instead of waiting).
    bool lookupPending() const { return timer_.isActive(); }
    void lookupTimerFired();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTimer timer_;  // timer 1
    bool started_ = false;  // NLOOKUPTIMER != 0: a lookup pause was started once
    unsigned delay_ = 300;
    bool spaceTyped_ = false;
    std::shared_ptr<::FIELDSPEC> fieldSpec_;
    QString window_;
};
