// links: kv_xbase
// Compiles arbitrary text against a small fixed layout and evaluates it on a fixed record: nothing may
// crash, hang or read outside the record, every failure must be an xb::Error, and the shortcuts taken
// for simple keys must agree with the general evaluation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xbase/expr.h"

namespace {

struct Memo : xb::MemoReader {
    std::string readMemo(std::string_view) const override { return "Memo text with SALA in it  "; }
};

const xb::RecordLayout& layout() {
    static const xb::RecordLayout l({{"CANAME", 'C', 20},
                                     {"CACYCODE", 'C', 2},
                                     {"CADEPTH", 'N', 7, 1},
                                     {"CAXCOORD", 'N', 12, 4},
                                     {"CAMODDATE", 'D', 8},
                                     {"CACONFID", 'L', 1},
                                     {"CADESCRIP", 'M', 10},
                                     {"CADEV", 'N', 8, 1}});
    return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string record = std::string(" ") + "Grotte \xE9t\xE9 sala     " + "BE" + "  123.4" +
                                      "    -12.5000" + "20150217" + "T" + "        16" + "     0.0";
    static const Memo memo;
    if (record.size() != layout().recordLength()) std::abort();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    xb::RecordView rec{&layout(), record.data(), 3, &memo};
    try {
        xb::Expr e = xb::Expr::compile(text, layout(), "CAVEMAIN");
        xb::Value v;
        try {
            v = e.eval(rec);
        } catch (const xb::ExprError&) {
            return 0;
        }
        if (v.type != e.type()) std::abort();
        std::string key;
        e.evalKey(rec, key);
        if (key.size() != e.length()) std::abort();
        // A second evaluation on the reused scratch gives the same value.
        if (!(e.eval(rec) == v)) {
            if (!(v.type == 'N' && v.num != v.num)) std::abort();  // NaN never equals itself
        }
        (void)v.toString();
        // The same text inside IIF() runs on the general machine, never on a shortcut: same results.
        std::string wrapped = "IIF(.T., (" + std::string(text) + "), (" + std::string(text) + "))";
        xb::Expr w;
        try {
            w = xb::Expr::compile(wrapped, layout(), "CAVEMAIN");
        } catch (const xb::ExprError&) {
            return 0;  // over the length or nesting limit
        }
        std::string wkey;
        w.evalKey(rec, wkey);
        xb::Value wv = w.eval(rec);
        if (w.length() != e.length() || wkey != key) std::abort();
        if (!(wv == v) && !(v.type == 'N' && v.num != v.num)) std::abort();
    } catch (const xb::ExprError& err) {
        if (err.pos() > size) std::abort();
    }
    return 0;
}
