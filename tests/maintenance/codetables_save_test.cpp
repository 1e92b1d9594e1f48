// The detail dialogs' saves and the grid's in-place edits: new codes, duplicates (also typed in
// lower case with a leading blank), blank fields, a value the field cannot hold, a record locked
// elsewhere, two programs adding one code, and the codes reaching the cave fields' choice lists.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>

#include <cstdio>
#include <thread>

#include "cavetable/cavebrowserwin.h"
#include "codetables_fixture.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "ui/gridmodel.h"
#include "ui/kelsinglelineedit.h"
#include "ui/numbersle.h"

namespace {

using codestest::codesOf;
using codestest::CodeTableTest;
using codestest::Kind;
using codestest::liveRecords;

const QString kLocked = QStringLiteral("Cannot lock this record");

struct NewCodeCase {
    const char* name;
    Kind kind;
    const char* typedCode;  // typed key by key: the edit turns letters into capitals
    const char* description;
    std::vector<int> boxes;  // text numbers; 0: the duplicate test's open failure
    bool saved;
    const char* storedCode;
    const char* storedDescription;
};

const NewCodeCase kNewCodes[] = {
    {"country added", Kind::Countries, "de", "  Germany ", {}, true, "DE", "GERMANY"},
    {"exact duplicate", Kind::Countries, "BE", "Belgium again", {4083}, false, nullptr, nullptr},
    {"lower case with a leading blank", Kind::Countries, " b", "B", {}, true, "B", "B"},
    {"entrance type in lower case, leading blank",
     Kind::EntranceTypes,
     " shaft",
     "Shaft",
     {4083},
     false,
     nullptr,
     nullptr},
    {"entrance type added", Kind::EntranceTypes, " chimney ", " Chimney ", {}, true, "CHIMNEY", "Chimney"},
    {"coordinate system duplicate in lower case",
     Kind::CoordinateSystems,
     "utm31",
     "x",
     {4083},
     false,
     nullptr,
     nullptr},
    {"perspective added", Kind::Perspectives, "fair", "Fair", {}, true, "FAIR", "Fair"},
    {"blank code and description", Kind::Countries, "", "", {4081, 4089}, false, nullptr, nullptr},
    {"blank code, description of blanks", Kind::Perspectives, "   ", "   ", {4081, 4084}, false, nullptr, nullptr},
    {"description of blanks", Kind::EntranceTypes, "CRACK", "  ", {4084}, false, nullptr, nullptr},
};

TEST_F(CodeTableTest, NewCodesAreCheckedTrimmedAndStoredOnce) {
    for (const NewCodeCase& c : kNewCodes) {
        SCOPED_TRACE(c.name);
        makeTables();
        const kv::codes::Member& m = kv::codes::member(c.kind);
        const std::vector<std::string> before = codesOf(c.kind);
        script.clear();
        auto w = openList(c.kind);
        ASSERT_TRUE(w->opened());
        DialogRun run;
        onDetail(run, [&](kv::CodeDetailDialog& d) {
            EXPECT_TRUE(d.ODCSLECODE->isEnabled());
            EXPECT_TRUE(d.ODCSLECODE->text().isEmpty());
            QTest::keyClicks(d.ODCSLECODE, QString::fromLatin1(c.typedCode));
            EXPECT_EQ(d.ODCSLECODE->text(), QString::fromLatin1(c.typedCode).toUpper());
            d.ODCSLEDESCR->setTEXTVALUE(QString::fromLatin1(c.description));
        });
        w->PBINSERT();
        std::vector<QString> expected;
        for (int t : c.boxes) expected.push_back(KELTXT(t));
        EXPECT_EQ(run.boxes, expected);
        EXPECT_EQ(run.closed, c.saved);
        EXPECT_FALSE(w->LNEWRECORD);
        const std::vector<std::string> after = codesOf(c.kind);
        if (!c.saved) {
            EXPECT_EQ(after, before);
            // The dialog kept what was typed.
            EXPECT_EQ(run.codeText, QString::fromLatin1(c.typedCode).toUpper());
            continue;
        }
        ASSERT_EQ(after.size(), before.size() + 1);
        const codestest::Record added = liveRecords(m.tableFile).back();
        EXPECT_EQ(added.at(m.codeField), c.storedCode);
        EXPECT_EQ(added.at(m.descriptionField), c.storedDescription);
        EXPECT_EQ(added.at(m.flagField), "F");
        // The list stands on the new code.
        EXPECT_EQ(w->codeServer()->FIELDGET(QString::fromLatin1(m.codeField)).toString().trimmed(),
                  QLatin1String(c.storedCode));
        EXPECT_EQ(w->grid()->ROWCOUNT(), int(after.size()));
    }
}

// An existing code: its code edit disabled, the description and flag written trimmed, the code
// itself never rewritten and no duplicate test.
TEST_F(CodeTableTest, AnExistingCodeIsRewrittenInPlace) {
    kvtest::CodeTables codes;
    codes.coordinateSystems = {{"utm31", "lower case from another tool"}, {"UTM31", "UTM 31"}};
    makeTables(kvtest::numberedCaves(1), codes);
    auto w = openList(Kind::CoordinateSystems);
    ASSERT_TRUE(w->opened());
    DialogRun run;
    onDetail(run, [&](kv::CodeDetailDialog& d) {
        EXPECT_FALSE(d.ODCSLECODE->isEnabled());
        EXPECT_EQ(d.ODCSLECODE->text(), QStringLiteral("UTM31"));
        d.ODCSLEDESCR->setTEXTVALUE(QStringLiteral("  Universal 31  "));
        d.ODCCHBDEACT->setChecked(true);
        d.ODCSLECONVCDE->setTEXTVALUE(QStringLiteral(" utm "));
        d.ODCSLEINDEX->setTEXTVALUE(QStringLiteral("31"));
    });
    // Code order: capitals first.
    w->grid()->GOTOP();
    w->CELLDOUBLECLICK(nullptr);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(run.closed);
    const auto rows = liveRecords("CORSYS");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at("CSCODE"), "UTM31");
    EXPECT_EQ(rows[1].at("CSDESCFR"), "Universal 31");
    EXPECT_EQ(rows[1].at("CSDEACT"), "T");
    EXPECT_EQ(rows[1].at("CSCONVCDE"), "utm");
    EXPECT_EQ(rows[1].at("CSINDEX"), "31");
    EXPECT_EQ(rows[0].at("CSCODE"), "utm31");
}

