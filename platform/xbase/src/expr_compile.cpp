// Compiling expression text: a recursive-descent parser that checks types and emits the program as it
// goes. Recursion only happens through parentheses, calls and unary operators, all of which count
// against the depth limit, so hostile text cannot exhaust the stack; operator chains are loops.
#include <algorithm>
#include <cstring>

#include "expr_impl.h"
#include "xbase/codec.h"

namespace xb {
namespace {

using detail::Instr;
using detail::Op;

// Several spellings share one kind: '#', '!=' and '<>' all become Ne, and '!' and .NOT. both
// become Not. Eq and EqEq stay apart because they compile differently for character operands.
enum class Tok {
    End,
    Ident,
    Number,
    String,
    True,
    False,
    And,
    Or,
    Not,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Eq,
    EqEq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Dollar,
    Arrow
};

// One lexed token. Both views point into the compiler's source text, so a Token must not outlive
// that text.
struct Token {
    Tok kind = Tok::End;
    std::size_t pos = 0;
    std::string_view text;  // as written
    // Excludes the delimiters: for 'abc', text is five characters long and str is three.
    std::string_view str;  // String: the contents
    double num = 0;
};

// What the parser knows of a compiled sub-expression.
struct Sig {
    // Type letter: 'C', 'N', 'D' or 'L'. Memo fields also carry 'C', so character operators and
    // functions accept them.
    char t = 'L';
    uint64_t maxLen = 0;  // C: longest possible result (kUnbounded for memos)
    // Read when one-argument STR() picks its format, and copied to the program as the result's
    // width and decimals.
    int w = 10, d = -1;  // N: width and decimals of a field (-1: a computed number, not fixed)
    // Set by parsePrimary for a bare literal only. Parentheses, prefix operators and binary
    // operators all clear it, so (5) and -5 do not count as constants.
    bool constant = false;  // a literal
    double cnum = 0;  // its value, for N literals
    // Offset in the source text that type errors about this operand point at.
    std::size_t pos = 0;
    // Index of the first instruction of this sub-expression. Together with the current end of the
    // code it tells single() whether just one instruction was emitted.
    std::size_t codeStart = 0;
};

// Wording for error messages. Anything other than C, N or D reads as logical.
const char* typeName(char t) {
    switch (t) {
        case 'C': return "character";
        case 'N': return "numeric";
        case 'D': return "date";
        default: return "logical";
    }
}

// Plain ASCII ranges instead of the <cctype> calls keep the lexer independent of the locale and
// well defined for negative char values. A byte above 0x7F outside a string is therefore never
// part of a name.
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// parseCall checks a name against this list before parsing its arguments, so an unknown function
// is reported ahead of any error inside the parentheses. A new function needs an entry here and
// also a branch in callFunction; IIF is the exception, compiled by parseIif.
constexpr const char* kFunctions[] = {"UPPER", "LOWER",  "TRIM",  "RTRIM",   "LTRIM", "ALLTRIM", "LEFT",
                                      "RIGHT", "SUBSTR", "LEN",   "AT",      "VAL",   "STR",     "DTOS",
                                      "DTOC",  "CTOD",   "EMPTY", "DELETED", "RECNO", "IIF"};

// A token as a message shows it: long literals are cut.
std::string shown(std::string_view text) {
    // 37 characters plus the three dots keep a cut text at 40, the same as the longest uncut one.
    return text.size() <= 40 ? std::string(text) : std::string(text.substr(0, 37)) + "...";
}

// Doubles as a marker, so lengths must be added with addLen: a plain sum would wrap around to a
// small number.
constexpr uint64_t kUnbounded = UINT64_MAX;
uint64_t addLen(uint64_t a, uint64_t b) { return a == kUnbounded || b == kUnbounded ? kUnbounded : a + b; }

// Parser and code generator in one pass, with one token of lookahead in tok_. Each parse method
// emits postfix code for what it consumes and returns a Sig describing the value that code leaves
// on the stack. Any error throws, so the half-built program is simply dropped.
class Compiler {
public:
    // Keeps views of the text and alias and a reference to the layout, so all three must stay
    // alive until run() returns.
    Compiler(std::string_view text, const RecordLayout& layout, std::string_view alias)
        : src_(text), layout_(layout), alias_(alias) {}

