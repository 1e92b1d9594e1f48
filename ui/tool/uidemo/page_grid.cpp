// Pages "grid" and "grid-empty": the cave table's grid over CAVEMAIN in the table folder of
// KORVELLA_HOME, with its 27 columns, the two colour conditions (finished caves green, confidential
// names red), four frozen columns, the sort marker of the Name order and the column layout kept in
// Korvella.INI (restored at the start, the order stored at the close; Escape closes). A title line
// counts the caves; the footer line's "Group" cells group the caves by that column (a second click
// removes the groups); a cell's tool tip names its column and value; Ctrl+A selects every cave,
// Ctrl+Delete reports the caves it would delete.
//   uidemo grid [--caves N]   first writes N caves (every tenth finished, every seventh
//                             confidential, links of each kind on every third) and re-indexes
//   uidemo grid-empty         the same grid under a filter that lets nothing through
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <string>

#include "common/appobject.h"
#include "common/texts.h"
#include "tables/cavecolumns.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tables/tool/cavefolder.h"
#include "ui/cavestatus.h"
#include "ui/gridevent.h"
#include "ui/kelbrowser.h"
#include "ui/linkcolumn.h"
#include "ui/newdatawindow.h"
#include "ui/pictures.h"
#include "ui/tool/uidemo/uidemo.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using DataColumn = kv::CaveColumn;

