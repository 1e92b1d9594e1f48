#pragma once
// The detail window's link pages 4 to 6 (images, survey data, documents): one family. Each opens
// its own link server scoped to the detail window's key (the record locks its own), lists the
// cave's links in a grid with its stored column layout, a title, the information area and a red
// row for a link whose file is missing, and offers add and edit (through the link's modal editor),
// a delete of the link that may send its file to the trash, and the opening of the linked file or
// address outside the program; the grid's context menu offers the same. A page whose table cannot
// be opened reports it and greys its own tab.
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "links/linkowner.h"
#include "ui/newdatawindow.h"

class CAVEDETMAINWIN;
class DBSERVER;
class ICONPUSHBUTTON;
class QIcon;
class KELBROWSER;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QMenu;
class QRadioButton;
class SEFIXEDTEXT;

namespace kv::links {
class ThumbnailColumn;
}

class CAVEDETLINKPAGE : public NEWDATAWINDOW, public kv::links::LinkEditorOwner {
    Q_OBJECT
public:
    ~CAVEDETLINKPAGE() override;

    // Both scopes to the owner's SLECAINTKEY, then the grid reads its rows again.
    Q_INVOKABLE void ACTUALISEERFILTER();
    // The grid's columns, the colour condition and the stored layout; TRUE.
    Q_INVOKABLE bool OPENBROWSER();
    // Edit, delete and open follow whether there is a row; add is always enabled.
    Q_INVOKABLE void SETBUTTONSTATE();
    // The file of the server's current row exists (a web link always counts as valid).
    Q_INVOKABLE bool TESTLINK();
    Q_INVOKABLE void PBAJOUTER();
    Q_INVOKABLE void PBEDITLINK();
    Q_INVOKABLE void CELLDOUBLECLICK(QObject* event);
    Q_INVOKABLE void PBDELLINK();
    Q_INVOKABLE void PBEXTVIEW();
    Q_INVOKABLE bool CONTEXTMENU(QObject* event);
    Q_INVOKABLE bool CELLTOOLTIP(QObject* event);

    DBSERVER* linkServer() const { return server_.get(); }
    KELBROWSER* grid() const { return grid_; }
    // False when the link table could not be opened (the tab is disabled then).
    bool opened() const { return opened_; }
    QMenu* contextMenu() const { return menu_; }

    // What the link editor reads.
    double caveKey() const override;
    QWidget* pageWidget() override { return this; }

    // The row's file as a native absolute path (empty when it names no place here).
    QString rowFile() const;

    ICONPUSHBUTTON* OCCPBEDITLINK = nullptr;
    ICONPUSHBUTTON* OCCPBAJOUTER = nullptr;
    ICONPUSHBUTTON* OCCPBDELLINK = nullptr;
    ICONPUSHBUTTON* OCCPBEXTVIEW = nullptr;
    SEFIXEDTEXT* ODCFIXEDTEXT1 = nullptr;

protected:
    struct Column {
        const char* field;
        int caption;
        int width;  // 0: from the field's width
    };
    struct Button {
        const char* cls;  // the icon button class
        const char* command;
        int id, caption, tip;
    };
    struct Kind {
        const char* name;  // the page's class and tab symbol
        const char* gridName;  // ODC... without the prefix
        int gridId;
        int title;
        const char* pathField;
        const char* nameField;
        const char* webField;  // the web-link flag, or none
        const char* urlField;
        std::vector<Column> columns;  // in the first order
        std::vector<Button> buttons;  // edit, add, delete, open
        int noteId;
        const char* menuClass;
        int menuCommand;  // the pop-up entry; its items follow: edit, open, add, delete
        int editCaption;  // the edit item's caption
        bool iconColumn;
        bool openNeedsViewer;  // open is enabled only with GLOCEXTERNALVIEWER (page 4)
    };
    CAVEDETLINKPAGE(CAVEDETMAINWIN* owner, std::unique_ptr<DBSERVER> server, Kind kind);

