#pragma once
// The cave detail window for the benchmarks: the input-history table beside the cave tables
// (100,000 strings over the eleven history boxes of the first page, made with the program's own
// create and re-index of that table, kept under a stamp of its own and read back every run), the
// caves' history fields set to strings the history holds, an application object with the code
// lists read from the code tables, and the window built and shown as the cave table window opens it.
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/cave_window.h"
#include "bench/program_folder.h"
#include "cavedetail/cavedetmainwin.h"
#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "common/editstr.h"
#include "tables/choicelists.h"
#include "ui/kelbrowser.h"
#include "winlib/dbserver.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/expr.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kvbench {

inline constexpr int kHistoryRows = 100000;
inline constexpr const char* kHistoryWindow = "CAVEDETPAG1WIN";

struct HistoryBox {
    const char* control;
    const char* field;  // the cave field the box stands for
    int width;  // that field's width
};
inline constexpr HistoryBox kHistoryBoxes[] = {
    {"CBCAAUTHOR", "CAAUTHOR", 40},     {"CBCALOCAL", "CALOCAL", 50},       {"CBCAPROVDEP", "CAPROVDEP", 30},
    {"CBCAMASSIF", "CAMASSIF", 40},     {"CBCAAREA", "CAAREA", 40},         {"CBCAMAP", "CAMAP", 15},
    {"CBCAXYMETHOD", "CAXYMETHOD", 50}, {"CBCAZONE", "CAZONE", 10},         {"CBCAZMETHOD", "CAZMETHOD", 50},
    {"CBCAEXPLNAME", "CAEXPLNAME", 50}, {"CBCAWORKCODE", "CAWORKCODE", 10},
};
inline constexpr int kBoxCount = int(std::size(kHistoryBoxes));
inline constexpr int kPlaceBox = 1;
inline constexpr int kWorkCodeBox = 10;

inline int historyRowsOf(int box) { return kHistoryRows / kBoxCount + (box < kHistoryRows % kBoxCount ? 1 : 0); }

// The strings remembered for a box, Windows-1252, each distinct: the place box begins with the
// 3,000 places of the caves; the others are a made-up word and a number, cut to the field.
// The work codes are remembered in small letters (as typed); the caves hold them in capitals.
inline const std::vector<std::string>& historyOf(int box) {
    static std::vector<std::vector<std::string>> lists = [] {
        std::vector<std::vector<std::string>> all(kBoxCount);
        for (int b = 0; b < kBoxCount; ++b) {
            kvtest::Words w(unsigned(100 + b));
            for (int i = 0; i < historyRowsOf(b); ++i) {
                if (b == kPlaceBox && i < kPlaces) {
                    all[b].push_back(places()[std::size_t(i)]);
                    continue;
                }
                const std::string suffix = " " + std::to_string(i + 1);
                std::string word = w.word();
                word.resize(std::min(word.size(), std::size_t(kHistoryBoxes[b].width) - suffix.size()));
                all[b].push_back(word + suffix);
            }
        }
        return all;
    }();
    return lists[std::size_t(box)];
}

// The history string a cave holds in the box's field (the place is set by the cave tables).
inline std::string caveHistoryValue(int box, int recno) {
    if (box == kPlaceBox) return placeOf(recno);
    const auto& list = historyOf(box);
    const std::string& s = list[std::size_t((std::int64_t(recno) * 104729 + box * 7) % std::int64_t(list.size()))];
    return box == kWorkCodeBox ? xb::upper(s) : s;
}

// More of a cave: the history fields, and coordinates the save accepts (X up to 9,999, Y up to
// 99,999), which the made-up numbers would not be.
inline void detailCave(xb::Table& c, int recno) {
    for (int b = 0; b < kBoxCount; ++b)
        if (b != kPlaceBox) c.putString(kHistoryBoxes[b].field, caveHistoryValue(b, recno));
    c.putNumber("CAXCOORD", 100 + recno % 9000 + 0.25);
    c.putNumber("CAYCOORD", 1000 + recno % 90000 + 0.5);
}

// Every cave's history fields read back.
inline void verifyDetailCaves(std::vector<std::string>& faults) {
    xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
    std::vector<std::size_t> pos;
    for (const HistoryBox& b : kHistoryBoxes) pos.push_back(c.fieldPos(b.field));
    for (int r = 1; r <= caveCount; ++r) {
        c.goTo(uint32_t(r));
        for (int b = 0; b < kBoxCount; ++b)
            if (trimmed(c.getString(pos[std::size_t(b)])) != caveHistoryValue(b, r)) {
                faults.push_back("CAVEMAIN record " + std::to_string(r) + ": " + kHistoryBoxes[b].field);
                return;
            }
    }
}