// Add, then Close without saving: nothing written, LNEWRECORD FALSE again; the list stays where it
// was and a caption click does not re-sort it.
TEST_F(CodeTableTest, AddThenCloseWritesNothing) {
    makeTables();
    auto w = openList(Kind::EntranceTypes);
    ASSERT_TRUE(w->opened());
    w->grid()->GOBOTTOM();
    const int at = w->codeServer()->RECNO();
    DialogRun run;
    onDetail(
        run,
        [&](kv::CodeDetailDialog& d) {
            d.ODCSLECODE->setTEXTVALUE(QStringLiteral("CRACK"));
            d.ODCSLEDESCR->setTEXTVALUE(QStringLiteral("Crack"));
            EXPECT_TRUE(d.ENDWINDOW());
        },
        false);
    w->PBINSERT();
    EXPECT_TRUE(run.closed);
    EXPECT_FALSE(w->LNEWRECORD);
    EXPECT_EQ(codesOf(Kind::EntranceTypes).size(), 4u);
    EXPECT_EQ(w->codeServer()->RECNO(), at);
    QStringList before, after;
    auto* model = w->grid()->gridModel();
    for (int r = 0; r < w->grid()->ROWCOUNT(); ++r) before << model->index(r, 1).data().toString();
    emit w->grid()->horizontalHeader()->sectionClicked(1);
    for (int r = 0; r < w->grid()->ROWCOUNT(); ++r) after << model->index(r, 1).data().toString();
    EXPECT_EQ(after, before);
}

