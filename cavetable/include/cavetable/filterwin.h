#pragma once
// The filter window: composes the basic expression (four code boxes) and the additional expression
// (typed conditions added one at a time) of the cave table window that owns it, and hands both
// over. Modal. Apply writes them into the owner, refills the owner's favourites box and has the
// owner apply them, the window staying open; Remove clears the owner's filter and closes it; the
// close box leaves the owner as last applied. The texts themselves come from kv::filter
// (cavetable/filtercompose.h).
#include <QString>

#include <functional>

#include "ui/newdatadialog.h"

class CAVEBROWSERWIN;
class DATESLE;
class KELCOMBOBOX;
class KELMULTILINEEDIT;
class KELSINGLELINEEDIT;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
namespace winlib {
class IniFile;
}

class FILTERWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit FILTERWIN(CAVEBROWSERWIN* owner);

    // Modal; returns when the window closes. The compare-field box has the focus once it is up.
    int SHOW();

    Q_INVOKABLE void ENABLECONTROLS();
    Q_INVOKABLE void COMPOSEBASICFILTER();
    Q_INVOKABLE void REPOSBASICCOMBOS();
    Q_INVOKABLE void LISTBOXSELECT(QObject* control);
    Q_INVOKABLE void PBSAVEFILTER();
    Q_INVOKABLE void PBADDCONDITION();
    Q_INVOKABLE void PBREMOVECONDITION();
    Q_INVOKABLE void PBCLEAR();
    Q_INVOKABLE void PBOK();

    CAVEBROWSERWIN* browser() const { return owner_; }
    // The two expressions as the boxes hold them, character for character.
    QString basicExpression() const;
    QString extraExpression() const;
    // This window's favourites box refilled from Filter.INI, showing `text` (else "...").
    void FILLFAVOURITES(const QString& text);

    // What the Favourites button opens in place of the saved-filter dialog (tests); none set: the
    // dialog, modal, this window its owner.
    using FavouritesOpener = std::function<void(FILTERWIN& window)>;
    static void setFavouritesOpener(FavouritesOpener opener);

    // ---- controls 100 to 133
    KELCOMBOBOX* ODCCBSAVEDFILTERS = nullptr;
    QPushButton* OCCPBSAVEFILTER = nullptr;
    QGroupBox* ODCGROUPBOX2 = nullptr;
    KELCOMBOBOX* ODCCBCACYCODE = nullptr;
    KELCOMBOBOX* ODCCBCAPERSPECT = nullptr;
    QComboBox* ODCCBCASTATUS = nullptr;
    KELCOMBOBOX* ODCCBCATYPEENTR = nullptr;
    KELMULTILINEEDIT* ODCMLEBASICFILTER = nullptr;
    KELCOMBOBOX* ODCCBCOMPAREFIELD = nullptr;
    QGroupBox* ODCRADIOBUTTONGROUP1 = nullptr;
    QRadioButton* OCCRBEQ = nullptr;
    QRadioButton* OCCRBGE = nullptr;
    QRadioButton* OCCRBLE = nullptr;
    QRadioButton* OCCRBNE = nullptr;
    KELSINGLELINEEDIT* ODCSLECOMPARETXT = nullptr;
    DATESLE* ODCSLECOMPAREDATE = nullptr;
    QGroupBox* ODCGROUPBOX1 = nullptr;
    KELMULTILINEEDIT* ODCMLEEXTRAFILTER = nullptr;
    QGroupBox* ODCRADIOBUTTONGROUP2 = nullptr;
    QRadioButton* OCCRBCOMPARETRUE = nullptr;
    QRadioButton* OCCRBCOMPAREFALSE = nullptr;
    QPushButton* OCCPBADDCONDITION = nullptr;
    QPushButton* OCCPBREMOVECONDITION = nullptr;
    QPushButton* OCCPBCLEAR = nullptr;
    QLabel* ODCFIXEDTEXT6 = nullptr;
    QPushButton* OCCPBOK = nullptr;
    QLabel* ODCFIXEDTEXT4 = nullptr;
    QLabel* ODCFIXEDTEXT3 = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    QLabel* ODCFIXEDTEXT5 = nullptr;
    QLabel* ODCFIXEDTEXT8 = nullptr;
    QLabel* ODCFIXEDTEXT9 = nullptr;
    QLabel* ODCFIXEDTEXT10 = nullptr;
    QLabel* ODCFIXEDTEXT11 = nullptr;

protected:
    void POSTINIT() override;

private:
    void buildControls();
    void fillCodeBoxes();
    void fillCompareFields();
    // The four code boxes in the order of the basic expression.
    QComboBox* codeBox(int i) const;
    winlib::IniFile* filterIni() const;

    CAVEBROWSERWIN* owner_;
};