    // Good for one call per object: the read position, stack depth and nesting count are never
    // reset.
    std::shared_ptr<Expr::Program> run() {
        prog_ = std::make_shared<Expr::Program>();
        prog_->text = std::string(src_);
        // Tested before the first token is read, so the work done on oversized text stays small.
        if (src_.size() > Expr::kMaxTextLength)
            fail("expression longer than " + std::to_string(Expr::kMaxTextLength) + " characters",
                 Expr::kMaxTextLength);
        // Loads the first token; every parse method expects tok_ to hold the next unread token
        // already.
        advance();
        if (tok_.kind == Tok::End) fail("empty expression", tok_.pos);
        Sig s = parseOr();
        // parseOr stops at the first token that cannot continue the expression, so leftovers such
        // as the B in "A B" show up only here. A stray ')' gets its own message.
        if (tok_.kind != Tok::End) {
            if (tok_.kind == Tok::RParen) fail("')' without '('", tok_.pos);
            fail("unexpected " + describe(tok_) + " after a complete expression", tok_.pos);
        }
        prog_->type = s.t;
        prog_->width = s.w;
        prog_->decimals = s.d;
        // An upper bound on the length of a character result, kUnbounded when a memo may be part
        // of it, and 0 for the other types.
        prog_->staticLength = s.maxLen;
        // The deepest point emit() recorded, which is how many value slots an evaluation needs.
        prog_->stackSize = maxDepth_;
        return prog_;
    }

private:
    // ---- messages

    [[noreturn]] void fail(const std::string& what, std::size_t pos) {
        // Offsets count from 0 and columns from 1, so an error at offset 0 reads "at column 1".
        // The exception carries the raw offset too.
        throw ExprError(what + " at column " + std::to_string(pos + 1), pos);
    }

    // End needs its own wording because its text is empty. A string is not quoted again, since its
    // text already includes the delimiters.
    std::string describe(const Token& t) const {
        switch (t.kind) {
            case Tok::End: return "end of expression";
            case Tok::String: return "string " + shown(t.text);
            case Tok::Ident: return "name '" + shown(t.text) + "'";
            case Tok::Number: return "number " + shown(t.text);
            default: return "'" + shown(t.text) + "'";
        }
    }

    // ---- lexer

    void advance() {
        // Lexes the token at at_ into tok_ and moves at_ past it. i marks the token's first
        // character and j the one after its last; both members are set only when the token is
        // complete.
        std::size_t i = at_;
        while (i < src_.size() && isBlank(src_[i])) ++i;
        Token t;
        t.pos = i;
        if (i >= src_.size()) {
            t.kind = Tok::End;
            // at_ stays at the end of the text, so further calls keep returning End.
            tok_ = t;
            at_ = i;
            return;
        }
        const char c = src_[i];
        std::size_t j = i + 1;
        // Looks at the character after c, which holds only while j is still i + 1.
        auto two = [&](char next) { return j < src_.size() && src_[j] == next; };
        if (isIdentStart(c)) {
            while (j < src_.size() && isIdentChar(src_[j])) ++j;
            t.kind = Tok::Ident;
        } else if (isDigit(c) || (c == '.' && j < src_.size() && isDigit(src_[j]))) {
            // A '.' counts as the start of a number only when a digit follows, so .5 is a number
            // while .T. goes on to the dotted words below.
            lexNumber(i, j);
            t.kind = Tok::Number;
            t.num = detail::parseNumber(src_.data() + i, j - i);
        } else if (c == '\'' || c == '"' || c == '[') {
            // There is no escape for the closing character; the first one ends the string, so
            // 'it''s' lexes as two strings. Text containing one delimiter can be written with
            // another, as in "it's".
            const char close = c == '[' ? ']' : c;
            while (j < src_.size() && src_[j] != close) ++j;
            if (j >= src_.size()) fail(std::string("string opened with ") + c + " is not closed", i);
            t.kind = Tok::String;
            t.str = src_.substr(i + 1, j - i - 1);
            ++j;
        } else if (c == '.') {
            while (j < src_.size() && isIdentChar(src_[j])) ++j;
            // A dotted word must be closed by a second dot directly after its letters, so ".AND"
            // and ". AND." both fail here.
            if (j >= src_.size() || src_[j] != '.') fail("unexpected '.'", i);
            ++j;
            // Both dots are part of the word, and upper-casing makes .and. and .AND. the same
            // operator.
            std::string word = upper(src_.substr(i, j - i));
            if (word == ".T." || word == ".Y.") t.kind = Tok::True;
            else if (word == ".F." || word == ".N.") t.kind = Tok::False;
            else if (word == ".AND.") t.kind = Tok::And;
            else if (word == ".OR.") t.kind = Tok::Or;
            else if (word == ".NOT.") t.kind = Tok::Not;
            else fail("unknown operator '" + shown(src_.substr(i, j - i)) + "'", i);
        } else {
            switch (c) {
                case '(': t.kind = Tok::LParen; break;
                case ')': t.kind = Tok::RParen; break;
                case ',': t.kind = Tok::Comma; break;
                case '+': t.kind = Tok::Plus; break;
                case '*': t.kind = Tok::Star; break;
                case '/': t.kind = Tok::Slash; break;
                case '%': t.kind = Tok::Percent; break;
                case '$': t.kind = Tok::Dollar; break;
                case '#': t.kind = Tok::Ne; break;
                case '-':
                    // "->" wins over a minus followed by '>', which could not begin a valid
                    // operand anyway.
                    t.kind = two('>') ? Tok::Arrow : Tok::Minus;
                    if (t.kind == Tok::Arrow) ++j;
                    break;
                case '=':
                    t.kind = two('=') ? Tok::EqEq : Tok::Eq;
                    if (t.kind == Tok::EqEq) ++j;
                    break;
                case '!':
                    t.kind = two('=') ? Tok::Ne : Tok::Not;
                    if (t.kind == Tok::Ne) ++j;
                    break;
                case '<':
                    // '<' has two longer forms, and both must be ruled out before it is taken as a
                    // plain less-than.
                    if (two('>')) t.kind = Tok::Ne, ++j;
                    else if (two('=')) t.kind = Tok::Le, ++j;
                    else t.kind = Tok::Lt;
                    break;
                case '>':
                    t.kind = two('=') ? Tok::Ge : Tok::Gt;
                    if (t.kind == Tok::Ge) ++j;
                    break;
                case '&': fail("macros ('&') are not allowed in expressions", i);
                case ':':
                    if (two('=')) fail("assignment (':=') is not allowed in expressions", i);
                    fail("unexpected ':'", i);
                default: {
                    // Unprintable and non-ASCII bytes are given by number, such as "byte 7", so
                    // the message itself stays readable ASCII.
                    std::string shown = static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F
                                            ? std::string("'") + c + "'"
                                            : "byte " + std::to_string(static_cast<unsigned char>(c));
                    fail("unexpected character " + shown, i);
                }
            }
        }
        t.text = src_.substr(i, j - i);
        tok_ = t;
        at_ = j;
    }

