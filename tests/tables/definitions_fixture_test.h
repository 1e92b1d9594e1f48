/*
 * Supplies the expected side of the table tests and the means to produce and read the actual side.
 * structures() pairs each expected layout with the call that creates the table, and tagLists()
 * pairs the expected index tags with the re-index call. A TableFolder has to be alive before any
 * of these calls, because several of them take no folder and rely on the default one in the
 * settings. Rows then come from fillTable, which drives a seeded RowMaker, and the results are
 * read back as raw bytes or through an outside program started by runPeer.
 */
#pragma once
// What the table-definition tests share: the structures as the program's tables must have them
// (written out here on their own, not taken from the code under test), a fresh table folder per
// test, raw file access and the peer tools.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tables/definitions.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace deftest {

// One column as the table header stores it: type is 'C', 'N', 'D', 'L' or 'M', width is in bytes,
// and for a number it includes the decimals, the point and the sign.
struct Field {
    const char* name;
    char type;
    int width;
    int decimals;
};

struct Structure {
    const char* table;  // file name without extension
    // One byte for the deletion flag plus all field widths: for CORSYS 1 + 15 + 45 + 45 + 1 + 15 +
    // 3 = 125.
    int recordLength;
    std::vector<Field> fields;
    // Creates the table as the program does: at a path, or in the table folder.
    std::function<bool(const QString& folder)> create;
};

// Adapts a creation function that wants a full file path to the common signature. The folder is
// joined as it is, so it must end in a slash, as TableFolder::path() does.
inline std::function<bool(const QString&)> atPath(bool (*fn)(const QString&), const char* table) {
    return
        [fn, table](const QString& folder) { return fn(folder + QString::fromLatin1(table) + QStringLiteral(".DBF")); };
}

