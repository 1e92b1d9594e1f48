// The choice lists of the codes in use: which rows they hold, their texts as the tables hold them,
// their order with and without the index file, the tables that do not open, a table written by an
// outside program, and the filter fields against the cave table's structure.
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <functional>
#include <memory>

#include "common/appobject.h"
#include "common/texts.h"
#include "definitions_fixture_test.h"
#include "tables/choicelists.h"
#include "tables/servers.h"
#include "winlib/modal.h"

namespace {

// All that differs between the four code tables, so that each test can run the same steps on every
// one of them: how to create, index, open and list the table, and the names and widths of its
// fields.
struct CodeTable {
    const char* table;
    bool (*create)(const QString& path);
    bool (*reindex)();
    // Each call makes a new server object, owned by the caller; the tests let it go out of scope
    // before they read the list.
    std::function<std::unique_ptr<DBSERVER>()> server;
    kv::ChoiceList (*read)();
    const char* code;
    const char* description;
    const char* deactivated;
    int codeWidth;
    int descriptionWidth;
    // True for the countries alone, whose shown text starts with the code and a dash.
    bool codeInText;
};

// Wraps a class in a function that creates it, since the entries below can hold a function but not
// a type.
#define SERVER(CLS) [] { return std::unique_ptr<DBSERVER>(new CLS); }

// The two numbers of an entry are the widths of code and description. They must agree with the
// fields the create function makes, because pairOf() pads to them and the comparisons count every
// blank.
const std::vector<CodeTable>& codeTables() {
    static const std::vector<CodeTable> all = {
        {"COUNTRIES", CREATECOUNTRIES, REINDEXCOUNTRIES, SERVER(COUNTRIESSRV), kv::activeCountries, "CYCODE", "CYDESCR",
         "CYDEACT", 2, 60, true},
        {"TYPEENTR", CREATETYPEENTR, REINDEXTYPEENTR, SERVER(TYPEENTRSRV), kv::activeEntranceTypes, "TECODE",
         "TEDESCFR", "TEDEACT", 25, 45, false},
        {"CORSYS", CREATECORSYS, REINDEXCORSYS, SERVER(CORSYSSRV), kv::activeCoordinateSystems, "CSCODE", "CSDESCFR",
         "CSDEACT", 15, 45, false},
        {"PERSPECT", CREATEPERSPECT, REINDEXPERSPECT, SERVER(PERSPECTSRV), kv::activePerspectives, "PPCODE", "PPDESCFR",
         "PPDEACT", 10, 45, false},
    };
    return all;
}

#undef SERVER

struct Row {
    const char* code;
    const char* description;  // UTF-8
    bool deactivated = false;
    bool deleted = false;
};

// Appended in this order: record order is not code order, one row is switched off, one deleted.
const Row kRows[] = {
    {"FR", "Gouffre été"}, {"AT", "Abîme"}, {"DE", "Doline", true}, {"BE", "Belgique"}, {"ES", "Sima", false, true},
};

QString u8(const char* s) { return QString::fromUtf8(s); }

// The pair as the table holds it: both fields padded to their widths.
std::pair<QString, QString> pairOf(const CodeTable& t, const char* code, const char* description) {
    // Padding counts characters, not UTF-8 bytes: "Gouffre été" has 11, so a width of 60 adds 49
    // blanks. The text comes first in the pair and the code second.
    const QString c = u8(code).leftJustified(t.codeWidth);
    const QString d = u8(description).leftJustified(t.descriptionWidth);
    return {t.codeInText ? c + QStringLiteral(" - ") + d : d, c};
}

// Does not look at the deactivated or deleted marks: the caller names just the rows that should be
// listed. A code that is not in kRows adds nothing.
kv::ChoiceList expected(const CodeTable& t, std::initializer_list<const char*> codes) {
    kv::ChoiceList out;
    // The codes form the outer loop, so the result follows the caller's order and not that of
    // kRows.
    for (const char* code : codes)
        for (const Row& r : kRows)
            if (QByteArray(r.code) == code) out.push_back(pairOf(t, r.code, r.description));
    return out;
}

class ChoiceLists : public ::testing::Test {
protected:
    deftest::TableFolder folder;
    winlib::ModalScript boxes;  // none may be asked

