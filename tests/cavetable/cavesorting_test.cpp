// Caption clicks sort the cave grid by the column's tag and reverse it on each click; footer clicks
// group it by the column's value. Markers and colours follow; refused columns change nothing.
#include "cavegrid_fixture_test.h"

#include "cavetable/cavesorting.h"
#include "winlib/dbserver.h"

namespace {

using cavetest::Cave;
using cavetest::cave;

// Record order is not name, place or Z order.
const std::vector<Cave>& caves() {
    // One set of records serves all the grid tests: Liège in three spellings for case-blind
    // grouping, date 0 for a missing date, "Réseau A " with a stored trailing blank, and number
    // "12A" to show that numbers sort as text.
    static const std::vector<Cave> all = {
        cave("12", "Gouffre Berger", "Liège", 100, "Vercors", 19980412, "Réseau A "),
        cave("120", "Aven Noir", "LIÈGE", 50, "Causses", 0, "Réseau B"),
        cave("12A", "gouffre de la Pierre", "Arbas", 300, "Pyrénées", 20030705, ""),
        cave("7", "Zinzolin", "liège", 10, "Vercors", 19981101, "Réseau A "),
        cave("30", "Straßenhöhle", "Arbas", 200, "Causses", 0, ""),
    };
    return all;
}

// Opens the grid on the five caves and sends clicks straight to the sorting functions. groupField
// carries the grouped column from one click to the next: empty means no groups, and a footer click
// on the column it names ends them.
class CaveSorting : public cavetest::CaveGridTest {
protected:
    void SetUp() override {
        cavetest::CaveGridTest::SetUp();
        open(caves());
    }
    bool click(const char* column) {
        return kv::cave::captionClicked(*grid, *server, QString::fromLatin1(column), groupField);
    }
    bool footerClick(const char* column) {
        return kv::cave::footerClicked(*grid, *server, QString::fromLatin1(column), groupField);
    }
    // The marker of every column that has one, "-" for an empty one, red captions in capitals.
    QString markers() const {
        // Columns without a marker pointer are left out, so a position in the result counts marker
        // columns only. A red caption adds "!" after its marker: "---5!----" is eight columns,
        // with the fourth sorted ascending and red.
        QString out;
        for (BDATACOLUMN* c : grid->COLUMNLIST()) {
            if (!c->captionMarker()) continue;
            const QString m = c->captionMarker()->isEmpty() ? QStringLiteral("-") : *c->captionMarker();
            out += c->captionView.foreground == Qt::red ? m + u'!' : m;
        }
        return out;
    }
};

// A click flips the direction kept for that column's tag, then sorts by it. Name starts ascending,
// so one click gives Z to A with marker "6" and a second gives A to Z with "5".
TEST_F(CaveSorting, ClickSequencesReverseEachTagOnItsOwn) {
    struct Case {
        std::vector<const char*> clicks;
        const char* tag;
        QStringList names;
        const char* column;  // the sorted column
        const char* marker;
    };
    // The order ignores case: "gouffre de la Pierre" follows "Gouffre Berger", where a plain
    // character comparison would put it after "Zinzolin".
    const QStringList az{"Aven Noir", "Gouffre Berger", "gouffre de la Pierre", "Straßenhöhle", "Zinzolin"};
    QStringList za = az;
    std::reverse(za.begin(), za.end());
    const Case cases[] = {
        {{"CANAME"}, "CAVEMAINX4", za, "CANAME", "6"},
        {{"CANAME", "CANAME"}, "CAVEMAINX4", az, "CANAME", "5"},
        // Built descending: the first click turns it ascending.
        {{"CAZCOORD"},
         "CAVEMAINXK",
         {"Zinzolin", "Aven Noir", "Gouffre Berger", "Straßenhöhle", "gouffre de la Pierre"},
         "CAZCOORD",
         "5"},
        // Name keeps its own flag (left on) while Place is sorted.
        {{"CANAME", "CALOCAL", "CANAME"}, "CAVEMAINX4", az, "CANAME", "5"},
        {{"CANUMBER"},
         "CAVEMAINX1",
         {"Zinzolin", "Straßenhöhle", "gouffre de la Pierre", "Aven Noir", "Gouffre Berger"},
         "CANUMBER",
         "6"},
    };
    for (const Case& c : cases) {
        // Directions outlast a click, so a case must not inherit those of the case before. The
        // framework has already run SetUp and will run TearDown at the end, so calling them in
        // this order keeps the two paired.
        TearDown();
        SetUp();
        std::string seq;
        for (const char* k : c.clicks) {
            EXPECT_TRUE(click(k)) << k;
            seq += std::string(k) + " ";
        }
        EXPECT_EQ(tag(), QLatin1String(c.tag)) << seq;
        EXPECT_EQ(shown(), c.names) << seq;
        EXPECT_EQ(marker(c.column), QLatin1String(c.marker)) << seq;
        EXPECT_EQ(caption(c.column), QColor(Qt::red)) << seq;
        for (BDATACOLUMN* col : grid->COLUMNLIST()) {
            if (!col->captionMarker()) continue;
            // Sorting alone never reddens a footer, not even the sorted column's, so this check
            // comes before that column is skipped.
            EXPECT_EQ(col->footerView.foreground, QColor(Qt::black)) << seq << col->NAME().toStdString();
            if (col->NAME() == QLatin1String(c.column)) continue;
            EXPECT_EQ(*col->captionMarker(), QString()) << seq << col->NAME().toStdString();
            EXPECT_EQ(col->captionView.foreground, QColor(Qt::black)) << seq << col->NAME().toStdString();
        }
        EXPECT_EQ(grid->CURRENTROW(), 1) << seq;
        EXPECT_TRUE(boxes.boxes().empty()) << seq;
    }
}

TEST_F(CaveSorting, TheGridGoesToTheTopOfTheNewOrder) {
    // Starts away from the first row, so that finding row 1 current afterwards shows that the
    // click moved the grid.
    ASSERT_TRUE(grid->GOBOTTOM());
    ASSERT_TRUE(click("CANAME"));
    EXPECT_EQ(grid->CURRENTROW(), 1);
    EXPECT_EQ(server->CANAME().toString().trimmed(), QStringLiteral("Zinzolin"));
}

TEST_F(CaveSorting, UnsortableColumnsAnswer4022AndKeepOrderMarkersAndGroups) {
    // Grouping first gives the refused clicks something to lose: an order other than the default,
    // a marker, red colours and a group field.
    ASSERT_TRUE(footerClick("CALOCAL"));
    const QString before = markers();
    const QStringList rows = shown();
    for (const char* c : {"ST", "IM", "TP", "DC", "CASTATUS"}) {
        // The box list grows across clicks, and the check below expects exactly one message for
        // this column.
        boxes.clear();
        EXPECT_FALSE(click(c)) << c;
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Ooops - sorting on this column is not possible!")}) << c;
        EXPECT_EQ(boxes.boxes().front().request.caption, QStringLiteral("ERROR"));
        EXPECT_EQ(tag(), QStringLiteral("CAVEMAINX8")) << c;
        EXPECT_TRUE(grid->hasGroups()) << c;
        EXPECT_EQ(groupField, QStringLiteral("CALOCAL")) << c;
        EXPECT_EQ(markers(), before) << c;
        EXPECT_EQ(shown(), rows) << c;
    }
}

TEST_F(CaveSorting, FooterClicksGroupReplaceAndEnd) {
    // Case variants of one place make one group, headed by the first record's spelling.
    ASSERT_TRUE(footerClick("CALOCAL"));
    EXPECT_TRUE(grid->hasGroups());
    EXPECT_EQ(groupField, QStringLiteral("CALOCAL"));
    EXPECT_EQ(tag(), QStringLiteral("CAVEMAINX8"));
    EXPECT_FALSE(server->ORDERDESCEND());
    // Inside a group the caves come in name order, not record order. Aven Noir, the second record,
    // therefore leads the three Liège caves, and its spelling LIÈGE becomes the header.
    EXPECT_EQ(shown(), (QStringList{"Place : Arbas", "Place : LIÈGE"}));
    // ROWCOUNT counts the caves, not the visible rows: five here, although just two collapsed
    // headers are shown.
    EXPECT_EQ(grid->ROWCOUNT(), 5);
    EXPECT_EQ(markers(), QStringLiteral("---5!----"));  // ST Number Name Place ZCoord Region System Date
    EXPECT_EQ(footer("CALOCAL"), QColor(Qt::red));
    // Headers count from 0, so 1 opens LIÈGE, the second one, and Arbas stays collapsed.
    ASSERT_TRUE(grid->toggleGroup(1));
    EXPECT_EQ(shown(), (QStringList{"Place : Arbas", "Place : LIÈGE", "Aven Noir", "Gouffre Berger", "Zinzolin"}));

    // Another column's footer replaces the groups and moves the red caption and footer.
    ASSERT_TRUE(footerClick("CAAREA"));
    EXPECT_EQ(groupField, QStringLiteral("CAAREA"));
    EXPECT_EQ(tag(), QStringLiteral("CAVEMAINXB"));
    EXPECT_EQ(shown(), (QStringList{"Region : Causses", "Region : Pyrénées", "Region : Vercors"}));
    EXPECT_EQ(footer("CALOCAL"), QColor(Qt::black));
    EXPECT_EQ(caption("CALOCAL"), QColor(Qt::black));
    EXPECT_EQ(marker("CALOCAL"), QString());
    EXPECT_EQ(footer("CAAREA"), QColor(Qt::red));

    // The same footer again ends the groups: the order stays, its caption red with "5", footer black.
    ASSERT_TRUE(footerClick("CAAREA"));
    EXPECT_FALSE(grid->hasGroups());
    EXPECT_TRUE(groupField.isEmpty());
    EXPECT_EQ(tag(), QStringLiteral("CAVEMAINXB"));
    // Ending the groups does not flip the direction as a caption click would. The caves stay in
    // region order, by name within a region: Causses, then Pyrénées, then Vercors.
    EXPECT_FALSE(server->ORDERDESCEND());
    EXPECT_EQ(shown(),
              (QStringList{"Aven Noir", "Straßenhöhle", "gouffre de la Pierre", "Gouffre Berger", "Zinzolin"}));
    EXPECT_EQ(marker("CAAREA"), QStringLiteral("5"));
    EXPECT_EQ(caption("CAAREA"), QColor(Qt::red));
    EXPECT_EQ(footer("CAAREA"), QColor(Qt::black));
}

// Dates group by year, so 19980412 and 19981101 share the header 1998. The two caves without a
// date form a group whose year is four blanks, which follow the blank after the colon.
TEST_F(CaveSorting, HeaderTextsOfDatesAndOfACaptionEndingInABlank) {
    struct Case {
        const char* column;
        bool text;  // a text field: its stored trailing blanks are not compared
        QStringList headers;
    };
    const Case cases[] = {
        {"CAENTDATE", false, {"Date Reg :     ", "Date Reg : 1998", "Date Reg : 2003"}},
        {"CASYSTEM", true, {"System  :", "System  : Réseau A", "System  : Réseau B"}},
    };
    for (const Case& c : cases) {
        // The second case runs with the date groups still in place, so its click replaces them.
        ASSERT_TRUE(footerClick(c.column)) << c.column;
        QStringList headers;
        for (int r = 0; r < grid->gridModel()->rowCount(); ++r) {
            QString h = grid->gridModel()->index(r, 0).data().toString();
            // Trimming is for text columns alone. In the date case the blanks are part of the
            // expected value, and chopping them would turn "Date Reg :     " into "Date Reg :".
            if (c.text)
                while (h.endsWith(u' ')) h.chop(1);
            headers << h;
        }
        EXPECT_EQ(headers, c.headers) << c.column;
    }
}

TEST_F(CaveSorting, HeaderRowsAreBoldRedAndTwentyFourHigh) {
    ASSERT_TRUE(footerClick("CALOCAL"));
    const QModelIndex h = grid->gridModel()->index(0, 0);
    EXPECT_EQ(h.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(h.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(grid->rowHeight(0), 24);
    // The bold face comes from the model's font role for the header row; the grid's own font must
    // stay normal, or the cave rows would turn bold too.
    EXPECT_FALSE(grid->font().bold());
    ASSERT_TRUE(grid->toggleGroup(1));
}

TEST_F(CaveSorting, CaptionClickEndsAGroupingAndTheFooterGroupsAgainAscending) {
    ASSERT_TRUE(click("CALOCAL"));  // Place reversed
    ASSERT_TRUE(server->ORDERDESCEND());
    ASSERT_TRUE(footerClick("CALOCAL"));
    EXPECT_FALSE(server->ORDERDESCEND());  // grouped ascending whatever the tag showed before
    ASSERT_TRUE(click("CANAME"));
    EXPECT_FALSE(grid->hasGroups());
    EXPECT_TRUE(groupField.isEmpty());
    EXPECT_EQ(footer("CALOCAL"), QColor(Qt::black));
    EXPECT_EQ(marker("CALOCAL"), QString());
    // The caption click emptied groupField, so this footer click starts a new grouping. Had the
    // field still named CALOCAL, the same click would have ended the groups instead.
    ASSERT_TRUE(footerClick("CALOCAL"));
    EXPECT_TRUE(grid->hasGroups());
    EXPECT_EQ(shown(), (QStringList{"Place : Arbas", "Place : LIÈGE"}));
}

TEST_F(CaveSorting, UngroupableFootersAnswer4022AndReapplyingKeepsTheGroups) {
    ASSERT_TRUE(footerClick("CALOCAL"));
    // Being sortable is not enough to be groupable: CANUMBER, CANAME and CAZCOORD have sort tags,
    // yet their footers are refused just like ST and CASTATUS, which cannot be sorted either.
    for (const char* c : {"CANUMBER", "CANAME", "CAZCOORD", "ST", "CAOLDNR1", "CADEPTH", "CAEXPLNAME", "CASTATUS"}) {
        boxes.clear();
        EXPECT_FALSE(footerClick(c)) << c;
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Ooops - sorting on this column is not possible!")}) << c;
        EXPECT_EQ(groupField, QStringLiteral("CALOCAL")) << c;
        EXPECT_TRUE(grid->hasGroups()) << c;
    }
    // The filters re-applied: the same groups over the caves they let through.
    ASSERT_TRUE(server->SETFILTER(QStringLiteral("CAZCOORD > 20")));
    // With true, naming the column already grouped builds its groups again, where a footer click
    // on that column would end them.
    kv::cave::buildRecordGroup(*grid, *server, groupField, true, groupField);
    EXPECT_EQ(groupField, QStringLiteral("CALOCAL"));
    EXPECT_EQ(shown(), (QStringList{"Place : Arbas", "Place : LIÈGE"}));
    EXPECT_EQ(grid->ROWCOUNT(), 4);
    EXPECT_EQ(grid->CURRENTROW(), 1);
}

TEST_F(CaveSorting, EachClickReadsTheRowsOnceAndBuildsTheGroupsAtMostOnce) {
    // Order and direction change together: one reading of the rows, not one per change, and the
    // rows read are those a fresh reading gives.
    struct Case {
        bool footer;
        const char* column;
        int groupBuilds;
    };
    // The cases run in sequence on one grid, so their order matters: CALOCAL groups, CAENTDATE
    // replaces those groups, CAENTDATE again ends them without a build, and the last caption click
    // only sorts.
    const Case cases[] = {
        {false, "CANAME", 0},   {true, "CALOCAL", 1},  {true, "CAENTDATE", 1},
        {true, "CAENTDATE", 0}, {false, "CALOCAL", 0},
    };
    for (const Case& c : cases) {
        // Both counters keep running over the grid's life, so they are noted before the click and
        // only the difference is compared.
        const int rebuilds = grid->gridModel()->rebuilds(), groups = grid->gridModel()->groupBuilds();
        ASSERT_TRUE(c.footer ? footerClick(c.column) : click(c.column)) << c.column;
        EXPECT_EQ(grid->gridModel()->rebuilds() - rebuilds, 1) << c.column;
        EXPECT_EQ(grid->gridModel()->groupBuilds() - groups, c.groupBuilds) << c.column;
        EXPECT_EQ(grid->CURRENTROW(), 1) << c.column;
        // A single reading could be taken too early, before order and direction are both set.
        // Reading again with REFRESH and finding the same rows rules that out.
        const QStringList rows = shown();
        grid->REFRESH();
        EXPECT_EQ(shown(), rows) << c.column;
    }
    // The grid hears its server again once the click is over.
    EXPECT_FALSE(server->NOTIFICATIONSUSPENDED());
    // No refresh is called here: the row count can follow the filter only if the grid is notified.
    // Above 60 lie 100, 300 and 200, so three caves remain.
    ASSERT_TRUE(server->SETFILTER(QStringLiteral("CAZCOORD > 60")));
    EXPECT_EQ(grid->ROWCOUNT(), 3);
}

// Needs no grid or tables, since sortTag and groupColumn are looked up by column name alone.
TEST(CaveSortingTables, EveryDataColumnHasItsTagAndFourteenGroup) {
    int groupable = 0;
    for (const char* c :
         {"CANUMBER",  "CAZONE",     "CANAME",   "CASYSTEM",   "CADEPTH",  "CADEV",     "CALOCAL",  "CAOLDNR1",
          "CAPROVDEP", "CAAREA",     "CACYCODE", "CAPERSPECT", "CAXCOORD", "CAYCOORD",  "CACORSYS", "CAEXPLNAME",
          "CAMASSIF",  "CATYPEENTR", "CAZCOORD", "CAAUTHOR",   "CAMAP",    "CAENTDATE", "CAMODDATE"}) {
        EXPECT_FALSE(kv::cave::sortTag(QString::fromLatin1(c)).isEmpty()) << c;
        // A null result means that the column cannot be grouped.
        if (const auto* g = kv::cave::groupColumn(QString::fromLatin1(c))) {
            ++groupable;
            // The two tags must agree because ending a grouping keeps its order and marks that
            // column's caption as the sorted one.
            EXPECT_EQ(QString::fromLatin1(g->tag), kv::cave::sortTag(QString::fromLatin1(c))) << c;
        }
    }
    EXPECT_EQ(groupable, 14);
    // The lookup ignores the case of the column name. The tag comes back in mixed case, whereas
    // the fixture's tag() gives capitals, so the two do not compare equal as they stand.
    EXPECT_EQ(kv::cave::sortTag(QStringLiteral("caname")), QStringLiteral("CaveMainX4"));
    EXPECT_TRUE(kv::cave::sortTag(QStringLiteral("CAINTKEY")).isEmpty());
}

}  // namespace
