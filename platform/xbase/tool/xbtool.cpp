// xbtool: the table engine from the command line, for scripts, peers and manual checks.
// Prints only what the command asks for; failures go to stderr with a non-zero exit status.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/dbf.h"
#include "xbase/expr.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using Args = std::vector<std::string>;

// Thrown by fail() from any depth of a command and caught in main, which puts the command's name
// before the message. It is no std::exception, so main needs a handler of its own for it.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& m) { throw Failure{m}; }

// Gives at least one part: empty input yields one empty part, and "a,,b" yields "a", "" and "b".
// Empty pieces are kept because append counts columns by position. The parts are views into s, so
// the text behind s must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) return parts;
        start = p + 1;
    }
}

// The whole text has to be digits: from_chars skips no blanks and takes no sign, and the end
// pointer test refuses "12x". Use v only when the result is true, since "12x" still stores 12 in
// it.
bool parseUnsigned(std::string_view s, unsigned long& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

void openTable(xb::Table& t, const std::string& name, xb::OpenOptions o = {}) {
    if (!t.open(name, o)) fail(t.errorMessage());
}

// Commands that change records keep the table's index file in step: it is attached when there is
// one, and a damaged one stops the command before anything is written.
void openForWriting(xb::Table& t, const std::string& name, xb::OpenOptions o = {}) {
    // The table is opened first because the index file's name is derived from t.path().
    openTable(t, name, o);
    std::string cdx = xb::companionPath(t.path(), ".CDX");
    if (xb::fileExists(cdx) && !t.setIndex(cdx)) fail(t.errorMessage());
}

// Closing writes what is pending; a failure there is the command's failure.
int closeTable(xb::Table& t) {
    // close() is called for its effect only, and the error text read afterwards decides. Returning
    // 0 lets a command end with "return closeTable(t)".
    t.close();
    if (!t.errorMessage().empty()) fail(t.errorMessage());
    return 0;
}

// Standard output in large pieces.
class Output {
public:
    // Commands never flush by hand. The last piece goes out here, also when an exception unwinds
    // the command, so the lines gathered before a failure are still printed.
    ~Output() { flush(); }
    Output& operator<<(std::string_view s) {
        buf_ += s;
        // The limit is 1 MiB and is tested after the piece is added, so the buffer may pass it by
        // that piece. Single characters are not tested; they wait for the next string or the
        // destructor.
        if (buf_.size() > (1u << 20)) flush();
        return *this;
    }
    Output& operator<<(char c) {
        buf_ += c;
        return *this;
    }
    void flush() {
        std::fwrite(buf_.data(), 1, buf_.size(), stdout);
        buf_.clear();
    }

private:
    std::string buf_;
};

// ---- commands ----------------------------------------------------------------------------------

int cmdCreate(const Args& a) {
    std::vector<xb::FieldDesc> fields;
    // "KEY:N:9:0" splits into KEY, N, 9 and 0. Width and decimals may be left out and then go to
    // create() as 0. A trailing comma gives an empty spec, which the part count below refuses.
    for (std::string_view spec : split(a[1], ',')) {
        auto p = split(spec, ':');
        if (p.size() < 2 || p.size() > 4 || p[1].size() != 1)
            fail("bad field \"" + std::string(spec) + "\" (NAME:TYPE[:WIDTH[:DEC]])");
        xb::FieldDesc f;
        f.name = std::string(p[0]);
        f.type = p[1][0];
        unsigned long w = 0, d = 0;
        // The limit of 255 protects the casts to uint8_t below: 256 would turn into width 0
        // without a word.
        if (p.size() > 2 && (!parseUnsigned(p[2], w) || w > 255)) fail("bad width in \"" + std::string(spec) + "\"");
        if (p.size() > 3 && (!parseUnsigned(p[3], d) || d > 255)) fail("bad decimals in \"" + std::string(spec) + "\"");
        f.width = static_cast<uint8_t>(w);
        f.decimals = static_cast<uint8_t>(d);
        fields.push_back(f);
    }
    xb::Table::create(a[0], fields);
    return 0;
}

// Checks one value against its field before anything is written, so a bad line appends nothing.
std::string checkValue(const xb::FieldDesc& f, std::string_view v) {
    // The result is the complaint, or empty when the value is acceptable. A blank value passes for
    // every field type.
    std::string_view t = xb::trimBoth(v);
    if (t.empty()) return {};
    switch (f.type) {
        case 'N': {
            // from_chars knows a leading minus but no plus, so "+5" must lose its sign first. A
            // lone "+" becomes empty and is refused as no number.
            if (t.front() == '+') t.remove_prefix(1);
            double d = 0;
            // The fixed format takes no exponent: for "1e3" reading stops at the "e", and the end
            // pointer test then refuses the value.
            auto r = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::fixed);
            if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return "\"" + std::string(v) + "\" is no number";
            if (!xb::formatNumber(d, f.width, f.decimals)) return std::string(t) + " does not fit";
            return {};
        }
        case 'D': return xb::parseDtos(t) ? std::string() : "\"" + std::string(v) + "\" is no date (YYYYMMDD)";
        case 'L':
            return t.size() == 1 && std::strchr("TtYyFfNn", t[0]) ? std::string()
                                                                  : "\"" + std::string(v) + "\" is no logical (T or F)";
        default: return {};
    }
}

