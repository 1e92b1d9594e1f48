#include "cavedetail/cavedetlinkpages.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "cavedetail/cavedetmainwin.h"
#include "common/messagebox.h"
#include "tables/servers.h"
#include "ui/bdatacolumn.h"
#include "ui/kelbrowser.h"
#include "ui/keltabcontrol.h"

CAVEDETLINKPAGE::CAVEDETLINKPAGE(CAVEDETMAINWIN* owner, std::unique_ptr<DBSERVER> server, const Columns& columns)
    : NEWDATAWINDOW(owner), owner_(owner), server_(std::move(server)) {
    setObjectName(QString::fromLatin1(columns.name));
    ALLOWSCROLL(false);
    formFrame()->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(form());
    grid_ = new KELBROWSER(this, 100);
    grid_->setObjectName(QString::fromLatin1(columns.gridName));
    grid_->setEditable(false);
    layout->addWidget(grid_);
    opened_ = server_ && !server_->NETERR() && server_->USED();
    if (!opened_) {
        if (server_) KELERRORBOX(kv::openFailureText(*server_));
        // Disabled by its symbol: the tab does not exist yet and keeps the state once appended.
        if (owner_ && owner_->ODCTABCONTROL1) owner_->ODCTABCONTROL1->DISABTAB(QString::fromLatin1(columns.name));
        return;
    }
    server_->SETORDER(1);
    grid_->USE(server_.get());
    for (const char* field : columns.fields) {
        if (!field || server_->FIELDPOS(QString::fromLatin1(field)) == 0) continue;
        auto column = std::make_unique<BDATACOLUMN>(QString::fromLatin1(field));
        column->setReadOnly(true);
        grid_->ADDCOLUMN(std::move(column));
    }
    grid_->LREMEMBERCOLPOS = true;
    grid_->RESTORECOLUMNPOSITIONS();
    ACTUALISEERFILTER();
}

CAVEDETLINKPAGE::~CAVEDETLINKPAGE() = default;

void CAVEDETLINKPAGE::ACTUALISEERFILTER() {
    if (!opened_) return;
    const QVariant key = owner_ ? QVariant(owner_->SLECAINTKEY()) : QVariant(0.0);
    server_->setORDERSCOPE(DBSERVER::TOPSCOPE, key);
    server_->setORDERSCOPE(DBSERVER::BOTTOMSCOPE, key);
    server_->GOTOP();
    grid_->REFRESH();
}

CAVEDETPAG4WIN::CAVEDETPAG4WIN(CAVEDETMAINWIN* owner, int, DBSERVER*)
    : CAVEDETLINKPAGE(owner, std::make_unique<CAVEIMAGSRV>(),
                      {"CAVEDETPAG4WIN", "BBROWSERIMAGES", {"IMNAME", "IMDESCR", "IMDATE", "IMPATH"}}) {
    ODCBBROWSERIMAGES = grid();
}

CAVEDETPAG5WIN::CAVEDETPAG5WIN(CAVEDETMAINWIN* owner, int, DBSERVER*)
    : CAVEDETLINKPAGE(owner, std::make_unique<CAVETOPOSRV>(),
                      {"CAVEDETPAG5WIN", "BBROWSERTOPO", {"TPNAME", "TPDESCR", "TPDATE", "TPPATH"}}) {
    ODCBBROWSERTOPO = grid();
}

CAVEDETPAG6WIN::CAVEDETPAG6WIN(CAVEDETMAINWIN* owner, int, DBSERVER*)
    : CAVEDETLINKPAGE(owner, std::make_unique<CAVEDOCSSRV>(),
                      {"CAVEDETPAG6WIN", "BBROWSERDOCS", {"DCNAME", "DCDESCR", "DCWEBURL", "DCPATH"}}) {
    ODCBBROWSERDOCS = grid();
}
