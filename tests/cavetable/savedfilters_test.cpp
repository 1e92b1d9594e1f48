// Favourite filters in Filter.INI: the file's bytes after each operation, the names refused, the
// lists, hand-made entries, and a file that cannot be changed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <vector>

#include <unistd.h>

#include "cavetable/savedfilters.h"
#include "tests/support/app_test.h"
#include "tests/support/tempfolder.h"
#include "winlib/inifile.h"

namespace {

namespace fav = kv::favourites;
using fav::Outcome;

// The members depend on their order: path is made from folder, and file from path. Each test gets
// a new folder, so it starts without a Filter.INI unless it calls prepare().
class SavedFilters : public ::testing::Test {
protected:
    // SummaryOfThePair compares the labels in English, so the language is fixed for the fixture.
    kvtest::UsingLanguage english{"KVEnglish.DLL"};
    kvtest::TempFolder folder;
    QString path = folder.file(QStringLiteral("Filter.INI"));
    winlib::IniFile file{path};

    // Reads the raw file, not through IniFile, so line ends, blank lines and spelling are part of
    // each comparison.
    QByteArray bytes() const { return folder.read(QStringLiteral("Filter.INI")); }
    // The text with LF turned into CR LF, as the file is written.
    static QByteArray crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }
    void prepare(const char* text) { folder.write(QStringLiteral("Filter.INI"), crlf(text)); }
};

