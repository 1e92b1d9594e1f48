// The stored column layout on a grid described by a small fake, checked on the order and widths it
// leaves and on the bytes of Korvella.INI.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QHash>

#include "tests/support/app_test.h"
#include "ui/columnlayout.h"
#include "ui/markercaption.h"

namespace {

// The width each column of the fake starts with. A case that expects no applied width compares
// with this value.
constexpr int kBuilt = 80;

// Stands in for the browser grid. ColumnLayout sees it only through the LayoutColumns interface,
// and the tests then read the public members to learn what it did.
class FakeGrid : public ui::LayoutColumns {
public:
    // Returned by layoutServerUsed(). With false, the restore, width and remember calls must leave
    // both grid and file alone.
    bool used = true;
    // Completes the names in the settings file, as in [ColPos_CAVEBROWSERWIN], and keeps the
    // sections of other windows apart.
    QString owner = QStringLiteral("CAVEBROWSERWIN");
    // CADEPTH is known but not opened by default.
    QStringList all{"CANUMBER", "CANAME", "ST", "CALENGTH", "CADEPTH"};
    // The display order, left to right. Opening appends to it and a user move reorders it, so the
    // order checks read this list.
    QStringList open{"CANUMBER", "CANAME", "ST", "CALENGTH"};
    // Kept for closed columns too, so a width survives closing and reopening the columns.
    QHash<QString, int> widths;
    QHash<QString, ui::MarkerCaption> captions;
    QFont font{QStringLiteral("DejaVu Sans"), 9};
    int captionHeight = 0;
    // Counts the layoutChanged() calls, which shows whether a call caused a recalculation even
    // when the order came out the same.
    int changed = 0;

    FakeGrid() {
        for (const QString& c : all) widths[c] = kBuilt;
    }
    bool layoutServerUsed() const override { return used; }
    QString layoutOwnerName() const override { return owner; }
    QStringList layoutOpenColumns() const override { return open; }
    QStringList layoutAllColumns() const override { return all; }
    int layoutColumnWidth(const QString& c) const override { return widths.value(c); }
    void setLayoutColumnWidth(const QString& c, int w) override { widths[c] = w; }
    // Only the order is dropped. A restore that closes everything must open the columns again
    // itself, or the order check finds some missing.
    void layoutCloseAll() override { open.clear(); }
    // Appends in the order given. Opening a name the grid does not know, or one already open,
    // fails the running test at once instead of leaving a doubtful list.
    void layoutOpen(const QStringList& cs) override {
        for (const QString& c : cs) {
            EXPECT_TRUE(all.contains(c)) << c.toStdString();
            EXPECT_FALSE(open.contains(c)) << c.toStdString();
            open << c;
        }
    }
    // Lower case makes the caption differ from the column name, so a mix-up of the two shows in
    // the marker test.
    QString layoutCaption(const QString& c) const override { return c.toLower(); }
    QFont layoutCaptionFont() const override { return font; }
    void setLayoutMarkerCaption(const QString& c, const ui::MarkerCaption& m) override { captions[c] = m; }
    void setLayoutCaptionHeight(int h) override { captionHeight = h; }
    void layoutChanged() override { ++changed; }

    // A column dragged by the user to another place (0-based display positions).
    void userMove(int from, int to) { open.move(from, to); }
    // Lists the open columns in display order, for example "CANUMBER=6 CANAME=120 ST=80
    // CALENGTH=44".
    QString widthList() const {
        QStringList out;
        for (const QString& c : open) out << c + u'=' + QString::number(widths.value(c));
        return out.join(u' ');
    }
};

enum class Op { Restore, Widths, Remember, Resize, Move };
// One call in a case. Resize uses column and n, Move uses n and to, and the other operations need
// op alone.
struct Step {
    Op op;
    const char* column = "";
    int n = 0;  // the new width; for Move the source position
    int to = 0;  // for Move
};

struct LayoutCase {
    const char* name;
    const char* before;  // the settings file before, lines joined by \n; nullptr for none
    // Sets both LREMEMBER switches. With false, restoring, resizing and closing write nothing, yet
    // stored widths are still applied, and reading a missing width still adds its empty entry.
    bool storing;
    bool used;
    std::vector<Step> steps;
    const char* order;  // the open columns afterwards
    // A Resize step only reports the new width to ColumnLayout and does not change the fake's own.
    // The cases with resizes therefore still expect the built widths here.
    const char* widths;  // their widths afterwards (empty: all as built)
    const char* after;  // the settings file afterwards; nullptr for none
    // Restoring a stored order counts once even if the order ends up unchanged. Storing the
    // default order, or finding an empty section, counts nothing.
    int changes;  // layout recalculations
};

// The expected files are written with bare \n for legibility, while the real file has \r\n. The
// text must hold no \r\n already, or it would become \r\r\n.
QByteArray crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }

const char* const kDefaultOrder = "CANUMBER CANAME ST CALENGTH";
// Expected when there was no file and also when the flag was 0. The blank line before the section
// is part of the compared bytes.
const char* const kStoredDefault =
    "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n"
    "\n[ColPos_CAVEBROWSERWIN]\nCANUMBER=1\nCANAME=2\nST=3\nCALENGTH=4\n";

// Together the restore cases fix the rule that the place of a line counts, not its number:
// CALENGTH=4 standing first puts CALENGTH first, while CANUMBER=4 standing first leaves CANUMBER
// first. With the flag at 1 a restore leaves the file as it was; with the flag absent or 0 it
// writes the default order.
std::vector<LayoutCase> layoutCases() {
    const Step restore{Op::Restore}, widths{Op::Widths}, remember{Op::Remember};
    return {
        {"first opening stores the default order and 1",
         nullptr,
         true,
         true,
         {restore},
         kDefaultOrder,
         "",
         kStoredDefault,
         0},
        {"first opening with widths: an empty entry per open column",
         nullptr,
         true,
         true,
         {restore, widths},
         kDefaultOrder,
         "",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n"
         "\n[ColPos_CAVEBROWSERWIN]\nCANUMBER=1\nCANAME=2\nST=3\nCALENGTH=4\n"
         "\n[ColWidth_CAVEBROWSERWIN]\nCANUMBER=\nCANAME=\nST=\nCALENGTH=\n",
         1},
        {"a default column the stored order lacks comes last",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nST=1\nCANUMBER=2\nCALENGTH=3\n",
         true,
         true,
         {restore},
         "ST CANUMBER CALENGTH CANAME",
         "",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nST=1\nCANUMBER=2\nCALENGTH=3\n",
         1},
        {"an unknown stored name is skipped, a known closed one opened, case ignored",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n"
         "[ColPos_CAVEBROWSERWIN]\nCAGONE=1\ncaname=2\nCADEPTH=3\nCANUMBER=4\nST=5\nCALENGTH=6\n",
         true,
         true,
         {restore},
         "CANAME CADEPTH CANUMBER ST CALENGTH",
         "",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n"
         "[ColPos_CAVEBROWSERWIN]\nCAGONE=1\ncaname=2\nCADEPTH=3\nCANUMBER=4\nST=5\nCALENGTH=6\n",
         1},
        {"an empty section with 1 keeps the default and redraws nothing",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\n",
         true,
         true,
         {restore},
         kDefaultOrder,
         "",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\n",
         0},
        {"0 by hand: the default order replaces the stored one",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=0\n[ColPos_CAVEBROWSERWIN]\nCALENGTH=1\nST=2\nCANAME=3\nCANUMBER=4\n",
         true,
         true,
         {restore},
         kDefaultOrder,
         "",
         kStoredDefault,
         0},
        {"values edited by hand change nothing",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nCANUMBER=4\nCANAME=3\nST=2\nCALENGTH=1\n",
         true,
         true,
         {restore},
         kDefaultOrder,
         "",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nCANUMBER=4\nCANAME=3\nST=2\nCALENGTH=1\n",
         1},
        {"lines moved by hand change the order",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nCALENGTH=4\nCANUMBER=1\nST=3\nCANAME=2\n",
         true,
         true,
         {restore},
         "CALENGTH CANUMBER ST CANAME",
         "",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nCALENGTH=4\nCANUMBER=1\nST=3\nCANAME=2\n",
         1},
        {"widths 0, 5, empty and missing stay as built; a closed column is not read",
         "[ColWidth_CAVEBROWSERWIN]\nCANUMBER=0\nCANAME=5\nST=\nCADEPTH=6\n",
         false,
         true,
         {widths},
         kDefaultOrder,
         "",
         "[ColWidth_CAVEBROWSERWIN]\nCANUMBER=0\nCANAME=5\nST=\nCADEPTH=6\nCALENGTH=\n",
         1},
        {"a width of 6 is applied, a leading number read",
         "[ColWidth_CAVEBROWSERWIN]\nCANUMBER=6\nCANAME=120px\nST=x7\nCALENGTH= 44 \n",
         false,
         true,
         {widths},
         kDefaultOrder,
         "CANUMBER=6 CANAME=120 ST=80 CALENGTH=44",
         "[ColWidth_CAVEBROWSERWIN]\nCANUMBER=6\nCANAME=120px\nST=x7\nCALENGTH= 44 \n",
         1},
        {"two resizes of a column leave one entry, the last, standing last",
         "[ColWidth_CAVEBROWSERWIN]\nCANUMBER=\nCANAME=\nST=\n",
         true,
         true,
         {{Op::Resize, "CANUMBER", 50}, {Op::Resize, "ST", 30}, {Op::Resize, "CANUMBER", 70}},
         kDefaultOrder,
         "",
         "[ColWidth_CAVEBROWSERWIN]\nCANAME=\nST=30\nCANUMBER=70\n",
         0},
        {"a user move stored at closing, the section written again whole",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nCAGONE=1\nST=2\n"
         "[ColPos_OTHERWIN]\nA=1\n",
         true,
         true,
         {restore, {Op::Move, "", 0, 3}, remember},
         "CANUMBER CANAME CALENGTH ST",
         "",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_OTHERWIN]\nA=1\n"
         "\n[ColPos_CAVEBROWSERWIN]\nCANUMBER=1\nCANAME=2\nCALENGTH=3\nST=4\n",
         1},
        {"storing off writes nothing at resize, move and close",
         nullptr,
         false,
         true,
         {restore, {Op::Resize, "CANAME", 120}, {Op::Move, "", 0, 2}, remember},
         "CANAME ST CANUMBER CALENGTH",
         "",
         nullptr,
         0},
        {"no server in use: nothing restored, applied or stored",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nST=1\n"
         "[ColWidth_CAVEBROWSERWIN]\nST=40\n",
         true,
         false,
         {restore, widths, remember},
         kDefaultOrder,
         "",
         "[Defaults]\nRestoreColPosAtNextStart_CAVEBROWSERWIN=1\n[ColPos_CAVEBROWSERWIN]\nST=1\n"
         "[ColWidth_CAVEBROWSERWIN]\nST=40\n",
         0},
    };
}