// A zone the field cannot hold: refused in the dialog and in the grid, the old value kept; the
// engine never writes asterisks.
TEST_F(CodeTableTest, AZoneOfOneThousandIsRefused) {
    makeTables();
    auto w = openList(Kind::CoordinateSystems);
    ASSERT_TRUE(w->opened());
    KELBROWSER& g = *w->grid();
    auto* model = g.gridModel();
    const int zone = 4;
    ASSERT_EQ(g.COLUMNOPENLIST()[zone]->NAME(), QStringLiteral("CSINDEX"));
    ASSERT_TRUE(model->setData(model->index(0, zone), QStringLiteral("7"), Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(0, zone), QStringLiteral(""), Qt::EditRole));
    EXPECT_EQ(liveRecords("CORSYS")[0].at("CSINDEX"), "0");
    ASSERT_TRUE(model->setData(model->index(0, zone), QStringLiteral(" 12 "), Qt::EditRole));
    EXPECT_FALSE(model->setData(model->index(0, zone), QStringLiteral("1000"), Qt::EditRole));
    EXPECT_FALSE(model->setData(model->index(0, zone), QStringLiteral("x"), Qt::EditRole));
    ASSERT_EQ(script.boxes().size(), 2u);
    EXPECT_TRUE(script.boxes()[0].request.text.startsWith(KELTXT(4070)));
    EXPECT_EQ(liveRecords("CORSYS")[0].at("CSINDEX"), "12");
    EXPECT_EQ(model->index(0, zone).data().toString().trimmed(), QStringLiteral("12"));
    // The converter code keeps its case in place too; one the code page cannot hold is refused.
    ASSERT_TRUE(model->setData(model->index(0, 3), QStringLiteral("Lb72"), Qt::EditRole));
    EXPECT_EQ(liveRecords("CORSYS")[0].at("CSCONVCDE"), "Lb72");
    EXPECT_FALSE(model->setData(model->index(0, 3), QStringLiteral("Lb\u2713"), Qt::EditRole));
    EXPECT_FALSE(model->setData(model->index(0, 3), QStringLiteral("ABCDEFGHIJKLMNOP"), Qt::EditRole));
    EXPECT_EQ(liveRecords("CORSYS")[0].at("CSCONVCDE"), "Lb72");
    EXPECT_EQ(script.boxes().size(), 4u);

    script.clear();
    DialogRun run;
    onDetail(run, [&](kv::CodeDetailDialog& d) { d.ODCSLEINDEX->setTEXTVALUE(QStringLiteral("1000")); });
    g.GOTOP();
    w->CELLDOUBLECLICK(nullptr);
    EXPECT_EQ(run.boxes.size(), 1u);
    EXPECT_FALSE(run.closed);
    EXPECT_EQ(liveRecords("CORSYS")[0].at("CSINDEX"), "12");
    EXPECT_EQ(codestest::liveRecords("CORSYS")[0].at("CSDESCFR"), "Lambert 72");
}