inline const std::vector<Structure>& structures() {
    // Built once on first use and never changed, so references to its elements stay valid for the
    // whole run. The last two entries ignore the folder argument and create in the default folder,
    // so they work only while a TableFolder is alive.
    static const std::vector<Structure> all = {
        {"CAVEMAIN",
         1052,
         {{"CAINTKEY", 'N', 9, 0},    {"CANAME", 'C', 50, 0},     {"CANAMESYN", 'C', 100, 0},
          {"CANUMBER", 'C', 10, 0},   {"CAOLDNR1", 'C', 10, 0},   {"CAOLDNR2", 'C', 10, 0},
          {"CAINVNR", 'C', 15, 0},    {"CASYSTEM", 'C', 50, 0},   {"CACYCODE", 'C', 2, 0},
          {"CAPROVDEP", 'C', 30, 0},  {"CALOCAL", 'C', 50, 0},    {"CAMASSIF", 'C', 40, 0},
          {"CAMAP", 'C', 15, 0},      {"CAAREA", 'C', 40, 0},     {"CAZONE", 'C', 10, 0},
          {"CAXCOORD", 'N', 12, 4},   {"CAYCOORD", 'N', 12, 4},   {"CAZCOORD", 'N', 9, 4},
          {"CAZCARTO", 'N', 9, 4},    {"CAXYMETHOD", 'C', 50, 0}, {"CAZMETHOD", 'C', 50, 0},
          {"CACORSYS", 'C', 15, 0},   {"CACORPREC", 'C', 10, 0},  {"CADEPTH", 'N', 7, 1},
          {"CADEPTH2", 'N', 7, 1},    {"CADEV", 'N', 8, 1},       {"CADEV2", 'N', 8, 1},
          {"CASTATUS", 'C', 1, 0},    {"CAAIROBS", 'C', 50, 0},   {"CAPERSPECT", 'C', 10, 0},
          {"CAWORKCODE", 'C', 10, 0}, {"CAWORKDESC", 'C', 50, 0}, {"CAEXPLNAME", 'C', 50, 0},
          {"CATYPEENTR", 'C', 25, 0}, {"CAAUTHOR", 'C', 40, 0},   {"CAENTDATE", 'D', 8, 0},
          {"CAMODDATE", 'D', 8, 0},   {"CACONFID", 'L', 1, 0},    {"CACORINFO", 'M', 10, 0},
          {"CAHISTORY", 'M', 10, 0},  {"CADESCPOS", 'M', 10, 0},  {"CADESCRIP", 'M', 10, 0},
          {"CATODO", 'M', 10, 0},     {"CASVYCODE", 'M', 10, 0},  {"CABIBLIO", 'M', 10, 0},
          {"CAEQUIP", 'M', 10, 0},    {"CAHYDRO", 'M', 10, 0},    {"CASIFONS", 'M', 10, 0},
          {"CAMETINF", 'M', 10, 0},   {"CAMETINF2", 'M', 10, 0},  {"CAINTREST", 'M', 10, 0},
          {"CAPROTECT", 'M', 10, 0},  {"CAREMARK", 'M', 10, 0},   {"CAACCESS", 'M', 10, 0}},
         atPath(CREATECAVEMAIN, "CAVEMAIN")},
        {"CAVEIMAG",
         514,
         {{"IMINTKEY", 'N', 9, 0},
          {"IMCATEG", 'C', 2, 0},
          {"IMDESCR", 'C', 80, 0},
          {"IMNAME", 'C', 100, 0},
          {"IMDATE", 'D', 8, 0},
          {"IMAUTHOR", 'C', 60, 0},
          {"IMPATH", 'C', 254, 0}},
         atPath(CREATECAVEIMAG, "CAVEIMAG")},
        {"CAVETOPO",
         572,
         {{"TPINTKEY", 'N', 9, 0},
          {"TPDESCR", 'C', 80, 0},
          {"TPNAME", 'C', 100, 0},
          {"TPDATE", 'D', 8, 0},
          {"TPAUTHOR", 'C', 60, 0},
          {"TPTYPE", 'C', 60, 0},
          {"TPPATH", 'C', 254, 0}},
         atPath(CREATECAVETOPO, "CAVETOPO")},
        {"CAVEDOCS",
         767,
         {{"DCINTKEY", 'N', 9, 0},
          {"DCDESCR", 'C', 80, 0},
          {"DCNAME", 'C', 100, 0},
          {"DCDATE", 'D', 8, 0},
          {"DCAUTHOR", 'C', 60, 0},
          {"DCWEBLINK", 'L', 1, 0},
          {"DCWEBURL", 'C', 254, 0},
          {"DCPATH", 'C', 254, 0}},
         atPath(CREATECAVEDOCS, "CAVEDOCS")},
        {"COUNTRIES",
         64,
         {{"CYCODE", 'C', 2, 0}, {"CYDESCR", 'C', 60, 0}, {"CYDEACT", 'L', 1, 0}},
         atPath(CREATECOUNTRIES, "COUNTRIES")},
        {"PERSPECT",
         102,
         {{"PPCODE", 'C', 10, 0}, {"PPDESCFR", 'C', 45, 0}, {"PPDESCUK", 'C', 45, 0}, {"PPDEACT", 'L', 1, 0}},
         atPath(CREATEPERSPECT, "PERSPECT")},
        {"TYPEENTR",
         117,
         {{"TECODE", 'C', 25, 0}, {"TEDESCFR", 'C', 45, 0}, {"TEDESCUK", 'C', 45, 0}, {"TEDEACT", 'L', 1, 0}},
         atPath(CREATETYPEENTR, "TYPEENTR")},
        {"CORSYS",
         125,
         {{"CSCODE", 'C', 15, 0},
          {"CSDESCFR", 'C', 45, 0},
          {"CSDESCUK", 'C', 45, 0},
          {"CSDEACT", 'L', 1, 0},
          {"CSCONVCDE", 'C', 15, 0},
          {"CSINDEX", 'N', 3, 0}},
         atPath(CREATECORSYS, "CORSYS")},
        {"CAPRINT", 10, {{"PRINTKEY", 'N', 9, 0}}, [](const QString&) { return CREATECAPRINT(); }},
        {"EDITSTR",
         219,
         {{"FWINDOW", 'C', 30, 0}, {"FCONTROL", 'C', 30, 0}, {"FSTRDATE", 'D', 8, 0}, {"FSTRING", 'C', 150, 0}},
         [](const QString&) { return kv::createEditStrTable(); }},
    };
    return all;
}

// The name must match exactly, in capitals and without extension. An unknown name throws, which
// ends the calling test as a failure instead of handing back a made-up structure.
inline const Structure& structure(const std::string& table) {
    for (const Structure& s : structures())
        if (table == s.table) return s;
    throw std::runtime_error("no structure " + table);
}