using ColumnLayoutTest = kvtest::AppObjectTest;

TEST_F(ColumnLayoutTest, CasesLeaveOrderWidthsAndFileBytes) {
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so nothing written by the one before can leak into its
        // bytes.
        QFile::remove(iniPath());
        if (c.before) writeIni(c.before);
        FakeGrid grid;
        grid.used = c.used;
        // A new layout and grid per case, so no order, width or counter carries over.
        ui::ColumnLayout layout(grid);
        // One flag drives both switches; no case stores positions without widths or the reverse.
        layout.LREMEMBERCOLPOS = layout.LREMEMBERCOLWIDTHS = c.storing;
        for (const Step& s : c.steps) {
            switch (s.op) {
                case Op::Restore: layout.RESTORECOLUMNPOSITIONS(); break;
                case Op::Widths: layout.SETINIWIDTHALLCOLUMNS(); break;
                case Op::Remember: layout.REMEMBERCOLUMNPOSITIONS(); break;
                // The call must return true even when storing is off and nothing is written.
                case Op::Resize: EXPECT_TRUE(layout.COLUMNRESIZE(QString::fromLatin1(s.column), s.n)); break;
                // The move happens on the grid alone, without telling the layout, so only a later
                // Remember can store it. With ST CANUMBER CANAME CALENGTH restored, moving 0 to 3
                // gives CANUMBER CANAME CALENGTH ST.
                case Op::Move: grid.userMove(s.n, s.to); break;
            }
        }
        EXPECT_EQ(grid.open.join(u' ').toStdString(), c.order);
        // An empty string stands for "all as built", so each open column is compared with kBuilt.
        // That includes CADEPTH in the case that opens it.
        if (*c.widths) EXPECT_EQ(grid.widthList().toStdString(), c.widths);
        else
            for (const QString& col : grid.open) EXPECT_EQ(grid.widths.value(col), kBuilt) << col.toStdString();
        EXPECT_EQ(grid.changed, c.changes);
        // The whole file is compared byte for byte, so order, blank lines and the spelling of
        // names count. With nullptr the file must not exist at all; an empty one would fail.
        if (c.after) EXPECT_EQ(iniBytes().toStdString(), crlf(c.after).toStdString());
        else EXPECT_FALSE(QFile::exists(iniPath()));
    }
}