    // Digits, then '.' and digits. "100.AND." is 100 followed by .AND., so a '.' followed by a letter
    // stays for the next token.
    void lexNumber(std::size_t i, std::size_t& j) {
        // Restarts at i because the number may begin with its '.'. In "100.AND." the scan stops
        // after 100, in "5." it takes the dot, and in ".5" the first digit loop matches nothing.
        j = i;
        while (j < src_.size() && isDigit(src_[j])) ++j;
        if (j < src_.size() && src_[j] == '.' && !(j + 1 < src_.size() && isIdentStart(src_[j + 1]))) {
            ++j;
            while (j < src_.size() && isDigit(src_[j])) ++j;
        }
        // Catches a letter glued to the digits, so 12abc is one clear error rather than a number
        // followed by a name. Exponents are rejected the same way: 1e5 fails at the 'e'.
        if (j < src_.size() && isIdentStart(src_[j]) && src_[j - 1] != '.')  // 12abc
            fail("unexpected '" + std::string(1, src_[j]) + "' in number", j);
    }

    // Consumes the token if it is of the wanted kind. For a missing ')' the message also names the
    // column of the opening one, since the gap is often noticed far from it.
    void expect(Tok kind, const char* what, std::size_t openPos) {
        if (tok_.kind == kind) {
            advance();
            return;
        }
        if (kind == Tok::RParen)
            fail("missing ')' for the '(' at column " + std::to_string(openPos + 1) + ", found " + describe(tok_),
                 tok_.pos);
        fail(std::string("expected ") + what + ", found " + describe(tok_), tok_.pos);
    }

    // ---- emitting

    std::size_t emit(Op op, int stackDelta, uint32_t a = 0, uint32_t b = 0, std::size_t pos = 0, uint8_t cmp = 0,
                     uint16_t c = 0) {
        // Appends an instruction and tracks its net effect on the stack. For A + B the loads give
        // depth 1 and 2 and Add, with a delta of -1, returns to 1, so the maximum is 2. A wrong
        // stackDelta would make the program's stackSize wrong. The returned index lets a jump be
        // patched later.
        Instr in;
        in.op = op;
        in.a = a;
        in.b = b;
        in.c = c;
        in.cmp = cmp;
        in.pos = static_cast<uint32_t>(pos);
        prog_->code.push_back(in);
        depth_ += stackDelta;
        maxDepth_ = std::max(maxDepth_, static_cast<uint32_t>(depth_));
        return prog_->code.size() - 1;
    }

    // Points the jump at the next instruction to be emitted. If nothing follows, the target equals
    // the code size, so evaluation has to accept a jump to the very end.
    void patchTarget(std::size_t at) { prog_->code[at].a = static_cast<uint32_t>(prog_->code.size()); }

    // Adds an entry on every call, so equal literals are not merged; the returned index goes into
    // the instruction's a operand.
    uint32_t stringConst(std::string_view s) {
        prog_->strings.emplace_back(s);
        return static_cast<uint32_t>(prog_->strings.size() - 1);
    }

