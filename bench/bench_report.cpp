// links: kv_output kv_report kv_tables kv_cavefolder kv_common kv_winlib kv_xbase Qt6::Widgets Qt6::Gui
// The report runtime over a table folder of 100,000 caves (the first 10,000 with five memos of 1-2 KB
// each, the first 1,000 with two 1600 x 1200 JPEG links): each layout into a PDF (and the detail
// one into text and RTF) through the kit's calls, as the print window makes them. Each PDF's pages
// are read back with pdfinfo after the run; counters `pages` and `added_mb` (the growth of RssAnon
// during the run). BM_ReportBaselineQtText is the anchor: Qt's own QTextDocument::print into a
// QPdfWriter of the same 1,000 caves' texts as plain text, each cave from a new A4 page, 300 dpi,
// DejaVu embedded. Goals (printed, never asserted): detail 1,000 within 1.5x of the baseline;
// detail 10,000 memory within 1.5x of 1,000; thumbnails 1,000 < 20 s; compact, metrics 1,000 < 4 s,
// < 2 s; list 100,000 < 20 s and < 300 MB; text and RTF 1,000 < 2 s each.
// The tables are made once in /tmp/kv-bench-report (--fresh-tables makes them again) and read back
// at every start (counts and sample records; a difference makes the program fail).
//   build/benchmarks/bench_report [--fresh-tables] [--benchmark_filter=...]
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/proc_status.h"
#include "common/texts.h"
#include "output/printsource.h"
#include "report/kit.h"
#include "tables/definitions.h"
#include "tables/tool/cavefolder.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/kv-bench-report/");
const QString kTables = kRoot + QStringLiteral("DBFFiles/");
constexpr int kCaves = 100000, kMemoCaves = 10000, kPictureCaves = 1000;

// The build's program folder, beside the benchmarks' folder: the layouts and language libraries.
QString programDir() {
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath() + u'/';
}

std::string memo(int cave, int k) {
    std::string s;
    const std::size_t size = 1024 + std::size_t((cave * 7 + k * 131) % 1024);
    for (int n = 1; s.size() < size; ++n)
        s += "Passage " + std::to_string(n) + " of cave " + std::to_string(cave) + " goes on past the sump. ";
    return s;
}

const char* const kMemos[] = {"CADESCRIP", "CADESCPOS", "CAACCESS", "CAHISTORY", "CAMETINF"};

void makeCave(int i, kvtest::Cave& c) {
    c.number = "N-" + std::to_string(i);
    c.name = "Gouffre de l'Été " + std::to_string(i);
    c.status = i % 2 ? "O" : "X";
    c.country = "BE";
    c.x = 150.125 + i % 100;
    c.y = 165.5 + i % 100;
    c.z = 300 + i % 100;
    c.texts["CALOCAL"] = "Sainte-Anne " + std::to_string(i % 97);
    c.texts["CAPROVDEP"] = "Namur";
    for (const char* m : kMemos)
        if (i <= kMemoCaves) c.texts[m] = memo(i, int(std::strlen(m)));
        else c.texts.erase(m);
    c.numbers["CADEPTH"] = i % 500;
    c.numbers["CADEV"] = i % 5000;
    c.imageLinks = i <= kPictureCaves ? 2 : 0;
}

