// One table shared with another FoxPro-kind engine: key types as that engine decides them (from the
// key expression), the lock offsets it chooses (by whether <table>.CDX exists), classic fcntl locks
// of another process at those offsets, and the index-write protocol on bag header bytes 4-11.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "table_fixture.h"
#include "xbase/cdx.h"

namespace {

using xbtest::F;

// Whether a lock of another owner covers offset of path, asked the OFD way and the classic way
// (the other engine takes classic fcntl locks; both kinds conflict with each other).
struct Probe {
    bool ofd = false, classic = false;
};
Probe probe(const std::string& path, uint64_t offset) {
    Probe p;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    for (int cmd : {F_OFD_GETLK, F_GETLK}) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = 1;
        ::fcntl(fd, cmd, &fl);
        (cmd == F_GETLK ? p.classic : p.ofd) = fl.l_type != F_UNLCK;
    }
    ::close(fd);
    return p;
}

uint8_t byteAt(const std::string& path, off_t off) {
    uint8_t b = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::pread(fd, &b, 1, off), 1);
    ::close(fd);
    return b;
}

void putBytes(const std::string& path, off_t off, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off), ssize_t(bytes.size()));
    ::close(fd);
}

std::string toolCommand(const std::string& args) { return std::string(KV_TOOLS_DIR) + "/xbtool " + args; }

class SharedEngines : public xbtest::TableTest {
protected:
    // C.DBF with a character, a numeric and a date field; records i = 1..n.
    void makeTable(uint32_t n) {
        xb::Table::create("C", {F("NAME", 'C', 12), F("DEPTH", 'N', 7, 1), F("FOUND", 'D')});
        xb::Table t("C", {xb::OpenMode::Exclusive});
        for (uint32_t i = 1; i <= n; ++i) {
            ASSERT_TRUE(t.append());
            t.putString("NAME", "cave " + std::to_string(i));
            t.putNumber("DEPTH", (n + 1 - i) * 1.5);  // the reverse of record order
            t.putDate("FOUND", xb::julianFromYmd(2000, 1, 1) + xb::JulianDay(i * 3 % n));
        }
        t.commit();
    }
};

// ---- key types --------------------------------------------------------------------------------

// Other engines leave reserved byte 500 of a tag header 0 for every key type: the type comes from
// the key expression compiled against the table, never from that byte.
TEST_F(SharedEngines, KeyTypesComeFromTheKeyExpressionNotFromTheHintByte) {
    makeTable(40);
    {
        xb::Table t("C", {xb::OpenMode::Exclusive});
        t.createTags("C", {{"NAMEX", "UPPER(NAME)", "", false},
                           {"DEPTHX", "DEPTH", "", false},
                           {"FOUNDX", "FOUND", "!DELETED()", false},
                           {"DEPTHD", "DEPTH", "", true}});
    }
    // Every tag header as another engine writes it: byte 500 zero; then the character tag's byte
    // made to lie the other way.
    const std::string cdx = file("C.CDX");
    std::string bytes = xbtest::readFile(cdx);
    auto poolIs = [&](std::size_t p, const std::string& expr) {
        return bytes[p + 15] == 1 &&
               bytes.compare(p + 512, expr.size() + 1, std::string(expr.c_str(), expr.size() + 1)) == 0;
    };
    int cleared = 0;
    for (std::size_t p = 1024; p + 1024 <= bytes.size(); p += 512) {
        if ((poolIs(p, "DEPTH") || poolIs(p, "FOUND")) && bytes[p + 500] != 0) {
            bytes[p + 500] = 0;
            ++cleared;
        }
        if (poolIs(p, "UPPER(NAME)")) bytes[p + 500] = 'N';
    }
    ASSERT_EQ(cleared, 3);  // DEPTHX, FOUNDX, DEPTHD (the character tag had none)
    xbtest::writeFile(cdx, bytes);

    xb::Table t("C");
    ASSERT_TRUE(t.setIndex("C")) << t.errorMessage();
    ASSERT_EQ(t.orderCount(), 4);
    struct Case {
        const char* tag;
        char type;
        xb::Value seek;
        uint32_t found;  // record
        uint32_t top;
    };
    const Case cases[] = {
        {"NAMEX", 'C', xb::Value::character("CAVE 17"), 17, 1},  // "CAVE 1" < "CAVE 10"
        {"DEPTHX", 'N', xb::Value::number(31 * 1.5), 10, 40},
        {"FOUNDX", 'D', xb::Value::ofDate(xb::julianFromYmd(2000, 1, 1) + 9), 3, 40},
        {"DEPTHD", 'N', xb::Value::number(3.0), 39, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_TRUE(t.setOrder(c.tag));
        EXPECT_EQ(t.orderInfo().keyType, c.type);
        t.goTop();
        EXPECT_EQ(t.recno(), c.top);
        EXPECT_TRUE(t.seek(c.seek));
        EXPECT_EQ(t.recno(), c.found);
        uint32_t n = 0;
        for (t.goTop(); !t.eof(); t.skip()) ++n;
        EXPECT_EQ(n, 40u);
    }
    // Writes keep them in step, and the tools go through the table too.
    ASSERT_TRUE(t.append());
    t.putString("NAME", "aven");
    t.putNumber("DEPTH", 0.5);
    t.putDate("FOUND", xb::julianFromYmd(1999, 12, 31));
    t.commit();
    EXPECT_TRUE(t.checkIndexes().empty());
    ASSERT_TRUE(t.setOrder("DEPTHX"));
    t.goTop();
    EXPECT_EQ(t.recno(), 41u);
    t.close();
    auto keys = xbtest::run(toolCommand("keys " + xbtest::shellQuote(file("C.DBF")) + " FOUNDX"));
    EXPECT_EQ(keys.status, 0);
    EXPECT_EQ(keys.out.substr(0, 12), "41\t19991231\n");
    auto check = xbtest::run(toolCommand("checkcdx " + xbtest::shellQuote(file("C.DBF"))));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("4 tags ok"), std::string::npos) << check.out;
}

