#pragma once
// The backup and restore window: the generations of KVSave in a grid, a choice between a backup
// (made by the main window's table upkeep) and the restore of the chosen generation.
#include <memory>

#include "ui/newdatadialog.h"

class BARRAYSERVER;
class CANCELPUSHBUTTON;
class KELBROWSER;
class OKPUSHBUTTON;
class QGroupBox;
class QLabel;
class QRadioButton;

class SAVERESTOREWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit SAVERESTOREWIN(QWidget* owner);
    ~SAVERESTOREWIN() override;

    // Fills the generation list from KVSave and binds the grid to it, on its newest row.
    Q_INVOKABLE void VULBROWSER();
    // A backup or a restore, as the radio buttons say; nothing while one runs.
    Q_INVOKABLE void PBSTART();
    void BUTTONCLICK(QObject* control);
    // True while Start runs: Start, Close, the radios and the close box do nothing meanwhile.
    bool running() const { return running_; }

    QRadioButton* OCCRBSAVE;
    QRadioButton* OCCRBRESTORE;
    QGroupBox* ODCRADIOBUTTONGROUP1;
    CANCELPUSHBUTTON* OCCENDWINDOW;
    OKPUSHBUTTON* OCCPBSTART;
    QLabel* ODCFIXEDTEXT1;
    QLabel* ODCFTRESTORE;
    KELBROWSER* ODCBBROWSERRESTORE;
    QLabel* ODCFTTABLE;
    std::unique_ptr<BARRAYSERVER> ASRV;

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;

private:
    QString backupFolder() const;
    void runBackup();
    void runRestore();
    void setRunning(bool on);

    bool running_ = false;
};