// ---- the input-history table

inline QString historyStamp(const QString& folder) { return folder + QStringLiteral("history.txt"); }
inline constexpr const char* kHistoryStampText = "editstr=100000 boxes=11 layout=1";

// Made in the table layer's default folder with the program's own create and re-index; the server
// of the application object open on it afterwards.
inline void makeHistory(MYAPP& app, const QString& folder) {
    QElapsedTimer clock;
    clock.start();
    app.EDITSTRSRVCLOSE();
    QFile::remove(historyStamp(folder));
    QFile::remove(folder + QStringLiteral("EDITSTR.DBF"));
    QFile::remove(folder + QStringLiteral("EDITSTR.CDX"));
    if (!app.EDITSTRSRVCREATE()) {
        std::fprintf(stderr, "EDITSTR.DBF could not be created: %s\n", kv::lastEditStrReindexError().c_str());
        std::exit(1);
    }
    app.EDITSTRSRVCLOSE();
    {
        // Rows first, then one re-index builds the tag over all of them.
        const xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
        xb::Table t("EDITSTR", {xb::OpenMode::Exclusive});
        if (!t.used()) {
            std::fprintf(stderr, "EDITSTR.DBF: %s\n", t.errorMessage().c_str());
            std::exit(1);
        }
        const std::size_t window = t.fieldPos("FWINDOW"), control = t.fieldPos("FCONTROL"),
                          date = t.fieldPos("FSTRDATE"), string = t.fieldPos("FSTRING");
        int n = 0;
        for (int b = 0; b < kBoxCount; ++b)
            for (const std::string& s : historyOf(b)) {
                t.append();
                t.putString(window, kHistoryWindow);
                t.putString(control, kHistoryBoxes[b].control);
                t.putDate(date, xb::julianFromYmd(2000 + n % 25, 1 + n % 12, 1 + n % 28));
                t.putString(string, s);
                ++n;
            }
        t.commit();
    }
    if (!app.EDITSTRSRVREINDEX()) {
        std::fprintf(stderr, "EDITSTR.DBF could not be indexed: %s\n", kv::lastEditStrReindexError().c_str());
        std::exit(1);
    }
    QFile stamp(historyStamp(folder));
    if (stamp.open(QIODevice::WriteOnly)) stamp.write(kHistoryStampText);
    std::printf("input history made and indexed in %.1f s\n", double(clock.elapsed()) / 1000);
}

// The seek value of a remembered string: window, control and string upper-cased, as the tag keys.
inline xb::Value historyKey(const char* control, const std::string& string) {
    auto padded = [](std::string s, std::size_t width) {
        s.resize(width, ' ');
        return s;
    };
    return xb::Value::character(padded(xb::upper(kHistoryWindow), 30) + padded(xb::upper(control), 30) +
                                padded(xb::upper(string), 150));
}

// The rows of the history table, all of them live.
inline uint32_t historyCount() {
    xb::Table t("EDITSTR", {xb::OpenMode::Shared, true});
    return t.used() ? t.recCount() : 0;
}

// Count, tag and every row read back; the faults found.
inline std::vector<std::string> verifyHistory() {
    std::vector<std::string> faults;
    try {
        xb::Table t("EDITSTR", {xb::OpenMode::Shared, true});
        if (!t.used() || !t.setIndex("EDITSTR") || !t.setOrder(kv::kEditStrTag))
            return {"EDITSTR does not open with its index: " + t.errorMessage()};
        if (t.recCount() != uint32_t(kHistoryRows)) faults.push_back("EDITSTR holds " + std::to_string(t.recCount()));
        if (!t.orderCursor() || t.orderCursor()->keyCount() != uint64_t(kHistoryRows))
            faults.push_back("EDITSTR: the tag's key count");
        t.setOrder(0);
        uint32_t r = 0;
        for (int b = 0; b < kBoxCount && faults.empty(); ++b)
            for (const std::string& s : historyOf(b)) {
                t.goTo(++r);
                if (t.deleted() || trimmed(t.getString("FWINDOW")) != kHistoryWindow ||
                    trimmed(t.getString("FCONTROL")) != kHistoryBoxes[b].control ||
                    trimmed(t.getString("FSTRING")) != s) {
                    faults.push_back("EDITSTR record " + std::to_string(r));
                    break;
                }
            }
        t.setOrder(kv::kEditStrTag);
        if (faults.empty() && !t.seek(historyKey(kHistoryBoxes[kWorkCodeBox].control, historyOf(kWorkCodeBox).back())))
            faults.push_back("EDITSTR: the last work code is not found through the tag");
    } catch (const std::exception& e) {
        faults.push_back(std::string("reading EDITSTR: ") + e.what());
    }
    return faults;
}

