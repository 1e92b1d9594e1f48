#pragma once
// The text conversion wizard, owned by the main window: the fields the text file holds ticked in
// the field list, put into the order of its zones, the file and its format chosen and converted
// into ImportTmp.DBF, then the import wizard opened on that table.
#include <QString>

#include <memory>

#include "ui/newdtadlgsizeable.h"

class BARRAYSERVER;
class FILESLE;
class KELBROWSER;
class KELTABCONTROL;
class LOGWINDOW;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TEXTWIZMAINWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit TEXTWIZMAINWIN(QWidget* owner);
    ~TEXTWIZMAINWIN() override;

    Q_INVOKABLE void PBNEXT();
    Q_INVOKABLE void PBPREVIOUS();
    Q_INVOKABLE void SETPAGE();
    Q_INVOKABLE void PREPAREBROWSER();
    Q_INVOKABLE void PBUP();
    Q_INVOKABLE void PBDOWN();
    Q_INVOKABLE bool STARTCONVERSION();
    Q_INVOKABLE void PBOPENIMPORTWIZMAINWIN();

    int ISTEP = 1;
    QString CIMPORTPATHANDFILE;
    bool LDOLOOPRUNNING = false;
    BARRAYSERVER* AVELDSRV() const { return fields_.get(); }
    bool built() const { return bool(fields_); }  // false: the field list failed and the wizard closes
    KELTABCONTROL* tabs() const { return tabs_; }
    KELBROWSER* browser1() const { return browser1_; }
    KELBROWSER* browser2() const { return browser2_; }
    LOGWINDOW* logWindow() const { return log_.get(); }

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* page1();
    QWidget* page2();
    QWidget* page3();
    QWidget* page4();
    bool buildFieldList();
    void move(int direction);

    KELTABCONTROL* tabs_ = nullptr;
    QPushButton *previous_ = nullptr, *next_ = nullptr, *close_ = nullptr;
    KELBROWSER *browser1_ = nullptr, *browser2_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* page3_ = nullptr;
    QWidget* page4_ = nullptr;
    FILESLE* fileName_ = nullptr;
    QRadioButton *comma_ = nullptr, *point_ = nullptr, *bar_ = nullptr, *semicolon_ = nullptr;
    QCheckBox* skipLine_ = nullptr;
    std::unique_ptr<BARRAYSERVER> fields_;
    std::unique_ptr<LOGWINDOW> log_;
};