int cmdAppend(const Args& a) {
    xb::Table t;
    openForWriting(t, a[0]);
    // The whole input is held here until its last line has passed the checks, so memory use grows
    // with the input.
    std::vector<std::vector<std::string>> rows;
    std::string line;
    for (std::size_t n = 1; std::getline(std::cin, line); ++n) {
        // getline leaves the CR of a CR LF line end, which would otherwise become part of the last
        // column.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An empty line gives one empty column and therefore still appends a record.
        auto cols = split(line, '\t');
        // Fewer values than fields are accepted; the fields left over are not written after the
        // append.
        if (cols.size() > t.fieldCount())
            fail("line " + std::to_string(n) + ": " + std::to_string(cols.size()) + " values for " +
                 std::to_string(t.fieldCount()) + " fields");
        std::vector<std::string> row;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            bool lossy = false;
            // Escapes are undone after the split, so a tab that comes out of one cannot shift the
            // columns. The check below sees the Windows-1252 bytes that will be stored.
            std::string v = xb::utf8ToCp1252(xb::unescapeText(cols[i]), &lossy);
            // layout().field counts from 0, while putText and fieldName count from 1.
            const xb::FieldDesc& f = t.layout().field(i);
            if (lossy)
                fail("line " + std::to_string(n) + ", field " + f.name + ": a character has no Windows-1252 form");
            std::string problem = checkValue(f, v);
            if (!problem.empty()) fail("line " + std::to_string(n) + ", field " + f.name + ": " + problem);
            row.push_back(std::move(v));
        }
        rows.push_back(std::move(row));
    }
    for (const auto& row : rows) {
        if (!t.append(true)) fail(t.errorMessage());
        // Empty columns are skipped, so such a field keeps what append gave it.
        for (std::size_t i = 0; i < row.size(); ++i)
            if (!row[i].empty()) t.putText(i + 1, row[i]);
    }
    t.commit();
    return closeTable(t);
}

int cmdDump(const Args& a) {
    xb::Table t;
    openTable(t, a[0], {xb::OpenMode::Shared, true});
    Output out;
    for (std::size_t i = 1; i <= t.fieldCount(); ++i) {
        if (i > 1) out << '\t';
        out << t.fieldName(i);
    }
    out << '\n';
    // The count is read once, so records that others append during the dump are not listed.
    uint32_t n = t.recCount();
    for (uint32_t r = 1; r <= n; ++r) {
        if (!t.goTo(r)) break;
        // The mark column is there for live records too, as a blank, which keeps the number of
        // columns the same on each line.
        out << std::to_string(r) << '\t' << (t.deleted() ? '*' : ' ');
        // The reverse of what append does: there the text is unescaped and then encoded, here it
        // is decoded and then escaped. The escaping keeps tabs and line ends inside a value from
        // breaking the row.
        for (std::size_t i = 1; i <= t.fieldCount(); ++i) out << '\t' << xb::escapeText(xb::cp1252ToUtf8(t.getText(i)));
        out << '\n';
    }
    return 0;
}

std::vector<uint32_t> recordNumbers(const Args& a) {
    std::vector<uint32_t> v;
    for (std::size_t i = 1; i < a.size(); ++i) {
        unsigned long n = 0;
        // a[0] is the table, so numbers start at a[1]. The upper limit is tested before the cast:
        // where unsigned long has 64 bits, 4294967297 would otherwise become record 1. Zero is
        // refused because records count from 1.
        if (!parseUnsigned(a[i], n) || n == 0 || n > 0xFFFFFFFFul) fail("bad record number \"" + a[i] + "\"");
        v.push_back(static_cast<uint32_t>(n));
    }
    return v;
}