inline bool historyStampMatches(const QString& folder) {
    QFile stamp(historyStamp(folder));
    return stamp.open(QIODevice::ReadOnly) && stamp.readAll() == QByteArray(kHistoryStampText);
}

// The history made when asked, when its stamp differs or when it does not read back; then open.
inline void prepareHistory(MYAPP& app, const QString& folder, bool fresh) {
    if (fresh || !historyStampMatches(folder)) makeHistory(app, folder);
    std::vector<std::string> faults = verifyHistory();
    if (!faults.empty() && !fresh) {
        std::printf("the kept input history does not read back (%s): made again\n", faults.front().c_str());
        makeHistory(app, folder);
        faults = verifyHistory();
    }
    if (!faults.empty()) {
        for (const std::string& f : faults) fault("input history: " + f);
        std::exit(1);
    }
    if (!app.EDITSTRSRVOPEN()) {
        fault("the input history does not open");
        std::exit(1);
    }
}

// ---- the program

// The application object with the code lists read from the code tables, as the program's own.
class DetailBenchApp : public MYAPP {
public:
    void FILLARRAYSCACYCODE() override { GLOACBCACYCODEACTIVE = kv::activeCountries(); }
    void FILLARRAYSCATYPEENTR() override { GLOACBCATYPEENTRACTIVE = kv::activeEntranceTypes(); }
    void FILLARRAYSCACORSYS() override { GLOACBCACORSYSACTIVE = kv::activeCoordinateSystems(); }
    void FILLARRAYSCAPERSPECT() override { GLOACBCAPERSPECTACTIVE = kv::activePerspectives(); }
};

// The program folder's object replaced by one that reads the code tables, with its folders.
inline MYAPP* useDetailApp(ProgramFolder& program) {
    auto app = std::make_unique<DetailBenchApp>();
    app->GLOCPROGRAMDIR = program.app->GLOCPROGRAMDIR;
    app->GLOCDBFFILESPATH = program.app->GLOCDBFFILESPATH;
    app->GLOCTEMPDIR = program.app->GLOCTEMPDIR;
    app->GLOCLANGUAGE = program.app->GLOCLANGUAGE;
    app->GLOOINIFILE = program.app->GLOOINIFILE;
    program.app = kv::registerAppObject(std::move(app));
    return program.app;
}

// The program on another table folder: the table layer's default folder, the application object's
// table folder and its input-history server.
inline void useTables(MYAPP& app, const QString& folder) {
    app.EDITSTRSRVCLOSE();
    xb::settings().defaultFolder = QFile::encodeName(folder).toStdString();
    app.GLOCDBFFILESPATH = folder;
    app.EDITSTRSRVOPEN();
}

// Every file of the folder copied into a new one.
inline void copyFolder(const QString& from, const QString& to) {
    namespace fs = std::filesystem;
    const fs::path source = QFile::encodeName(from).toStdString(), target = QFile::encodeName(to).toStdString();
    fs::remove_all(target);
    fs::create_directories(target);
    for (const fs::directory_entry& e : fs::directory_iterator(source))
        if (e.is_regular_file()) fs::copy_file(e.path(), target / e.path().filename());
}

// ---- the window

// The detail window built on the grid's current cave as the cave table window builds it (LNEWRECORD
// set for "C" and "K"), then shown as its SHOW does, without the modal loop, and painted.
inline std::unique_ptr<CAVEDETMAINWIN> openDetail(CAVEBROWSERWIN& owner, const QString& mode) {
    owner.LNEWRECORD = mode != QLatin1String("U");
    auto w = std::make_unique<CAVEDETMAINWIN>(&owner, QVariant(), owner.BROWSER()->dbServer(), mode);
    w->LSETTINGUPWINDOW = false;
    w->show();
    QApplication::processEvents();
    w->repaint();
    return w;
}

// Closed as its Close button closes it (when still open), destroyed, and its deferred deletes run.
inline void closeDetail(std::unique_ptr<CAVEDETMAINWIN>& w) {
    if (!w) return;
    if (w->isVisible()) w->ENDWINDOW();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The grid's server on the cave of a record (the grid's order does not matter to the window).
inline bool goToRecord(CAVEBROWSERWIN& owner, int recno) {
    DBSERVER* s = owner.BROWSER()->dbServer();
    return s && s->GOTO(recno) && s->RECNO() == recno;
}

inline xb::JulianDay today() {
    const QDate d = QDate::currentDate();
    return xb::julianFromYmd(d.year(), d.month(), d.day());
}

}  // namespace kvbench
