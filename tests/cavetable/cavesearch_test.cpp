// Quick positioning: the grid goes to the first cave whose number or name begins with the text,
// through a second server with the grid's filter; what the grid does not show gives 4039.
#include "cavegrid_fixture_test.h"

#include <QLineEdit>

#include "cavetable/cavesearch.h"

namespace {

using cavetest::Cave;
using cavetest::cave;
using kv::cave::SeekResult;

// Record n is entry n of this list, and the numbers are deliberately out of key order: "12" is
// record 3 but sorts ahead of "120" (record 1) and "12A" (record 2). A search that walked records
// instead of the index would stop at the wrong cave. Three names share the beginning GOUFFRE in
// different letter cases, so name searches have to fold case and pick by key order.
const std::vector<Cave>& caves() {
    static const std::vector<Cave> all = {
        cave("120", "Aven Noir", "Causses", 0, "", 0, ""),
        cave("12A", "gouffre de la Pierre", "Arbas", 0, "", 0, ""),
        cave("12", "Gouffre Berger", "Vercors", 0, "", 0, ""),
        cave("30", "Straßenhöhle", "Arbas", 0, "", 0, ""),
        cave("7", "GOUFFRE Zéro", "Causses", 0, "", 0, ""),
    };
    return all;
}

// Each test starts with the grid on its bottom row, cave 7 "GOUFFRE Zéro", so a search that hits
// another cave must visibly move the grid, and one that fails or is skipped must leave that name
// current.
class CaveSearch : public cavetest::CaveGridTest {
protected:
    void SetUp() override {
        cavetest::CaveGridTest::SetUp();
        open(caves());
        grid->GOBOTTOM();
    }
    // The second server lives only for this call, so every search opens the table anew and takes
    // over whatever filter the grid's server has at that moment. The edit's name decides the index
    // tag that is searched.
    SeekResult seek(const char* edit, const char* text) {
        CAVEMAINSRV second;
        return kv::cave::quickPosition(*grid, second, kv::cave::searchTag(QString::fromLatin1(edit)),
                                       QString::fromUtf8(text));
    }
    QString current() const { return server->CANAME().toString().trimmed(); }
};

TEST_F(CaveSearch, FindsTheFirstKeyThatBeginsWithTheText) {
    struct Case {
        const char* edit;
        const char* text;
        const char* cave;  // the grid's cave afterwards
    };
    const Case cases[] = {
        {"SLEPOSCANUMBER", "12", "Gouffre Berger"},  // a blank sorts before 0 and A
        {"SLEPOSCANUMBER", "120", "Aven Noir"},
        {"SLEPOSCANUMBER", "12a", "gouffre de la Pierre"},
        {"SLEPOSCANAME", "GOUF", "Gouffre Berger"},  // GOUFFRE B < GOUFFRE D < GOUFFRE Z
        {"SLEPOSCANAME", "gOuFfRe d", "gouffre de la Pierre"},
        {"SLEPOSCANAME", "gouffre zé", "GOUFFRE Zéro"},  // accented letters by the engine's table
        {"SLEPOSCANAME", "  straß  ", "Straßenhöhle"},  // sharp s stays, as in UPPER(CANAME)
        // Longer than the number: the name follows the ten characters of the number.
        {"SLEPOSCANUMBER", "30        STRA", "Straßenhöhle"},
    };
    for (const Case& c : cases) {
        // Back to cave 7, so that a hit left over from the previous case can't pass for a new one.
        grid->GOBOTTOM();
        EXPECT_EQ(seek(c.edit, c.text), SeekResult::Found) << c.text;
        EXPECT_EQ(current(), QString::fromUtf8(c.cave)) << c.text;
        // CURRENTROW counts from 1 and recnoAt from 0, hence the - 1. The highlighted row and the
        // server's record must be the same cave.
        EXPECT_EQ(grid->recnoAt(grid->CURRENTROW() - 1), server->RECNO()) << c.text;
    }
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(kv::cave::searchKey(QStringLiteral(" straße ")), QStringLiteral("STRAßE"));
}

// Blank text is skipped for either edit; the last pair has usable text but an edit name that
// stands for no search. Skipping shows no box, unlike a search that finds nothing.
TEST_F(CaveSearch, BlankTextsAndOtherEditsDoNothing) {
    for (const auto& [edit, text] :
         {std::pair{"SLEPOSCANAME", ""}, {"SLEPOSCANAME", "    "}, {"SLEPOSCANUMBER", " "}, {"SLEOTHER", "12"}}) {
        EXPECT_EQ(seek(edit, text), SeekResult::Skipped) << edit << "'" << text << "'";
        EXPECT_EQ(current(), QStringLiteral("GOUFFRE Zéro"));
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(CaveSearch, WhatTheGridDoesNotShowIsNothingFound) {
    struct Case {
        const char* what;
        // Runs after the fixture is rebuilt, so it reaches the new server through this; a server
        // pointer captured when the table of cases is built would dangle.
        std::function<void()> narrow;
        const char* edit;
        const char* text;
    };
    const Case cases[] = {
        {"no such key", [] {}, "SLEPOSCANAME", "GROTTE"},
        {"hidden by the filter", [this] { server->SETFILTER(QStringLiteral("CALOCAL = 'Arbas'")); }, "SLEPOSCANUMBER",
         "120"},
        {"outside the super search",
         [this] {
             // Records 2 and 4 are the two Arbas caves; "GOUFFRE B" matches only record 3.
             server->setRECORDFILTER(std::vector<int>{2, 4});
         },
         "SLEPOSCANAME", "GOUFFRE B"},
    };
    for (const Case& c : cases) {
        // Rebuilds the table, server and grid, so one case's filter doesn't carry over into the
        // next.
        TearDown();
        SetUp();
        c.narrow();
        grid->REFRESH();
        grid->GOBOTTOM();
        const QString before = current();
        EXPECT_EQ(seek(c.edit, c.text), SeekResult::NotFound) << c.what;
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.what;
        EXPECT_EQ(boxes.boxes()[0].request.text, QStringLiteral("Nothing found!")) << c.what;
        EXPECT_EQ(boxes.boxes()[0].request.owner, owner.get()) << c.what;
        EXPECT_EQ(current(), before) << c.what;
        // The box script is a fixture member that TearDown leaves alone; without this the next
        // case would count two boxes.
        boxes.clear();
    }
    // The filter is copied: a cave it lets through is found.
    server->SETFILTER(QStringLiteral("CALOCAL = 'Arbas'"));
    grid->REFRESH();
    // "12" (Vercors) and "120" (Causses) come first in key order but are filtered out, so the hit
    // is "12A".
    EXPECT_EQ(seek("SLEPOSCANUMBER", "12"), SeekResult::Found);
    EXPECT_EQ(current(), QStringLiteral("gouffre de la Pierre"));
}

TEST_F(CaveSearch, TheEditsTextIsTrimmedWhateverTheResult) {
    QLineEdit edit(owner.get());
    edit.setObjectName(QStringLiteral("SLEPOSCANAME"));
    edit.show();
    edit.setText(QStringLiteral("  gouffre d  "));
    EXPECT_EQ(kv::cave::SLESEARCH(*grid, edit), SeekResult::Found);
    EXPECT_EQ(edit.text(), QStringLiteral("gouffre d"));
    EXPECT_EQ(current(), QStringLiteral("gouffre de la Pierre"));

    edit.setText(QStringLiteral(" grotte "));
    EXPECT_EQ(kv::cave::SLESEARCH(*grid, edit), SeekResult::NotFound);
    EXPECT_EQ(edit.text(), QStringLiteral("grotte"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Nothing found!")});
    // The failed search leaves the grid on the cave of the previous hit, not on the bottom row.
    EXPECT_EQ(current(), QStringLiteral("gouffre de la Pierre"));
}

TEST_F(CaveSearch, AMissingTableIsReportedByItsServerName) {
    QLineEdit edit(owner.get());
    edit.setObjectName(QStringLiteral("SLEPOSCANUMBER"));
    edit.setText(QStringLiteral("12"));
    // Set only after the fixture has opened its own server, so just the search's second server
    // fails to open. The guard puts the folder back at the end of the test.
    xb::SettingGuard<std::string> elsewhere{xb::settings().defaultFolder, dir.path().toStdString() + "/missing/"};
    EXPECT_EQ(kv::cave::SLESEARCH(*grid, edit), SeekResult::NoServer);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].request.text.startsWith(QStringLiteral("Error description: ")));
    EXPECT_TRUE(boxes.boxes()[0].request.text.endsWith(QStringLiteral("Can't open a file!CAVEMAINSRV.DBF")));
    EXPECT_EQ(current(), QStringLiteral("GOUFFRE Zéro"));
}

}  // namespace