    // The single instruction a sub-expression compiled to, or null.
    Instr* single(const Sig& s) { return s.codeStart + 1 == prog_->code.size() ? &prog_->code[s.codeStart] : nullptr; }

    // Every enter() on a successful path is matched by a leave(). Error paths skip it, because a
    // throw ends the whole compilation.
    void enter(std::size_t pos) {
        if (++nesting_ > Expr::kMaxDepth)
            fail("expression nested deeper than " + std::to_string(Expr::kMaxDepth) + " levels", pos);
    }
    void leave() { --nesting_; }

    // Reports at the operand, unlike mismatch(), which points at the operator because either side
    // may be the wrong one.
    void need(const Sig& s, char t, const std::string& what) {
        if (s.t != t) fail(what + " needs a " + typeName(t) + " value, not " + typeName(s.t), s.pos);
    }

    [[noreturn]] void mismatch(const Sig& l, const Sig& r, const Token& op) {
        fail("type mismatch: " + std::string(typeName(l.t)) + " " + std::string(op.text) + " " + typeName(r.t), op.pos);
    }

    // Must run before anything of the sub-expression is emitted or consumed, as it records the
    // current token and the current end of the code.
    Sig start() {
        Sig s;
        s.pos = tok_.pos;
        s.codeStart = prog_->code.size();
        return s;
    }

    // ---- grammar

    Sig parseOr() { return parseLogic(Tok::Or, Op::OrJump, &Compiler::parseAnd); }
    // Binding strength follows the call chain, loosest first: .OR., .AND., .NOT., comparisons, +
    // and -, then * / %, then unary signs, then primaries. So .NOT. A = B negates the comparison,
    // while -A * B negates A first.
    Sig parseAnd() { return parseLogic(Tok::And, Op::AndJump, &Compiler::parseNot); }

    // A chain of .AND. or .OR.: the right operand is skipped once the left one decides.
    Sig parseLogic(Tok kind, Op jump, Sig (Compiler::*operand)()) {
        // Takes the next tighter level as a member pointer, so .AND. and .OR. share this loop and
        // group from the left.
        Sig left = (this->*operand)();
        while (tok_.kind == kind) {
            const std::string what = "'" + upper(tok_.text) + "'";
            need(left, 'L', what);
            // The delta of -1 describes the path that falls through, where the right operand
            // pushes its own value. On the path that jumps, the left value has to stay on the
            // stack as the result, so both paths meet with one value.
            std::size_t j = emit(jump, -1, 0, 0, tok_.pos);
            advance();
            Sig right = (this->*operand)();
            need(right, 'L', what);
            // In A .AND. B .AND. C the code is A, AndJump to 3, B, AndJump to 5, C. The first jump
            // lands on the second one, which sees the same deciding value and jumps on.
            patchTarget(j);
            left = combine(left, 'L');
        }
        return left;
    }

    Sig parseNot() { return parsePrefix(false); }

    static bool isCmp(Tok k) {
        return k == Tok::Eq || k == Tok::EqEq || k == Tok::Ne || k == Tok::Lt || k == Tok::Le || k == Tok::Gt ||
               k == Tok::Ge || k == Tok::Dollar;
    }

    // Comparisons chain from the left, and each result is logical: 1 = 1 = .T. compiles, but 1 = 2
    // = 3 fails because it compares a logical with a number. Operands come from parseAdd, so .NOT.
    // on the right-hand side needs parentheses.
    Sig parseCmp() {
        Sig left = parseAdd();
        while (isCmp(tok_.kind)) {
            Token op = tok_;
            advance();
            Sig right = parseAdd();
            // There is no implicit conversion; both sides must already have the same type.
            if (left.t != right.t) mismatch(left, right, op);
            if (op.kind == Tok::Dollar) {
                // The types are equal at this point, so testing the left one covers both.
                if (left.t != 'C') mismatch(left, right, op);
                emit(Op::Contains, -1, 0, 0, op.pos);
            } else {
                uint8_t cmp = 0;
                switch (op.kind) {
                    case Tok::Eq:
                    case Tok::EqEq: cmp = detail::kEq; break;
                    case Tok::Ne: cmp = detail::kNe; break;
                    case Tok::Lt: cmp = detail::kLt; break;
                    case Tok::Le: cmp = detail::kLe; break;
                    case Tok::Gt: cmp = detail::kGt; break;
                    default: cmp = detail::kGe; break;
                }
                // '==' differs from '=' only for character values, where it selects CmpExactC; for
                // other types both give the same instruction and kEq.
                Op o = left.t == 'C'   ? (op.kind == Tok::EqEq ? Op::CmpExactC : Op::CmpC)
                       : left.t == 'N' ? Op::CmpN
                       : left.t == 'D' ? Op::CmpD
                                       : Op::CmpL;
                emit(o, -1, 0, 0, op.pos, cmp);
            }
            left = combine(left, 'L');
        }
        return left;
    }

