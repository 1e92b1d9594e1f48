#pragma once
// The detail window's first page: the cave's definition, metrics, situation with coordinates and
// exploration state, 87 controls in four groups, the history boxes and the exploration-status
// picture. Built inside the detail window's construction; it loads the cave while it is built.
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "cavedetail/cavesave.h"
#include "ui/newdatawindow.h"

class CAVEDETMAINWIN;
class DATESLE;
class DBSERVER;
class FIELDSPEC;
class KELCOMBOBOX;
class KELCOMBOBOXAUTO;
class KELMULTILINEEDIT;
class KELSINGLELINEEDIT;
class NUMBERSLE;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class CAVEDETPAG1WIN : public NEWDATAWINDOW {
    Q_OBJECT
public:
    CAVEDETPAG1WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server, const QVariant& extra);
    ~CAVEDETPAG1WIN() override;

    Q_INVOKABLE void SHOWEXPLOBMP();
    Q_INVOKABLE void PBMAPCOORDINATES();
    // A page edit gained or lost the focus: the frame's number-and-name text follows, except while
    // the frame is being set up or closed.
    void EDITFOCUSCHANGE(QWidget* control, bool gained);

    // ---- what the save reads and writes (control names without ODC/OCC)
    kv::cavesave::FormValue formValue(const QString& control) const;
    void setFormNumber(const QString& control, double value);
    QWidget* control(const QString& name) const;
    void rememberHistory(const QString& control);

    // The page's server: the one given, else the frame's (the grid's cave server).
    DBSERVER* SERVER() const { return server_; }
    CAVEDETMAINWIN* frame() const { return frame_; }
    // The control of a template id (100 to 186), and the field spec a control carries (none for
    // labels, the country box and the map button).
    QWidget* controlById(int id) const { return byId_.value(id); }
    std::shared_ptr<FIELDSPEC> fieldSpecOf(const QString& control) const { return specs_.value(control); }
    // The page's size as designed: its smallest size; the resize rules start from it.
    QSize designedSize() const { return designed_; }

    // The 32 x 32 exploration-status pictures by class name (TERMINE, REPERE, INEXPLO, NEVE,
    // INCONNU), their light grey in the window's face colour; null for another name.
    static QPixmap statusPicture(const QString& className);
    // The class of the picture shown now; empty while none is.
    const QString& shownStatusPicture() const { return shownPicture_; }

    // ---- controls, in template order 100 to 186
    KELSINGLELINEEDIT* ODCSLECANUMBER = nullptr;
    KELSINGLELINEEDIT* ODCSLECANAME = nullptr;
    DATESLE* ODCSLECAENTDATE = nullptr;
    KELSINGLELINEEDIT* ODCSLECAINVNR = nullptr;
    KELSINGLELINEEDIT* ODCSLECANAMESYN = nullptr;
    DATESLE* ODCSLECAMODDATE = nullptr;
    KELSINGLELINEEDIT* ODCSLECASYSTEM = nullptr;
    KELSINGLELINEEDIT* ODCSLECAOLDNR1 = nullptr;
    KELSINGLELINEEDIT* ODCSLECAOLDNR2 = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAAUTHOR = nullptr;
    NUMBERSLE* ODCSLECADEPTH = nullptr;
    NUMBERSLE* ODCSLECADEV = nullptr;
    NUMBERSLE* ODCSLECADEPTH2 = nullptr;
    NUMBERSLE* ODCSLECADEV2 = nullptr;
    KELMULTILINEEDIT* ODCMLECAMETINF = nullptr;
    KELMULTILINEEDIT* ODCMLECAMETINF2 = nullptr;
    KELCOMBOBOX* ODCCBCACYCODE = nullptr;
    KELCOMBOBOXAUTO* ODCCBCALOCAL = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAPROVDEP = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAMASSIF = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAAREA = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAMAP = nullptr;
    NUMBERSLE* ODCSLECAXCOORD = nullptr;
    NUMBERSLE* ODCSLECAYCOORD = nullptr;
    QPushButton* OCCPBMAPCOORDINATES = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAXYMETHOD = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAZONE = nullptr;
    NUMBERSLE* ODCSLECAZCOORD = nullptr;
    NUMBERSLE* ODCSLECAZCARTO = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAZMETHOD = nullptr;
    KELCOMBOBOX* ODCCBCACORSYS = nullptr;
    KELCOMBOBOX* ODCCBCACORPREC = nullptr;
    KELMULTILINEEDIT* ODCMLECACORINFO = nullptr;
    KELMULTILINEEDIT* ODCMLECADESCPOS = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAEXPLNAME = nullptr;
    KELCOMBOBOX* ODCCBCAPERSPECT = nullptr;
    KELCOMBOBOXAUTO* ODCCBCAWORKCODE = nullptr;
    KELSINGLELINEEDIT* ODCSLECAWORKDESC = nullptr;
    KELSINGLELINEEDIT* ODCSLECAAIROBS = nullptr;
    KELCOMBOBOX* ODCCBCASTATUS = nullptr;
    QCheckBox* ODCCHBCACONFID = nullptr;
    QLabel* ODCSC_CANAME = nullptr;
    QLabel* ODCSC_CANUMBER = nullptr;
    QLabel* ODCSC_CAOLDNR1 = nullptr;
    QLabel* ODCSC_CACYCODE = nullptr;
    QLabel* ODCSC_CAPROVDEP = nullptr;
    QLabel* ODCSC_CALOCAL = nullptr;
    QLabel* ODCSC_CASYSTEM = nullptr;
    QLabel* ODCSC_CAAREA = nullptr;
    QLabel* ODCSC_CAZONE = nullptr;
    QLabel* ODCSC_CAZONE1 = nullptr;
    QLabel* ODCSC_CAXCOORD = nullptr;
    QLabel* ODCSC_CAZCOORD = nullptr;
    QLabel* ODCSC_CAXYMETHOD = nullptr;
    QLabel* ODCSC_CAZMETHOD = nullptr;
    QLabel* ODCSC_CACORSYS = nullptr;
    QLabel* ODCSC_CACORPREC = nullptr;
    QLabel* ODCSC_CACORINFO = nullptr;
    QLabel* ODCSC_CAZCARTO = nullptr;
    QLabel* ODCSC_CADESCPOS = nullptr;
    QLabel* ODCSC_CADEPTH = nullptr;
    QLabel* ODCSC_CADEPTH2 = nullptr;
    QLabel* ODCSC_CADEV = nullptr;
    QLabel* ODCSC_CADEV2 = nullptr;
    QGroupBox* ODCGROUPBOX1 = nullptr;
    QGroupBox* ODCGROUPBOX2 = nullptr;
    QGroupBox* ODCGROUPBOX3 = nullptr;
    QLabel* ODCFIXEDTEXT33 = nullptr;
    QLabel* ODCFIXEDTEXT34 = nullptr;
    QLabel* ODCFIXEDTEXT35 = nullptr;
    QLabel* ODCFIXEDTEXT36 = nullptr;
    QLabel* ODCFBBITMAP = nullptr;
    QLabel* ODCFIXEDTEXT27 = nullptr;
    QLabel* ODCFIXEDTEXT28 = nullptr;
    QLabel* ODCFIXEDTEXT29 = nullptr;
    QLabel* ODCSC_CANAMESYN = nullptr;
    QLabel* ODCSC_CAINVNR = nullptr;
    QLabel* ODCSC_CAMASSIF = nullptr;
    QLabel* ODCFIXEDTEXT30 = nullptr;
    QGroupBox* ODCGROUPBOX4 = nullptr;
    QLabel* ODCFIXEDTEXT4 = nullptr;
    QLabel* ODCFIXEDTEXT3 = nullptr;
    QLabel* ODCFIXEDTEXT6 = nullptr;
    QLabel* ODCFIXEDTEXT5 = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;
    QLabel* ODCFIXEDTEXT7 = nullptr;
    QLabel* ODCFIXEDTEXT9 = nullptr;

protected:
    void POSTINIT() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void takeFields();
    void applyResizeRules();
    void showWholeLines();
    // Loading (the three paths and their parts).
    void fillLists();
    void loadRecord(bool copy);
    void loadEmpty();
    void loadLastSaveValues(bool use);
    void setValue(const QString& control, const QVariant& value, bool offerStoredCode);

    struct Placed {
        QWidget* widget;
        QRect designed;  // pixels, in the form
        int rule;
    };

    CAVEDETMAINWIN* frame_;
    DBSERVER* server_;
    QHash<int, QWidget*> byId_;
    QHash<QString, QWidget*> byName_;
    QHash<QString, int> kinds_;
    QHash<QString, std::shared_ptr<FIELDSPEC>> specs_;
    std::vector<Placed> placed_;
    QSize designed_;
    QString shownPicture_;
};