// A record another handle holds: "Cannot lock this record", the dialog stays open with what was
// typed, nothing written; the same for the check box in the grid.
TEST_F(CodeTableTest, ARefusedLockKeepsTheDialogOpen) {
    makeTables();
    auto w = openList(Kind::Countries);
    ASSERT_TRUE(w->opened());
    xb::Table other("countries", {xb::OpenMode::Shared});
    ASSERT_TRUE(other.used());
    w->grid()->GOTOP();
    ASSERT_TRUE(other.rlock(uint32_t(w->codeServer()->RECNO())));
    DialogRun run;
    onDetail(run, [&](kv::CodeDetailDialog& d) { d.ODCSLEDESCR->setTEXTVALUE(QStringLiteral("Changed")); });
    w->CELLDOUBLECLICK(nullptr);
    EXPECT_EQ(run.boxes, std::vector<QString>{kLocked});
    EXPECT_FALSE(run.closed);
    EXPECT_EQ(liveRecords("countries")[0].at("CYDESCR"), "Belgium");

    script.clear();
    auto* model = w->grid()->gridModel();
    EXPECT_FALSE(model->setData(model->index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(boxTexts(), std::vector<QString>{kLocked});
    EXPECT_EQ(liveRecords("countries")[0].at("CYDEACT"), "F");
    EXPECT_EQ(model->index(0, 2).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Delete asks, finds the code unused, and is refused the lock: the code stays.
    script.clear();
    script.answer(winlib::BoxYes);
    w->grid()->GOTOP();
    w->PBDELETE();
    EXPECT_EQ(boxTexts(), (std::vector<QString>{KELTXT(4087), kLocked}));
    EXPECT_EQ(codesOf(Kind::Countries).size(), 3u);

    other.unlock();
    script.clear();
    EXPECT_TRUE(model->setData(model->index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(liveRecords("countries")[0].at("CYDEACT"), "T");
}

// The duplicate test's table that cannot be opened: its name and 4082, nothing written, open.
TEST_F(CodeTableTest, TheDuplicateTestsTableMissingEndsTheSave) {
    makeTables();
    auto w = openList(Kind::EntranceTypes);
    ASSERT_TRUE(w->opened());
    // The index file goes: the second server cannot select its order.
    for (const QString& f : QDir(dbf).entryList(QDir::Files))
        if (f.compare(QStringLiteral("TypeEntr.cdx"), Qt::CaseInsensitive) == 0) {
            ASSERT_TRUE(QFile::remove(dbf + f));
        }
    DialogRun run;
    onDetail(run, [&](kv::CodeDetailDialog& d) {
        d.ODCSLECODE->setTEXTVALUE(QStringLiteral("NEW"));
        d.ODCSLEDESCR->setTEXTVALUE(QStringLiteral(""));
    });
    w->PBINSERT();
    EXPECT_EQ(run.boxes, std::vector<QString>{QStringLiteral("TypeEntr.DBF ") + KELTXT(4082)});
    EXPECT_FALSE(run.closed);
    EXPECT_EQ(codesOf(Kind::EntranceTypes).size(), 4u);
}

// `--kv-child add-code TABLEFOLDER CODE`: adds the country under the table's append lock; exit 0
// written, 3 duplicate, other numbers a failure.
int addCodeChild(int argc, char** argv) {
    if (argc < 3) return 2;
    xb::settings().defaultFolder = std::string(argv[1]);
    const kv::codes::Member& m = kv::codes::member(Kind::Countries);
    std::unique_ptr<DBSERVER> s = kv::codes::openServer(m);
    if (!s->USED()) return 4;
    std::printf("open\n");
    std::fflush(stdout);
    const kv::codes::Outcome o = kv::codes::addCode(
        *s, m, {{"CYCODE", QString::fromLatin1(argv[2])}, {"CYDESCR", QStringLiteral("CHILD")}, {"CYDEACT", false}});
    return o == kv::codes::Outcome::Written ? 0 : o == kv::codes::Outcome::Duplicate ? 3 : 5;
}
const kvtest::ChildCommand kAddCode("add-code", addCodeChild);

// Two programs adding one code at once: the one that waits for the append lock sees the other's
// code and is refused as a duplicate; the code is stored once.
TEST_F(CodeTableTest, TwoProgramsAddingOneCodeStoreItOnce) {
    makeTables();
    const kv::codes::Member& m = kv::codes::member(Kind::Countries);
    std::unique_ptr<DBSERVER> mine = kv::codes::openServer(m);
    ASSERT_TRUE(mine->USED());
    ASSERT_TRUE(mine->table().lockAppend());
    QProcess child;
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--kv-child"), QStringLiteral("add-code"), dbf, QStringLiteral("DE")});
    ASSERT_TRUE(child.waitForReadyRead(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(kv::codes::addCode(*mine, m, {{"CYCODE", QStringLiteral("DE")}, {"CYDESCR", QStringLiteral("PARENT")}}),
              kv::codes::Outcome::Written);
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitCode(), 3);
    int stored = 0;
    for (const auto& r : liveRecords("countries")) stored += r.at("CYCODE") == "DE";
    EXPECT_EQ(stored, 1);

    // Without the race the other program adds its own code.
    QProcess second;
    second.start(QStringLiteral("/proc/self/exe"),
                 {QStringLiteral("--kv-child"), QStringLiteral("add-code"), dbf, QStringLiteral("NL")});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(codesOf(Kind::Countries).size(), 5u);
}

// A code added and one deactivated in place reach the choice lists when the cave table window
// next opens.
TEST_F(CodeTableTest, CodesReachTheChoiceListsAtTheNextOpening) {
    makeTables();
    auto w = openList(Kind::Countries);
    ASSERT_TRUE(w->opened());
    DialogRun run;
    onDetail(run, [&](kv::CodeDetailDialog& d) {
        d.ODCSLECODE->setTEXTVALUE(QStringLiteral("DE"));
        d.ODCSLEDESCR->setTEXTVALUE(QStringLiteral("Germany"));
    });
    w->PBINSERT();
    ASSERT_TRUE(run.closed);
    auto* model = w->grid()->gridModel();
    int fr = -1;
    for (int r = 0; r < w->grid()->ROWCOUNT(); ++r)
        if (model->index(r, 0).data().toString().trimmed() == QStringLiteral("FR")) fr = r;
    ASSERT_GE(fr, 0);
    ASSERT_TRUE(model->setData(model->index(fr, 2), Qt::Checked, Qt::CheckStateRole));

    QStringList codes;
    {
        CAVEBROWSERWIN browser(nullptr);
        browser.ensurePostInit();
        for (const auto& [text, code] : KELAPPOBJ()->GLOACBCACYCODEACTIVE) codes << code.trimmed();
    }
    EXPECT_TRUE(codes.contains(QStringLiteral("DE")));
    EXPECT_TRUE(codes.contains(QStringLiteral("BE")));
    EXPECT_FALSE(codes.contains(QStringLiteral("FR")));
    EXPECT_FALSE(codes.contains(QStringLiteral("XX")));
}

}  // namespace
