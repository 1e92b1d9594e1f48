#pragma once
// The language choice window of the first start: shown before any language library is loaded, so
// its texts are fixed in three languages. French is pressed when it opens; closing it, by OK or by
// the close box, stores the pressed letter in GLOCLANGUAGE and in the setting Language.
#include <QString>

#include "ui/newdatadialog.h"

class QRadioButton;

class TAALKEUZEWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    // Start-up passes no window: there is none yet.
    explicit TAALKEUZEWIN(QWidget* owner = nullptr);
    ~TAALKEUZEWIN() override;

    // Centred on the screen and modal (through the box service); returns when the window closes.
    int SHOW(int showState = 3);

    // The radio group's value: "rbEnglish", "rbFrench", "rbEspagnol", or "" when none is pressed.
    QString RADIOBUTTONGROUP1() const;
    void setRADIOBUTTONGROUP1(const QString& value);
    // The letter of the pressed button: "E", "F", "S", or "" when none is pressed.
    QString chosenLetter() const;

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRadioButton* buttons_[3] = {};
};