// A file that cannot be changed: read-only for a user; root writes any file, so for root the change
// lock beside it is made impossible (a folder where the lock file goes).
void makeUnwritable(const QString& path) {
    if (geteuid() != 0) {
        ASSERT_TRUE(
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        return;
    }
    // A lock file left by an earlier write would make mkdir fail, since the name would be taken.
    QFile::remove(path + QStringLiteral(".lock"));
    ASSERT_TRUE(QDir().mkdir(path + QStringLiteral(".lock")));
}

TEST_F(SavedFilters, FileAfterEachOperation) {
    // One file goes through all the steps, so each expected text is also the starting point of the
    // next. Reordering or dropping a step changes the ones after it.
    struct Step {
        const char* what;
        std::function<Outcome(winlib::IniFile&)> run;
        const char* file;  // LF for CR LF
    };
    const std::vector<Step> steps = {
        {"first save creates both sections, BasicFilters first",
         [](auto& f) {
             // The file does not exist yet; this save creates it with a blank line between the two
             // sections.
             return fav::save(f, QStringLiteral("Deep caves"), QStringLiteral("CaCyCode='BE'"),
                              QStringLiteral("CADEPTH>=100"));
         },
         "[BasicFilters]\nDeep caves=CaCyCode='BE'\n\n[ExtraFilters]\nDeep caves=CADEPTH>=100\n"},
        {"the same name twice keeps one entry per section with the second pair",
         [](auto& f) {
             return fav::save(f, QStringLiteral("Deep caves"), QStringLiteral("CaCyCode='FR'"),
                              QStringLiteral("CADEPTH>=200"));
         },
         "[BasicFilters]\nDeep caves=CaCyCode='FR'\n\n[ExtraFilters]\nDeep caves=CADEPTH>=200\n"},
        {"small letters replace the same entries, which keep their spelling",
         [](auto& f) {
             // The null second expression empties the extra entry instead of keeping CADEPTH>=200:
             // a save replaces both halves of the pair.
             return fav::save(f, QStringLiteral("deep caves"), QStringLiteral(" CaStatus='X' "), QString());
         },
         "[BasicFilters]\nDeep caves=CaStatus='X'\n\n[ExtraFilters]\nDeep caves=\n"},
        {"blanks round the name and the expressions are dropped; a basic part alone leaves ExtraFilters empty",
         [](auto& f) {
             return fav::save(f, QStringLiteral("  Shafts \t"), QStringLiteral("\tCaTypeEntr='P'  "),
                              QStringLiteral(" "));
         },
         "[BasicFilters]\nDeep caves=CaStatus='X'\nShafts=CaTypeEntr='P'\n\n[ExtraFilters]\nDeep caves=\nShafts=\n"},
        {"an additional part alone leaves BasicFilters empty",
         [](auto& f) {
             // The name is still written to both sections, the basic one as "Sala=", so the pair
             // stays complete.
             return fav::save(f, QStringLiteral("Sala"), QString(), QStringLiteral("Upper(CANAME)='SALA'"));
         },
         "[BasicFilters]\nDeep caves=CaStatus='X'\nShafts=CaTypeEntr='P'\nSala=\n\n[ExtraFilters]\nDeep caves=\nShafts=\n"
         "Sala=Upper(CANAME)='SALA'\n"},
        {"a delete in any case removes both entries",
         [](auto& f) { return fav::remove(f, QStringLiteral(" DEEP CAVES ")); },
         "[BasicFilters]\nShafts=CaTypeEntr='P'\nSala=\n\n[ExtraFilters]\nShafts=\nSala=Upper(CANAME)='SALA'\n"},
        {"deleting a name that is not there changes nothing",
         [](auto& f) { return fav::remove(f, QStringLiteral("Nowhere")); },
         "[BasicFilters]\nShafts=CaTypeEntr='P'\nSala=\n\n[ExtraFilters]\nShafts=\nSala=Upper(CANAME)='SALA'\n"},
        {"the last deletes leave the two section headers",
         [](auto& f) {
             // Two deletes in one step: the second runs only if the first succeeded, and a failed
             // first one is reported as NotWritten, which fails the step.
             return fav::remove(f, QStringLiteral("Shafts")) == Outcome::Done ? fav::remove(f, QStringLiteral("sala"))
                                                                              : Outcome::NotWritten;
         },
         "[BasicFilters]\n\n[ExtraFilters]\n"},
    };
    EXPECT_TRUE(fav::boxEntries(file) == QStringList{QStringLiteral("...")}) << "no file: only the entry for none";
    for (const Step& s : steps) {
        EXPECT_EQ(s.run(file), Outcome::Done) << s.what;
        EXPECT_EQ(bytes(), crlf(s.file)) << s.what;
    }
}

TEST_F(SavedFilters, OtherSectionsCommentsAndOrderStay) {
    // The sections stand in the opposite order to the one save() creates, with a foreign section
    // between them. New entries must go to the end of their own section, not to the end of the
    // file.
    prepare("; my favourites\n[ExtraFilters]\nOld=CADEV>10\n[Other]\nKeep=this\n[BasicFilters]\nOld=CaCyCode='ES'\n");
    EXPECT_EQ(fav::save(file, QStringLiteral("New"), QStringLiteral("CaCyCode='BE'"), QStringLiteral("CADEV>5")),
              Outcome::Done);
    EXPECT_EQ(bytes(), crlf("; my favourites\n[ExtraFilters]\nOld=CADEV>10\nNew=CADEV>5\n[Other]\nKeep=this\n"
                            "[BasicFilters]\nOld=CaCyCode='ES'\nNew=CaCyCode='BE'\n"));
    EXPECT_EQ(fav::remove(file, QStringLiteral("old")), Outcome::Done);
    EXPECT_EQ(bytes(), crlf("; my favourites\n[ExtraFilters]\nNew=CADEV>5\n[Other]\nKeep=this\n"
                            "[BasicFilters]\nNew=CaCyCode='BE'\n"));
}

TEST_F(SavedFilters, NamesTheFileCannotHoldAreRefused) {
    // The checks apply to the name without its outer blanks, so " [section" is refused for its
    // bracket. A semicolon or a closing bracket inside the name is allowed, while = is refused
    // anywhere because it would end the key. Names that begin with "..." are refused because the
    // boxes use that entry for no favourite; "x..." is fine.
    const struct {
        const char16_t* name;
        bool valid;
    } cases[] = {
        {u"Deep caves", true},    {u"  Liège  ", true},   {u"a;b", true},       {u"a]b", true},
        {u"x...", true},          {u"", false},           {u"   ", false},      {u"...", false},
        {u"...deep", false},      {u"a=b", false},        {u";comment", false}, {u" [section", false},
        {u"two\r\nlines", false}, {u"two\nlines", false}, {u"cr\rx", false},    {u"snow ☃", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(fav::validNewName(name), c.valid) << name.toStdString();
    }
    // save() itself stores no entry without a name the file can hold, and creates no file for one.
    for (const char16_t* bad : {u"", u"a=b", u";x", u"[x", u"a\nb", u"snow ☃"})
        EXPECT_EQ(fav::save(file, QString::fromUtf16(bad), QStringLiteral("CaCyCode='BE'"), QString()),
                  Outcome::BadName);
    // An empty name is refused for a delete as well, and not taken as a name that is merely
    // absent, which would give Done.
    EXPECT_EQ(fav::remove(file, QString()), Outcome::BadName);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SavedFilters, ExpressionsComeBackExactly) {
    // Matching quotes round a value are dropped by a profile read; one more pair keeps them.
    const QString quoted = QStringLiteral("'A'$CANAME .AND. CANAME='B'");
    // This one begins with a double quote but does not end with one, so nothing would be stripped
    // and it is written as it is. The other begins and ends with a single quote and therefore
    // needs the extra pair.
    const QString dquoted = QStringLiteral("\"X\"=CAZONE");
    ASSERT_EQ(fav::save(file, QStringLiteral("Quoted"), dquoted, quoted), Outcome::Done);
    EXPECT_EQ(bytes(),
              crlf("[BasicFilters]\nQuoted=\"X\"=CAZONE\n\n[ExtraFilters]\nQuoted=\"'A'$CANAME .AND. CANAME='B'\"\n"));
    // Read back in capitals, which shows that the name is found in any case.
    const fav::Filter back = fav::read(file, QStringLiteral("QUOTED"));
    EXPECT_EQ(back.basic, dquoted);
    EXPECT_EQ(back.extra, quoted);

    // What would not come back whole is refused before anything is written.
    const QString longest(winlib::IniFile::kMaxValueLength, u'X');
    EXPECT_TRUE(fav::storable(longest));
    const QString unstorable[] = {longest + u'X', QStringLiteral("CANAME='A\r\nB'"), QStringLiteral("CANAME='A\nB'"),
                                  QStringLiteral("Upper(CANAME)='Ć'")};
    for (const QString& e : unstorable) {
        EXPECT_FALSE(fav::storable(e));
        // The bad text is tried as the extra part beside a good basic one, then as the basic part.
        // The comparison of the file at the end shows that the good half was not written either.
        EXPECT_EQ(fav::save(file, QStringLiteral("Other"), QStringLiteral("CaCyCode='BE'"), e), Outcome::Unstorable);
        EXPECT_EQ(fav::save(file, QStringLiteral("Other"), e, QString()), Outcome::Unstorable);
    }
    // Blanks, tabs and line breaks alone count as empty. The outcome is EmptyFilter and not
    // Unstorable, so the line break is trimmed away before it could be refused.
    EXPECT_EQ(fav::save(file, QStringLiteral("Empty"), QStringLiteral("  "), QStringLiteral("\t\r\n")),
              Outcome::EmptyFilter);
    EXPECT_EQ(bytes(),
              crlf("[BasicFilters]\nQuoted=\"X\"=CAZONE\n\n[ExtraFilters]\nQuoted=\"'A'$CANAME .AND. CANAME='B'\"\n"));
}

TEST_F(SavedFilters, ListsComeFromExtraFiltersAlone) {
    prepare(
        "[BasicFilters]\nonly basic=CaCyCode='BE'\nzeta=CaStatus='X'\n[ExtraFilters]\nzeta=CADEV>1\n"
        "Alpha=CADEV>2\nbeta=\nALPHA=CADEV>3\n; gone=CADEV>4\n");
    // File order, with the first spelling kept: ALPHA repeats Alpha and is left out, and the entry
    // behind the semicolon is a comment.
    EXPECT_TRUE(fav::names(file) == (QStringList{"zeta", "Alpha", "beta"}));
    EXPECT_TRUE(fav::sortedNames(file) == (QStringList{"Alpha", "beta", "zeta"}));
    const QStringList box = fav::boxEntries(file);
    EXPECT_TRUE(box == (QStringList{"...", "Alpha", "beta", "zeta"}));
    // The blanks and the case of the wanted name do not matter, and the result is the spelling in
    // the list. A name that is not in the list falls back to "...".
    EXPECT_EQ(fav::shownEntry(box, QStringLiteral(" ZETA ")), QStringLiteral("zeta"));
    EXPECT_EQ(fav::shownEntry(box, QStringLiteral("only basic")), QStringLiteral("..."));
    EXPECT_EQ(fav::shownEntry(box, QString()), QStringLiteral("..."));
    // A favourite made by hand without a basic entry reads an empty basic expression, and the read
    // leaves that entry in the file, empty.
    const fav::Filter beta = fav::read(file, QStringLiteral("beta"));
    EXPECT_EQ(beta.basic, QString());
    EXPECT_EQ(beta.extra, QString());
    EXPECT_EQ(bytes(),
              crlf("[BasicFilters]\nonly basic=CaCyCode='BE'\nzeta=CaStatus='X'\nbeta=\n[ExtraFilters]\nzeta=CADEV>1\n"
                   "Alpha=CADEV>2\nbeta=\nALPHA=CADEV>3\n; gone=CADEV>4\n"));
    // A delete takes every spelling of the name.
    EXPECT_EQ(fav::remove(file, QStringLiteral("alpha")), Outcome::Done);
    // If only the first spelling were deleted, ALPHA would now appear in the list.
    EXPECT_TRUE(fav::sortedNames(file) == (QStringList{"beta", "zeta"}));
}

TEST_F(SavedFilters, AFileThatCannotBeChangedLosesNothing) {
    prepare("[BasicFilters]\nDeep=CaCyCode='BE'\n\n[ExtraFilters]\nDeep=CADEPTH>100\n");
    // Taken before the file is locked down, as the state that all three refused operations must
    // leave.
    const QByteArray before = bytes();
    makeUnwritable(path);
    EXPECT_EQ(fav::save(file, QStringLiteral("New"), QStringLiteral("CaCyCode='FR'"), QString()), Outcome::NotWritten);
    // A new entry, a replaced one and a deleted one are each tried, since each changes the file
    // differently.
    EXPECT_EQ(fav::save(file, QStringLiteral("Deep"), QStringLiteral("CaCyCode='FR'"), QString()), Outcome::NotWritten);
    EXPECT_EQ(fav::remove(file, QStringLiteral("Deep")), Outcome::NotWritten);
    EXPECT_EQ(bytes(), before);
    // Reading must still work: neither the read-only file nor the blocked lock may keep the user
    // from an existing favourite.
    const fav::Filter deep = fav::read(file, QStringLiteral("Deep"));
    EXPECT_EQ(deep.basic, QStringLiteral("CaCyCode='BE'"));
    EXPECT_EQ(deep.extra, QStringLiteral("CADEPTH>100"));
}

TEST_F(SavedFilters, SummaryOfThePair) {
    EXPECT_EQ(fav::summary(QStringLiteral(" CaCyCode='BE' "), QStringLiteral("CADEPTH>=100\t")),
              QStringLiteral("Basic filter: \r\nCaCyCode='BE'\r\nAdditional filter: \r\nCADEPTH>=100"));
    // With nothing to show, both labels and their line breaks remain, so the layout is the same
    // for each pair.
    EXPECT_EQ(fav::summary(QString(), QString()), QStringLiteral("Basic filter: \r\n\r\nAdditional filter: \r\n"));
}

}  // namespace