    // The operand types pick the instruction. Besides plain character and numeric pairs, a date
    // plus or minus a number gives a date, a number plus a date gives a date, and a date minus a
    // date gives a number. A number minus a date, or two dates added, is a type mismatch.
    Sig parseAdd() {
        Sig left = parseMul();
        while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
            Token op = tok_;
            advance();
            Sig right = parseMul();
            const bool plus = op.kind == Tok::Plus;
            char t = 0;
            Op o{};
            if (left.t == 'C' && right.t == 'C') t = 'C', o = plus ? Op::Concat : Op::ConcatMoveBlanks;
            else if (left.t == 'N' && right.t == 'N') t = 'N', o = plus ? Op::Add : Op::Sub;
            else if (left.t == 'D' && right.t == 'N') t = 'D', o = plus ? Op::DateAddN : Op::DateSubN;
            else if (plus && left.t == 'N' && right.t == 'D') t = 'D', o = Op::NAddDate;
            else if (!plus && left.t == 'D' && right.t == 'D') t = 'N', o = Op::DateDiff;
            else mismatch(left, right, op);
            emit(o, -1, 0, 0, op.pos);
            // Computed before combine() replaces left and loses its length. The sum covers both
            // forms of concatenation: a 10-wide field with a 5-character literal gives 15, and
            // with a memo kUnbounded.
            uint64_t len = addLen(left.maxLen, right.maxLen);
            left = combine(left, t);
            left.maxLen = len;
        }
        return left;
    }

    Sig parseMul() {
        Sig left = parseUnary();
        while (tok_.kind == Tok::Star || tok_.kind == Tok::Slash || tok_.kind == Tok::Percent) {
            Token op = tok_;
            advance();
            Sig right = parseUnary();
            if (left.t != 'N' || right.t != 'N') mismatch(left, right, op);
            emit(op.kind == Tok::Star ? Op::Mul : op.kind == Tok::Slash ? Op::Div : Op::Mod, -1, 0, 0, op.pos);
            // The result starts again with the default width and decimals, since a product or
            // quotient has no fixed field format.
            left = combine(left, 'N');
        }
        return left;
    }

    Sig parseUnary() { return parsePrefix(true); }

    // Prefix operators: ! and .NOT. before a comparison, or unary - and + before a value. Each one
    // counts as a nesting level.
    Sig parsePrefix(bool numeric) {
        auto isOp = [&] { return numeric ? tok_.kind == Tok::Minus || tok_.kind == Tok::Plus : tok_.kind == Tok::Not; };
        auto operandOf = [&] { return numeric ? parsePrimary() : parseCmp(); };
        // Without a prefix the operand's Sig passes through unchanged and keeps its constant flag,
        // width and length.
        if (!isOp()) return operandOf();
        Sig s = start();
        // Collecting the operators in a loop avoids one recursion per sign. Their levels stay
        // counted while the operand is parsed, so nesting inside it adds to them.
        std::vector<Token> ops;
        while (isOp()) {
            enter(tok_.pos);
            ops.push_back(tok_);
            advance();
        }
        Sig operand = operandOf();
        const char want = numeric ? 'N' : 'L';
        // The operator nearest the operand applies first, hence the reverse order: in -+X the plus
        // is checked before the minus is emitted. Unary plus emits nothing but still demands a
        // number.
        for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
            if (operand.t != want)
                fail(std::string(numeric ? "unary '" : "'") + std::string(it->text) + "' needs a " + typeName(want) +
                         " value, not " + typeName(operand.t),
                     it->pos);
            if (!numeric) emit(Op::Not, 0, 0, 0, it->pos);
            else if (it->kind == Tok::Minus) emit(Op::Neg, 0, 0, 0, it->pos);
            leave();
        }
        s.t = want;
        return s;
    }

    // A result of type t built from sub-expressions starting where `first` started.
    static Sig combine(const Sig& first, char t) {
        Sig s;
        s.t = t;
        s.pos = first.pos;
        s.codeStart = first.codeStart;
        return s;
    }