int markRecords(const Args& a, bool del) {
    // The numbers are parsed before the table is opened, so a mistyped one never touches a file.
    std::vector<uint32_t> recs = recordNumbers(a);
    xb::Table t;
    openForWriting(t, a[0]);
    uint32_t n = t.recCount();
    // All numbers are compared with the count before the first record is marked: "delete T 3 99"
    // on a table of 10 records stops here with record 3 unchanged.
    for (uint32_t r : recs)
        if (r > n) fail(xb::fileNameOf(t.path()) + ": there is no record " + std::to_string(r));
    for (uint32_t r : recs) {
        t.goTo(r);
        if (del) t.deleteRecord();
        else t.recall();
    }
    t.commit();
    return 0;
}

int cmdDelete(const Args& a) { return markRecords(a, true); }
int cmdRecall(const Args& a) { return markRecords(a, false); }

int cmdPack(const Args& a) {
    xb::Table t;
    // Exclusive, since pack puts new files in the place of the table's own. openForWriting has
    // also attached the index file when there is one.
    openForWriting(t, a[0], {xb::OpenMode::Exclusive});
    t.pack();
    return 0;
}

int cmdZap(const Args& a) {
    xb::Table t;
    openForWriting(t, a[0], {xb::OpenMode::Exclusive});
    t.zap();
    return 0;
}

int cmdCheck(const Args& a) {
    // The name is resolved here because the header is looked at by path, before a Table exists.
    std::string path = xb::resolveName(a[0], ".DBF");
    bool damaged = false;
    xb::HeaderRepair h = xb::repairDbfHeader(path, true);
    // A header problem of this kind ends the check, as does a failing open below. Other damage is
    // only remembered in "damaged", so the later checks still run and report.
    if (!h.problem.empty()) {
        std::printf("header: %s\n", h.problem.c_str());
        return 1;
    }
    if (h.damaged) {
        damaged = true;
        // A wrong count makes the exit status 1; a missing end mark is printed but leaves the
        // status alone.
        std::printf("header: the header counts %u records, the file length gives %u\n", h.oldCount, h.newCount);
    } else if (h.markAppended) {
        std::printf("header: the end mark is missing\n");
    } else {
        std::printf("header: ok\n");
    }
    xb::Table t;
    if (!t.open(path, {xb::OpenMode::Shared, true})) {
        std::printf("table: %s\n", t.errorMessage().c_str());
        return 1;
    }
    std::vector<std::string> records = t.checkRecords();
    for (const std::string& p : records) std::printf("records: %s\n", p.c_str());
    if (!records.empty()) damaged = true;
    else std::printf("records: ok\n");
    if (t.hasMemo()) {
        // Problems and damage are separate: a problem that does not set m.damaged is printed, is
        // followed by "memo: ok" and leaves the exit status as it was.
        xb::MemoCheck m = t.checkMemo();
        for (const std::string& p : m.problems) std::printf("memo: %s\n", p.c_str());
        if (m.damaged) damaged = true;
        else std::printf("memo: ok\n");
    }
    return damaged ? 1 : 0;
}

// ---- index commands: the bag is FILE.CDX beside the table ---------------------------------------

std::string bagOf(const xb::Table& t) { return xb::companionPath(t.path(), ".CDX"); }

void attachBag(xb::Table& t) {
    if (!t.setIndex(bagOf(t))) fail(t.errorMessage());
}

bool isWord(std::string_view s, std::string_view w) { return xb::iequals(s, w); }