    // Applies to each test of this class: a message box shown while a list is read fails the test,
    // even when the list itself is right.
    void TearDown() override { EXPECT_TRUE(boxes.boxes().empty()); }

    // Leaves a table without index file, its records 1 to 5 in the order of kRows. A failed ASSERT
    // returns from this helper only, not from the test that called it.
    void createWithRows(const CodeTable& t) {
        ASSERT_TRUE(t.create(folder.path() + QString::fromLatin1(t.table) + QStringLiteral(".DBF")));
        const auto s = t.server();
        ASSERT_TRUE(s->USED());
        for (const Row& r : kRows) {
            ASSERT_TRUE(s->APPEND());
            s->FIELDPUT(QString::fromLatin1(t.code), u8(r.code));
            s->FIELDPUT(QString::fromLatin1(t.description), u8(r.description));
            s->FIELDPUT(QString::fromLatin1(t.deactivated), r.deactivated);
            // Deletion only marks the record, so the row stays in the file and the list function
            // has to skip it.
            if (r.deleted) {
                ASSERT_TRUE(s->DELETE());
            }
        }
        ASSERT_TRUE(s->COMMIT());
    }
};

TEST_F(ChoiceLists, RecordOrderWithoutTheIndexFileLeavesOutDeactivatedAndDeletedRows) {
    for (const CodeTable& t : codeTables()) {
        SCOPED_TRACE(t.table);
        createWithRows(t);
        // Guards the premise: with an index file present the rows would come in code order, and
        // the next check would test something else.
        ASSERT_FALSE(QFile::exists(folder.path() + QString::fromLatin1(t.table) + QStringLiteral(".CDX")));
        // Of FR, AT, DE, BE, ES the deactivated DE and the deleted ES drop out, and the rest keep
        // their order.
        EXPECT_EQ(t.read(), expected(t, {"FR", "AT", "BE"}));
    }
}

TEST_F(ChoiceLists, CodeOrderWithTheIndexFileAlsoForRowsChangedSinceTheReindex) {
    for (const CodeTable& t : codeTables()) {
        SCOPED_TRACE(t.table);
        createWithRows(t);
        ASSERT_TRUE(t.reindex());
        // The same three rows as without the index, now sorted by code.
        EXPECT_EQ(t.read(), expected(t, {"AT", "BE", "FR"}));
        {
            // As the maintenance windows change rows: with the index attached.
            const auto s = t.server();
            // Attached before the changes, so that the new CH row gets its key; the code order
            // expected below depends on that.
            ASSERT_TRUE(s->SETINDEX(QString::fromLatin1(t.table)));
            ASSERT_TRUE(s->GOTO(2));  // AT
            ASSERT_TRUE(s->DELETE());
            ASSERT_TRUE(s->APPEND());
            s->FIELDPUT(QString::fromLatin1(t.code), QStringLiteral("CH"));
            s->FIELDPUT(QString::fromLatin1(t.description), QStringLiteral("Suisse"));
            ASSERT_TRUE(s->COMMIT());
        }
        // AT is now deleted and CH lies between BE and FR. CH is not in kRows, so expected()
        // cannot supply it and the list is put together by hand.
        kv::ChoiceList want = expected(t, {"BE"});
        want.push_back(pairOf(t, "CH", "Suisse"));
        want.push_back(pairOf(t, "FR", "Gouffre été"));
        EXPECT_EQ(t.read(), want);
        // The same table without its index file: record order, the deleted row still left out.
        ASSERT_TRUE(QFile::remove(folder.path() + QString::fromLatin1(t.table) + QStringLiteral(".CDX")));
        // CH was appended last, so in record order it comes after BE.
        want = expected(t, {"FR", "BE"});
        want.push_back(pairOf(t, "CH", "Suisse"));
        EXPECT_EQ(t.read(), want);
    }
}

TEST_F(ChoiceLists, CountryTextIsCodeDashAndTheDescriptionPaddedToItsWidth) {
    ASSERT_TRUE(CREATECOUNTRIES(folder.path() + QStringLiteral("COUNTRIES.DBF")));
    {
        COUNTRIESSRV c;
        ASSERT_TRUE(c.APPEND());
        c.setCYCODE(QStringLiteral("BE"));
        c.setCYDESCR(QStringLiteral("Belgium"));
        ASSERT_TRUE(c.COMMIT());
    }
    const kv::ChoiceList list = kv::activeCountries();
    ASSERT_EQ(list.size(), 1u);
    // Written out without pairOf(), as a check on the helper's own rule: "Belgium" has 7 letters
    // and gets 53 blanks to fill 60. With 2 for the code and 3 for the dash and its blanks, that
    // makes 65.
    EXPECT_EQ(list[0].first, QStringLiteral("BE - Belgium") + QString(53, QLatin1Char(' ')));
    EXPECT_EQ(list[0].first.size(), 65);
    EXPECT_EQ(list[0].second, QStringLiteral("BE"));
}

// Every case must end in an empty list. That no message appears is checked by TearDown().
TEST_F(ChoiceLists, TablesThatGiveNoRowsGiveEmptyListsWithoutAMessage) {
    struct Case {
        const char* name;
        std::function<void(const CodeTable&, const QString& dbf)> make;
    };
    // Each case prepares the files for one table; a missing table needs no preparation at all.
    const Case cases[] = {
        {"missing", [](const CodeTable&, const QString&) {}},
        {"empty", [](const CodeTable& t, const QString& dbf) { ASSERT_TRUE(t.create(dbf)); }},
        {"empty, indexed",
         [](const CodeTable& t, const QString& dbf) {
             ASSERT_TRUE(t.create(dbf));
             ASSERT_TRUE(t.reindex());
         }},
        {"not a table",
         [](const CodeTable&, const QString& dbf) {
             QFile f(dbf);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The file exists and has content, but no table header, so opening it has to fail
             // quietly.
             f.write(QByteArray(700, 'x'));
         }},
        {"only its index file",
         [](const CodeTable& t, const QString& dbf) {
             ASSERT_TRUE(t.create(dbf));
             ASSERT_TRUE(t.reindex());
             // Both files are made first and the table is then removed, leaving an index with
             // nothing to index.
             ASSERT_TRUE(QFile::remove(dbf));
         }},
    };
    for (const Case& c : cases) {
        for (const CodeTable& t : codeTables()) {
            SCOPED_TRACE(std::string(c.name) + " " + t.table);
            const QString dbf = folder.path() + QString::fromLatin1(t.table) + QStringLiteral(".DBF");
            c.make(t, dbf);
            EXPECT_TRUE(t.read().empty());
            // All cases share one folder, so both files go before the next case. Removing a file
            // that was never made just returns false.
            QFile::remove(dbf);
            QFile::remove(folder.path() + QString::fromLatin1(t.table) + QStringLiteral(".CDX"));
        }
    }
}

TEST_F(ChoiceLists, AnIndexFileThatDoesNotAttachGivesRecordOrder) {
    for (const CodeTable& t : codeTables()) {
        SCOPED_TRACE(t.table);
        createWithRows(t);
        QFile cdx(folder.path() + QString::fromLatin1(t.table).toLower() + QStringLiteral(".cdx"));
        ASSERT_TRUE(cdx.open(QIODevice::WriteOnly));
        // Filler bytes that form no index. The table itself is intact, so the active rows must
        // still come, in record order.
        cdx.write(QByteArray(1024, '\x7f'));
        // Closing writes out the buffered bytes, so read() meets the whole file.
        cdx.close();
        EXPECT_EQ(t.read(), expected(t, {"FR", "AT", "BE"}));
    }
}

// An index file left from a longer table names records that are gone: every active row is still
// listed once, whatever order the engine can still give.
TEST_F(ChoiceLists, AnIndexFileOfAnotherTableLosesNoRow) {
    for (const CodeTable& t : codeTables()) {
        SCOPED_TRACE(t.table);
        const QString dbf = folder.path() + QString::fromLatin1(t.table) + QStringLiteral(".DBF");
        const QString cdx = folder.path() + QString::fromLatin1(t.table) + QStringLiteral(".CDX");
        createWithRows(t);
        ASSERT_TRUE(t.reindex());
        // The index of the five-row table is set aside while a new table takes its place, so
        // neither the creation nor the appending can change it.
        ASSERT_TRUE(QFile::rename(cdx, folder.path() + QStringLiteral("old.cdx")));
        ASSERT_TRUE(t.create(dbf));
        {
            const auto s = t.server();
            // Only the code is filled in, so the expected pairs have a blank description, and a
            // deactivated field that was never set must count as in use.
            for (const char* code : {"QQ", "AA"}) {
                ASSERT_TRUE(s->APPEND());
                s->FIELDPUT(QString::fromLatin1(t.code), QString::fromLatin1(code));
            }
            ASSERT_TRUE(s->COMMIT());
        }
        ASSERT_TRUE(QFile::rename(folder.path() + QStringLiteral("old.cdx"), cdx));
        // Reads twice, so that any effect the first reading has on the files would show in the
        // second.
        for (int pass = 0; pass < 2; ++pass) {
            kv::ChoiceList got = t.read();
            // The order is left open here, so both sides are compared sorted by code. A lost row
            // or one listed twice still fails.
            std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_EQ(got, kv::ChoiceList({pairOf(t, "AA", ""), pairOf(t, "QQ", "")})) << "pass " << pass;
        }
        QFile::remove(cdx);
    }
}

// The table written by python3-dbf: its blank-padded texts, Windows-1252 letters, a logical
// left unknown ('?', counts as in use), a deactivated and a deleted row.
TEST_F(ChoiceLists, ReadsACountryTableWrittenByAnotherProgram) {
    // Python counts from zero, so t[3] is DE, the fourth row. With BE deactivated, ZA, CI and AD
    // remain; None for CI is the unknown logical.
    const char* script = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1], 'CYCODE C(2); CYDESCR C(60); CYDEACT L', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for row in [('ZA', 'Afrique du Sud', False), ('CI', "Côte d'Ivoire", None), ('BE', 'Belgique', True),
            ('DE', 'Allemagne', False), ('AD', 'Andorre', False)]:
    t.append(row)
dbf.delete(t[3])
t.close()
)PY";
    ASSERT_TRUE(deftest::python(QStringLiteral("-c"),
                                {QString::fromUtf8(script), folder.path() + QStringLiteral("countries.dbf")}));
    const auto pad = [](const char* code, const char* text) {
        return std::pair{u8(code) + QStringLiteral(" - ") + u8(text).leftJustified(60), u8(code)};
    };
    const kv::ChoiceList recordOrder = {pad("ZA", "Afrique du Sud"), pad("CI", "Côte d'Ivoire"), pad("AD", "Andorre")};
    EXPECT_EQ(kv::activeCountries(), recordOrder);
    // Indexing a file that this program did not create must work too, and turns the record order
    // into AD, CI, ZA.
    ASSERT_TRUE(REINDEXCOUNTRIES());
    const kv::ChoiceList codeOrder = {pad("AD", "Andorre"), pad("CI", "Côte d'Ivoire"), pad("ZA", "Afrique du Sud")};
    EXPECT_EQ(kv::activeCountries(), codeOrder);
}