QIcon icon16(const char* resource) {
    return QIcon(QPixmap::fromImage(ui::resourcePicture(QString::fromLatin1(resource)))
                     .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool fail(const std::string& what) {
    std::fprintf(stderr, "uidemo grid: %s\n", what.c_str());
    return false;
}

// N caves and their links, then the program's own re-index (every tag built in bulk, the full-text
// index).
bool writeCaves(int count) {
    static const char* const names[] = {
        "Gouffre Berger", "Aven Armand",   "Grotte de Clamouse",  "Trou du Toro",      "Puits de Padirac",
        "Grotte Chauvet", "Aven d'Orgnac", "Grotte de Lombrives", "Sima de la Piedra", "Réseau Félix Trombe"};
    static const char* const places[] = {"Engins", "Meyrueis", "Saint-Guilhem", "Arbas", "Padirac", "Vallon", "Orgnac"};
    static const char statuses[] = {'O', '*', '/', '?', ' '};
    kvtest::CaveFolder what;
    what.made = count;
    what.make = [](int i, kvtest::Cave& c) {
        kvtest::gridCave(i, c);
        c.name = std::string(names[i / 10 % 10]) + " " + std::to_string(i);
        c.status = std::string(1, i % 10 == 0 ? 'X' : statuses[i % 5]);
        c.texts["CALOCAL"] = places[i % 7];
        c.numbers["CADEPTH"] = (i * 37 % 15000) / 10.0;
        c.imageLinks = c.topoLinks = c.docLinks = i % 3 == 0;
    };
    what.link = kvtest::gridLink;
    const std::string e = kvtest::writeCaveFolder(QString::fromStdString(xb::settings().defaultFolder), what);
    return e.empty() || fail(e);
}

// Empty tables with their tags, so a first start without --caves shows a grid too.
bool ensureTables() {
    const QString folder = QString::fromStdString(xb::settings().defaultFolder);
    if (QFile::exists(folder + QStringLiteral("CAVEMAIN.DBF"))) return true;
    return writeCaves(0);
}

class UIDEMOGRIDWIN : public NEWDATAWINDOW {
    Q_OBJECT
public:
    explicit UIDEMOGRIDWIN(bool empty) {
        ALLOWSCROLL(false);
        // The link servers stand on the first link of the cave the cave server stands on.
        for (DBSERVER* link :
             {static_cast<DBSERVER*>(&imag_), static_cast<DBSERVER*>(&topo_), static_cast<DBSERVER*>(&docs_)}) {
            link->SETORDER(1);
            cave_.SETRELATION(*link, QStringLiteral("CAINTKEY"));
        }
        cave_.SETORDER(QStringLiteral("CAVEMAINX4"));
        if (empty) cave_.SETFILTER(QStringLiteral(".F."));
        cave_.GOTOP();

        grid_ = new KELBROWSER(this, 100);
        grid_->setObjectName(QStringLiteral("ODCBROWSER"));
        auto* layout = new QVBoxLayout(form());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid_);
        auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(close, &QShortcut::activated, this, [this] { ENDWINDOW(); });
        resize(1200, 700);
    }

    // Builds the grid once the window is whole: the layout is kept under the window's own class name.
    void openBrowser() {
        KELBROWSER& g = *grid_;
        g.SETINFO(BBROWSER::INFONOROWS, KELTXT(4019));
        g.SETINFO(BBROWSER::INFONOSERVER, KELTXT(4020));
        g.SETINFO(BBROWSER::INFONOTUSED, KELTXT(4021));
        g.SUSPENDNOTIFICATION();
        g.USE(&cave_);
        for (const DataColumn& c : kv::caveColumns())
            g.ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(c.field)));
        g.setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
        g.LREMEMBERCOLPOS = g.LREMEMBERCOLWIDTHS = true;
        g.setSelectedTextColour(Qt::white);
        QFont caption(QStringLiteral("Microsoft Sans Serif"));
        caption.setPointSize(8);
        caption.setBold(true);
        g.setCaptionFont(caption);
        g.setCAPTIONHEIGHT(25);
        ui::dressCaveColumns(g);

        for (const ui::CaveStatusItem& item : ui::caveStatusItems()) status_.emplace_back(item.code.at(0), item.icon);
        auto st = std::make_unique<BDATACOLUMN>(
            QStringLiteral("ST"),
            [this](int) -> QVariant {
                if (cave_.ATEOF()) return status_.front().second;
                const QString s = cave_.FIELDGET(QStringLiteral("CASTATUS")).toString();
                for (const auto& [code, icon] : status_)
                    if (s.size() == 1 && s[0] == code) return icon;
                return {};
            },
            QStringLiteral("ST"));
        st->setResizable(false);
        st->setWIDTH(22);  // the 16-pixel icon and its margins
        g.ADDCOLUMN(std::move(st), 1);

        link_ = icon16("ICOOKUP");
        const std::pair<const char*, DBSERVER*> links[] = {{"IM", &imag_}, {"TP", &topo_}, {"DC", &docs_}};
        for (const auto& [name, server] : links)
            g.ADDCOLUMN(ui::linkTickColumn(QString::fromLatin1(name), server, link_), 1);
        g.setFreeze(4);
        g.RESETNOTIFICATION();

        g.RESTORECOLUMNPOSITIONS();
        g.REDRAW();
        g.MAKESORTMARKERS();
        // The opening marker of the current order: its column's caption red, left-aligned.
        const QString order = cave_.ORDERINFO(DBSERVER::DBOI_NAME).toString();
        for (const DataColumn& c : kv::caveColumns()) {
            if (order.compare(QString::fromLatin1(c.tag), Qt::CaseInsensitive) != 0) continue;
            BDATACOLUMN* col = g.GETCOLUMN(QString::fromLatin1(c.field));
            col->captionView.foreground = Qt::red;
            col->captionView.alignment = Qt::AlignLeft | Qt::AlignVCenter;
            col->setCaptionMarker(QString::fromLatin1(c.marker));
        }
        g.SETINIWIDTHALLCOLUMNS();
        g.setFOOTERHEIGHT(20);
        g.setTITLE(QStringLiteral("%1 caves").arg(g.ROWCOUNT()));
        g.REFRESH();
        g.GOTOP();
    }

    // The grid's events, by name.
    Q_INVOKABLE void CELLTOOLTIP(QObject* o) {
        auto* e = qobject_cast<ui::GridEvent*>(o);
        if (!e || !e->column || e->recno <= 0) return;
        const QVariant v = cave_.peekField(e->recno, cave_.FIELDPOS(e->column->NAME()));
        if (v.isValid()) e->text = e->column->CAPTION() + QStringLiteral(": ") + v.toString().trimmed();
    }
    Q_INVOKABLE void FOOTERCLICK(QObject* o) {
        auto* e = qobject_cast<ui::GridEvent*>(o);
        if (!e || !e->column || e->column->FOOTER().isEmpty()) return;
        KELBROWSER& g = *grid_;
        const QString field = e->column->NAME();
        if (grouped_ == field) {
            g.removeGroups();
            grouped_.clear();
            return;
        }
        // The order of that column, so that its caves lie together.
        for (const DataColumn& c : kv::caveColumns())
            if (field == QLatin1String(c.field)) cave_.SETORDER(QString::fromLatin1(c.tag));
        // The caption goes into the header expression as a literal: without quotes of its own.
        QString caption = e->column->CAPTION();
        caption.remove(QRegularExpression(QStringLiteral("[\"'\\[\\]]")));
        const char type = cave_.fieldType(cave_.FIELDPOS(field));
        const QString shown = type == 'D'   ? QStringLiteral("DTOC(%1)").arg(field)
                              : type == 'N' ? QStringLiteral("STR(%1)").arg(field)
                                            : field;
        GROUPLEVEL level(QStringLiteral("Server:") + field,
                         QStringLiteral("'") + caption + QStringLiteral(" : ' + ") + shown);
        level.font = QFont(g.font().family(), g.font().pointSize(), QFont::Bold);
        level.background = QColor(0xC0, 0xC0, 0xC0);
        level.lineColour = Qt::black;
        level.collapsed = true;
        g.setGroupLevel(level);
        grouped_ = field;
        g.GOTOP();
    }
    Q_INVOKABLE void KEYCTRLA(QObject*) {
        grid_->SELECTALL();
        grid_->CELLSELECT();
    }
    Q_INVOKABLE void KEYCTRLDELETE(QObject*) {
        std::printf("uidemo grid: Ctrl+Delete on %d selected caves\n", grid_->SELECTIONROWCOUNT());
        std::fflush(stdout);
    }
    Q_INVOKABLE void CELLSELECT(QObject*) {
        grid_->setTITLE(QStringLiteral("%1 caves, %2 selected").arg(grid_->ROWCOUNT()).arg(grid_->SELECTIONROWCOUNT()));
    }