std::string numberText(double v) {
    char b[32];
    // Without a precision to_chars writes the shortest text that reads back as the same double, so
    // 0.1 prints as "0.1". At most 24 characters are needed. No terminating zero is written, hence
    // r.ptr as the end.
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

std::string valueText(const xb::Value& v) {
    switch (v.type) {
        // Negative decimals mean that the value carries no number of places; it then gets the
        // shortest form.
        case 'N': return v.decimals >= 0 ? v.toString() : numberText(v.num);
        // Day 0 stands for the empty date and prints as nothing.
        case 'D': return v.date ? xb::dtos(v.date) : std::string();
        case 'L': return v.log ? "T" : "F";
        default: return xb::escapeText(xb::cp1252ToUtf8(v.str));
    }
}

// Turns the raw bytes of an index key into text. The bytes do not tell their type, so the caller
// passes the key type of the order. Numbers and dates share one encoding; a date is the number of
// its day, and 0 or less prints as nothing. Character keys lose their trailing blanks.
std::string keyText(std::string_view key, char type) {
    switch (type) {
        case 'N': return numberText(xb::decodeNumericKey(key));
        case 'D': {
            double d = xb::decodeNumericKey(key);
            return d > 0 ? xb::dtos(static_cast<xb::JulianDay>(d)) : std::string();
        }
        case 'L': return std::string(key);
        default: return xb::escapeText(xb::cp1252ToUtf8(xb::trimRight(key)));
    }
}

int cmdIndex(const Args& a) {
    xb::TagSpec spec;
    spec.name = a[1];
    spec.keyExpr = xb::utf8ToCp1252(a[2]);
    std::size_t n = a.size();
    // DESC is taken off the end first, so that a fourth argument still left is the FOR expression.
    // "F TAG KEY DESC" leaves 3 and no FOR; "F TAG KEY COND DESC" leaves 4. With n > 3 a key
    // expression that reads DESC is not mistaken for the option.
    if (n > 3 && isWord(a[n - 1], "DESC")) {
        spec.descending = true;
        --n;
    }
    // Reached with five arguments whose last is not DESC.
    if (n > 4) fail("too many arguments");
    if (n == 4) spec.forExpr = xb::utf8ToCp1252(a[3]);
    xb::Table t;
    openTable(t, a[0], {xb::OpenMode::Exclusive});
    t.createTag(bagOf(t), spec);
    return closeTable(t);
}

int cmdKeys(const Args& a) {
    xb::Table t;
    openTable(t, a[0], {xb::OpenMode::Shared, true});
    attachBag(t);
    if (!t.setOrder(a[1])) fail(t.errorMessage());
    const xb::OrderInfo info = t.orderInfo();
    // The walk moves this copy of the cursor and reads keys and record numbers from the index,
    // without going to the records themselves.
    xb::CdxCursor c = *t.orderCursor();  // the tag as the table reads it: key types from its expressions
    Output out;
    for (bool on = c.first(); on; on = c.next())
        out << std::to_string(c.recno()) << '\t' << keyText(c.key(), info.keyType) << '\n';
    return 0;
}

// The order's key type decides how the text is read: "12" is a number for a numeric key and two
// characters for a character key. Bad numbers and dates end the command through fail().
xb::Value parseValue(const std::string& text, char type) {
    switch (type) {
        case 'N': {
            double d = 0;
            std::string_view t = xb::trimBoth(text);
            // No format is given, so "1e3" is accepted here, unlike in checkValue.
            auto r = std::from_chars(t.data(), t.data() + t.size(), d);
            if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) fail("\"" + text + "\" is no number");
            return xb::Value::number(d);
        }
        case 'D': {
            auto d = xb::parseDtos(xb::trimBoth(text));
            if (!d) fail("\"" + text + "\" is no date (YYYYMMDD)");
            return xb::Value::ofDate(*d);
        }
        // Only the first letter counts, and whatever is not T or Y, the empty text included, means
        // false.
        case 'L': return xb::Value::logical(!text.empty() && std::strchr("TtYy", text[0]));
        // Character values are not trimmed, so blanks in the argument are part of what is sought.
        default: return xb::Value::character(xb::utf8ToCp1252(text));
    }
}

int cmdSeek(const Args& a) {
    bool soft = false;
    if (a.size() == 4) {
        if (!isWord(a[3], "SOFT")) fail("expected SOFT, not \"" + a[3] + "\"");
        soft = true;
    }
    xb::Table t;
    openTable(t, a[0], {xb::OpenMode::Shared, true});
    attachBag(t);
    if (!t.setOrder(a[1])) fail(t.errorMessage());
    t.seek(parseValue(a[2], t.orderInfo().keyType), soft);
    // Record numbers start at 1, so 0 can mean "nothing found". The exit status is 0 in both
    // cases.
    std::printf("%u\n", t.eof() ? 0u : t.recno());
    return 0;
}

int cmdEval(const Args& a) {
    xb::Table t;
    openTable(t, a[0], {xb::OpenMode::Shared, true});
    // Compiled once against the layout, then evaluated for each record through the current view.
    xb::Expr e = xb::Expr::compile(xb::utf8ToCp1252(a[1]), t.layout());
    Output out;
    uint32_t n = t.recCount();
    for (uint32_t r = 1; r <= n; ++r) {
        if (!t.goTo(r)) break;
        out << std::to_string(r) << '\t' << valueText(e.eval(t.currentView())) << '\n';
    }
    return 0;
}

int cmdFilter(const Args& a) {
    xb::Table t;
    openTable(t, a[0], {xb::OpenMode::Shared, true});
    if (a.size() > 2) {
        attachBag(t);
        if (!t.setOrder(a[2])) fail(t.errorMessage());
    }
    // The filter is set before goTop, so the first position already obeys it.
    t.setFilter(xb::utf8ToCp1252(a[1]));
    Output out;
    for (t.goTop(); !t.eof(); t.skip()) out << std::to_string(t.recno()) << '\n';
    return 0;
}

