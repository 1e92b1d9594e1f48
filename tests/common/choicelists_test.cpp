// The two fixed choice lists of the application object: the filterable cave fields, whose texts
// come from the language library, and the coordinate precisions.
#include <gtest/gtest.h>

#include <QStringList>

#include "common/appobject.h"
#include "common/texts.h"

namespace {

// The fields in the order the filter window offers them, with the number and English text of each.
struct FilterField {
    // The text number in the language library. Numbers do not follow the list order: 1494 and 1495
    // stand right after 1471.
    int number;
    const char* english;
    const char* field;
};
// Rows are compared with the list by position, so a field added to FILLCBCOMPAREFIELD must be
// entered here at the same place.
const FilterField kFilterFields[] = {
    {1470, "ALFA: Name of cave", "CANAME"},
    {1471, "ALFA: Number of cave", "CANUMBER"},
    {1494, "ALFA: Old Number 1", "CAOLDNR1"},
    {1495, "ALFA: Old Number 2", "CAOLDNR2"},
    {1472, "ALFA: Province, county", "CAPROVDEP"},
    {1473, "ALFA: Place", "CALOCAL"},
    {1474, "ALFA: Country code", "CACYCODE"},
    {1475, "ALFA: Cave system", "CASYSTEM"},
    {1476, "ALFA: Massif", "CAMASSIF"},
    {1477, "ALFA: Synonym Name", "CANAMESYN"},
    {1478, "ALFA: Inventory number", "CAINVNR"},
    {1479, "ALFA: Region/Area", "CAAREA"},
    {1480, "ALFA: Code zone", "CAZONE"},
    {1481, "ALFA: Map Nr", "CAMAP"},
    {1482, "ALFA: Explored by", "CAEXPLNAME"},
    {1483, "ALFA: Author of cave record", "CAAUTHOR"},
    {1484, "LOGIC: Confidential cave", "CACONFID"},
    {1485, "DATE: Date last modified", "CAMODDATE"},
    {1486, "DATE: Date created", "CAENTDATE"},
    {1487, "NUM: Cave length", "CADEV"},
    {1488, "NUM: Cave length - partial", "CADEV2"},
    {1489, "NUM: Cave depth", "CADEPTH"},
    {1490, "NUM: Cave depth - partial", "CADEPTH2"},
    {1491, "NUM: X-coordinate", "CAXCOORD"},
    {1492, "NUM: Y-coordinate", "CAYCOORD"},
    {1493, "NUM: Z-coordinate", "CAZCOORD"},
};

// The kind word of an English text: the part up to and with ": ".
QString kindOf(const QString& text) { return text.left(text.indexOf(QStringLiteral(": ")) + 2); }

// Loads real language libraries through the global handle, which each test may replace several
// times; the one found at the start is put back in TearDown.
class FilterFields : public ::testing::Test {
protected:
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    void TearDown() override { LanguageLibraryHandle = saved; }

    // The handle has to be set before the list is filled, since the texts come from the current
    // library. A function that returns a value cannot use ASSERT, so a failed load is only noted
    // here and the caller must check the handle.
    kv::ChoiceList inLanguage(const char* library) {
        QString error;
        LanguageLibraryHandle =
            kv::LanguageLibrary::load(QStringLiteral(KV_PROGRAM_DIR "/") + QString::fromLatin1(library), &error);
        EXPECT_NE(LanguageLibraryHandle, nullptr) << error.toStdString();
        return MYAPP().FILLCBCOMPAREFIELD();
    }
};

TEST_F(FilterFields, SameFieldsInTheSameOrderInEveryLanguage) {
    for (const char* library : {"KVEnglish.DLL", "KVFrench.DLL", "KVSpanish.DLL"}) {
        SCOPED_TRACE(library);
        const kv::ChoiceList list = inLanguage(library);
        // Stops before the loop, which would otherwise call text() through a null handle.
        ASSERT_NE(LanguageLibraryHandle, nullptr);
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(list.size(), std::size(kFilterFields));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const QString english = QString::fromLatin1(kFilterFields[i].english);
            SCOPED_TRACE(english.toStdString());
            EXPECT_EQ(list[i].second, QString::fromLatin1(kFilterFields[i].field));
            // The kind word stays English: the filter window reads it.
            EXPECT_EQ(kindOf(list[i].first), kindOf(english));
            // Something has to follow the kind word; a translation left as a bare "ALFA: " would
            // fail.
            EXPECT_GT(list[i].first.size(), kindOf(english).size());
            EXPECT_EQ(list[i].first, LanguageLibraryHandle->text(kFilterFields[i].number));
            // Only the English wording is compared literally. For the other languages the text
            // must match what their own library holds under the number.
            if (QByteArray(library) == "KVEnglish.DLL") {
                EXPECT_EQ(list[i].first, english);
            }
        }
    }
}

TEST_F(FilterFields, AChosenTextNamesItsCaveField) {
    const kv::ChoiceList list = inLanguage("KVEnglish.DLL");
    // Searches by the whole text shown and returns a copy of the field name. An unknown text gives
    // an empty string, which would fail the checks below.
    const auto fieldOf = [&](const char* text) {
        for (const auto& [shown, field] : list)
            if (shown == QLatin1String(text)) return field;
        return QString();
    };
    EXPECT_EQ(fieldOf("ALFA: Place"), QStringLiteral("CALOCAL"));
    EXPECT_EQ(fieldOf("ALFA: Country code"), QStringLiteral("CACYCODE"));
    EXPECT_EQ(fieldOf("ALFA: Province, county"), QStringLiteral("CAPROVDEP"));
}

TEST(CoordinatePrecisions, ThirteenFixedPairsANewListEachCall) {
    // The last pair is the open end of the scale: it has no "+/-", and its value keeps the ">"
    // sign.
    const kv::ChoiceList want = {
        {"+/- 1m", "1"},     {"+/- 5m", "5"},     {"+/- 10m", "10"}, {"+/- 15m", "15"}, {"+/- 20m", "20"},
        {"+/- 30m", "30"},   {"+/- 40m", "40"},   {"+/- 50m", "50"}, {"+/- 75m", "75"}, {"+/- 100m", "100"},
        {"+/- 150m", "150"}, {"+/- 200m", "200"}, {">200m", ">200"},
    };
    kv::LanguageLibrary* saved = LanguageLibraryHandle;
    LanguageLibraryHandle = nullptr;  // not language texts: the same without a library
    MYAPP app;
    kv::ChoiceList first = app.FILLCBCACORPREC();
    EXPECT_EQ(first, want);
    // Emptying the first list must not affect the next call.
    first.clear();
    EXPECT_EQ(app.FILLCBCACORPREC(), want);
    LanguageLibraryHandle = saved;
}

}  // namespace
