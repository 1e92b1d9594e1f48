#include "cavetable/cavebrowserwin.h"
#include "ui/linkcolumn.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "cavetable/cavecommands.h"
#include "cavetable/cavesearch.h"
#include "cavetable/cavesorting.h"
#include "cavetable/filtercompose.h"
#include "cavetable/filtersavewin.h"
#include "cavetable/filterwin.h"
#include "cavetable/ftssearchwin.h"
#include "cavetable/savedfilters.h"
#include "common/appobject.h"
#include "common/messagebox.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/thumbnailcache.h"
#include "tables/servers.h"
#include "ui/animatewin.h"
#include "ui/bitmapclasses.h"
#include "ui/commands.h"
#include "ui/gridevent.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "ui/kelcombobox.h"
#include "ui/kelshellwindow.h"
#include "ui/navbuttons.h"
#include "ui/outlookbar.h"
#include "ui/pictures.h"
#include "ui/searchsle.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"

namespace {

QIcon icon16(const char* resource) {
    return QIcon(QPixmap::fromImage(ui::resourcePicture(QString::fromLatin1(resource)))
                     .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QFont sansSerif(int points, bool bold) {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// The status codes in the order of their icons.
const char* const kStatusCodes[] = {"X", "O", "*", "/", "?"};
const char* const kStatusIcons[] = {"ICOTERMINE", "ICOREPERE", "ICONEVE", "ICOINEXPLO", "ICOINCONNU"};

QString trimmedField(DBSERVER& s, const char* name) {
    return s.FIELDGET(QString::fromLatin1(name)).toString().trimmed();
}
QString rawField(DBSERVER& s, const char* name) { return s.FIELDGET(QString::fromLatin1(name)).toString(); }
QString number(DBSERVER& s, const char* name, int decimals) {
    return QString::number(s.FIELDGET(QString::fromLatin1(name)).toDouble(), 'f', decimals);
}

CAVEBROWSERWIN::DetailOpener& detailOpener() {
    static CAVEBROWSERWIN::DetailOpener opener;
    return opener;
}

// Until the detail window exists: its title, and the cave's key, number and name to read.
void detailStandIn(CAVEBROWSERWIN& owner, DBSERVER* server, const QString& mode) {
    QDialog d(&owner);
    d.setObjectName(QStringLiteral("CAVEDETMAINWIN"));
    d.setWindowTitle(KELTXT(1015));
    d.setModal(true);
    auto* form = new QFormLayout(&d);
    const bool onCave = mode != QLatin1String("C") && server && server->USED() && !server->ATEOF();
    auto row = [&](const QString& label, const char* field) {
        auto* e =
            new QLineEdit(onCave ? server->FIELDGET(QString::fromLatin1(field)).toString().trimmed() : QString(), &d);
        e->setObjectName(QString::fromLatin1(field));
        e->setReadOnly(true);
        e->setAccessibleName(label);
        form->addRow(label, e);
    };
    row(QStringLiteral("CAINTKEY"), "CAINTKEY");
    row(KELTXT(1414).trimmed(), "CANUMBER");
    row(KELTXT(1417).trimmed(), "CANAME");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(buttons);
    winlib::execDialog(d);
}

}  // namespace

const std::vector<CAVEBROWSERWIN::DataColumn>& CAVEBROWSERWIN::dataColumns() { return kv::caveColumns(); }

CAVEBROWSERWIN::CAVEBROWSERWIN(QWidget* owner) : NEWDATAWINDOW(owner) {
    setObjectName(QStringLiteral("CAVEBROWSERWIN"));
    setWindowTitle(KELTXT(1006));
    setWindowIcon(icon16("A0_APPICON"));
    ALLOWSCROLL(false);
    buildControls();
    buildMenus();
    if (QMdiSubWindow* sub = subWindow()) {
        sub->setWindowTitle(KELTXT(1006));
        // Within the main window's client area, so Close and the edits at the right stay in view.
        QSize size(900, 560);
        if (QMdiArea* area = sub->mdiArea()) size = size.boundedTo(area->viewport()->size());
        sub->resize(size);
    } else {
        resize(900, 560);
    }
    ensurePostInit();
}

CAVEBROWSERWIN::~CAVEBROWSERWIN() = default;

void CAVEBROWSERWIN::buildControls() {
    QWidget* f = form();
    const QFont nav = sansSerif(10, true), bold = sansSerif(8, true);

    ODCCBSAVEDFILTERS = new KELCOMBOBOX(f, QStringLiteral("CBSAVEDFILTERS"));
    ODCCBSAVEDFILTERS->setToolTip(KELTXT(1392));
    connect(ODCCBSAVEDFILTERS, &QComboBox::activated, this,
            [this] { ui::callCommand(this, QStringLiteral("LISTBOXSELECT"), ODCCBSAVEDFILTERS); });
    ODCSLEPOSCANUMBER = new SEARCHSLE(f, QStringLiteral("SLEPOSCANUMBER"), true);
    ODCSLEPOSCANUMBER->setToolTip(KELTXT(1022));
    ODCSLEPOSCANAME = new SEARCHSLE(f, QStringLiteral("SLEPOSCANAME"), true);
    ODCSLEPOSCANAME->setToolTip(KELTXT(1021));
    OCCPBGOTOP = new NAVGOTOPBUTTON(f, QStringLiteral("PBGOTOP"));
    OCCPBGOTOP->setToolTip(KELTXT(1198));
    OCCPBSKIPPREVIOUS = new NAVSKIPPREVBUTTON(f, QStringLiteral("PBSKIPPREVIOUS"));
    OCCPBSKIPPREVIOUS->setToolTip(KELTXT(1199));
    OCCPBSKIPNEXT = new NAVSKIPNEXTBUTTON(f, QStringLiteral("PBSKIPNEXT"));
    OCCPBSKIPNEXT->setToolTip(KELTXT(1200));
    OCCPBGOBOTTOM = new NAVGOBOTTOMBUTTON(f, QStringLiteral("PBGOBOTTOM"));
    OCCPBGOBOTTOM->setToolTip(KELTXT(1201));
    for (QPushButton* b : {OCCPBGOTOP, OCCPBSKIPPREVIOUS, OCCPBSKIPNEXT, OCCPBGOBOTTOM}) {
        b->setFont(nav);
        b->setAccessibleName(b->toolTip().trimmed());
    }

    ODCBROWSER = new KELBROWSER(this, 107);
    ODCBROWSER->setParent(f);
    ODCBROWSER->setObjectName(QStringLiteral("BROWSER"));
    ODCBROWSER->setFont(sansSerif(8, false));
    ODCBROWSER->setToolTip(KELTXT(1003));
    ODCBROWSER->setENABLESELECTOR(true);
    ODCBROWSER->setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
    ODCBROWSER->setEditable(false);

    auto warning = [&](const QString& name, int tip) {
        auto* b = new QPushButton(f);
        b->setObjectName(name);
        b->setIcon(QIcon(QPixmap::fromImage(ui::resourcePicture(QStringLiteral("WARNING16")))));
        b->setToolTip(KELTXT(tip));
        b->setAccessibleName(KELTXT(tip));
        return b;
    };
    OCCPBCHECK1 = warning(QStringLiteral("PBCHECK1"), 1298);
    OCCPBFILTER = new QPushButton(KELTXT(1321), f);
    OCCPBFILTER->setObjectName(QStringLiteral("PBFILTER"));
    OCCPBFILTER->setToolTip(KELTXT(1295));
    OCCPBCHECK2 = warning(QStringLiteral("PBCHECK2"), 1315);
    OCCPBSUPERSEARCH = new QPushButton(KELTXT(1316), f);
    OCCPBSUPERSEARCH->setObjectName(QStringLiteral("PBSUPERSEARCH"));
    OCCPBSUPERSEARCH->setToolTip(KELTXT(1317));
    OCCENDWINDOW = new CANCELPUSHBUTTON(f, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));

    auto label = [&](const QString& name, int text, bool isBold) {
        auto* l = new QLabel(KELTXT(text), f);
        l->setObjectName(name);
        if (isBold) l->setFont(bold);
        return l;
    };
    ODCFIXEDTEXT5 = label(QStringLiteral("FIXEDTEXT5"), 1001, false);
    ODCFIXEDTEXT6 = label(QStringLiteral("FIXEDTEXT6"), 1002, false);
    ODCFIXEDTEXT8 = label(QStringLiteral("FIXEDTEXT8"), 1322, true);
    ODCFIXEDTEXT9 = label(QStringLiteral("FIXEDTEXT9"), 1392, true);
    ODCFIXEDTEXT5->setBuddy(ODCSLEPOSCANUMBER);
    ODCFIXEDTEXT6->setBuddy(ODCSLEPOSCANAME);
    ODCFIXEDTEXT9->setBuddy(ODCCBSAVEDFILTERS);

    // Favourites at the top left, quick positioning at the top right, the grid with the navigation
    // buttons at its right, the filter and search buttons along the bottom and Close at the right.
    auto* top = new QHBoxLayout;
    auto* fav = new QVBoxLayout;
    fav->addWidget(ODCFIXEDTEXT9);
    fav->addWidget(ODCCBSAVEDFILTERS);
    top->addLayout(fav);
    top->addStretch(1);
    auto* quick = new QGridLayout;
    quick->addWidget(ODCFIXEDTEXT8, 0, 0, 2, 1, Qt::AlignVCenter);
    quick->addWidget(ODCFIXEDTEXT5, 0, 1);
    quick->addWidget(ODCSLEPOSCANUMBER, 0, 2);
    quick->addWidget(ODCFIXEDTEXT6, 1, 1);
    quick->addWidget(ODCSLEPOSCANAME, 1, 2, 1, 2);
    ODCSLEPOSCANUMBER->setFixedWidth(100);
    ODCSLEPOSCANAME->setMinimumWidth(200);
    top->addLayout(quick);

    auto* middle = new QHBoxLayout;
    middle->addWidget(ODCBROWSER, 1);
    auto* navs = new QVBoxLayout;
    for (QPushButton* b : {OCCPBGOTOP, OCCPBSKIPPREVIOUS, OCCPBSKIPNEXT, OCCPBGOBOTTOM}) navs->addWidget(b);
    navs->addStretch(1);
    middle->addLayout(navs);

    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {OCCPBCHECK1, OCCPBFILTER, OCCPBCHECK2, OCCPBSUPERSEARCH}) bottom->addWidget(b);
    bottom->addStretch(1);
    bottom->addWidget(OCCENDWINDOW);

    auto* all = new QVBoxLayout(f);
    all->setContentsMargins(6, 0, 6, 6);
    menuBar_ = new QMenuBar(f);
    menuBar_->setObjectName(QStringLiteral("CAVEBROWSERMEN"));
    all->setMenuBar(menuBar_);
    toolBar_ = new QToolBar(f);
    toolBar_->setObjectName(QStringLiteral("RIBBONKEL"));
    all->addWidget(toolBar_);
    all->addLayout(top);
    all->addLayout(middle, 1);
    all->addLayout(bottom);

    QWidget* const chain[] = {ODCCBSAVEDFILTERS, ODCSLEPOSCANUMBER, ODCSLEPOSCANAME, OCCPBGOTOP,  OCCPBSKIPPREVIOUS,
                              OCCPBSKIPNEXT,     OCCPBGOBOTTOM,     ODCBROWSER,      OCCPBCHECK1, OCCPBFILTER,
                              OCCPBCHECK2,       OCCPBSUPERSEARCH,  OCCENDWINDOW};
    for (std::size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void CAVEBROWSERWIN::buildMenus() {
    // Each action's object name is the command it calls.
    auto item = [this](QMenu* menu, const char* command, int text) {
        QAction* a = menu->addAction(KELTXT(text));
        a->setObjectName(QString::fromLatin1(command));
        return a;
    };
    QMenu* file = menuBar_->addMenu(KELTXT(7000));
    file->setObjectName(QStringLiteral("7676"));
    QAction* print = item(file, "PBAFDRUKKEN", 7032);
    QAction* mail = item(file, "MAILEN", 7034);
    QAction* xport = item(file, "PBTEXTEXPORT", 7036);
    QAction* close = item(file, "ENDWINDOW", 7038);
    QMenu* edit = menuBar_->addMenu(KELTXT(7039));
    edit->setObjectName(QStringLiteral("7681"));
    QAction* insert = item(edit, "PBINSERT", 7040);
    QAction* copy = item(edit, "PBCOPY", 7042);
    QAction* del = item(edit, "PBDELETE", 7044);
    QAction* select = item(edit, "SELECTALL", 7046);
    QAction* gotop = item(edit, "PBMENUGOTOP", 7047);
    QAction* prev = item(edit, "PBMENUGOPREVIOUS", 7048);
    QAction* next = item(edit, "PBMENUGONEXT", 7049);
    QAction* bottom = item(edit, "PBMENUGOBOTTOM", 7050);

    // The tool bar sends the menu's commands.
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const RIBBONKEL strip;
    struct Button {
        int image;
        QAction* command;
        int caption, tip;
    };
    const Button buttons[] = {{6, close, 7056, 7051},  {14, print, 7063, 7033}, {51, mail, 7064, 7035},
                              {60, xport, 7065, 7037}, {0, nullptr, 0, 0},      {47, insert, 7066, 7041},
                              {30, copy, 7067, 7043},  {46, del, 7068, 7045},   {49, select, 7069, 7046},
                              {0, nullptr, 0, 0},      {42, gotop, 7070, 7047}, {43, prev, 7071, 7048},
                              {45, next, 7072, 7049},  {44, bottom, 7073, 7050}};
    for (const Button& b : buttons) {
        if (!b.command) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* a = toolBar_->addAction(QIcon(strip.picture(b.image)), KELTXT(b.caption));
        a->setToolTip(KELTXT(b.tip));
        a->setObjectName(QStringLiteral("TOOLBAR_") + b.command->objectName());
        ui::sendCommandOf(a, b.command);
    }

    context_ = new QMenu(QStringLiteral("ContextMenu"), this);
    context_->setObjectName(QStringLiteral("CAVEBROWSERCONTEXTMENU"));
    item(context_, "OPENCAVEFROMMENU", 7074);
    item(context_, "PBCOPY", 7042);
    item(context_, "PBDELETE", 7044);
    item(context_, "PBINSERT", 7041);
    item(context_, "PBAFDRUKKEN", 7032);
    item(context_, "MAILEN", 7034);
    item(context_, "PBTEXTEXPORT", 7036);
}

bool CAVEBROWSERWIN::CONTEXTMENU(QObject* object) {
    auto* e = qobject_cast<ui::GridEvent*>(object);
    if (!e || e->grid != ODCBROWSER) return false;
    const QPoint at = e->area.isValid() ? e->area.center() : QPoint(ODCBROWSER->width() / 2, ODCBROWSER->height() / 2);
    context_->popup(ODCBROWSER->viewport()->mapToGlobal(at));
    return true;
}

void CAVEBROWSERWIN::POSTINIT() {
    NEWDATAWINDOW::POSTINIT();
    ui::bindCommands(context_ ? static_cast<QWidget*>(context_) : this);
    ICREATEDRECNO = 0;
    if (!OPENCAVEMAINSRV()) {
        opened_ = false;
        ENDWINDOW();
        return;
    }
    // Before the rows are read: a delete killed part way shows no half cave.
    kv::cave::finishInterruptedDeletes(*this);
    OCCPBCHECK1->hide();
    OCCPBCHECK2->hide();
    if (MYAPP* app = KELAPPOBJ()) {
        app->FILLARRAYSCAPERSPECT();
        app->FILLARRAYSCATYPEENTR();
        app->FILLARRAYSCACORSYS();
        app->FILLARRAYSCACYCODE();
        ACACORPREC = app->FILLCBCACORPREC();
    }
    OPENBROWSER();

    MYAPP* app = KELAPPOBJ();
    const QString tips = app && app->GLOOINIFILE
                             ? app->GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kUseToolTipsinCaveBrowser)
                             : QString();
    ODBCAVEMAINTT.reset();
    if (tips.isEmpty() || tips == QLatin1String("1")) {
        auto tt = std::make_unique<DBSERVER>(QStringLiteral("CAVEMAIN.DBF"), true, true);
        if (tt->USED() && !tt->NETERR()) {
            tt->SETINDEX(QStringLiteral("CAVEMAIN.CDX"));
            tt->SETORDER(0);
            ODBCAVEMAINTT = std::move(tt);
        }
    }
    TOONAANTALRECS();
    fillFavourites();
    CEXTRAFILTEREXPR.clear();
    CBASICFILTEREXPR.clear();
}

void CAVEBROWSERWIN::fillFavourites() {
    const QString dir = KELAPPOBJ() ? KELAPPOBJ()->GLOCPROGRAMDIR : QString();
    OFILTERINI = std::make_shared<winlib::IniFile>(dir + QStringLiteral("Filter.INI"));
    kv::favourites::fillBox(*ODCCBSAVEDFILTERS, kv::favourites::boxEntries(*OFILTERINI), {});
}

bool CAVEBROWSERWIN::openFailed(const QString& server) {
    KELERRORBOX(KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + server + QStringLiteral(".DBF"));
    return false;
}

bool CAVEBROWSERWIN::OPENCAVEMAINSRV() {
    ODBCAVEMAIN = std::make_unique<CAVEMAINSRV>(QVariant(), true);
    if (ODBCAVEMAIN->NETERR() || !ODBCAVEMAIN->USED()) return openFailed(QStringLiteral("CAVEMAINSRV"));
    ODBCAVEMAIN->setCONCURRENCYCONTROL(0);
    QString order;
    if (MYAPP* app = KELAPPOBJ(); app && app->GLOOINIFILE)
        order = app->GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kIndexorder);
    if (order.isEmpty()) order = kv::ini::kDefaultIndexorder;
    if (!ODBCAVEMAIN->SETORDER(order)) ODBCAVEMAIN->SETORDER(kv::ini::kDefaultIndexorder);
    ODBCAVEMAIN->GOTOP();

    auto link = [this](DBSERVER& server, const QString& name, const QString& tag) {
        if (server.NETERR() || !server.USED()) return openFailed(name);
        server.setCONCURRENCYCONTROL(0);
        server.SETORDER(tag);
        ODBCAVEMAIN->SETRELATION(server, QStringLiteral("CAINTKEY"));
        return true;
    };
    ODBCAVEIMAG = std::make_unique<CAVEIMAGSRV>(QVariant(), true);
    if (!link(*ODBCAVEIMAG, QStringLiteral("CAVEIMAGSRV"), QStringLiteral("CaveImagX1"))) return false;
    ODBCAVETOPO = std::make_unique<CAVETOPOSRV>(QVariant(), true);
    if (!link(*ODBCAVETOPO, QStringLiteral("CAVETOPOSRV"), QStringLiteral("CaveTopoX1"))) return false;
    ODBCAVEDOCS = std::make_unique<CAVEDOCSSRV>(QVariant(), true);
    if (!link(*ODBCAVEDOCS, QStringLiteral("CAVEDOCSSRV"), QStringLiteral("CaveDocsX1"))) return false;
    ODBCAVEMAIN->GOTOP();
    return true;
}

void CAVEBROWSERWIN::OPENBROWSER() {
    KELBROWSER& g = *ODCBROWSER;
    g.SETINFO(BBROWSER::INFONOROWS, KELTXT(4019));
    g.SETINFO(BBROWSER::INFONOSERVER, KELTXT(4020));
    g.SETINFO(BBROWSER::INFONOTUSED, KELTXT(4021));
    g.setTITLE(KELTXT(1006).trimmed() + QStringLiteral(" - ") + KELTXT(1004));
    g.setTitleColours(Qt::yellow, Qt::blue);
    QFont title(QStringLiteral("Comic Sans MS"));
    title.setPointSize(12);
    g.setTitleFont(title);
    g.removeGroups();
    CGROUPFIELDNAME.clear();

    g.SUSPENDNOTIFICATION();
    g.USE(ODBCAVEMAIN.get());
    for (const DataColumn& c : dataColumns()) g.ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(c.field)));
    g.LREMEMBERCOLPOS = g.LREMEMBERCOLWIDTHS = true;
    g.setSelectedTextColour(Qt::white);
    g.setCaptionFont(sansSerif(8, true));
    g.setCAPTIONHEIGHT(25);
    QFont footer = sansSerif(8, true);
    footer.setItalic(true);
    g.setFooterFont(footer);
    g.setFOOTERHEIGHT(25);
    ui::dressCaveColumns(g);

    status_.clear();
    for (const char* icon : kStatusIcons) status_.push_back(icon16(icon));
    auto st = std::make_unique<BDATACOLUMN>(
        QStringLiteral("ST"), [this](int) { return GETPIX(*ODBCAVEMAIN); }, QStringLiteral("ST"));
    st->setResizable(false);
    st->setWIDTH(22);  // the 16-pixel icon and the cell's margins
    g.ADDCOLUMN(std::move(st), 1);

    link_ = icon16("ICOOKUP");
    const std::pair<const char*, DBSERVER*> links[] = {
        {"IM", ODBCAVEIMAG.get()}, {"TP", ODBCAVETOPO.get()}, {"DC", ODBCAVEDOCS.get()}};
    for (const auto& [name, server] : links)
        g.ADDCOLUMN(ui::linkTickColumn(QString::fromLatin1(name), server, link_), 1);
    g.setFreeze(4);
    g.RESETNOTIFICATION();

    g.RESTORECOLUMNPOSITIONS();
    g.REDRAW();
    g.MAKESORTMARKERS();
    const QString order = ODBCAVEMAIN->ORDERINFO(DBSERVER::DBOI_NAME).toString();
    for (const DataColumn& c : dataColumns()) {
        if (order.compare(QString::fromLatin1(c.tag), Qt::CaseInsensitive) != 0) continue;
        BDATACOLUMN* col = g.GETCOLUMN(QString::fromLatin1(c.field));
        col->captionView.foreground = Qt::red;
        col->captionView.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        col->setCaptionMarker(QString::fromLatin1(c.marker));
    }
    g.SETINIWIDTHALLCOLUMNS();
    g.GOTOP();
}