int cmdCheckCdx(const Args& a) {
    xb::Table t;
    openTable(t, a[0], {xb::OpenMode::Shared, true});
    if (!t.setIndex(bagOf(t))) {
        // A bag held aside is attached all the same: the check says why, and walks it where it can.
        std::vector<std::string> faults = t.checkIndexes();
        // When the check finds nothing to say, the error of the failed attach is printed, so exit
        // status 1 never comes without a line.
        if (faults.empty()) faults.push_back(t.errorMessage());
        for (const std::string& f : faults) std::printf("%s\n", f.c_str());
        return 1;
    }
    std::vector<std::string> faults = t.checkIndexes();
    for (const std::string& f : faults) std::printf("%s\n", f.c_str());
    if (!faults.empty()) return 1;
    std::printf("%s: %d tags ok\n", xb::fileNameOf(bagOf(t)).c_str(), t.orderCount());
    return 0;
}

// main compares the argument count with minArgs and maxArgs before it calls run. The commands rely
// on that and index their required arguments without a test of their own.
struct Command {
    const char* name;
    const char* usage;
    std::size_t minArgs, maxArgs;  // after the command name
    int (*run)(const Args&);
};

// ~std::size_t(0) is the largest count and means no upper limit. A new command needs only a line
// here; main and usage() both read this table.
const Command kCommands[] = {
    {"create", "create FILE.DBF \"NAME:C:50,KEY:N:9:0,WHEN:D,OK:L,TEXT:M\"", 2, 2, cmdCreate},
    {"append", "append FILE.DBF < rows.tsv", 1, 1, cmdAppend},
    {"dump", "dump FILE.DBF", 1, 1, cmdDump},
    {"delete", "delete FILE.DBF RECNO...", 2, ~std::size_t(0), cmdDelete},
    {"recall", "recall FILE.DBF RECNO...", 2, ~std::size_t(0), cmdRecall},
    {"pack", "pack FILE.DBF", 1, 1, cmdPack},
    {"zap", "zap FILE.DBF", 1, 1, cmdZap},
    {"check", "check FILE.DBF", 1, 1, cmdCheck},
    {"index", "index FILE.DBF TAG \"KEY\" [\"FOR\"] [DESC]   (into FILE.CDX)", 3, 5, cmdIndex},
    {"keys", "keys FILE.DBF TAG", 2, 2, cmdKeys},
    {"seek", "seek FILE.DBF TAG VALUE [SOFT]", 3, 4, cmdSeek},
    {"eval", "eval FILE.DBF \"EXPR\"", 2, 2, cmdEval},
    {"filter", "filter FILE.DBF \"EXPR\" [TAG]", 2, 3, cmdFilter},
    {"checkcdx", "checkcdx FILE.DBF", 1, 1, cmdCheckCdx},
};

// Status 2 marks a wrong call, while a command that fails gives 1.
int usage() {
    std::fprintf(stderr, "usage:\n");
    for (const Command& c : kCommands) std::fprintf(stderr, "  xbtool %s\n", c.usage);
    return 2;
}

// Tests that must overflow the exclusive page cache shrink it from outside.
void cacheFromEnvironment() {
    // Unset, unreadable and "0" all give 0, and a setting is only changed by a value other than 0.
    auto number = [](const char* name) -> std::size_t {
        const char* v = std::getenv(name);
        return v ? std::size_t(std::strtoull(v, nullptr, 10)) : 0;
    };
    if (std::size_t pages = number("XBTOOL_CACHE_PAGES")) xb::settings().cachePages = pages;
    if (std::size_t size = number("XBTOOL_CACHE_PAGE_SIZE")) xb::settings().cachePageSize = size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    // Must run before a command opens a table, so that the table sees the changed settings.
    cacheFromEnvironment();
    std::string_view name = argv[1];
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        // Program and command name are left out, so a[0] is the table file in each command.
        Args args(argv + 2, argv + argc);
        if (args.size() < c.minArgs || args.size() > c.maxArgs) {
            std::fprintf(stderr, "usage: xbtool %s\n", c.usage);
            return 2;
        }
        try {
            // When a handler below prints, unwinding has already destroyed the command's Table and
            // Output.
            return c.run(args);
        } catch (const Failure& f) {
            std::fprintf(stderr, "xbtool %s: %s\n", c.name, f.message.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "xbtool %s: %s\n", c.name, e.what());
        }
        return 1;
    }
    std::fprintf(stderr, "xbtool: unknown command \"%s\"\n", argv[1]);
    return usage();
}