protected:
    void CLOSE() override {
        // Stored while the cave server is still open.
        grid_->REMEMBERCOLUMNPOSITIONS();
        grid_->USE(static_cast<DBSERVER*>(nullptr));
        cave_.CLOSE();
        imag_.CLOSE();
        topo_.CLOSE();
        docs_.CLOSE();
    }

private:
    CAVEMAINSRV cave_;
    CAVEIMAGSRV imag_;
    CAVETOPOSRV topo_;
    CAVEDOCSSRV docs_;
    KELBROWSER* grid_ = nullptr;
    std::vector<std::pair<QChar, QIcon>> status_;
    QIcon link_;
    QString grouped_;  // the field the caves are grouped by, empty without groups
};

class UIDEMOGRIDEMPTYWIN : public UIDEMOGRIDWIN {
    Q_OBJECT
public:
    UIDEMOGRIDEMPTYWIN() : UIDEMOGRIDWIN(true) {}
};

// The table folder of the program folder, as the table servers open it.
bool prepareFolder() {
    MYAPP* app = KELAPPOBJ();
    const QString folder = app && !app->GLOCDBFFILESPATH.isEmpty() ? app->GLOCDBFFILESPATH
                                                                   : QDir::currentPath() + QStringLiteral("/DBFFiles/");
    if (!QDir().mkpath(folder)) return fail("cannot make " + folder.toStdString());
    xb::settings().defaultFolder = QFile::encodeName(folder).toStdString();
    return true;
}

QWidget* openGrid(const QStringList& args) {
    if (!prepareFolder()) return nullptr;
    const qsizetype at = args.indexOf(QStringLiteral("--caves"));
    if (at >= 0) {
        QElapsedTimer timer;
        timer.start();
        const int count = args.value(at + 1).toInt();
        if (!writeCaves(count)) return nullptr;
        std::printf("uidemo grid: %d caves written and indexed in %lld ms\n", count,
                    static_cast<long long>(timer.elapsed()));
        std::fflush(stdout);
    } else if (!ensureTables()) {
        return nullptr;
    }
    auto* w = new UIDEMOGRIDWIN(false);
    w->openBrowser();
    return w;
}

QWidget* openGridEmpty(const QStringList&) {
    if (!prepareFolder() || !ensureTables()) return nullptr;
    auto* w = new UIDEMOGRIDEMPTYWIN;
    w->openBrowser();
    return w;
}

const uidemo::PageRegistration page{
    "grid", "the cave table's grid with its stored column layout (--caves N first writes N caves)", openGrid};
const uidemo::PageRegistration emptyPage{"grid-empty", "the cave table's grid under a filter that lets nothing through",
                                         openGridEmpty};

}  // namespace

#include "page_grid.moc"