QVariant CAVEBROWSERWIN::GETPIX(DBSERVER& server) const {
    if (status_.empty()) return {};
    if (server.ATEOF()) return status_.front();
    const QString code = server.FIELDGET(QStringLiteral("CASTATUS")).toString();
    for (std::size_t i = 0; i < status_.size(); ++i)
        if (code == QLatin1String(kStatusCodes[i])) return status_[i];
    return {};
}

void CAVEBROWSERWIN::TOONAANTALRECS() {
    // The grid has counted the caves its filters let through already; another pass over the
    // order would test the filter on every record again.
    qint64 count = 0;
    if (ODBCAVEMAIN && ODBCAVEMAIN->USED())
        count = ODCBROWSER->dbServer() == ODBCAVEMAIN.get() ? ODCBROWSER->ROWCOUNT() : ODBCAVEMAIN->ORDERKEYCOUNT();
    ODCBROWSER->setTITLE(KELTXT(1006).trimmed() + QStringLiteral(" - ") + KELTXT(1004) + QStringLiteral(" ") +
                         QString::number(count));
}

void CAVEBROWSERWIN::CELLTOOLTIP(QObject* object) {
    auto* e = qobject_cast<ui::GridEvent*>(object);
    if (!e) return;
    if (!ODBCAVEMAINTT) {
        e->text = KELTXT(1003);
        return;
    }
    if (!e->column) return;
    const QString name = e->column->FIELDNAME().toUpper();
    if (name != QLatin1String("CANAME") && name != QLatin1String("CANUMBER")) {
        e->text = KELTXT(1003);
        return;
    }
    DBSERVER& s = *ODBCAVEMAINTT;
    if (e->recno <= 0 || !s.GOTO(e->recno)) return;
    const QString crlf = QStringLiteral("\r\n");
    QStringList lines;
    lines << (trimmedField(s, "CANAME") + QStringLiteral("   ") + trimmedField(s, "CANUMBER")).trimmed();
    lines << QStringLiteral("SYNON: ") + trimmedField(s, "CANAMESYN");
    lines << QStringLiteral("INV.NO: ") + trimmedField(s, "CAINVNR") + QStringLiteral("   MAP: ") +
                 trimmedField(s, "CAMAP");
    lines << QStringLiteral("L=") + number(s, "CADEV", 1) + QStringLiteral("   D=") + number(s, "CADEPTH", 1);
    lines << rawField(s, "CACYCODE") + QStringLiteral("  ") + trimmedField(s, "CALOCAL") + QStringLiteral("  ") +
                 rawField(s, "CAPROVDEP");
    lines << QStringLiteral("X=") + number(s, "CAXCOORD", 4) + QStringLiteral("   Y=") + number(s, "CAYCOORD", 4) +
                 QStringLiteral("   Z=") + number(s, "CAZCOORD", 4) + QStringLiteral("   ") + rawField(s, "CACORSYS");
    lines << QString();
    lines << QStringLiteral("DESC: ") + rawField(s, "CADESCRIP").left(250).trimmed();
    lines << QString();
    lines << QStringLiteral("HIST: ") + rawField(s, "CAHISTORY").left(250).trimmed();
    // Memo text is the user's: shown as it stands, never read as markup.
    QString html = lines.join(crlf).toHtmlEscaped();
    html.replace(crlf, QStringLiteral("<br>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html.remove(QLatin1Char('\r'));
    e->text = QStringLiteral("<p style=\"white-space:pre\">") + html + QStringLiteral("</p>");
    e->setProperty("plainText", lines.join(crlf));
}

void CAVEBROWSERWIN::SHOW() {
    if (!opened_) return;
    if (QMdiSubWindow* sub = subWindow()) sub->showNormal();
    else showNormal();
    if (ODCBROWSER) ODCBROWSER->setFocus();
}

void CAVEBROWSERWIN::setVisible(bool visible) {
    // A window that ended itself while it was set up is never shown.
    if (visible && !opened_) {
        if (QMdiSubWindow* sub = subWindow()) sub->deleteLater();
        else deleteLater();
        return;
    }
    NEWDATAWINDOW::setVisible(visible);
    if (visible && ODCBROWSER) ODCBROWSER->setFocus();
}

void CAVEBROWSERWIN::PBCHECK1() {
    CEXTRAFILTEREXPR.clear();
    CBASICFILTEREXPR.clear();
    OCCPBCHECK1->hide();
    ODCCBSAVEDFILTERS->setCurrentIndex(0);
    ui::callCommand(this, QStringLiteral("SETCAVEFILTER"));
}

void CAVEBROWSERWIN::PBCHECK2() { CANCELSUPERSEARCH(); }

void CAVEBROWSERWIN::KEYCTRLA(QObject*) { SELECTALL(); }

void CAVEBROWSERWIN::KEYCTRLDELETE(QObject*) { PBDELETE(); }

// ---- sorting and grouping

template <typename Click>
bool CAVEBROWSERWIN::gridClick(QObject* object, Click click) {
    // Only this window's grid is sorted or grouped; the grid has the focus afterwards either way.
    auto* e = qobject_cast<ui::GridEvent*>(object);
    if (e && e->grid == ODCBROWSER && e->column && ODBCAVEMAIN)
        click(*ODCBROWSER, *ODBCAVEMAIN, e->column->NAME(), CGROUPFIELDNAME);
    ODCBROWSER->setFocus();
    return true;
}

bool CAVEBROWSERWIN::CAPTIONCLICK(QObject* object) { return gridClick(object, kv::cave::captionClicked); }

bool CAVEBROWSERWIN::FOOTERCLICK(QObject* object) { return gridClick(object, kv::cave::footerClicked); }

void CAVEBROWSERWIN::BUILDRECORDGROUP(const QString& field, bool rebuild) {
    if (!ODBCAVEMAIN) return;
    kv::cave::buildRecordGroup(*ODCBROWSER, *ODBCAVEMAIN, field, rebuild, CGROUPFIELDNAME);
}

// ---- quick positioning, navigation, selection

void CAVEBROWSERWIN::SLESEARCH(QObject* edit, const QString&) {
    if (auto* e = qobject_cast<QLineEdit*>(edit)) kv::cave::SLESEARCH(*ODCBROWSER, *e);
}

void CAVEBROWSERWIN::PBMENUGOTOP() { ODCBROWSER->GOTOP(); }

void CAVEBROWSERWIN::PBMENUGOPREVIOUS() {
    // Through the server: the grid follows its move, and stays on the first row at the top.
    if (!ODBCAVEMAIN || !ODBCAVEMAIN->USED()) return;
    ODBCAVEMAIN->SKIP(-1);
    if (ODBCAVEMAIN->ATBOF()) ODCBROWSER->GOTOP();
}

void CAVEBROWSERWIN::PBMENUGONEXT() { ODCBROWSER->SKIP(1); }

void CAVEBROWSERWIN::PBMENUGOBOTTOM() { ODCBROWSER->GOBOTTOM(); }

void CAVEBROWSERWIN::SELECTALL() {
    setCursor(Qt::WaitCursor);
    // Only adds: whatever was selected stays selected.
    ODCBROWSER->SELECTALL();
    unsetCursor();
    ODCBROWSER->CELLSELECT();
    ODCBROWSER->setFocus();
}

void CAVEBROWSERWIN::OPENCAVEFROMMENU() {
    // A group's header row is no cave, whatever record the server stands on.
    const bool onHeader = ODCBROWSER->CURRENTROW() > 0 && ODCBROWSER->recnoAt(ODCBROWSER->CURRENTROW() - 1) <= 0;
    if (ODCBROWSER->SELECTIONROWCOUNT() == 0 || ODCBROWSER->CURRENTROW() == 0 || onHeader) {
        KELERRORBOX(KELTXT(4025));
        return;
    }
    if (ODCBROWSER->ROWCOUNT() > 0) OPENCAVEDETMAINWIN(QStringLiteral("U"));
}

// ---- opening caves

void CAVEBROWSERWIN::setDetailOpener(DetailOpener opener) { detailOpener() = std::move(opener); }

void CAVEBROWSERWIN::CELLDOUBLECLICK(QObject* object) {
    // A group's header row is no cave.
    if (auto* e = qobject_cast<ui::GridEvent*>(object); e && e->recno <= 0) return;
    if (ODCBROWSER->ROWCOUNT() > 0) OPENCAVEDETMAINWIN(QStringLiteral("U"));
}

void CAVEBROWSERWIN::OPENCAVEDETMAINWIN(const QString& mode) {
    DBSERVER* server = ODCBROWSER->dbServer();
    const QPointer<CAVEBROWSERWIN> self(this);
    if (const DetailOpener& open = detailOpener()) open(*this, server, mode.trimmed());
    else detailStandIn(*this, server, mode.trimmed());
    // A logout that closed the windows while the detail window waited has taken this one too.
    if (!self) return;
    LNEWRECORD = false;
    ODCBROWSER->REDRAW();
    TOONAANTALRECS();
    ODCBROWSER->setFocus();
}

void CAVEBROWSERWIN::takeCreatedCave() {
    if (ICREATEDRECNO <= 0) return;
    const int recno = ICREATEDRECNO;
    SETCAVEFILTER();
    // A new cave outside the filter or the hits is no row: the grid stays on its first row.
    ODCBROWSER->GOTO(recno);
    ODCBROWSER->SELECTIONREMOVE();
    ICREATEDRECNO = 0;
}

void CAVEBROWSERWIN::PBINSERT() {
    if (!ODCBROWSER->USED()) return;
    LNEWRECORD = true;
    OPENCAVEDETMAINWIN(QStringLiteral("C"));
    takeCreatedCave();
}

void CAVEBROWSERWIN::PBCOPY() {
    if (ODCBROWSER->SELECTIONROWCOUNT() == 0 || ODCBROWSER->ROWCOUNT() == 0) {
        KELWARNINGBOX(KELTXT(4034), KELTXT(4036));
        return;
    }
    if (ODCBROWSER->SELECTIONROWCOUNT() > 1) {
        KELWARNINGBOX(KELTXT(4034), KELTXT(4208));
        return;
    }
    if (winlib::askYesNo(this, KELTXT(4034), KELTXT(4035)) != winlib::BoxYes) return;
    LNEWRECORD = true;
    OPENCAVEDETMAINWIN(QStringLiteral("K"));
    takeCreatedCave();
}

// ---- the caves shown

void CAVEBROWSERWIN::SETCAVEFILTER() {
    CFILTEREXPR.clear();
    ANIMATEWIN wait(this, QStringLiteral("HOURGLASS"));
    wait.setCAPTION(KELTXT(4199));
    wait.setMELDING(KELTXT(4201));
    wait.SHOW();
    KELBROWSER& g = *ODCBROWSER;
    g.SUSPENDNOTIFICATION();
    const bool regroup = g.hasGroups();
    if (regroup) {
        g.removeGroups();
        g.RECALCULATE();
    }
    g.SELECTIONREMOVE();
    QString failure;
    if (ODBCAVEMAIN && ODBCAVEMAIN->USED()) {
        CAVEMAINSRV& s = *ODBCAVEMAIN;
        s.CLEARFILTER();
        QString joined = kv::filter::joinFilters(CBASICFILTEREXPR, CEXTRAFILTEREXPR);
        // An expression the engine refuses (a hand-edited favourite) is reported and no filter is
        // in force, rather than a grid that shows every cave as if it were filtered.
        QString error;
        if (!joined.isEmpty() && !s.compileExpression(joined, &error)) {
            failure = joined + QStringLiteral("\r\n") + error;
            CBASICFILTEREXPR.clear();
            CEXTRAFILTEREXPR.clear();
            joined.clear();
        }
        CFILTEREXPR = joined;
        if (LSUPERSEARCHACTIVE) s.setRECORDFILTER(std::nullopt);
        if (!CFILTEREXPR.isEmpty()) s.SETFILTER(CFILTEREXPR);
        if (LSUPERSEARCHACTIVE) {
            s.AFOUNDRECS = s.S_FIND(kv::cave::searchKey(CSUPERSEARCHSTRING));
            if (s.AFOUNDRECS) {
                s.setRECORDFILTER(s.AFOUNDRECS);  // an empty list shows no cave
            } else {
                // The index cannot answer: the search ends, the filter alone stays.
                if (!failure.isEmpty()) failure += QStringLiteral("\r\n");
                failure += kv::cave::unusableIndexText();
                LSUPERSEARCHACTIVE = false;
                CSUPERSEARCHSTRING.clear();
                OCCPBCHECK2->hide();
            }
        }
    }
    OCCPBCHECK1->setVisible(!CFILTEREXPR.isEmpty());
    if (CFILTEREXPR.isEmpty() && CBASICFILTEREXPR.isEmpty() && CEXTRAFILTEREXPR.isEmpty())
        ODCCBSAVEDFILTERS->setCurrentIndex(0);
    g.RESETNOTIFICATION();  // reads the rows again: the filter changed
    g.GOTOP();
    if (regroup) BUILDRECORDGROUP(CGROUPFIELDNAME, true);
    g.GOTOP();
    g.SELECTIONREMOVE();  // the move to the first row selected it
    TOONAANTALRECS();
    wait.DESTROY();
    if (!failure.isEmpty()) KELERRORBOX(failure);
    // The wait window took the activation with it.
    if (!g.window()->isActiveWindow()) g.window()->activateWindow();
    g.setFocus();
}

void CAVEBROWSERWIN::LISTBOXSELECT(QObject* control) {
    if (control != ODCCBSAVEDFILTERS) return;
    const QString chosen = ODCCBSAVEDFILTERS->currentText();
    if (chosen.left(3) == QLatin1String("...")) {
        CEXTRAFILTEREXPR.clear();
        CBASICFILTEREXPR.clear();
    } else if (OFILTERINI) {
        // A missing entry reads as one blank, which counts as none.
        CBASICFILTEREXPR = OFILTERINI->readString(QStringLiteral("BasicFilters"), chosen);
        CEXTRAFILTEREXPR = OFILTERINI->readString(QStringLiteral("ExtraFilters"), chosen);
    }
    SETCAVEFILTER();
}

void CAVEBROWSERWIN::PBDELETE() { kv::cave::deleteSelectedCaves(*this); }

void CAVEBROWSERWIN::PBAFDRUKKEN() { kv::cave::printSelectedCaves(*this); }

void CAVEBROWSERWIN::MAILEN() { kv::cave::mailSelectedCave(*this); }

void CAVEBROWSERWIN::PBTEXTEXPORT() { kv::cave::exportSelectedCaves(*this); }

void CAVEBROWSERWIN::PBFILTER() {
    FILTERWIN filters(this);
    filters.SHOW();
}

void CAVEBROWSERWIN::PBSUPERSEARCH() {
    {
        FTSSEARCHWIN search(this);
        search.SHOW();
    }
    if (LSUPERSEARCHACTIVE) {
        OCCPBCHECK2->show();
        if (ODBCAVEMAIN) ODBCAVEMAIN->setRECORDFILTER(ODBCAVEMAIN->AFOUNDRECS);
        TOONAANTALRECS();
    } else {
        CANCELSUPERSEARCH();
    }
    ODCBROWSER->setFocus();
}

void CAVEBROWSERWIN::CANCELSUPERSEARCH() {
    LSUPERSEARCHACTIVE = false;
    CSUPERSEARCHSTRING.clear();
    OCCPBCHECK2->hide();
    if (ODBCAVEMAIN) ODBCAVEMAIN->setRECORDFILTER(std::nullopt);
    SETCAVEFILTER();
}

void CAVEBROWSERWIN::CLOSE() {
    MYAPP* app = KELAPPOBJ();
    if (opened_ && ODBCAVEMAIN && ODBCAVEMAIN->USED()) {
        ODCBROWSER->REMEMBERCOLUMNPOSITIONS();
        if (app && app->GLOOINIFILE)
            app->GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kIndexorder,
                                          ODBCAVEMAIN->ORDERINFO(DBSERVER::DBOI_NAME).toString());
    }
    for (DBSERVER* s :
         {static_cast<DBSERVER*>(ODBCAVEMAIN.get()), ODBCAVEMAINTT.get(), static_cast<DBSERVER*>(ODBCAVEIMAG.get()),
          static_cast<DBSERVER*>(ODBCAVETOPO.get()), static_cast<DBSERVER*>(ODBCAVEDOCS.get())})
        if (s && s->USED()) s->CLOSE();
    ODBCAVEMAIN.reset();
    ODBCAVEMAINTT.reset();
    ODBCAVEIMAG.reset();
    ODBCAVETOPO.reset();
    ODBCAVEDOCS.reset();
    if (app) kv::emptyThumbnailCache();
    OFILTERINI.reset();
    if (KELSHELLWINDOW* main = shell())
        if (auto* bar = main->findChild<OUTLOOKBARDLG*>())
            bar->ENABLEITEM(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG"));
}
