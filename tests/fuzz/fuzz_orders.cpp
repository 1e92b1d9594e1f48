// links: kv_xbase
// Arbitrary bytes as the index file of a small table: attached (or refused), every order walked
// both ways, sought, scoped, counted and checked, then a record written through the table. Damage
// must come out as a refused attach or an xb::Error, never as a crash, a hang or another exception.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "scratch_file.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace {

const std::string& folder() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_orders.XXXXXX";
        if (!mkdtemp(name)) std::abort();
        const std::string dir(name);
        // The table the seed files were built for: CODE C 4, NAME C 12, KEY N 6.1, 40 records.
        xb::Table::create(dir + "/T.DBF", {{"CODE", 'C', 4, 0}, {"NAME", 'C', 12, 0}, {"KEY", 'N', 6, 1}});
        xb::Table t(dir + "/T.DBF", {xb::OpenMode::Exclusive});
        for (int i = 1; i <= 40; ++i) {
            t.append();
            t.putString(1, std::string(1, char('A' + i % 7)) + std::to_string(i % 5));
            t.putString(2, i % 3 ? "grotte" : "Aven");
            t.putNumber(3, i % 11 - 4);
            if (i % 9 == 0) t.deleteRecord();
        }
        t.close();
        return dir;
    }();
    return path;
}

void exercise(xb::Table& t) {
    if (!t.setIndex("T")) return;
    for (int o = 1; o <= t.orderCount(); ++o) {
        if (!t.setOrder(o)) continue;
        for (t.goTop(); !t.eof(); t.skip()) {}
        for (bool on = t.goBottom(); on && !t.bof(); on = t.skip(-1)) {}
        const char type = t.orderInfo().keyType;
        const xb::Value probe = type == 'C' ? xb::Value::character("B") : xb::Value::number(1);
        try {
            t.seek(probe, true);
            t.setScopeTop(probe);
        } catch (const xb::Error&) {}
        (void)t.orderKeyCount();
        t.setOrderDescending(!t.orderDescending());
        t.goTop();
        t.skip(3);
        t.skip(-2);
    }
    (void)t.checkIndexes();
    t.goTo(5);
    t.putString(2, "changed");
    t.append();
    t.putString(1, "Z9");
    t.commit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = folder();
    fuzzing::writeWhole(dir + "/T.CDX", data, size);
    // A copy of the table each run, so that the writes of one run do not reach the next.
    static std::string pristine;
    if (pristine.empty()) {
        const int fd = open((dir + "/T.DBF").c_str(), O_RDONLY);
        char buf[65536];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) pristine.append(buf, size_t(n));
        close(fd);
    }
    fuzzing::writeWhole(dir + "/T.DBF", reinterpret_cast<const uint8_t*>(pristine.data()), pristine.size());
    try {
        xb::Table t(dir + "/T.DBF", {xb::OpenMode::Exclusive});
        if (!t.used()) std::abort();
        exercise(t);
    } catch (const xb::Error&) {}
    return 0;
}
