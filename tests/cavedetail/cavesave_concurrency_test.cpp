// Two saving processes on one table folder at the same time (kv_cavesaver beside this program):
// new caves never share a key, updates of different caves are all kept, and of two saves of one
// cave the one that finds the record locked writes nothing.
#include <QProcess>
#include <QSet>

#include <memory>

#include "cavesave_fixture_test.h"
#include "common/texts.h"

namespace {

using cavesavetest::Form;

class CaveSaveConcurrency : public cavesavetest::CaveSaveTest {
protected:
    std::unique_ptr<QProcess> start(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral(KV_CAVESAVER), QStringList{dbf} + args);
        EXPECT_TRUE(p->waitForStarted(30000)) << p->errorString().toStdString();
        return p;
    }
    // Waits for the end; its lines of output.
    static QStringList finish(QProcess& p, int* exitCode = nullptr) {
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(600000));
        if (exitCode) *exitCode = p.exitCode();
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Both start at once.
    static void go(QProcess& a, QProcess& b) {
        a.write("go\n");
        b.write("go\n");
        EXPECT_TRUE(a.waitForBytesWritten(30000) && b.waitForBytesWritten(30000));
    }
    static QString readLine(QProcess& p) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(60000)) return {};
        return QString::fromUtf8(p.readLine()).trimmed();
    }
};

TEST_F(CaveSaveConcurrency, TwoProcessesSaveTwoHundredNewCavesEach) {
    makeCaves(10);
    auto a = start({QStringLiteral("new"), QStringLiteral("200"), QStringLiteral("Alpha")});
    auto b = start({QStringLiteral("new"), QStringLiteral("200"), QStringLiteral("Beta")});
    go(*a, *b);
    int codeA = -1, codeB = -1;
    const QStringList outA = finish(*a, &codeA), outB = finish(*b, &codeB);
    EXPECT_EQ(codeA, 0) << outA.join(u'\n').toStdString();
    EXPECT_EQ(codeB, 0) << outB.join(u'\n').toStdString();
    ASSERT_EQ(outA.size(), 200);
    ASSERT_EQ(outB.size(), 200);

    auto t = reader();
    ASSERT_TRUE(t->setIndex("CAVEMAIN"));
    EXPECT_EQ(t->recCount(), 410u);
    QSet<int> keys;
    QSet<QString> names;
    for (uint32_t r = 11; r <= t->recCount(); ++r) {
        ASSERT_TRUE(t->goTo(r));
        EXPECT_FALSE(t->deleted());
        keys.insert(int(t->getNumber("CAINTKEY")));
        names.insert(text(*t, "CANAME"));
    }
    EXPECT_EQ(keys.size(), 400);
    EXPECT_EQ(*std::min_element(keys.begin(), keys.end()), 11);
    EXPECT_EQ(*std::max_element(keys.begin(), keys.end()), 410);
    EXPECT_EQ(names.size(), 400);
    EXPECT_TRUE(names.contains(QStringLiteral("Alpha-200")) && names.contains(QStringLiteral("Beta-1")));
    const std::vector<std::string> faults = t->checkIndexes();
    EXPECT_TRUE(faults.empty()) << (faults.empty() ? std::string() : faults.front());
    // Each process's own report of its keys agrees with the table.
    QSet<int> reported;
    for (const QString& line : outA + outB) reported.insert(line.section(u' ', 1, 1).toInt());
    EXPECT_EQ(reported, keys);
    CAVEMAINSRV search;
    const auto hits = search.S_FIND(QStringLiteral("Beta-137"));
    ASSERT_TRUE(hits.has_value());
    EXPECT_EQ(hits->size(), 1u);
}

TEST_F(CaveSaveConcurrency, UpdatesOfDifferentCavesAreAllKept) {
    makeCaves(20);
    auto a = start({QStringLiteral("update"), QStringLiteral("1,3,5,7,9,11,13,15,17,19"), QStringLiteral("10-A")});
    auto b = start({QStringLiteral("update"), QStringLiteral("2,4,6,8,10,12,14,16,18,20"), QStringLiteral("10-B")});
    go(*a, *b);
    int codeA = -1, codeB = -1;
    finish(*a, &codeA);
    finish(*b, &codeB);
    EXPECT_EQ(codeA, 0);
    EXPECT_EQ(codeB, 0);
    auto t = reader();
    ASSERT_TRUE(t->setIndex("CAVEMAIN"));
    ASSERT_EQ(t->recCount(), 20u);
    for (uint32_t r = 1; r <= 20; ++r) {
        ASSERT_TRUE(t->goTo(r));
        EXPECT_EQ(text(*t, "CANAME"), QStringLiteral("%1-%2-10").arg(QLatin1String(r % 2 ? "A" : "B")).arg(r));
        EXPECT_EQ(t->getNumber("CAINTKEY"), r);
    }
    EXPECT_TRUE(t->checkIndexes().empty());
}

