#pragma once
// The detail window's first page: the cave's definition, metrics, situation with coordinates and
// exploration state, 87 controls in four groups, the history boxes and the exploration-status
// picture, all made from its control table and reached by name (control<KELCOMBOBOX>("CBCASTATUS")).
// Built inside the detail window's construction; it loads the cave while it is built.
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
    // A control by its name (without ODC/OCC), as the class it is; nullptr for none or another class.
    template <class W = QWidget>
    W* control(const QString& name) const {
        return qobject_cast<W*>(byName_.value(name));
    }
    template <class W = QWidget>
    W* control(const char* name) const {
        return control<W>(QString::fromLatin1(name));
    }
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

protected:
    void POSTINIT() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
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
