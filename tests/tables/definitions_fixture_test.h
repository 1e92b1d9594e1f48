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
#include <string>
#include <vector>

#include "tables/definitions.h"
#include "xbase/settings.h"

namespace deftest {

struct Field {
    const char* name;
    char type;
    int width;
    int decimals;
};

struct Structure {
    const char* table;  // file name without extension
    int recordLength;
    std::vector<Field> fields;
    // Creates the table as the program does: at a path, or in the table folder.
    std::function<bool(const QString& folder)> create;
};

inline std::function<bool(const QString&)> atPath(bool (*fn)(const QString&), const char* table) {
    return [fn, table](const QString& folder) { return fn(folder + QString::fromLatin1(table) + QStringLiteral(".DBF")); };
}

inline const std::vector<Structure>& structures() {
    static const std::vector<Structure> all = {
        {"CAVEMAIN", 1052,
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
        {"CAVEIMAG", 514,
         {{"IMINTKEY", 'N', 9, 0}, {"IMCATEG", 'C', 2, 0}, {"IMDESCR", 'C', 80, 0}, {"IMNAME", 'C', 100, 0},
          {"IMDATE", 'D', 8, 0}, {"IMAUTHOR", 'C', 60, 0}, {"IMPATH", 'C', 254, 0}},
         atPath(CREATECAVEIMAG, "CAVEIMAG")},
        {"CAVETOPO", 572,
         {{"TPINTKEY", 'N', 9, 0}, {"TPDESCR", 'C', 80, 0}, {"TPNAME", 'C', 100, 0}, {"TPDATE", 'D', 8, 0},
          {"TPAUTHOR", 'C', 60, 0}, {"TPTYPE", 'C', 60, 0}, {"TPPATH", 'C', 254, 0}},
         atPath(CREATECAVETOPO, "CAVETOPO")},
        {"CAVEDOCS", 767,
         {{"DCINTKEY", 'N', 9, 0}, {"DCDESCR", 'C', 80, 0}, {"DCNAME", 'C', 100, 0}, {"DCDATE", 'D', 8, 0},
          {"DCAUTHOR", 'C', 60, 0}, {"DCWEBLINK", 'L', 1, 0}, {"DCWEBURL", 'C', 254, 0}, {"DCPATH", 'C', 254, 0}},
         atPath(CREATECAVEDOCS, "CAVEDOCS")},
        {"COUNTRIES", 64, {{"CYCODE", 'C', 2, 0}, {"CYDESCR", 'C', 60, 0}, {"CYDEACT", 'L', 1, 0}},
         atPath(CREATECOUNTRIES, "COUNTRIES")},
        {"PERSPECT", 102,
         {{"PPCODE", 'C', 10, 0}, {"PPDESCFR", 'C', 45, 0}, {"PPDESCUK", 'C', 45, 0}, {"PPDEACT", 'L', 1, 0}},
         atPath(CREATEPERSPECT, "PERSPECT")},
        {"TYPEENTR", 117,
         {{"TECODE", 'C', 25, 0}, {"TEDESCFR", 'C', 45, 0}, {"TEDESCUK", 'C', 45, 0}, {"TEDEACT", 'L', 1, 0}},
         atPath(CREATETYPEENTR, "TYPEENTR")},
        {"CORSYS", 125,
         {{"CSCODE", 'C', 15, 0}, {"CSDESCFR", 'C', 45, 0}, {"CSDESCUK", 'C', 45, 0}, {"CSDEACT", 'L', 1, 0},
          {"CSCONVCDE", 'C', 15, 0}, {"CSINDEX", 'N', 3, 0}},
         atPath(CREATECORSYS, "CORSYS")},
        {"CAPRINT", 10, {{"PRINTKEY", 'N', 9, 0}}, [](const QString&) { return CREATECAPRINT(); }},
        {"EDITSTR", 219,
         {{"FWINDOW", 'C', 30, 0}, {"FCONTROL", 'C', 30, 0}, {"FSTRDATE", 'D', 8, 0}, {"FSTRING", 'C', 150, 0}},
         [](const QString&) { return kv::createEditStrTable(); }},
    };
    return all;
}

inline const Structure& structure(const std::string& table) {
    for (const Structure& s : structures())
        if (table == s.table) return s;
    throw std::runtime_error("no structure " + table);
}

// A fresh folder that is the table layer's default folder for the test's lifetime.
class TableFolder {
public:
    TableFolder() : folderGuard_(xb::settings().defaultFolder, dir_.path().toStdString() + "/") {}
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    std::string file(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

private:
    QTemporaryDir dir_;
    xb::SettingGuard<std::string> folderGuard_;
};

inline QByteArray readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline bool exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

inline uint32_t le(const QByteArray& b, int at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}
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
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << " failed:\n"
                      << p.readAllStandardError().toStdString();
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
