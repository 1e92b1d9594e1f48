#pragma once
// The detail window's link pages 4 to 6 (images, survey data, documents) in their plain form: each
// opens its own link server scoped to the detail window's key, lists the cave's links read-only in
// a grid, and greys its own tab when its table cannot be opened.
#include <QString>
#include <memory>

#include "ui/newdatawindow.h"

class CAVEDETMAINWIN;
class DBSERVER;
class KELBROWSER;

class CAVEDETLINKPAGE : public NEWDATAWINDOW {
    Q_OBJECT
public:
    ~CAVEDETLINKPAGE() override;

    // Both scopes to the owner's SLECAINTKEY, then the grid reads its rows again.
    Q_INVOKABLE void ACTUALISEERFILTER();

    DBSERVER* linkServer() const { return server_.get(); }
    KELBROWSER* grid() const { return grid_; }
    // False when the link table could not be opened (the tab is disabled then).
    bool opened() const { return opened_; }

protected:
    struct Columns {
        const char* name;  // the page's class and tab symbol
        const char* gridName;  // ODC... without the prefix
        const char* fields[4];  // the listed fields, first the file or link name
    };
    CAVEDETLINKPAGE(CAVEDETMAINWIN* owner, std::unique_ptr<DBSERVER> server, const Columns& columns);

private:
    CAVEDETMAINWIN* owner_;
    std::unique_ptr<DBSERVER> server_;
    KELBROWSER* grid_ = nullptr;
    bool opened_ = false;
};

class CAVEDETPAG4WIN : public CAVEDETLINKPAGE {
    Q_OBJECT
public:
    CAVEDETPAG4WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server);
    KELBROWSER* ODCBBROWSERIMAGES = nullptr;
};

class CAVEDETPAG5WIN : public CAVEDETLINKPAGE {
    Q_OBJECT
public:
    CAVEDETPAG5WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server);
    KELBROWSER* ODCBBROWSERTOPO = nullptr;
};

class CAVEDETPAG6WIN : public CAVEDETLINKPAGE {
    Q_OBJECT
public:
    CAVEDETPAG6WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server);
    KELBROWSER* ODCBBROWSERDOCS = nullptr;
};