    void POSTINIT() override;
    // The page's own: the new-record flag, the editor, opening the row's file or address.
    virtual bool& newFlag() = 0;
    // The editor run on the current row or a new one; false when the page went meanwhile.
    bool editLink();
    virtual void runEditor() = 0;
    virtual void openRow() = 0;
    // After the editor closed, before the grid gets the focus.
    virtual void afterEdit() {}
    // The ICO column's icon of the server's current row.
    virtual QIcon rowIcon() const;

    bool newRecordFlag() const override { return const_cast<CAVEDETLINKPAGE*>(this)->newFlag(); }
    bool webLinkRow() const;
    QString fieldText(const char* field) const;
    CAVEDETMAINWIN* detail() const { return owner_; }
    const Kind& kind() const { return kind_; }
    // Edit, delete or open with nothing to act on: text 4025.
    bool nothingToActOn();
    // The strip under the grid: buttons in columns 0 and 1, the note in column 2.
    QGridLayout* strip() const { return strip_; }

private:
    void buildLayout();
    void buildMenu();
    int fieldColumnWidth(const Column& c) const;
    QString orderName() const;
    enum class DeleteFile { No, Yes };
    void deleteRecord(int recno, DeleteFile file);

    CAVEDETMAINWIN* owner_;
    std::unique_ptr<DBSERVER> server_;
    Kind kind_;
    KELBROWSER* grid_ = nullptr;
    QMenu* menu_ = nullptr;
    QGridLayout* strip_ = nullptr;
    bool opened_ = false;
};

class CAVEDETPAG4WIN : public CAVEDETLINKPAGE {
    Q_OBJECT
public:
    CAVEDETPAG4WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server);
    ~CAVEDETPAG4WIN() override;

    // The check box and the size radios.
    Q_INVOKABLE void BUTTONCLICK(QObject* control);
    Q_INVOKABLE void SHOWTHUMBNAILS();
    Q_INVOKABLE void REMOVETHUMBNAILS();
    Q_INVOKABLE void RECREATETHUMBNAIL();

    KELBROWSER* ODCBBROWSERIMAGES = nullptr;
    QCheckBox* ODCCHBSHOWTHUMBNAILS = nullptr;
    QGroupBox* ODCRADIOBUTTONGROUP1 = nullptr;
    QRadioButton* OCCRBSIZE100 = nullptr;
    QRadioButton* OCCRBSIZE150 = nullptr;
    QRadioButton* OCCRBSIZE200 = nullptr;
    bool LNEWIMAGE = false;
    QString CTHUMBDIR;
    QString CTHUMBNAILPREFIX = QStringLiteral("CDP100");
    unsigned DINITHUMBNAILSIZE = 100;
    kv::links::ThumbnailColumn* thumbnails() const { return thumbs_.get(); }

protected:
    void POSTINIT() override;
    bool& newFlag() override { return LNEWIMAGE; }
    void runEditor() override;
    void openRow() override;
    void afterEdit() override { RECREATETHUMBNAIL(); }
    // EXPOSE: the thumbnails are fetched again whenever the page shows.
    void showEvent(QShowEvent* event) override;

private:
    void setSize(unsigned size);
    std::unique_ptr<kv::links::ThumbnailColumn> thumbs_;
};

class CAVEDETPAG5WIN : public CAVEDETLINKPAGE {
    Q_OBJECT
public:
    CAVEDETPAG5WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server);
    KELBROWSER* ODCBBROWSERTOPO = nullptr;
    bool LNEWTOPO = false;

protected:
    bool& newFlag() override { return LNEWTOPO; }
    void runEditor() override;
    void openRow() override;
};

class CAVEDETPAG6WIN : public CAVEDETLINKPAGE {
    Q_OBJECT
public:
    CAVEDETPAG6WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server);
    KELBROWSER* ODCBBROWSERDOCS = nullptr;
    bool LNEWDOCS = false;

protected:
    bool& newFlag() override { return LNEWDOCS; }
    void runEditor() override;
    void openRow() override;
    QIcon rowIcon() const override;
};