    // Compiles one operand. The binary-operator code relies on it adding exactly one value to the
    // stack.
    Sig parsePrimary() {
        Sig s = start();
        const Token t = tok_;
        switch (t.kind) {
            case Tok::Number:
                advance();
                prog_->numbers.push_back(t.num);
                // The number itself goes into the program's table, and the instruction carries its
                // index.
                emit(Op::ConstN, 1, static_cast<uint32_t>(prog_->numbers.size() - 1), 0, t.pos);
                s.t = 'N';
                s.constant = true;
                s.cnum = t.num;
                return s;
            case Tok::String:
                advance();
                emit(Op::ConstC, 1, stringConst(t.str), 0, t.pos);
                s.t = 'C';
                s.maxLen = t.str.size();
                s.constant = true;
                return s;
            case Tok::True:
            case Tok::False:
                advance();
                emit(Op::ConstL, 1, t.kind == Tok::True ? 1 : 0, 0, t.pos);
                s.t = 'L';
                s.constant = true;
                return s;
            case Tok::LParen: {
                enter(t.pos);
                advance();
                Sig inner = parseOr();
                expect(Tok::RParen, "')'", t.pos);
                leave();
                // Errors about the group point at its '('. Code start, width and decimals are
                // kept, so STR((PRICE)) still compiles like STR(PRICE) when PRICE is a numeric
                // field.
                inner.pos = t.pos;
                inner.constant = false;
                return inner;
            }
            case Tok::Ident: return parseName();
            case Tok::RParen: fail("')' without '('", t.pos);
            case Tok::End: fail("expression ends where a value was expected", t.pos);
            default: fail("unexpected " + describe(t) + " where a value was expected", t.pos);
        }
    }

    // Decides by the token after the name: '(' makes it a call, '->' an alias prefix, anything
    // else a field. A field named LEN is therefore still readable as long as no parenthesis
    // follows it.
    Sig parseName() {
        Sig s = start();
        Token name = tok_;
        advance();
        if (tok_.kind == Tok::LParen) return parseCall(name);
        if (tok_.kind == Tok::Arrow) {
            std::string a = upper(name.text);
            // FIELD-> and _FIELD-> are accepted whatever the alias is. Any other prefix has to
            // match the alias given to the compiler, and with an empty alias none does.
            if (a != "FIELD" && a != "_FIELD" && (alias_.empty() || !iequals(name.text, alias_)))
                fail("unknown alias '" + shown(name.text) + "'", name.pos);
            advance();
            if (tok_.kind != Tok::Ident) fail("expected a field name after '->'", tok_.pos);
            name = tok_;
            advance();
            s.pos = name.pos;
        }
        int idx = layout_.find(name.text);
        if (idx < 0) fail("unknown field '" + shown(name.text) + "'", name.pos);
        const FieldDesc& f = layout_.field(static_cast<std::size_t>(idx));
        // Grows to the furthest byte any referenced field reaches: fields at offset 1, width 10
        // and offset 11, width 8 give 19.
        prog_->minRecordLength = std::max(prog_->minRecordLength, f.offset + f.width);
        switch (f.type) {
            case 'N':
            case 'F':
                emit(Op::FieldN, 1, f.offset, f.width, name.pos, 0, f.decimals);
                s.t = 'N';
                s.w = f.width;
                s.d = f.decimals;
                break;
            case 'D':
                emit(Op::FieldD, 1, f.offset, f.width, name.pos);
                s.t = 'D';
                break;
            case 'L':
                emit(Op::FieldL, 1, f.offset, f.width, name.pos);
                s.t = 'L';
                break;
            case 'M':
                // The index has to fit the instruction's 16-bit c operand. Each reference adds an
                // entry, so a memo field named twice counts twice.
                if (prog_->memoNames.size() >= UINT16_MAX) fail("too many memo fields", name.pos);
                emit(Op::FieldM, 1, f.offset, f.width, name.pos, 0, static_cast<uint16_t>(prog_->memoNames.size()));
                prog_->memoNames.push_back(f.name);
                s.t = 'C';
                // The width in the layout is that of the field inside the record and says nothing
                // about the length of the memo text.
                s.maxLen = kUnbounded;
                break;
            case 'C':
                emit(Op::FieldC, 1, f.offset, f.width, name.pos);
                s.t = 'C';
                s.maxLen = f.width;
                break;
            default:
                fail("field '" + f.name + "' has type " + std::string(1, f.type) + ", which expressions cannot read",
                     name.pos);
        }
        return s;
    }