// GETINIWIDTH returns the number as it stands: "42px" gives 42, " 130 " gives 130, "abc" gives 0
// and "-3" stays negative. The rule that widths up to 5 are not applied shows only in
// SETINIWIDTHALLCOLUMNS.
TEST_F(ColumnLayoutTest, GetIniWidthReadsTheLeadingNumber) {
    writeIni("[ColWidth_CAVEBROWSERWIN]\nEMPTY=\nWORD=abc\nPLAIN=42\nPX=42px\nNEG=-3\nWIDE= 130 \n");
    FakeGrid grid;
    ui::ColumnLayout layout(grid);
    // The names need not be columns of the grid. "px" finding the entry PX shows that case is
    // ignored.
    const std::pair<const char*, int> cases[] = {{"", 0},       {"   ", 0}, {"MISSING", 0}, {"EMPTY", 0}, {"WORD", 0},
                                                 {"PLAIN", 42}, {"px", 42}, {"NEG", -3},    {"WIDE", 130}};
    for (const auto& [name, width] : cases) EXPECT_EQ(layout.GETINIWIDTH(QString::fromLatin1(name)), width) << name;
    // The read of a missing entry creates it empty; a blank name reads nothing.
    EXPECT_EQ(iniBytes().toStdString(),
              crlf("[ColWidth_CAVEBROWSERWIN]\nEMPTY=\nWORD=abc\nPLAIN=42\nPX=42px\nNEG=-3\nWIDE= 130 \nMISSING=\n")
                  .toStdString());
}

TEST_F(ColumnLayoutTest, CurrentActionFramesTheBaseHandler) {
    FakeGrid grid;
    ui::ColumnLayout layout(grid);
    // Qt treats a null and an empty string as equal, so either one passes as "no action".
    EXPECT_EQ(layout.CURRENTACTION(), QString());
    QString seen;
    // The lambda plays the base handler. It reads the action while the call is running, and the
    // next checks see the value inside and after it.
    layout.MOUSEBUTTONDOWN([&] { seen = layout.CURRENTACTION(); });
    EXPECT_EQ(seen, QStringLiteral("MOUSE"));
    EXPECT_EQ(layout.CURRENTACTION(), QString());
    layout.KEYDOWN([&] { seen = layout.CURRENTACTION(); });
    EXPECT_EQ(seen, QStringLiteral("KEYBOARD"));
    EXPECT_EQ(layout.CURRENTACTION(), QString());
    // A handler that throws leaves no action behind.
    EXPECT_THROW(layout.KEYDOWN([] { throw std::runtime_error("base"); }), std::runtime_error);
    EXPECT_EQ(layout.CURRENTACTION(), QString());
}

TEST_F(ColumnLayoutTest, SortMarkersSplitEveryCaptionAndRaiseTheRow) {
    FakeGrid grid;
    ui::ColumnLayout layout(grid);
    layout.MAKESORTMARKERS();
    // Measured with the font the fake hands out, so the expected sizes follow whatever font the
    // machine really supplies.
    const QFontMetrics fm(grid.font);
    ASSERT_EQ(grid.captions.size(), grid.all.size());  // the closed column too
    for (const QString& c : grid.all) {
        const ui::MarkerCaption& m = grid.captions[c];
        // The width is that of the lower-case caption, the text the fake returns, not of the
        // column name.
        const int w = fm.horizontalAdvance(c.toLower()), h = fm.height();
        EXPECT_EQ(m.text, c.toLower());
        EXPECT_EQ(m.textPart, QRect(0, 0, w, h)) << c.toStdString();
        // The marker starts 5 pixels above the lower edge of the text and is 18 high, so it ends
        // 13 below it. With a text height of 15 it runs from 10 to 28, and 28 is also the row
        // height expected below.
        EXPECT_EQ(m.markerPart, QRect(0, h - 5, 13, 18)) << c.toStdString();
        // No column is sorted yet: the place and the font are prepared, but the marker text stays
        // empty.
        EXPECT_EQ(m.marker, QString());
        EXPECT_EQ(m.markerFont.family(), QStringLiteral("Marlett"));
    }
    EXPECT_EQ(grid.captionHeight, fm.height() + 13);
    // One recalculation for the whole grid, not one per caption.
    EXPECT_EQ(grid.changed, 1);
    EXPECT_FALSE(QFile::exists(iniPath()));
}

}  // namespace