// ---- lock scheme ------------------------------------------------------------------------------

// The offsets follow whether <table>.CDX exists at open, never header byte 28; a writable exclusive
// open puts byte 28 right (1 exactly when the file holds tags), a shared one leaves it.
TEST_F(SharedEngines, LockOffsetsFollowTheIndexFileNotByte28) {
    enum Bag { None, Empty, Tags };
    struct Case {
        Bag bag;
        uint8_t byte28;
    };
    const Case cases[] = {{None, 0}, {None, 1}, {Empty, 0}, {Empty, 1}, {Tags, 0}, {Tags, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("bag " + std::to_string(int(c.bag)) + ", byte 28 = " + std::to_string(c.byte28));
        std::filesystem::remove(file("C.CDX"));
        makeTable(3);
        if (c.bag == Tags) {
            xb::Table x("C", {xb::OpenMode::Exclusive});
            x.createTag("C", {"NAMEX", "UPPER(NAME)", "", false});
        }
        if (c.bag == Empty) xb::CdxBag::create(file("C.CDX"));
        putBytes(file("C.DBF"), 28, std::string(1, char(c.byte28)));
        const bool structural = c.bag != None;
        const std::string dbf = file("C.DBF");
        const uint32_t hdr = 32 * 4 + 1, rec = 1 + 12 + 7 + 8;
        {
            xb::Table w("C");
            ASSERT_TRUE(w.used()) << w.errorMessage();
            ASSERT_TRUE(w.lockAppend());
            const Probe sa = probe(dbf, 0x7FFFFFFEu), na = probe(dbf, 0x40000000u);
            EXPECT_EQ(sa.ofd, structural);
            EXPECT_EQ(sa.classic, structural);
            EXPECT_EQ(na.ofd, !structural);
            EXPECT_EQ(na.classic, !structural);
            w.unlockAppend();
            ASSERT_TRUE(w.rlock(2));
            EXPECT_EQ(probe(dbf, 0x7FFFFFFCu).classic, structural);
            EXPECT_EQ(probe(dbf, 0x40000000u + hdr + rec).classic, !structural);
            ASSERT_TRUE(w.flock());
            EXPECT_TRUE(probe(dbf, 0x77FFFFFFu).classic);  // inside both file locks
            EXPECT_EQ(probe(dbf, 0x40000001u).classic, !structural);
        }
        EXPECT_EQ(byteAt(dbf, 28), c.byte28);  // shared handles leave the hint alone
        { xb::Table x("C", {xb::OpenMode::Exclusive, true}); }
        EXPECT_EQ(byteAt(dbf, 28), c.byte28);  // so do read-only ones
        { xb::Table x("C", {xb::OpenMode::Exclusive}); }
        EXPECT_EQ(byteAt(dbf, 28), c.bag == Tags ? 1 : 0);
    }
}

// The table's own index file appears and goes only under an exclusive handle: handles opened
// before it would lock elsewhere. Tags of an existing one may be built shared.
TEST_F(SharedEngines, TheTablesOwnIndexFileIsCreatedOnlyExclusively) {
    makeTable(5);
    {
        xb::Table s("C");
        EXPECT_THROW(s.createTag("C", {"NAMEX", "UPPER(NAME)", "", false}), xb::Error);
        EXPECT_FALSE(xb::fileExists(file("C.CDX")));
        s.createTag("OTHER", {"NAMEX", "UPPER(NAME)", "", false});  // any other bag: no matter
        EXPECT_EQ(byteAt(file("C.DBF"), 28), 0);
    }
    auto made = xbtest::run(toolCommand("index " + xbtest::shellQuote(file("C.DBF")) + " NAMEX \"UPPER(NAME)\""));
    ASSERT_EQ(made.status, 0);
    EXPECT_EQ(byteAt(file("C.DBF"), 28), 1);
    xb::Table s("C");
    s.createTag("C", {"DEPTHX", "DEPTH", "", false});
    ASSERT_TRUE(s.lockAppend());
    EXPECT_TRUE(probe(file("C.DBF"), 0x7FFFFFFEu).classic);
}

// Another process locking the way the other engine does (classic fcntl locks at the structural
// offsets) keeps our writer out, and the reverse; its index locks (0x7FFFFFFE, and 0x7FFFFFFF where
// it emulates share modes) never touch our writers' liveness bytes at 0x7FFFFF00 + slot.
TEST_F(SharedEngines, ClassicLocksOfAnotherProcessAtTheStructuralOffsets) {
    makeTable(5);
    {
        xb::Table x("C", {xb::OpenMode::Exclusive});
        x.createTag("C", {"NAMEX", "UPPER(NAME)", "", false});
    }
    xb::Table t("C");
    ASSERT_TRUE(t.setIndex("C"));
    ASSERT_TRUE(t.goTo(1));
    t.putString("NAME", "changed");  // the bag now holds this handle's writer bit until commit
    t.goTo(2);
    const std::string dbf = file("C.DBF"), cdx = file("C.CDX");
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto classic = [](int fd, short type, off_t at) {
            struct flock fl {};
            fl.l_type = type;
            fl.l_whence = SEEK_SET;
            fl.l_start = at;
            fl.l_len = 1;
            return ::fcntl(fd, F_SETLK, &fl) == 0;
        };
        const int d = ::open(dbf.c_str(), O_RDWR), x = ::open(cdx.c_str(), O_RDWR);
        char c = 0;
        // Step 1: our writer holds the append lock: the other engine's append lock fails.
        (void)!::read(toChild[0], &c, 1);
        c = classic(d, F_WRLCK, 0x7FFFFFFE) ? 'n' : 'y';
        (void)!::write(toParent[1], &c, 1);
        // Step 2: the other engine holds its append lock and record 3; its index read and write
        // locks and the share-mode byte go through beside our liveness lock.
        (void)!::read(toChild[0], &c, 1);
        const bool idx = classic(x, F_RDLCK, 0x7FFFFFFE) && classic(x, F_WRLCK, 0x7FFFFFFE) &&
                         classic(x, F_UNLCK, 0x7FFFFFFE) && classic(x, F_RDLCK, 0x7FFFFFFF);
        c = classic(d, F_WRLCK, 0x7FFFFFFE) && classic(d, F_WRLCK, 0x7FFFFFFE - 3) && idx ? 'y' : 'n';
        (void)!::write(toParent[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    char c = 's';
    ASSERT_TRUE(t.lockAppend());
    (void)!::write(toChild[1], &c, 1);
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y') << "the other engine's append lock went through ours";
    t.unlockAppend();
    (void)!::write(toChild[1], &c, 1);
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y') << "the other engine's locks were refused";
    EXPECT_FALSE(t.lockAppend());
    EXPECT_FALSE(t.rlock(3));
    EXPECT_TRUE(t.rlock(4));
    bool ourSlotHeld = false;
    for (uint64_t s = 0; s < 32; ++s) ourSlotHeld = ourSlotHeld || probe(cdx, 0x7FFFFF00u + s).ofd;
    EXPECT_TRUE(ourSlotHeld);
    (void)!::write(toChild[1], &c, 1);
    int st = 0;
    ::waitpid(pid, &st, 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
    EXPECT_TRUE(t.lockAppend());  // its locks went with it
    EXPECT_TRUE(t.rlock(3));
    t.unlock();
    t.commit();
    EXPECT_TRUE(t.checkIndexes().empty());
}

// ---- index-write protocol ---------------------------------------------------------------------

std::string key8(uint32_t n) {
    std::string k = std::to_string(n);
    return std::string(8 - k.size(), '0') + k;
}

// Another engine writing while it has the table to itself steps no version counter: only the
// free-page list head (bag header bytes 4-7) moves. Our readers and writers compare bytes 4-11.
TEST_F(SharedEngines, AForeignWriteMovingOnlyBytes4To11DropsCachedPages) {
    const std::string path = file("P.CDX"), copy = file("P2.CDX");
    {
        xb::CdxKeySet t(8), u(8);
        for (uint32_t r = 1; r <= 3000; ++r) t.add(key8(r * 10), r);
        for (uint32_t r = 1; r <= 500; ++r) u.add(key8(r), r);
        auto bag = xb::CdxBag::create(path);
        bag.createTag("T", "KEY", "", 8, 'C', false, t);
        bag.createTag("U", "KEY", "", 8, 'C', false, u);
    }
    auto reader = xb::CdxBag::open(path), writer = xb::CdxBag::open(path);
    auto rc = reader.cursor("T"), wc = writer.cursor("T");
    uint32_t n = 0;
    for (bool on = rc.first(); on; on = rc.next()) ++n;  // every page cached
    for (bool on = wc.first(); on; on = wc.next()) ++n;
    ASSERT_EQ(n, 6000u);
    const std::string before = xbtest::readFile(path);
    std::filesystem::copy_file(path, copy);
    {
        auto other = xb::CdxBag::open(copy, false, xb::CdxShare::Exclusive);
        ASSERT_TRUE(other.insert("T", key8(15), 9001));
        ASSERT_TRUE(other.remove("T", key8(20), 2));
        ASSERT_TRUE(other.dropTag("U"));
    }
    const std::string after = xbtest::readFile(copy);
    ASSERT_EQ(after.compare(8, 4, before, 8, 4), 0) << "the version counter moved";
    ASSERT_NE(after.compare(4, 4, before, 4, 4), 0) << "the free-page list head did not move";
    // The other engine's file, in place: same inode, the mapped header shows it.
    {
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_EQ(::pwrite(fd, after.data(), after.size(), 0), ssize_t(after.size()));
        ASSERT_EQ(::ftruncate(fd, off_t(after.size())), 0);
        ::close(fd);
    }
    EXPECT_TRUE(rc.seek(key8(15)));
    EXPECT_EQ(rc.recno(), 9001u);
    EXPECT_FALSE(rc.seek(key8(20)));
    EXPECT_EQ(reader.tags().size(), 1u);
    ASSERT_TRUE(writer.insert("T", key8(25), 9002));
    std::vector<std::pair<std::string, uint32_t>> want, got;
    for (uint32_t r = 1; r <= 3000; ++r)
        if (r != 2) want.emplace_back(key8(r * 10), r);
    want.emplace_back(key8(15), 9001);
    want.emplace_back(key8(25), 9002);
    std::sort(want.begin(), want.end());
    for (bool on = rc.first(); on; on = rc.next()) got.emplace_back(std::string(rc.key()), rc.recno());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(reader.check().empty());
}

// The other engine rewrites the whole bag header when it adds a tag, with zeros where our writers'
// bits lie: a writer with changes not yet committed sets its bit again before it writes more.
TEST_F(SharedEngines, AWriterSetsItsBitAgainAfterAForeignHeaderWrite) {
    const std::string path = file("P.CDX");
    {
        xb::CdxKeySet t(8);
        for (uint32_t r = 1; r <= 100; ++r) t.add(key8(r), r);
        xb::CdxBag::create(path).createTag("T", "KEY", "", 8, 'C', false, t);
    }
    auto w = xb::CdxBag::open(path);
    w.beginChanges();
    ASSERT_NE(xbtest::le32At(xbtest::readFile(path), 24), 0u);
    // Header bytes 24-28 zeroed, the version stepped, as a shared write of the other engine leaves them.
    const std::string h = xbtest::readFile(path);
    const uint32_t v = xbtest::be32At(h, 8) + 1;
    putBytes(path, 8, std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)});
    putBytes(path, 24, std::string(5, '\0'));
    ASSERT_TRUE(w.insert("T", key8(500), 500));
    EXPECT_NE(xbtest::le32At(xbtest::readFile(path), 24), 0u);
    w.commitChanges();
    EXPECT_EQ(xbtest::le32At(xbtest::readFile(path), 24), 0u);
}

}  // namespace