// A fresh folder that is the table layer's default folder for the test's lifetime.
class TableFolder {
public:
    // The guard sets the default folder with a trailing slash, the same form that path() returns,
    // so opening by bare name and by full path reach the same file.
    TableFolder() : folderGuard_(xb::settings().defaultFolder, dir_.path().toStdString() + "/") {}
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    std::string file(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

private:
    // Must stay declared before the guard: members are initialised in this order, and the guard's
    // value is built from dir_.path(). Destruction runs in reverse, so the guard goes before the
    // directory is removed.
    QTemporaryDir dir_;
    xb::SettingGuard<std::string> folderGuard_;
};

// ---- the tags every re-index must build, in order (key texts verbatim)

struct Tag {
    const char* name;
    // Compared as text, so the capitals and the leading, inner and trailing spaces in the lists
    // below count and must not be tidied.
    const char* key;
    char type;  // 'C' or 'N'
    // For a character key this is the sum of the widths it joins: CAVEMAINX1 takes 10 for canumber
    // and 50 for caname, so 60. str() counts with the full width of its field, so two coordinates
    // of 12 give 24.
    int keyLen;  // 8 for numeric keys
    bool descending = false;
};

struct Tags {
    const char* table;
    // Takes no folder: the re-index finds its table through the default folder.
    bool (*reindex)();
    std::vector<Tag> tags;
};

inline const std::vector<Tags>& tagLists() {
    // The order within each list is part of what is expected. CAPRINT has no entry here,
    // CAVEMAINXK is the only descending tag, and the CAVEMAIN names go from XN straight to XP.
    static const std::vector<Tags> all = {
        {"CAVEMAIN",
         REINDEXCAVEMAIN,
         {{"CAVEMAINX1", "upper(canumber)+Upper(caname)", 'C', 60},
          {"CAVEMAINX2", "caintkey", 'N', 8},
          {"CAVEMAINX3", "Upper(cazone)+ Upper(caname)+upper(canumber)", 'C', 70},
          {"CAVEMAINX4", "upper(caname)", 'C', 50},
          {"CAVEMAINX5", "Upper(Casystem)+ Upper(caname)+Upper(CaNumber)", 'C', 110},
          {"CAVEMAINX6", "CaDepth", 'N', 8},
          {"CAVEMAINX7", "Cadev", 'N', 8},
          {"CAVEMAINX8", "Upper(CaLocal)+ Upper(caname)+Upper(CaNumber)", 'C', 110},
          {"CAVEMAINX9", "CAOldNr1", 'C', 10},
          {"CAVEMAINXA", "CaProvDep+ caname+Upper(CaNumber)", 'C', 90},
          {"CAVEMAINXB", "Upper(CaArea)+ Upper(caname)+Upper(CaNumber)", 'C', 100},
          {"CAVEMAINXC", "Upper(cacycode)+ Upper(caname)+upper(canumber)", 'C', 62},
          {"CAVEMAINXD", "Upper(caPerspect)+ Upper(caname)+upper(canumber)", 'C', 70},
          {"CAVEMAINXE", "str(caXcoord)+str(caYcoord)", 'C', 24},
          {"CAVEMAINXF", "str(caYcoord)+str(caXcoord)", 'C', 24},
          {"CAVEMAINXG", "Upper(CaCorSys)+ Upper(caname)+Upper(CaNumber)", 'C', 75},
          {"CAVEMAINXH", "Upper(CaExplName)+ Upper(caname)+Upper(CaNumber)", 'C', 110},
          {"CAVEMAINXI", "Upper(CaMassif)+ Upper(caname)+Upper(CaNumber)", 'C', 100},
          {"CAVEMAINXJ", "Upper(CaTypeEntr)+ Upper(caname)+Upper(CaNumber)", 'C', 85},
          {"CAVEMAINXK", "str(caZcoord)", 'C', 9, true},
          {"CAVEMAINXL", "Upper(CaAuthor)+ Upper(caname)+Upper(CaNumber)", 'C', 100},
          {"CAVEMAINXM", "upper(camap)", 'C', 15},
          {"CAVEMAINXN", "DTOS(caentdate)", 'C', 8},
          {"CAVEMAINXP", "DTOS(CAMODdate)", 'C', 8}}},
        {"CAVEIMAG",
         REINDEXCAVEIMAG,
         {{"CAVEIMAGX1", "IMINTKEY", 'N', 8},
          {"CAVEIMAGX2", "IMNAME", 'C', 100},
          {"CAVEIMAGX3", " LEFT(IMPATH,150)+ LEFT(IMNAME,50)  ", 'C', 200}}},
        {"CAVETOPO",
         REINDEXCAVETOPO,
         {{"CAVETOPOX1", "TPINTKEY", 'N', 8},
          {"CAVETOPOX2", "TPNAME", 'C', 100},
          {"CAVETOPOX3", " LEFT(TPPATH,150)+ LEFT(TPNAME,50)  ", 'C', 200}}},
        {"CAVEDOCS",
         REINDEXCAVEDOCS,
         {{"CAVEDOCSX1", "DCINTKEY", 'N', 8},
          {"CAVEDOCSX2", "DCNAME", 'C', 100},
          {"CAVEDOCSX3", " LEFT(DCPATH,150)+ LEFT(DCNAME,50)  ", 'C', 200}}},
        {"COUNTRIES", REINDEXCOUNTRIES, {{"COUNTRIESX", "CYCODE", 'C', 2}}},
        {"PERSPECT", REINDEXPERSPECT, {{"PERSPECTX1", "PPCODE", 'C', 10}}},
        {"TYPEENTR", REINDEXTYPEENTR, {{"TYPEENTRX1", "TECODE", 'C', 25}}},
        {"CORSYS", REINDEXCORSYS, {{"CORSYSX1", "CSCODE", 'C', 15}}},
        {"EDITSTR",
         kv::reindexEditStrTable,
         {{"EDITSTRX1", "upper(fwindow)+upper(fcontrol)+upper(fstring)", 'C', 210}}},
    };
    return all;
}

// ---- rows of varied content: mixed case, accents, negative numbers, empty dates, many equal
// values (so that ties show), all fitting their fields. Bytes are Windows-1252.

class RowMaker {
public:
    // Within one build, the same seed and the same sequence of calls give the same rows, so a
    // failure can be repeated. An extra pick() anywhere shifts all values after it.
    explicit RowMaker(unsigned seed) : rng_(seed) {}

