// Character keys that are plain concatenations of fields, written without the stack machine.
#include <cmath>
#include <cstring>

#include "expr_impl.h"
#include "xbase/codec.h"

namespace xb::detail {
namespace {

// The codec's case table, read once into arrays the loops can index directly.
struct CaseMap {
    unsigned char up[256], low[256];
    CaseMap() {
        for (int c = 0; c < 256; ++c) {
            up[c] = upper1252(static_cast<unsigned char>(c));
            low[c] = lower1252(static_cast<unsigned char>(c));
        }
    }
};

const CaseMap& caseMap() {
    static const CaseMap m;
    return m;
}

}  // namespace

// Copies n bytes through the case table (in may equal out). Eight bytes of plain ASCII at a time are
// mapped arithmetically: in that range the table changes exactly the letters from..from+25 by 0x20.
void caseCopy(const char* in, char* out, std::size_t n, bool toUpper) {
    const unsigned char* table = toUpper ? caseMap().up : caseMap().low;
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t from = toUpper ? 'a' : 'A';
    const uint64_t atLeastFirst = (0x80 - from) * kOnes, pastLast = (0x80 - from - 26) * kOnes;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        if ((w & kHigh) == 0) {
            // Each byte is below 0x80 and gets at most 0x3F added, so no sum carries into the next byte.
            uint64_t letters = (w + atLeastFirst) & ~(w + pastLast) & kHigh;
            w ^= letters >> 2;  // 0x80 >> 2 == 0x20
            std::memcpy(out + i, &w, 8);
        } else {
            for (std::size_t k = i; k < i + 8; ++k)
                out[k] = static_cast<char>(table[static_cast<unsigned char>(in[k])]);
        }
    }
    for (; i < n; ++i) out[i] = static_cast<char>(table[static_cast<unsigned char>(in[i])]);
}

namespace {

// What the planner knows of a stack slot: a list of segments, or a literal number (LEFT's count).
struct Sym {
    bool isNumber = false;
    double number = 0;
    std::vector<Segment> segs;
};

// LEFT(x, n) of a list: its first n bytes. Formatted segments cannot be cut inside.
bool cut(std::vector<Segment>& segs, double count) {
    std::size_t n = !(count > 0) ? 0 : count >= 4294967295.0 ? 4294967295u : static_cast<std::size_t>(count);
    std::vector<Segment> out;
    for (const Segment& s : segs) {
        if (n == 0) break;
        Segment t = s;
        if (t.width > n) {
            if (t.kind == Segment::Str || t.kind == Segment::Dtos) return false;
            t.width = static_cast<uint32_t>(n);
        }
        n -= t.width;
        out.push_back(t);
    }
    segs = std::move(out);
    return true;
}

}  // namespace

void planSegments(Expr::Program& prog) {
    prog.segmented = false;
    prog.segments.clear();
    if (prog.type != 'C') return;
    std::vector<Sym> st;
    auto push = [&](Segment::Kind kind, uint32_t offset, uint32_t width, uint8_t dec = 0) {
        Sym s;
        s.segs.push_back(Segment{kind, dec, offset, width});
        st.push_back(std::move(s));
    };
    for (const Instr& in : prog.code) {
        switch (in.op) {
            case Op::FieldC: push(Segment::Raw, in.a, in.b); break;
            case Op::StrField: push(Segment::Str, in.a, in.b, static_cast<uint8_t>(in.c)); break;
            case Op::DtosField:
                if (in.b != 8) return;
                push(Segment::Dtos, in.a, 8);
                break;
            case Op::ConstC: push(Segment::Const, in.a, static_cast<uint32_t>(prog.strings[in.a].size())); break;
            case Op::ConstN: {
                Sym s;
                s.isNumber = true;
                s.number = prog.numbers[in.a];
                st.push_back(std::move(s));
                break;
            }
            case Op::Upper:
                if (st.empty() || st.back().isNumber) return;
                for (Segment& s : st.back().segs) {
                    if (s.kind == Segment::Raw) {
                        s.kind = Segment::Upper;
                    } else if (s.kind == Segment::Const) {  // literals are upper-cased once, here
                        std::string up = prog.strings[s.offset].substr(0, s.width);
                        caseCopy(up.data(), up.data(), up.size(), true);
                        prog.strings.push_back(up);
                        s.offset = static_cast<uint32_t>(prog.strings.size() - 1);
                    }
                    // STR and DTOS give digits, blanks and signs only: nothing to upper-case.
                }
                break;
            case Op::Left: {
                if (st.size() < 2 || !st.back().isNumber || st[st.size() - 2].isNumber) return;
                double n = st.back().number;
                st.pop_back();
                if (!cut(st.back().segs, n)) return;
                break;
            }
            case Op::Concat: {
                if (st.size() < 2 || st.back().isNumber || st[st.size() - 2].isNumber) return;
                std::vector<Segment> tail = std::move(st.back().segs);
                st.pop_back();
                auto& head = st.back().segs;
                head.insert(head.end(), tail.begin(), tail.end());
                break;
            }
            default: return;
        }
    }
    if (st.size() != 1 || st.back().isNumber) return;
    prog.segments = std::move(st.back().segs);
    prog.segmented = true;
}

void writeSegments(const Expr::Program& prog, const char* record, char* out) {
    for (const Segment& s : prog.segments) {
        const char* src = record + s.offset;
        switch (s.kind) {
            case Segment::Raw: std::memcpy(out, src, s.width); break;
            case Segment::Upper: caseCopy(src, out, s.width, true); break;
            case Segment::Const: std::memcpy(out, prog.strings[s.offset].data(), s.width); break;
            case Segment::Str:
                if (isCanonicalNumber(src, s.width, s.decimals)) std::memcpy(out, src, s.width);
                else formatNumber(parseNumber(src, s.width), static_cast<int>(s.width), s.decimals, out);
                break;
            case Segment::Dtos:
                if (readDateField(src) != 0) std::memcpy(out, src, 8);
                else std::memset(out, ' ', 8);
                break;
        }
        out += s.width;
    }
}

}  // namespace xb::detail
