// SIGKILLs at random moments of a 100,000-cave export: the destination is always the old file byte
// for byte or the new complete one, an exchange set never mixes two exports, and the next export
// succeeds and leaves no temporary file.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <random>

#include "export_fixture.h"

namespace exporttest {
namespace {

// A sanitizer build runs several times slower: a fifth of the caves keeps it inside the time limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kCaves = 20000;
#else
constexpr int kCaves = 100000;
#endif
constexpr int kKills = 10;

class KillTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        ASSERT_EQ(kvtest::writeMadeUpFolder(dbf, kCaves, kCaves), "");
        for (auto reindex : {REINDEXCAVEIMAG, REINDEXCAVETOPO, REINDEXCAVEDOCS, REINDEXCORSYS}) ASSERT_TRUE(reindex());
    }
    // Runs the export in a child; killed after the delay (ms) when one is given. True when it ran out.
    bool child(ExportKind kind, const QString& destination, std::optional<int> killAfter, qint64* took = nullptr) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--kv-child"), QStringLiteral("export-run"),
                                                          folder.path(), QString::number(int(kind)), destination});
        EXPECT_TRUE(p.waitForStarted());
        if (killAfter && !p.waitForFinished(*killAfter)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        p.waitForFinished(110000);
        if (took) *took = t.elapsed();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput().startsWith("end 1");
    }
    QStringList entries(const QString& dir) const {
        return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(KillTest, AKilledFileExportLeavesTheOldFileOrTheNewOne) {
    const QString out = folder.path() + QStringLiteral("/out/");
    QDir().mkpath(out);
    const QString dest = out + QStringLiteral("all.CSV");
    qint64 took = 0;
    ASSERT_TRUE(child(ExportKind::Csv, dest, std::nullopt, &took));
    const QByteArray complete = bytes(dest);
    ASSERT_GT(complete.count("\r\n"), kCaves);
    const QByteArray old = "the old file\r\n";
    std::mt19937 rng(28);
    int replaced = 0;
    for (int i = 0; i < kKills; ++i) {
        QFile f(dest);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old);
        f.close();
        const int delay = int(rng() % std::uint32_t(took + 200));
        if (child(ExportKind::Csv, dest, delay)) continue;
        const QByteArray now = bytes(dest);
        EXPECT_TRUE(now == old || now == complete) << "killed after " << delay << " ms: " << now.size() << " bytes";
        replaced += now == complete;
    }
    ASSERT_TRUE(child(ExportKind::Csv, dest, std::nullopt));
    EXPECT_EQ(bytes(dest), complete);
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("all.CSV")});
    std::printf("killed file exports: %d of %d had replaced the file; a full run took %lld ms\n", replaced, kKills,
                static_cast<long long>(took));
}

TEST_F(KillTest, AKilledExchangeSetNeverMixesTwoExports) {
    const QString set = folder.path() + QStringLiteral("/set/");
    qint64 took = 0;
    ASSERT_TRUE(child(ExportKind::Exchange, set, std::nullopt, &took));
    std::map<QString, QByteArray> complete;
    for (const QString& e : entries(set)) complete[e] = bytes(set + e);
    ASSERT_EQ(complete.size(), 9u);
    // An older set: the same names, other bytes.
    std::map<QString, QByteArray> old;
    for (const auto& [name, b] : complete) old[name] = "old " + name.toUtf8();
    std::mt19937 rng(282);
    for (int i = 0; i < kKills; ++i) {
        QDir(set).removeRecursively();
        QDir().mkpath(set);
        for (const auto& [name, b] : old) folder.write(QStringLiteral("set/") + name, b);
        const int delay = int(rng() % std::uint32_t(took + 200));
        const bool ran = child(ExportKind::Exchange, set, delay);
        // A run killed while it moved the complete set into place is finished by the next run.
        if (!ran && QFileInfo::exists(kv::output::exchangeStagingFolder(set) + QStringLiteral("COMPLETE")))
            kv::output::recoverExchangeSet(set);
        int fromOld = 0, fromNew = 0;
        for (const auto& [name, b] : complete) {
            const QByteArray now = bytes(set + name);
            fromOld += now == old[name];
            fromNew += now == b;
        }
        EXPECT_TRUE(fromOld == 9 || fromNew == 9)
            << "killed after " << delay << " ms: " << fromOld << " old, " << fromNew << " new";
    }
    ASSERT_TRUE(child(ExportKind::Exchange, set, std::nullopt));
    for (const auto& [name, b] : complete) EXPECT_EQ(bytes(set + name), b) << name.toStdString();
    EXPECT_EQ(entries(set).size(), 9u) << entries(set).join(u' ').toStdString();
}

}  // namespace
}  // namespace exporttest