    std::string text(int width) {
        static const char* const words[] = {"grotte", "Gouffre", "SIMA", "cueva", "Aven", "trou", "Höhle",
                                            "abîme",  "Peña",    "sala", "SALA",  "pozo", "",     "x"};
        std::string s = latin1(words[pick(std::size(words))]);
        if (pick(3) == 0) s += " " + std::to_string(pick(5));
        if (pick(4) == 0) s = latin1("é") + s;
        // The text is already one byte per character here, so the cut cannot split an accented
        // letter. It can leave a blank at the end: "grotte 4" cut to 7 becomes "grotte ", which
        // the next line trims to "grotte".
        if (s.size() > std::size_t(width)) s.resize(std::size_t(width));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::string number(int width, int decimals) {
        // One place is kept for the sign and, with decimals, one for the point. Width 7 with 1
        // decimal leaves 4 digits, so the longest result, such as -9750.5, fills the field
        // exactly.
        const int intDigits = width - decimals - (decimals ? 1 : 0) - 1;  // room for the sign
        long long limit = 1;
        for (int i = 0; i < std::min(intDigits, 6); ++i) limit *= 10;
        // At most 40 different whole parts, spread over the range, so that equal values turn up
        // often. With 4 digits the limit is 10000 and the step 250, giving 0 to 9750.
        long long whole = static_cast<long long>(pick(static_cast<unsigned>(std::min<long long>(limit, 40)))) *
                          (limit > 40 ? limit / 40 : 1);
        std::string s = std::to_string(whole);
        // Adding 1000000 keeps the leading zeros: a pick of 42 gives "1000042", whose last 4
        // digits are "0042".
        if (decimals) s += "." + std::to_string(1000000 + pick(1000000)).substr(7 - decimals, decimals);
        // A whole zero stays unsigned, so "-0" is never written.
        if (pick(3) == 0 && s != "0") s = "-" + s;
        return s;
    }
    std::string date() {
        if (pick(5) == 0) return "";
        char buf[9];
        // Days stop at 28 so that the date is valid in every month. Years run from 1990 to 2019,
        // and eight digits plus the closing zero fill the buffer exactly.
        std::snprintf(buf, sizeof buf, "%04u%02u%02u", 1990 + pick(30), 1 + pick(12), 1 + pick(28));
        return buf;
    }
    std::string logical() { return pick(2) ? "T" : "F"; }

    // Every field of the current record of t.
    void fill(xb::Table& t) {
        // The table numbers its fields from 1, so the loop includes fieldCount() itself.
        for (std::size_t i = 1; i <= t.fieldCount(); ++i) {
            switch (t.fieldType(i)) {
                case 'C': t.putString(i, text(t.fieldWidth(i))); break;
                case 'N': t.putText(i, number(t.fieldWidth(i), t.fieldDecimals(i))); break;
                case 'D': t.putText(i, date()); break;
                case 'L': t.putText(i, logical()); break;
                case 'M': t.putString(i, pick(2) ? text(60) + "\nmemo" : std::string()); break;
            }
        }
    }
    // Gives 0 to n - 1, and 0 for n = 0, where the remainder would be undefined.
    unsigned pick(unsigned n) { return n ? unsigned(rng_() % n) : 0; }

private:
    static std::string latin1(const char* utf8) { return QString::fromUtf8(utf8).toLatin1().toStdString(); }
    std::mt19937 rng_;
};

// Appends n rows to the table in the default folder; every k-th one (k > 0) is marked deleted.
inline void fillTable(const char* table, int n, int deleteEvery, unsigned seed) {
    // Exclusive, so the caller must not have the table open. A failed ASSERT leaves only this
    // function; the calling test goes on unless it checks for the failure.
    xb::Table t(table, {xb::OpenMode::Exclusive});
    ASSERT_TRUE(t.used()) << t.errorMessage();
    RowMaker rows(seed);
    for (int r = 1; r <= n; ++r) {
        ASSERT_TRUE(t.append());
        rows.fill(t);
        // Rows count from 1 here: with deleteEvery 3 and n 10, rows 3, 6 and 9 are marked. They
        // stay in the file and still count as records.
        if (deleteEvery > 0 && r % deleteEvery == 0) t.deleteRecord();
    }
    t.commit();
}

inline QByteArray readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened looks the same as an empty one, so callers check the size
    // before they index into the result.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline bool exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

// Goes from the last byte down to the first, so the bytes 81 00 give 0x0081 = 129. Size may be at
// most 4, and the range must lie inside b. The cast keeps bytes from 0x80 up from being taken as
// negative.
inline uint32_t le(const QByteArray& b, int at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}
// The same for the memo file's numbers, highest byte first: 00 21 gives 33.
inline uint32_t be(const QByteArray& b, int at, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

inline QString peerDir() { return QStringLiteral(KV_SOURCE_DIR "/tests/tables/peers/"); }
inline QString enginePeerDir() { return QStringLiteral(KV_SOURCE_DIR "/tests/platform/xbase/peers/"); }

// Runs an outside reader; a tool that is missing or fails is a test failure, never a skip.
inline std::optional<QByteArray> runPeer(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(20000)) {
        ADD_FAILURE() << program.toStdString() << " cannot be started (is its package installed?)";
        return std::nullopt;
    }
    // Gives the tool an end of input at once, so one that reads its standard input does not sit
    // there until the time limit.
    p.closeWriteChannel();
    // The order matters: exit status and code mean something only once the process has finished.
    // After a timeout, leaving the function destroys p, which kills the process.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << " failed:\n"
                      << p.readAllStandardError().toStdString();
        // Differs from an empty output: the failure is already recorded, so callers just skip
        // their comparison.
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

inline std::optional<QByteArray> python(const QString& script, const QStringList& args) {
    return runPeer(QStringLiteral("/usr/bin/python3"), QStringList{script} + args);
}
inline std::optional<QByteArray> perl(const QString& script, const QStringList& args) {
    return runPeer(QStringLiteral("/usr/bin/perl"), QStringList{script} + args);
}

}  // namespace deftest
