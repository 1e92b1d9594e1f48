#pragma once
// The modal cave detail window: six tab pages over the cave table window's grid server (the cave's
// definition, history and description, further information, and its image, survey-data and
// document links), the key field, the number-and-name text, Print, Save and Close.
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

#include "cavedetail/cavesave.h"
#include "ui/newdtadlgsizeable.h"

class CAVEBROWSERWIN;
class CAVEDETLINKPAGE;
class CAVEDETPAG1WIN;
class CAVEDETPAG2WIN;
class CAVEDETPAG3WIN;
class DBSERVER;
class KELTABCONTROL;
class QLabel;
class QLineEdit;
class QPushButton;

class CAVEDETMAINWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    // Builds the window and its six pages (each loads while it is built); does not show it. The
    // owner's LNEWRECORD tells a new cave; mode is "U", "C" or "K".
    CAVEDETMAINWIN(CAVEBROWSERWIN* owner, const QVariant& id, DBSERVER* server, const QString& mode);
    ~CAVEDETMAINWIN() override;

    // Shows it modally; returns once it has closed.
    Q_INVOKABLE int SHOW();
    Q_INVOKABLE void PBAFDRUKKEN();
    Q_INVOKABLE void PBSAVE();

    CAVEBROWSERWIN* ownerWindow() const { return owner_; }
    DBSERVER* server() const { return server_; }

    // The key field: the number it holds (0 when empty), and a key written into it.
    double SLECAINTKEY() const;
    void setSLECAINTKEY(double key);
    bool hasKey() const;
    // The number-and-name text from page 1's number and name, each trimmed, one blank between.
    void showNumberAndName();

    QString CPARINUEXTRA;
    long ICAVERECNO = 0;
    // The cave's record as page 1 loaded it (none for a cave not saved yet); the save compares it.
    std::optional<kv::cavesave::RecordImage> loadedRecord;

    KELTABCONTROL* ODCTABCONTROL1 = nullptr;
    CAVEDETPAG1WIN* OTPCAVEDETPAG1WIN = nullptr;
    CAVEDETPAG2WIN* OTPCAVEDETPAG2WIN = nullptr;
    CAVEDETPAG3WIN* OTPCAVEDETPAG3WIN = nullptr;
    QWidget* OTPCAVEDETPAG4WIN = nullptr;
    QWidget* OTPCAVEDETPAG5WIN = nullptr;
    QWidget* OTPCAVEDETPAG6WIN = nullptr;
    QPushButton* OCCPBAFDRUKKEN = nullptr;
    QPushButton* OCCPBSAVE = nullptr;
    QPushButton* OCCENDWINDOW = nullptr;
    QLineEdit* ODCSLECAINTKEY = nullptr;
    QLabel* ODCFTNUMBERANDNAME = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;
    bool event(QEvent* event) override;

private:
    void appendPage(int tab, QWidget* page);
    // The owner's LNEWRECORD: a cave not saved yet.
    bool newCave() const;
    // Pages 4 to 6 in tab order.
    std::vector<CAVEDETLINKPAGE*> linkPages() const;

    CAVEBROWSERWIN* owner_;
    DBSERVER* server_;
};