TEST_F(CaveSaveConcurrency, OfTwoSavesOfOneCaveTheSecondFindsItLockedAndWritesNothing) {
    makeCaves(5);
    auto holder = start({QStringLiteral("hold"), QStringLiteral("3"), QStringLiteral("Holder")});
    ASSERT_EQ(readLine(*holder), QStringLiteral("holding"));
    // Meanwhile another process, and this one, save the same cave.
    auto other = start({QStringLiteral("once"), QStringLiteral("3"), QStringLiteral("Other")});
    int code = -1;
    const QStringList out = finish(*other, &code);
    EXPECT_EQ(code, 1);
    // The fixed text, then its cause on a line of its own.
    EXPECT_EQ(out.join(u'\n').remove(u'\r'),
              QStringLiteral("failed T4070$\nThe cave is locked by another user or program."));
    Form here = existing(3, QStringLiteral("Here"));
    EXPECT_EQ(saveExisting(here, 3).outcome, kv::cavesave::Outcome::Failed);
    EXPECT_EQ(here.errors, std::vector<QString>{KELTXT(4070) +
                                                QStringLiteral("\r\nThe cave is locked by another user or program.")});
    {
        auto t = reader();
        ASSERT_TRUE(t->goTo(3));
        EXPECT_EQ(text(*t, "CANAME"), QStringLiteral("Cave 3"));
    }
    holder->write("go\n");
    ASSERT_TRUE(holder->waitForBytesWritten(30000));
    EXPECT_EQ(readLine(*holder), QStringLiteral("saved 3 3"));
    finish(*holder, &code);
    EXPECT_EQ(code, 0);
    auto t = reader();
    ASSERT_TRUE(t->goTo(3));
    EXPECT_EQ(text(*t, "CANAME"), QStringLiteral("Holder"));
    EXPECT_EQ(t->recCount(), 5u);
}

}  // namespace

namespace {

// A window loaded cave 3, then another process saved it: this window's save asks, naming the cave;
// No writes nothing (the record stays as the other process wrote it) and keeps the window's values
// for another try, Yes overwrites. A cave nobody changed since it was loaded is saved unasked.
TEST_F(CaveSaveConcurrency, ASaveOfACaveAnotherProcessChangedAsksFirst) {
    makeCaves(5);
    const auto loadedImage = [](int recno) {
        CAVEMAINSRV grid;
        EXPECT_TRUE(grid.GOTO(recno));
        return kv::cavesave::recordImage(grid);
    };
    kv::cavesave::Context c;
    c.caveRecNo = 3;
    c.loaded = loadedImage(3);
    ASSERT_FALSE(c.loaded->empty());

    auto other = start({QStringLiteral("once"), QStringLiteral("3"), QStringLiteral("Other")});
    int code = -1;
    EXPECT_EQ(finish(*other, &code), QStringList{QStringLiteral("saved 3 3")});
    EXPECT_EQ(code, 0);
    const std::string theirs = recordBytes(3);

    Form here = existing(3, QStringLiteral("Here"));
    here.overwrite = false;
    EXPECT_EQ(kv::cavesave::save(here, c).outcome, kv::cavesave::Outcome::Kept);
    EXPECT_EQ(here.asked,
              std::vector<QString>{kv::cavesave::conflictText(QStringLiteral("A1"), QStringLiteral("Here"))});
    EXPECT_TRUE(here.errors.empty());
    EXPECT_TRUE(here.remembered.empty());
    EXPECT_EQ(recordBytes(3), theirs) << "as the other process wrote it";
    {
        auto t = reader();
        ASSERT_TRUE(t->goTo(3));
        EXPECT_EQ(text(*t, "CANAME"), QStringLiteral("Other"));
        EXPECT_TRUE(t->lockedRecords().empty());
    }
    EXPECT_TRUE(c.loaded.has_value() && *c.loaded != kv::cavesave::RecordImage()) << "still the window's own";

    // Asked again on the next try; Yes overwrites, and the window now holds what it wrote.
    here.clearCalls();
    here.overwrite = true;
    EXPECT_EQ(kv::cavesave::save(here, c).outcome, kv::cavesave::Outcome::SavedExisting);
    EXPECT_EQ(here.asked.size(), 1u);
    {
        auto t = reader();
        ASSERT_TRUE(t->goTo(3));
        EXPECT_EQ(text(*t, "CANAME"), QStringLiteral("Here"));
    }
    EXPECT_EQ(*c.loaded, loadedImage(3));
    // Nobody changed it since: no question.
    here.clearCalls();
    here.text(QStringLiteral("SLECANAME"), QStringLiteral("Here again"));
    EXPECT_EQ(kv::cavesave::save(here, c).outcome, kv::cavesave::Outcome::SavedExisting);
    EXPECT_TRUE(here.asked.empty());
    auto t = reader();
    ASSERT_TRUE(t->goTo(3));
    EXPECT_EQ(text(*t, "CANAME"), QStringLiteral("Here again"));
}

}  // namespace