    // Arguments are compiled left to right and the function's instruction comes after them, so it
    // finds them on the stack in order.
    Sig parseCall(const Token& name) {
        Sig s = start();
        s.pos = name.pos;
        s.codeStart = prog_->code.size();
        const std::string fn = upper(name.text);
        if (std::find_if(std::begin(kFunctions), std::end(kFunctions), [&](const char* k) { return fn == k; }) ==
            std::end(kFunctions))
            fail("unknown function '" + shown(name.text) + "'", name.pos);
        const Token open = tok_;
        enter(open.pos);
        advance();
        // IIF cannot share the argument loop below, because its jumps have to be emitted between
        // the arguments.
        if (fn == "IIF") {
            Sig r = parseIif(name, open);
            leave();
            return r;
        }
        std::vector<Sig> args;
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                args.push_back(parseOr());
                if (tok_.kind != Tok::Comma) break;
                advance();
            }
        }
        expect(Tok::RParen, "')'", open.pos);
        leave();
        Sig r = callFunction(fn, name, args);
        // result() leaves position and code start unset, so they are filled in here. The start is
        // that of the first argument, letting an enclosing call see the whole extent of the code.
        r.pos = name.pos;
        r.codeStart = s.codeStart;
        return r;
    }

    // IIF(DELETED(), 1, 2) becomes 0 Deleted, 1 JumpIfFalse to 4, 2 ConstN, 3 Jump to 5, 4 ConstN.
    // Only one branch runs, and either way one value is left.
    Sig parseIif(const Token& name, const Token& open) {
        Sig s = start();
        s.pos = name.pos;
        Sig cond = parseOr();
        need(cond, 'L', "IIF's condition");
        std::size_t jf = emit(Op::JumpIfFalse, -1, 0, 0, name.pos);
        expect(Tok::Comma, "',' in IIF", open.pos);
        Sig a = parseOr();
        std::size_t j = emit(Op::Jump, -1, 0, 0, name.pos);  // the else branch pushes the slot again
        // Has to follow the emission of the Jump, so that a false condition lands on the else
        // branch and not on the jump that skips it.
        patchTarget(jf);
        expect(Tok::Comma, "',' in IIF", open.pos);
        Sig b = parseOr();
        patchTarget(j);
        expect(Tok::RParen, "')'", open.pos);
        if (a.t != b.t)
            fail("IIF's branches have different types: " + std::string(typeName(a.t)) + " and " + typeName(b.t), b.pos);
        s.t = a.t;
        s.maxLen = std::max(a.maxLen, b.maxLen);
        // The format survives only if both branches agree: two fields of width 8 with 2 decimals
        // keep it, while different formats fall back to the computed default.
        if (a.t == 'N' && a.w == b.w && a.d == b.d) s.w = a.w, s.d = a.d;
        return s;
    }

    void arity(const std::string& fn, const Token& name, const std::vector<Sig>& args, std::size_t lo, std::size_t hi) {
        if (args.size() >= lo && args.size() <= hi) return;
        std::string count = lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
        fail(fn + "() takes " + count + (hi == 1 && lo == 1 ? " argument" : " arguments") + ", not " +
                 std::to_string(args.size()),
             name.pos);
    }

    // Call arity() first: types is indexed once per argument and must have at least that many
    // letters.
    void argTypes(const std::string& fn, const std::vector<Sig>& args, const char* types) {
        for (std::size_t k = 0; k < args.size(); ++k)
            need(args[k], types[k], fn + "() argument " + std::to_string(k + 1));
    }

    Sig result(char t, uint64_t maxLen = 0) {
        Sig s;
        s.t = t;
        s.maxLen = maxLen;
        return s;
    }

    // Checks count and types, then emits the instruction with a delta that turns n arguments into
    // one result: 0 for one argument, -1 for two, +1 for none.
    Sig callFunction(const std::string& fn, const Token& name, const std::vector<Sig>& args) {
        const std::size_t pos = name.pos;
        const int n = static_cast<int>(args.size());
        if (fn == "UPPER" || fn == "LOWER" || fn == "TRIM" || fn == "RTRIM" || fn == "LTRIM" || fn == "ALLTRIM") {
            arity(fn, name, args, 1, 1);
            argTypes(fn, args, "C");
            Op o = fn == "UPPER"     ? Op::Upper
                   : fn == "LOWER"   ? Op::Lower
                   : fn == "LTRIM"   ? Op::LTrim
                   : fn == "ALLTRIM" ? Op::AllTrim
                                     : Op::Trim;
            emit(o, 0, 0, 0, pos);
            // Uses the argument's length as the bound on the result.
            return result('C', args[0].maxLen);
        }
        if (fn == "LEFT" || fn == "RIGHT") {
            arity(fn, name, args, 2, 2);
            argTypes(fn, args, "CN");
            emit(fn == "LEFT" ? Op::Left : Op::Right, -1, 0, 0, pos);
            // The count is not looked at, even when it is a literal: LEFT(NAME, 3) on a 20-wide
            // field still reports a maximum of 20.
            return result('C', args[0].maxLen);
        }
        if (fn == "SUBSTR") {
            arity(fn, name, args, 2, 3);
            argTypes(fn, args, "CNN");
            emit(n == 2 ? Op::Substr2 : Op::Substr3, 1 - n, 0, 0, pos);
            return result('C', args[0].maxLen);
        }
        if (fn == "LEN") {
            arity(fn, name, args, 1, 1);
            argTypes(fn, args, "C");
            emit(Op::Len, 0, 0, 0, pos);
            return result('N');
        }
        if (fn == "AT") {
            arity(fn, name, args, 2, 2);
            argTypes(fn, args, "CC");
            emit(Op::At, -1, 0, 0, pos);
            return result('N');
        }
        if (fn == "VAL") {
            arity(fn, name, args, 1, 1);
            argTypes(fn, args, "C");
            emit(Op::Val, 0, 0, 0, pos);
            return result('N');
        }
        if (fn == "STR") return callStr(name, args);
        if (fn == "DTOS") {
            arity(fn, name, args, 1, 1);
            argTypes(fn, args, "D");
            // When the argument is just a date field load, that load is rewritten in place into
            // DtosField, saving an instruction. It keeps its offset and width and still pushes one
            // value, so the stack accounting does not change.
            if (Instr* in = single(args[0]); in && in->op == Op::FieldD) in->op = Op::DtosField;
            else emit(Op::Dtos, 0, 0, 0, pos);
            return result('C', 8);
        }
        if (fn == "DTOC") {
            arity(fn, name, args, 1, 1);
            argTypes(fn, args, "D");
            emit(Op::Dtoc, 0, 0, 0, pos);
            return result('C', 10);
        }
        if (fn == "CTOD") {
            arity(fn, name, args, 1, 1);
            argTypes(fn, args, "C");
            // Each CTOD of a bare string literal gets a slot number of its own, and ctodSlots ends
            // up as their count. A literal in parentheses is no longer constant and takes the
            // general Ctod.
            if (args[0].constant) emit(Op::CtodConst, 0, prog_->ctodSlots++, 0, pos);
            else emit(Op::Ctod, 0, 0, 0, pos);
            return result('D');
        }
        if (fn == "EMPTY") {
            arity(fn, name, args, 1, 1);
            // Accepts every type, so there is no argTypes() call; the argument's type picks the
            // instruction instead.
            const char t = args[0].t;
            emit(t == 'C' ? Op::EmptyC : t == 'N' ? Op::EmptyN : t == 'D' ? Op::EmptyD : Op::EmptyL, 0, 0, 0, pos);
            return result('L');
        }
        if (fn == "DELETED" || fn == "RECNO") {
            arity(fn, name, args, 0, 0);
            emit(fn == "DELETED" ? Op::Deleted : Op::Recno, 1, 0, 0, pos);
            return result(fn == "DELETED" ? 'L' : 'N');
        }
        fail("unknown function '" + shown(name.text) + "'", pos);  // kFunctions and this list disagree
    }

    // With one argument the format comes from what is known of the value; with two or three the
    // width comes from the stack.
    Sig callStr(const Token& name, const std::vector<Sig>& args) {
        arity("STR", name, args, 1, 3);
        argTypes("STR", args, "NNN");
        const std::size_t pos = name.pos;
        if (args.size() == 1) {
            const Sig& v = args[0];
            // Points into the code vector, so it is valid only until the next emit(). The branch
            // that uses it emits nothing.
            Instr* in = single(v);
            if (in && in->op == Op::FieldN) {
                in->op = Op::StrField;  // keeps offset, width and decimals
                in->pos = static_cast<uint32_t>(pos);
            } else {
                // A computed number has width 10 and decimals -1, which becomes 0, so
                // STR(LEN(NAME)) is formatted 10 wide without decimals. An IIF over two fields of
                // the same format uses that format.
                emit(Op::StrDefault, 0, static_cast<uint32_t>(v.w), static_cast<uint32_t>(std::max(v.d, 0)), pos);
            }
            return result('C', static_cast<uint64_t>(v.w));
        }
        // A literal width is checked now, a computed one when evaluated.
        if (args[1].constant && (args[1].cnum < 1 || args[1].cnum >= 256))
            fail("STR() width must be 1 to 255", args[1].pos);
        // A width not known until evaluation is given the largest allowed value as its bound.
        uint64_t len = args[1].constant ? static_cast<uint64_t>(args[1].cnum) : 255;
        emit(args.size() == 2 ? Op::Str2 : Op::Str3, 1 - static_cast<int>(args.size()), 0, 0, pos);
        return result('C', len);
    }

    std::string_view src_;
    const RecordLayout& layout_;
    std::string_view alias_;
    std::shared_ptr<Expr::Program> prog_;
    // The lookahead: the next token not yet consumed.
    Token tok_;
    // Offset in the source just past tok_, where the next advance() starts.
    std::size_t at_ = 0;
    int depth_ = 0;  // stack slots in use at this point of the program
    // Starts at 1, so a program never asks for an empty stack.
    uint32_t maxDepth_ = 1;
    // Open parentheses, calls and prefix operators around the current token, limited by enter().
    int nesting_ = 0;
};

}  // namespace

// Throws ExprError on any syntax or type error, so a returned program is always complete.
std::shared_ptr<Expr::Program> compileProgram(std::string_view text, const RecordLayout& layout,
                                              std::string_view alias) {
    return Compiler(text, layout, alias).run();
}

}  // namespace xb