void makeTables(bool fresh) {
    if (!fresh && QFile::exists(kRoot + QStringLiteral("done"))) return;
    QDir(kRoot).removeRecursively();
    QDir().mkpath(kTables);
    std::fprintf(stderr, "making %d caves in %s ...\n", kCaves, qPrintable(kTables));
    const auto start = std::chrono::steady_clock::now();
    for (const char* name : {"a.jpg", "b.jpg"}) {
        QImage img(1600, 1200, QImage::Format_RGB32);
        img.fill(name[0] == 'a' ? Qt::darkRed : Qt::darkGreen);
        for (int y = 0; y < 1200; y += 40) img.setPixelColor(y, y / 2, Qt::white);
        img.save(kRoot + QLatin1String(name), "JPG", 85);
    }
    kvtest::CaveFolder what;
    what.made = kCaves;
    what.make = makeCave;
    what.linkPath = "..\\";
    what.link = [](std::string_view, int, int n) {
        return std::pair<std::string, std::string>(n == 1 ? "a.jpg" : "b.jpg", "Entrance");
    };
    kvtest::orExit(kvtest::writeCaveFolder(kTables, what));
    if (!CREATECAPRINT()) std::exit(1);
    QFile(kRoot + QStringLiteral("done")).open(QIODevice::WriteOnly);
    std::fprintf(stderr, "tables made in %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The caves and links as made: counts, and the last cave with memos and pictures field by field.
void verifyTables() {
    std::vector<std::string> faults;
    xb::Table caves("CAVEMAIN", {xb::OpenMode::Shared, true}), images("CAVEIMAG", {xb::OpenMode::Shared, true});
    if (!caves.used() || caves.recCount() != uint32_t(kCaves)) faults.push_back("CAVEMAIN: not the caves made");
    if (!images.used() || images.recCount() != uint32_t(2 * kPictureCaves))
        faults.push_back("CAVEIMAG: not the links made");
    if (faults.empty()) {
        kvtest::Cave want;
        makeCave(kPictureCaves, want);
        caves.goTo(uint32_t(kPictureCaves));
        const auto text = [&](const char* f) {
            const std::size_t pos = caves.fieldPos(f);
            return xb::cp1252ToUtf8(caves.fieldType(pos) == 'M' ? caves.getMemo(pos)
                                                                : std::string(xb::trimRight(caves.getString(pos))));
        };
        if (caves.getNumber("CAINTKEY") != kPictureCaves || text("CANUMBER") != want.number ||
            text("CANAME") != want.name || text("CASTATUS") != want.status || caves.getNumber("CAXCOORD") != *want.x ||
            caves.getNumber("CADEV") != want.numbers["CADEV"])
            faults.push_back("CAVEMAIN: record " + std::to_string(kPictureCaves));
        for (const auto& [field, value] : want.texts)
            if (text(field.c_str()) != value) faults.push_back("CAVEMAIN: " + field);
        images.goTo(images.recCount());
        if (images.getNumber("IMINTKEY") != kPictureCaves ||
            std::string(xb::trimRight(images.getString("IMPATH"))) != "..\\" ||
            std::string(xb::trimRight(images.getString("IMNAME"))) != "b.jpg")
            faults.push_back("CAVEIMAG: last link");
    }
    if (faults.empty()) return;
    std::fprintf(stderr, "VERIFICATION FAILED (--fresh-tables makes them again):\n");
    for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
    std::exit(1);
}

void fillPrint(int n) {
    static int filled = -1;
    if (filled == n) return;
    xb::Table t("CAPRINT", {xb::OpenMode::Exclusive});
    t.zap();
    t.beginBatch();
    for (int i = 1; i <= n; ++i) {
        t.append();
        t.putNumber("PRINTKEY", i);
    }
    t.endBatch();
    t.commit();
    filled = n;
}

int pdfPages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const auto m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One run of a layout; false when the runtime said no.
bool runLayout(const char* layout, const QString& dest, const QString& out, const char* thumbs) {
    report::Kit& k = report::runtimeKit();
    const QString path = programDir() + QLatin1String(layout);
    const int h = k.chooseReport(QStringLiteral("Korvella"), QString(), 0, path, int(path.size()));
    if (!h) return false;
    k.setUserParam(h, QStringLiteral("PARM1"), QStringLiteral("Benchmark"));
    k.setUserParam(h, QStringLiteral("PARM2"), QLatin1String(thumbs));
    k.setUserParam(h, QStringLiteral("PARM3"), kRoot);
    k.setUserParam(h, QStringLiteral("PARM4"), QStringLiteral("KVENGLISH.DLL"));
    k.setMasterTableName(h, kTables + QStringLiteral("CAPRINT.DBF"));
    k.setDataDir(h, u'\'' + kTables + u'\'');
    k.setDisplayErrors(h, 0);
    k.setDisplayStatus(h, 0);
    if (dest == u"PDF") {
        k.setOutputDest(h, QStringLiteral(" "));
        k.setPrinter(h, QStringLiteral("R&R PDF Export"));
    } else {
        k.setOutputDest(h, dest);
    }
    k.setOutputFile(h, out);
    std::int32_t letter = 0, second = 0;
    char message[200] = {};
    const int r = k.execRuntime(h, 1, 1, &letter, &second, message, 200);
    k.endReport(h);
    if (!r) std::fprintf(stderr, "%s: %c %s\n", layout, char(letter), message);
    return r != 0;
}

void report(benchmark::State& state, const char* layout, const char* dest, const char* thumbs) {
    const int n = int(state.range(0));
    fillPrint(n);
    const QString out = kRoot + QStringLiteral("out.") + QString::fromLatin1(dest).toLower();
    long added = 0;
    for (auto _ : state) {
        const long before = kvbench::statusKiB("RssAnon:");
        if (!runLayout(layout, QLatin1String(dest), out, thumbs)) state.SkipWithError("the run failed");
        added = std::max(added, kvbench::statusKiB("RssAnon:") - before);
    }
    state.counters["added_mb"] = double(added) / 1024;
    if (QLatin1String(dest) == QLatin1String("PDF")) state.counters["pages"] = pdfPages(out);
}

void BM_ReportDetailPdf(benchmark::State& s) { report(s, "CaveDet.RRW", "PDF", "0"); }
void BM_ReportDetailThumbnailsPdf(benchmark::State& s) { report(s, "CaveDet.RRW", "PDF", "1"); }
void BM_ReportCompactPdf(benchmark::State& s) { report(s, "CaveCom.RRW", "PDF", "0"); }
void BM_ReportMetricsPdf(benchmark::State& s) { report(s, "CaveSvy.RRW", "PDF", "0"); }
void BM_ReportListPdf(benchmark::State& s) { report(s, "CaveLst.RRW", "PDF", "0"); }
void BM_ReportText(benchmark::State& s) { report(s, "CaveDet.RRW", "T", "0"); }
void BM_ReportRtf(benchmark::State& s) { report(s, "CaveDet.RRW", "RTF", "0"); }

// Qt's own: the same caves' texts as plain text, each cave from a new page.
void BM_ReportBaselineQtText(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString out = kRoot + QStringLiteral("baseline.pdf");
    long added = 0;
    for (auto _ : state) {
        const long before = kvbench::statusKiB("RssAnon:");
        QPdfWriter writer(out);
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                         QPageLayout::Millimeter));
        QTextDocument doc;
        // Laid out at the writer's resolution, in pages of its size.
        doc.documentLayout()->setPaintDevice(&writer);
        doc.setPageSize(writer.pageLayout().paintRectPixels(300).size());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(9);
        font.setStyleStrategy(QFont::PreferNoShaping);
        doc.setDefaultFont(font);
        QTextCursor c(&doc);
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
        if (!t.setIndex(QFile::encodeName(kTables + QStringLiteral("CAVEMAIN.CDX")).toStdString()) ||
            !t.setOrder("CAVEMAINX2"))
            state.SkipWithError("CAVEMAIN.CDX");
        QTextBlockFormat first;
        first.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        for (int i = 1; i <= n; ++i) {
            if (!t.seek(xb::Value::number(i))) continue;
            QString text;
            for (std::size_t f = 1; f <= t.fieldCount(); ++f) {
                const std::string v = t.fieldType(f) == 'M' ? t.getMemo(f) : t.getText(f);
                text += QString::fromStdString(t.fieldName(f)) + QStringLiteral(": ") +
                        QString::fromStdString(xb::cp1252ToUtf8(v)).trimmed() + QChar::LineSeparator;
            }
            // One block a cave, each from a new page; its lines kept as line breaks.
            text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
            if (i > 1) c.insertBlock(first);
            c.insertText(text);
        }
        doc.print(&writer);
        added = std::max(added, kvbench::statusKiB("RssAnon:") - before);
    }
    state.counters["added_mb"] = double(added) / 1024;
    state.counters["pages"] = pdfPages(out);
}

BENCHMARK(BM_ReportBaselineQtText)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportDetailPdf)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportDetailThumbnailsPdf)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportCompactPdf)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportMetricsPdf)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportListPdf)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportText)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRtf)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool fresh = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--fresh-tables") == 0) fresh = true;
    QDir().mkpath(kTables);
    xb::settings().defaultFolder = QFile::encodeName(kTables).toStdString();
    makeTables(fresh);
    verifyTables();
    kv::setLanguageFolder(programDir());
    kv::output::registerReportSource();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