// Each filter field names a field of the cave table whose type is the kind its text starts with.
TEST_F(ChoiceLists, FilterFieldsAreCaveFieldsOfTheirTextsKind) {
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    // The prefixes compared below are English, so the English library has to be in place while the
    // list is filled. The earlier handle is put back right after, for the tests that follow.
    LanguageLibraryHandle = kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/KVEnglish.DLL"));
    ASSERT_NE(LanguageLibraryHandle, nullptr);
    const kv::ChoiceList fields = MYAPP().FILLCBCOMPAREFIELD();
    LanguageLibraryHandle = saved;

    ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
    xb::Table caves("CAVEMAIN", {xb::OpenMode::Shared});
    ASSERT_TRUE(caves.used()) << caves.errorMessage();
    const std::pair<const char*, char> kinds[] = {{"ALFA: ", 'C'}, {"NUM: ", 'N'}, {"DATE: ", 'D'}, {"LOGIC: ", 'L'}};
    ASSERT_EQ(fields.size(), 26u);
    for (const auto& [text, field] : fields) {
        SCOPED_TRACE(text.toStdString());
        // Positions count from 1; 0 means that the cave table has no such field.
        const std::size_t pos = caves.fieldPos(field.toStdString());
        ASSERT_NE(pos, 0u) << field.toStdString();
        // Stays 0 when no prefix fits, which matches no field type and so fails the check below. A
        // text that starts with "NUM: " must name a field of type N.
        char kind = 0;
        for (const auto& [prefix, type] : kinds)
            if (text.startsWith(QLatin1String(prefix))) kind = type;
        EXPECT_EQ(caves.fieldType(pos), kind);
    }
}

}  // namespace
