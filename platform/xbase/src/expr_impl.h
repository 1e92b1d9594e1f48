#pragma once
// The compiled form of an expression: a flat program for a small stack machine. Types are fixed at
// compile time, so every instruction knows what its operands are and the machine never checks them.
// Jumps only go forward, so each instruction runs at most once per evaluation.
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/expr.h"
#include "xbase/settings.h"

namespace xb::detail {

enum class Op : uint8_t {
    // loads
    FieldC,
    FieldM,
    FieldN,
    FieldD,
    FieldL,
    ConstC,
    ConstN,
    ConstD,
    ConstL,
    Deleted,
    Recno,
    // characters
    Upper,
    Lower,
    Trim,
    LTrim,
    AllTrim,
    Left,
    Right,
    Substr2,
    Substr3,
    Concat,
    ConcatMoveBlanks,
    Len,
    At,
    Contains,
    EmptyC,
    Val,
    Ctod,
    CtodConst,
    StrDefault,  // a = width, b = decimals
    StrField,  // STR(field) in the field's own width: a = offset, b = width, c = decimals
    Str2,
    Str3,
    Dtos,
    DtosField,
    Dtoc,
    // numbers and dates
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Neg,
    EmptyN,
    DateAddN,
    NAddDate,
    DateSubN,
    DateDiff,
    EmptyD,
    // logicals
    EmptyL,
    Not,
    CmpC,
    CmpExactC,
    CmpN,
    CmpD,
    CmpL,
    AndJump,  // top false: jump to a keeping it; otherwise pop
    OrJump,  // top true: jump to a keeping it; otherwise pop
    JumpIfFalse,  // pop; jump to a when it was false
    Jump,
};

enum Cmp : uint8_t { kEq, kNe, kLt, kLe, kGt, kGe };

struct Instr {
    Op op;
    uint8_t cmp = 0;  // comparison
    uint16_t c = 0;  // decimals, memo slot
    uint32_t a = 0;  // field offset, constant index, jump target, width
    uint32_t b = 0;  // field width, decimals, field index
    uint32_t pos = 0;  // where in the text, for messages
};

struct Slot {
    union {
        double n;
        int32_t d;
        bool l;
    };
    // C: bytes outside the scratch arena (record, constant, memo), or null when they lie in the arena
    // at off (an offset, because the arena may grow while the program runs).
    const char* p;
    uint32_t off;
    uint32_t len;
};

// A character key that is only fields side by side (each as stored, upper-cased, cut with LEFT, or
// through STR/DTOS) and literals: written straight into the key without the stack machine.
struct Segment {
    enum Kind : uint8_t { Raw, Upper, Str, Dtos, Const } kind = Raw;
    uint8_t decimals = 0;  // Str
    uint32_t offset = 0;  // in the record; Const: index into the strings
    uint32_t width = 0;
};

struct CtodCache {
    bool valid = false;
    DateOrder order = DateOrder::DMY;
    int epoch = 0;
    JulianDay value = 0;
};

}  // namespace xb::detail

namespace xb {

struct Expr::Program {
    std::string text;
    char type = 'L';
    std::size_t length = 1;
    uint64_t staticLength = 0;  // C: the longest result the text can give (huge for memos)
    int width = 10, decimals = -1;  // N results, as in Value
    std::vector<detail::Instr> code;
    std::vector<std::string> strings;
    std::vector<double> numbers;
    std::vector<std::string> memoNames;  // the memo fields read, by memo slot
    uint32_t stackSize = 1;
    uint32_t ctodSlots = 0;
    uint32_t minRecordLength = 1;
    bool segmented = false;  // a C expression that `segments` describes completely
    std::vector<detail::Segment> segments;
};

struct Expr::Scratch {
    std::vector<detail::Slot> stack;
    std::string arena;
    std::vector<std::string> memo;
    std::vector<detail::CtodCache> ctod;

    explicit Scratch(const Program& p) : stack(p.stackSize + 1), memo(p.memoNames.size()), ctod(p.ctodSlots) {}
};

namespace detail {

// Numbers in DBF fields, literals and VAL(): leading blanks, sign, digits, '.', digits; reading stops at
// anything else. Never locale-dependent.
double parseNumber(const char* s, std::size_t n);
// n rounded half away from zero to dec decimals, right-aligned in exactly width characters, or width
// '*' when it does not fit. width >= 1.
void formatNumber(double n, int width, int dec, char* out);
// True when a numeric field's raw bytes are exactly what formatNumber writes for their value, so that
// STR(field) may hand them out unchanged.
bool isCanonicalNumber(const char* s, std::size_t width, int dec);
// "YYYYMMDD" field bytes: the Julian day, 0 for blanks or for anything that is no date.
JulianDay readDateField(const char* s);
// 8 bytes "YYYYMMDD", or 8 blanks for the empty date.
void writeDtos(JulianDay jd, char* out);
// Copies n bytes through the fixed Windows-1252 case table; in may equal out.
void caseCopy(const char* in, char* out, std::size_t n, bool toUpper);
// Fills prog.segments when the program is a plain concatenation that they can describe.
void planSegments(Expr::Program& prog);
// Writes the value of a segmented program for the record into out (prog.length bytes).
void writeSegments(const Expr::Program& prog, const char* record, char* out);

}  // namespace detail
}  // namespace xb
