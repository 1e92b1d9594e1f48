#pragma once
// The import wizard and the text conversion wizard, owned by the main window and shown centred
// over it.
//
// The import wizard's three steps: the file chosen and checked, its caves selected in a grid, the
// rule chosen and the import run started under its log window. Deleted records are hidden
// process-wide while it is open.
#include <QString>

#include <memory>
#include <optional>

#include "ui/newdtadlgsizeable.h"
#include "xbase/settings.h"

class DBSERVER;
namespace kv::import {
class PageText;
}
class FILESLE;
class KELBROWSER;
class KELTABCONTROL;
class LOGWINDOW;
class QLabel;
class QObject;
class QPushButton;
class QRadioButton;

class IMPORTWIZMAINWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    // A control number and a server are not used from the main window; the file may be empty.
    IMPORTWIZMAINWIN(QWidget* owner, int controlNumber = 0, QObject* server = nullptr, const QString& file = QString());
    ~IMPORTWIZMAINWIN() override;
    QString file() const { return file_; }

    Q_INVOKABLE void PBNEXT();
    Q_INVOKABLE void PBPREVIOUS();
    Q_INVOKABLE void SETPAGE();
    Q_INVOKABLE bool CONTROLEERFILE();
    Q_INVOKABLE void BROWSEIMPORTFILE();
    Q_INVOKABLE void PBSELECTALL();
    Q_INVOKABLE void CELLSELECT();
    Q_INVOKABLE void PBSTARTIMPORT();

    int ISTEP = 1;
    QString CIMPORTPATHANDFILE;
    bool LDOLOOPRUNNING = false;
    DBSERVER* ODBIMPORT() const { return import_.get(); }
    KELBROWSER* BROWSER() const { return browser_; }
    KELTABCONTROL* tabs() const { return tabs_; }
    LOGWINDOW* logWindow() const { return log_.get(); }

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void kindClicked(QRadioButton* button, const QString& name);
    QWidget* page1();
    QWidget* page2();
    QWidget* page3();

    QString file_;
    QString browsed_;  // CFILENAMEOFBROWSER
    KELTABCONTROL* tabs_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    FILESLE* fileName_ = nullptr;
    QRadioButton *importTmp_ = nullptr, *kvCaveMain_ = nullptr, *caveMain_ = nullptr;
    KELBROWSER* browser_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* selected_ = nullptr;
    QRadioButton *add_ = nullptr, *replace_ = nullptr, *skip_ = nullptr;
    QWidget* page3_ = nullptr;
    std::unique_ptr<DBSERVER> import_;
    std::unique_ptr<kv::import::PageText> page_;  // the grid's reading of the file's text
    std::unique_ptr<LOGWINDOW> log_;
    std::optional<xb::SettingGuard<bool>> hideDeleted_;
};

// The text conversion wizard.
#include "import/textwizard.h"  // IWYU pragma: export
