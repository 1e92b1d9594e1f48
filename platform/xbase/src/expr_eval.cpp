// Evaluating a compiled expression on a raw record: one pass over the program with a stack of typed
// slots. Strings are views into the record or the constants where possible; results that need new
// bytes go to an arena kept by the Expr, so that steady-state evaluation allocates nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "expr_impl.h"
#include "xbase/codec.h"

namespace xb {

// Compiles expression text into an Expr and gives its value for a record as a bool, number, date,
// string, Value or fixed-width key. compile() obtains the Program, probes it on a blank record for
// the key length, then plans segments. Segmented character expressions are written by evalKey
// straight from the record; the others go through run(), whose result slot is read according to
// the program's type. Copies of an Expr share the Program but have their own Scratch. run()
// overwrites that Scratch, so a slot must be read before the next evaluation, and one Expr must
// not be evaluated by two threads at once.
std::shared_ptr<Expr::Program> compileProgram(std::string_view text, const RecordLayout& layout,
                                              std::string_view alias);

namespace {

using detail::Instr;
using detail::Op;
using detail::Slot;

constexpr JulianDay kFirstDay = 1721426;  // 0001-01-01
constexpr JulianDay kLastDay = 5373484;  // 9999-12-31

// in.pos counts from 0. The message shows it from 1, while the exception carries the raw position.
[[noreturn]] void evalFail(const std::string& what, const Instr& in, const RecordView& rec) {
    throw ExprError(what + " at column " + std::to_string(in.pos + 1) + " (record " + std::to_string(rec.recno) + ")",
                    in.pos);
}

// Turns a three-way result (negative, zero, positive) into the answer for a Cmp code. kGe has no
// case of its own and takes the default.
bool cmpResult(int c, uint8_t op) {
    switch (op) {
        case detail::kEq: return c == 0;
        case detail::kNe: return c != 0;
        case detail::kLt: return c < 0;
        case detail::kLe: return c <= 0;
        case detail::kGt: return c > 0;
        default: return c >= 0;
    }
}

// SET EXACT OFF: over the shorter length; then only a longer right operand makes a difference.
int compareOff(const char* a, std::size_t na, const char* b, std::size_t nb) {
    int c = std::memcmp(a, b, std::min(na, nb));
    if (c != 0) return c;
    return nb > na ? -1 : 0;
}

// A count argument of LEFT/RIGHT/SUBSTR: truncated, never negative.
std::size_t countArg(double v) {
    // Written as a negation so that NaN also gives 0. The upper limit keeps the cast defined and
    // the count within the 32 bits of a slot length; 2.9 gives 2.
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 4294967295u : static_cast<std::size_t>(v);
}

// A fixed set instead of std::isspace, so the answer does not depend on the locale and bytes above
// 127 are no problem for a signed char.
bool isSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Takes a double so that a huge day count is caught here before it is narrowed to an integer; the
// negated test rejects NaN too.
JulianDay checkedDay(double jd, const Instr& in, const RecordView& rec) {
    if (!(jd >= kFirstDay && jd <= kLastDay)) evalFail("date outside the years 1 to 9999", in, rec);
    return static_cast<JulianDay>(jd);
}

}  // namespace

// ---- the machine

namespace {

// Field loads read at fixed offsets without any bounds test, so this check must come before them.
// Only the length is compared, and a view without a layout passes on its data pointer alone: its
// caller must supply at least minRecordLength bytes.
void checkRecord(const Expr::Program& pg, const RecordView& rec) {
    if (!rec.data || (rec.layout && rec.layout->recordLength() < pg.minRecordLength))
        throw Error("expression '" + pg.text + "' evaluated on a record of another layout");
}

}  // namespace

// The returned slot lies in the scratch stack. Its text may point into the record, a constant, a
// memo string or the arena, so it is good only while the record stays in place and until the next
// run.
const detail::Slot& Expr::run(const RecordView& rec) const {
    if (!prog_) throw Error("evaluating an empty expression");
    const Program& pg = *prog_;
    checkRecord(pg, rec);
    Scratch& sc = *scratch_;
    std::string& arena = sc.arena;
    // Starting again at 0 reuses the arena of earlier runs; the string itself keeps its size
    // between evaluations.
    std::size_t top = 0;  // bytes of the arena in use
    const char* data = rec.data;

    // New arena bytes; may move the arena, so callers resolve their views afterwards.
    auto alloc = [&](std::size_t n) -> uint32_t {
        if (top + n > UINT32_MAX) throw Error("expression '" + pg.text + "' gives a text longer than 4 GB");
        // At least doubles, so a run that builds a long text piece by piece reallocates only a few
        // times.
        if (top + n > arena.size()) arena.resize(std::max(arena.size() * 2, top + n + 64));
        auto off = static_cast<uint32_t>(top);
        top += n;
        return off;
    };
    // For an arena slot the pointer holds only until the next alloc, so take it after the last
    // allocation of an instruction.
    auto ptr = [&](const Slot& s) -> const char* { return s.p ? s.p : arena.data() + s.off; };
    auto setArena = [](Slot& s, uint32_t off, std::size_t len) {
        s.p = nullptr;
        s.off = off;
        s.len = static_cast<uint32_t>(len);
    };
    auto setView = [](Slot& s, const char* p, std::size_t len) {
        s.p = p;
        s.off = 0;
        s.len = static_cast<uint32_t>(len);
    };
    // Tells whether a range lies within the part of the record the program may read. It compares
    // integers because ordering pointers into unrelated buffers has no dependable result.
    auto inRecord = [&](const char* from, const char* to) {
        auto f = reinterpret_cast<uintptr_t>(from), t = reinterpret_cast<uintptr_t>(to);
        auto d = reinterpret_cast<uintptr_t>(data);
        return f >= d && t <= d + pg.minRecordLength;
    };
    // Cuts without copying: the start moves and the length shrinks. from and len must already lie
    // within the slot.
    auto sub = [](Slot& s, std::size_t from, std::size_t len) {  // a part of the same bytes
        if (s.p) s.p += from;
        else s.off += static_cast<uint32_t>(from);
        s.len = static_cast<uint32_t>(len);
    };

    // The stack is not resized during a run, so this pointer and references to slots stay good
    // even when the arena moves. Pushes are not checked; stackSize has to cover the deepest point
    // of the program.
    Slot* st = sc.stack.data();  // st[sp - 1] is the top
    std::size_t sp = 0;
    const Instr* code = pg.code.data();
    const std::size_t end = pg.code.size();
    for (std::size_t pc = 0; pc < end;) {
        // pc already points to the next instruction here, so a jump simply replaces it. A target
        // equal to end finishes the program.
        const Instr& in = code[pc++];
        switch (in.op) {
            case Op::FieldC: setView(st[sp++], data + in.a, in.b); break;
            case Op::FieldM: {
                std::string_view raw(data + in.a, in.b);
                Slot& s = st[sp++];
                // The explicit length 2 makes the NUL part of the set. A reference of only blanks
                // and NULs is an empty memo and needs no reader, which lets the blank probe in
                // compile() pass with a null memo.
                if (raw.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos) {
                    setView(s, data, 0);
                    break;
                }
                if (!rec.memo) evalFail("memo field " + pg.memoNames[in.c] + " cannot be read here", in, rec);
                // Each memo slot has its own string in the scratch, so the view outlives this
                // instruction and loading another memo slot leaves it untouched.
                std::string& m = sc.memo[in.c];
                m = rec.memo->readMemo(raw);
                setView(s, m.data(), m.size());
                break;
            }
            case Op::FieldN: st[sp++].n = detail::parseNumber(data + in.a, in.b); break;
            // A date field of any other width than 8 reads as the empty date, 0.
            case Op::FieldD: st[sp++].d = in.b == 8 ? detail::readDateField(data + in.a) : 0; break;
            case Op::FieldL: {
                char c = data[in.a];
                // Any other byte, a blank included, counts as false.
                st[sp++].l = c == 'T' || c == 't' || c == 'Y' || c == 'y';
                break;
            }
            case Op::ConstC: {
                const std::string& s = pg.strings[in.a];
                setView(st[sp++], s.data(), s.size());
                break;
            }
            case Op::ConstN: st[sp++].n = pg.numbers[in.a]; break;
            case Op::ConstD: st[sp++].d = static_cast<int32_t>(in.a); break;
            case Op::ConstL: st[sp++].l = in.a != 0; break;
            case Op::Deleted: st[sp++].l = data[0] == '*'; break;
            case Op::Recno: st[sp++].n = rec.recno; break;

            case Op::Upper:
            case Op::Lower: {
                Slot& s = st[sp - 1];
                if (s.p) {  // record or constant bytes: mapped into the arena
                    // alloc comes before arena.data() because it may move the arena. s.p stays
                    // good, as it points outside the arena.
                    uint32_t off = alloc(s.len);
                    detail::caseCopy(s.p, arena.data() + off, s.len, in.op == Op::Upper);
                    setArena(s, off, s.len);
                } else {  // arena bytes belong to this slot alone, so they change in place
                    char* p = arena.data() + s.off;
                    detail::caseCopy(p, p, s.len, in.op == Op::Upper);
                }
                break;
            }
            case Op::Trim:
            case Op::LTrim:
            case Op::AllTrim: {
                Slot& s = st[sp - 1];
                const char* p = ptr(s);
                std::size_t b = 0, e = s.len;
                // The two ends differ: the left side drops every character of isSpaceChar, the
                // right side only blanks. "  AB  " under AllTrim gives b = 2 and e = 4, so a view
                // of 2 bytes; an all-blank text ends with b == e and length 0.
                if (in.op != Op::Trim)
                    while (b < e && isSpaceChar(p[b])) ++b;
                if (in.op != Op::LTrim)
                    while (e > b && p[e - 1] == ' ') --e;
                sub(s, b, e - b);
                break;
            }
            case Op::Left:
            case Op::Right: {
                std::size_t n = countArg(st[--sp].n);
                Slot& s = st[sp - 1];
                // Limiting n to the length keeps s.len - n from wrapping. RIGHT("ABCDE", 2) starts
                // at 5 - 2 = 3 and gives "DE".
                n = std::min<std::size_t>(n, s.len);
                sub(s, in.op == Op::Left ? 0 : s.len - n, n);
                break;
            }
            case Op::Substr2:
            case Op::Substr3: {
                // Without a count the min() below always picks the rest of the text. With one, the
                // count lies on top of the start and is popped first.
                std::size_t count = SIZE_MAX;
                if (in.op == Op::Substr3) count = countArg(st[--sp].n);
                double startArg = st[--sp].n;
                Slot& s = st[sp - 1];
                // 1-based; 0 counts as 1, a negative start counts from the end.
                std::size_t from;
                if (startArg < 0) {
                    // SUBSTR("ABCDE", -2) gives f = 5 - 2 = 3, hence "DE". A start of -9 gives -4,
                    // which is moved up to the beginning.
                    double f = s.len + std::trunc(startArg);
                    from = f < 0 ? 0 : static_cast<std::size_t>(f);
                } else {
                    from = startArg >= 1 ? countArg(startArg) - 1 : 0;
                }
                // A start behind the end gives an empty text; the test also protects s.len - from
                // against wrapping.
                if (from >= s.len) sub(s, 0, 0);
                else sub(s, from, std::min(count, s.len - from));
                break;
            }
            case Op::Concat: {
                // The popped slot is still intact, since nothing is pushed before it is read. The
                // branches below go from the cheapest case, where only a length changes, to a full
                // copy.
                Slot& b = st[--sp];
                Slot& a = st[sp - 1];
                const bool aArena = !a.p;
                // UPPER(x) + UPPER(y) with 10 bytes each: a covers 0 to 10 and b 10 to 20, so a
                // just grows to 20.
                if (aArena && !b.p && a.off + a.len == b.off) {  // already side by side
                    a.len += b.len;
                } else if (a.p && b.p && a.p + a.len == b.p && inRecord(a.p, b.p + b.len)) {
                    a.len += b.len;  // neighbouring fields of the record
                } else if (aArena && a.off + a.len == top) {
                    uint32_t off = alloc(b.len);  // append b behind a
                    std::memcpy(arena.data() + off, ptr(b), b.len);
                    a.len += b.len;
                } else {
                    std::size_t n = std::size_t{a.len} + b.len;
                    uint32_t off = alloc(n);
                    char* out = arena.data() + off;
                    // Both operands are resolved after alloc, for either may be in the arena that
                    // just moved.
                    std::memcpy(out, ptr(a), a.len);
                    std::memcpy(out + a.len, ptr(b), b.len);
                    setArena(a, off, n);
                }
                break;
            }
            case Op::ConcatMoveBlanks: {
                Slot b = st[--sp];
                Slot& a = st[sp - 1];
                // The total length stays a.len + b.len; only the trailing blanks of a go to the
                // end. "AB  " and "CD " give keep = 2, then "AB", "CD " and 2 blanks: "ABCD"
                // followed by 3 blanks, 7 bytes in all.
                std::size_t n = std::size_t{a.len} + b.len;
                uint32_t off = alloc(n);
                char* out = arena.data() + off;
                const char* pa = ptr(a);
                std::size_t keep = a.len;
                while (keep > 0 && pa[keep - 1] == ' ') --keep;
                std::memcpy(out, pa, keep);
                std::memcpy(out + keep, ptr(b), b.len);
                std::memset(out + keep + b.len, ' ', a.len - keep);
                setArena(a, off, n);
                break;
            }
            case Op::Len: {
                Slot& s = st[sp - 1];
                s.n = s.len;
                break;
            }
            case Op::At:
            case Op::Contains: {
                // The text searched is on top and the text sought lies below it; the result
                // replaces the latter.
                Slot& hay = st[--sp];
                Slot& needle = st[sp - 1];
                std::size_t at = std::string_view::npos;
                // An empty needle counts as not found, whereas find() would report a match at 0.
                if (needle.len > 0)
                    at = std::string_view(ptr(hay), hay.len).find(std::string_view(ptr(needle), needle.len));
                // Positions are 1-based, so a match at index 2 gives 3 and 0 is free to mean not
                // found.
                if (in.op == Op::At) needle.n = at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
                else needle.l = at != std::string_view::npos;
                break;
            }
            case Op::EmptyC: {
                Slot& s = st[sp - 1];
                const char* p = ptr(s);
                bool empty = true;
                // A text of length 0 skips the loop and is empty. Vertical tab and form feed are
                // not in this set, unlike in isSpaceChar.
                for (uint32_t k = 0; k < s.len && empty; ++k)
                    empty = p[k] == ' ' || p[k] == '\t' || p[k] == '\r' || p[k] == '\n';
                s.l = empty;
                break;
            }
            case Op::Val: {
                Slot& s = st[sp - 1];
                s.n = detail::parseNumber(ptr(s), s.len);
                break;
            }
            case Op::Ctod: {
                Slot& s = st[sp - 1];
                s.d = ctod(std::string_view(ptr(s), s.len));
                break;
            }
            case Op::CtodConst: {
                // The date order may change between evaluations; parse again only when it did.
                Slot& s = st[sp - 1];
                detail::CtodCache& cache = sc.ctod[in.a];
                const Settings& set = settings();
                // The text is a constant, so its date depends only on these two settings. Any
                // further setting that comes to influence ctod() has to join this key, or old
                // dates would be served.
                if (!cache.valid || cache.order != set.dateOrder || cache.epoch != set.epoch) {
                    cache.value = ctod(std::string_view(ptr(s), s.len));
                    cache.order = set.dateOrder;
                    cache.epoch = set.epoch;
                    cache.valid = true;
                }
                s.d = cache.value;
                break;
            }
            case Op::StrDefault:
            case Op::Str2:
            case Op::Str3: {
                // These operands of the instruction stand for StrDefault; the other two forms
                // replace them from the stack, decimals first because they were pushed last.
                int dec = static_cast<int>(in.b), width = static_cast<int>(in.a);
                if (in.op == Op::Str3) {
                    double d = st[--sp].n;
                    // Clamped to 0 to 15 without an error, unlike the width; NaN fails both tests
                    // and gives 0.
                    dec = d > 15 ? 15 : d > 0 ? static_cast<int>(d) : 0;
                }
                if (in.op != Op::StrDefault) {
                    double w = st[--sp].n;
                    // The negated range also refuses NaN. 255.9 passes and is cut to 255.
                    if (!(w >= 1 && w < 256)) evalFail("STR() width must be 1 to 255", in, rec);
                    width = static_cast<int>(w);
                    if (in.op == Op::Str2) dec = 0;
                }
                Slot& s = st[sp - 1];
                double v = s.n;
                uint32_t off = alloc(static_cast<std::size_t>(width));
                detail::formatNumber(v, width, dec, arena.data() + off);
                setArena(s, off, static_cast<std::size_t>(width));
                break;
            }
            case Op::StrField: {
                Slot& s = st[sp++];
                const char* raw = data + in.a;
                // Handing out the field's own bytes saves a conversion and leaves the slot a
                // record view, which Concat can join with a neighbouring field.
                if (detail::isCanonicalNumber(raw, in.b, in.c)) {
                    setView(s, raw, in.b);  // the field already holds what STR() would write
                } else {
                    uint32_t off = alloc(in.b);
                    detail::formatNumber(detail::parseNumber(raw, in.b), static_cast<int>(in.b), in.c,
                                         arena.data() + off);
                    setArena(s, off, in.b);
                }
                break;
            }
            case Op::Dtos: {
                Slot& s = st[sp - 1];
                JulianDay jd = s.d;
                uint32_t off = alloc(8);
                detail::writeDtos(jd, arena.data() + off);
                setArena(s, off, 8);
                break;
            }
            case Op::DtosField: {
                Slot& s = st[sp++];
                const char* raw = data + in.a;
                // The stored bytes may be used only if they form a real date. Otherwise the result
                // is 8 blanks, the same as Dtos gives for the empty date.
                if (in.b == 8 && detail::readDateField(raw) != 0) setView(s, raw, 8);
                else setView(s, "        ", 8);
                break;
            }
            case Op::Dtoc: {
                Slot& s = st[sp - 1];
                std::string t = dtoc(s.d);
                // The string t ends with this case, so its bytes must be copied to the arena
                // before the slot can refer to them.
                uint32_t off = alloc(t.size());
                std::memcpy(arena.data() + off, t.data(), t.size());
                setArena(s, off, t.size());
                break;
            }

            // The comma lowers sp first, so st[sp] is then the popped right operand and st[sp - 1]
            // the left one, which takes the result.
            case Op::Add: sp--, st[sp - 1].n += st[sp].n; break;
            case Op::Sub: sp--, st[sp - 1].n -= st[sp].n; break;
            case Op::Mul: sp--, st[sp - 1].n *= st[sp].n; break;
            case Op::Div:
            case Op::Mod: {
                double b = st[--sp].n;
                if (b == 0) evalFail("division by zero", in, rec);
                double& a = st[sp - 1].n;
                a = in.op == Op::Div ? a / b : std::fmod(a, b);
                break;
            }
            case Op::Neg: st[sp - 1].n = -st[sp - 1].n; break;
            case Op::EmptyN: st[sp - 1].l = st[sp - 1].n == 0; break;
            case Op::DateAddN:
            case Op::DateSubN: {
                // Only whole days are added: 2.7 moves the date by 2. The sum is formed in double,
                // so it cannot overflow before checkedDay sees it.
                double n = std::trunc(st[--sp].n);
                Slot& s = st[sp - 1];
                // The empty date stays empty whatever is added, and 0 must not reach checkedDay,
                // which would refuse it.
                if (s.d != 0) s.d = checkedDay(s.d + (in.op == Op::DateAddN ? n : -n), in, rec);
                break;
            }
            case Op::NAddDate: {
                // Here the date is on top and the number below it, the reverse of DateAddN.
                JulianDay d = st[--sp].d;
                Slot& s = st[sp - 1];
                s.d = d == 0 ? 0 : checkedDay(d + std::trunc(s.n), in, rec);
                break;
            }
            case Op::DateDiff: {
                JulianDay b = st[--sp].d;
                Slot& s = st[sp - 1];
                // With an empty date on either side the difference is 0, not a distance from day
                // 0.
                s.n = s.d == 0 || b == 0 ? 0 : static_cast<double>(s.d) - b;
                break;
            }
            case Op::EmptyD: st[sp - 1].l = st[sp - 1].d == 0; break;
            // False is the empty value of a logical, so testing for empty is the same as negating.
            case Op::EmptyL: st[sp - 1].l = !st[sp - 1].l; break;
            case Op::Not: st[sp - 1].l = !st[sp - 1].l; break;

            case Op::CmpC:
            case Op::CmpExactC: {
                Slot& b = st[--sp];
                Slot& a = st[sp - 1];
                const char* pa = ptr(a);
                const char* pb = ptr(b);
                if (in.op == Op::CmpExactC) {
                    // Lengths must agree, so "AB" and "AB " differ here. Any cmp other than kEq is
                    // answered as not equal.
                    bool eq = a.len == b.len && std::memcmp(pa, pb, a.len) == 0;
                    a.l = in.cmp == detail::kEq ? eq : !eq;
                } else {
                    a.l = cmpResult(compareOff(pa, a.len, pb, b.len), in.cmp);
                }
                break;
            }
            case Op::CmpN: {
                double b = st[--sp].n;
                Slot& a = st[sp - 1];
                a.l = cmpResult(a.n < b ? -1 : a.n > b ? 1 : 0, in.cmp);
                break;
            }
            case Op::CmpD: {
                int32_t b = st[--sp].d;
                Slot& a = st[sp - 1];
                a.l = cmpResult(a.d < b ? -1 : a.d > b ? 1 : 0, in.cmp);
                break;
            }
            case Op::CmpL: {
                int b = st[--sp].l ? 1 : 0;
                Slot& a = st[sp - 1];
                int av = a.l ? 1 : 0;
                a.l = cmpResult(av - b, in.cmp);
                break;
            }
            // A false left side is itself the result, so it stays on the stack and the right side
            // is skipped. A true one is dropped and the right side supplies the result; either way
            // one slot remains at the target.
            case Op::AndJump:
                if (!st[sp - 1].l) pc = in.a;
                else --sp;
                break;
            case Op::OrJump:
                if (st[sp - 1].l) pc = in.a;
                else --sp;
                break;
            // Unlike AndJump and OrJump this always pops, so a branch starts without the condition
            // on the stack.
            case Op::JumpIfFalse:
                if (!st[--sp].l) pc = in.a;
                break;
            // Leaves the stack alone, so a value pushed before the jump is still on top at the
            // target.
            case Op::Jump: pc = in.a; break;
        }
    }
    return st[0];
}

// ---- Expr

Expr::Expr() = default;
// The special members are defined here because Scratch is complete only in expr_impl.h, and
// destroying a unique_ptr to it needs the full type.
Expr::~Expr() = default;
Expr::Expr(Expr&&) noexcept = default;
Expr& Expr::operator=(Expr&&) noexcept = default;

// The copy gets a fresh Scratch, so evaluating it does not disturb slots of the original. Its
// arena starts empty, and the first texts built in it allocate again.
Expr::Expr(const Expr& other)
    : prog_(other.prog_), scratch_(other.prog_ ? std::make_unique<Scratch>(*other.prog_) : nullptr) {}

Expr& Expr::operator=(const Expr& other) {
    if (this != &other) {
        // prog_ is set first because the new Scratch takes its sizes from it.
        prog_ = other.prog_;
        scratch_ = prog_ ? std::make_unique<Scratch>(*prog_) : nullptr;
    }
    return *this;
}

// prog and e refer to the same Program, so the length and segments set below reach the returned
// Expr. The order is fixed: the probe needs the Scratch, and the segment check needs the length.
Expr Expr::compile(std::string_view text, const RecordLayout& layout, std::string_view alias) {
    std::shared_ptr<Program> prog = compileProgram(text, layout, alias);
    Expr e;
    e.prog_ = prog;
    e.scratch_ = std::make_unique<Scratch>(*prog);
    // The key length of a character expression is its length on a blank record. That evaluation also
    // sizes the scratch arena, so the first real record does not allocate.
    switch (prog->type) {
        case 'C': prog->length = 0; break;
        case 'L': prog->length = 1; break;
        // Numbers and dates both become 8-byte keys, see evalKey.
        default: prog->length = 8; break;
    }
    // Taking the longer of the two lengths lets the probe pass checkRecord.
    std::string blank(std::max<std::size_t>(layout.recordLength(), prog->minRecordLength), ' ');
    RecordView view{&layout, blank.data(), 0, nullptr};
    try {
        const Slot& s = e.run(view);
        if (prog->type == 'C') prog->length = s.len;
    } catch (const Error&) {
        // A blank record may divide by zero and the like; then take the longest possible length.
        if (prog->type == 'C') prog->length = std::min<uint64_t>(prog->staticLength, 65535);
    }
    detail::planSegments(*prog);
    if (prog->segmented) {
        std::size_t total = 0;
        for (const detail::Segment& s : prog->segments) total += s.width;
        // evalKey sizes its buffer by length and lets writeSegments fill it, so the widths must
        // add up exactly: segments of 10 and 8 need a length of 18. On any difference the stack
        // machine is used instead.
        prog->segmented = total == prog->length;
    }
    return e;
}

const std::string& Expr::text() const {
    // Static, so the reference returned for an empty Expr stays valid.
    static const std::string kNone;
    return prog_ ? prog_->text : kNone;
}

char Expr::type() const { return prog_ ? prog_->type : 'L'; }
std::size_t Expr::length() const { return prog_ ? prog_->length : 0; }

namespace {

const char* typeWord(char t) {
    switch (t) {
        case 'C': return "character";
        case 'N': return "numeric";
        case 'D': return "date";
        default: return "logical";
    }
}

}  // namespace

// The type must be checked before the result is read, because Slot keeps n, d and l in one union
// and does not know which was written. The empty test comes first, since the second test reads
// prog_.
#define XB_EXPECT_TYPE(t)                                                                                            \
    do {                                                                                                             \
        if (!prog_) throw Error("evaluating an empty expression");                                                   \
        if (prog_->type != (t))                                                                                      \
            throw ExprError("expression '" + prog_->text + "' is " + typeWord(prog_->type) + ", not " + typeWord(t), \
                            0);                                                                                      \
    } while (0)

bool Expr::evalBool(const RecordView& rec) const {
    XB_EXPECT_TYPE('L');
    return run(rec).l;
}

double Expr::evalNumber(const RecordView& rec) const {
    XB_EXPECT_TYPE('N');
    return run(rec).n;
}

JulianDay Expr::evalDate(const RecordView& rec) const {
    XB_EXPECT_TYPE('D');
    return run(rec).d;
}

std::string Expr::evalString(const RecordView& rec) const {
    XB_EXPECT_TYPE('C');
    // The segment widths equal length here, so the key is the whole value, with nothing cut or
    // padded.
    if (prog_->segmented) {
        std::string out;
        evalKey(rec, out);
        return out;
    }
    const Slot& s = run(rec);
    // Copied out, because the bytes may belong to the record or to scratch memory that the next
    // run overwrites.
    return std::string(s.p ? s.p : scratch_->arena.data() + s.off, s.len);
}

#undef XB_EXPECT_TYPE

Value Expr::eval(const RecordView& rec) const {
    if (prog_ && prog_->segmented) return Value::character(evalString(rec));
    // run() throws for an empty Expr, so prog_ is not null in the switch.
    const Slot& s = run(rec);
    switch (prog_->type) {
        case 'C': return Value::character(std::string(s.p ? s.p : scratch_->arena.data() + s.off, s.len));
        case 'N': return Value::number(s.n, prog_->width, prog_->decimals);
        case 'D': return Value::ofDate(s.d);
        default: return Value::logical(s.l);
    }
}

// Keys of one expression all have length() bytes. Texts are cut or filled with blanks: "ABC" with
// a length of 10 gets 7 blanks. Numbers and dates take 8 bytes, logicals one letter. out is
// overwritten and keeps its capacity, so a caller can reuse it over many records.
void Expr::evalKey(const RecordView& rec, std::string& out) const {
    if (prog_ && prog_->segmented) {
        // This route does not pass through run(), so the record has to be checked here before its
        // bytes are read.
        checkRecord(*prog_, rec);
        out.resize(prog_->length);
        detail::writeSegments(*prog_, rec.data, out.data());
        return;
    }
    const Slot& s = run(rec);
    switch (prog_->type) {
        case 'C': {
            const std::size_t n = prog_->length;
            const char* p = s.p ? s.p : scratch_->arena.data() + s.off;
            const std::size_t take = std::min<std::size_t>(s.len, n);
            out.assign(p, take);
            out.append(n - take, ' ');
            break;
        }
        case 'N':
        case 'D':
            out.resize(8);
            // A date is encoded as its day number through the same function as numbers; the empty
            // date goes in as 0.
            encodeNumericKey(prog_->type == 'N' ? s.n : static_cast<double>(s.d), out.data());
            break;
        default: out.assign(1, s.l ? 'T' : 'F'); break;
    }
}

}  // namespace xb
