#pragma once
// Layouts of the program's tables and a builder of raw records, for the expression tests.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "xbase/expr.h"
#include "xbase/record.h"

namespace exprtest {

inline xb::FieldDesc fd(const char* name, char type, int width, int dec = 0) {
    xb::FieldDesc f;
    f.name = name;
    f.type = type;
    f.width = static_cast<uint8_t>(width);
    f.decimals = static_cast<uint8_t>(dec);
    return f;
}

inline const xb::RecordLayout& caveMain() {
    static const xb::RecordLayout layout([] {
        std::vector<xb::FieldDesc> f = {
            fd("CAINTKEY", 'N', 9),    fd("CANAME", 'C', 50),     fd("CANAMESYN", 'C', 100),
            fd("CANUMBER", 'C', 10),   fd("CAOLDNR1", 'C', 10),   fd("CAOLDNR2", 'C', 10),
            fd("CAINVNR", 'C', 15),    fd("CASYSTEM", 'C', 50),   fd("CACYCODE", 'C', 2),
            fd("CAPROVDEP", 'C', 30),  fd("CALOCAL", 'C', 50),    fd("CAMASSIF", 'C', 40),
            fd("CAMAP", 'C', 15),      fd("CAAREA", 'C', 40),     fd("CAZONE", 'C', 10),
            fd("CAXCOORD", 'N', 12, 4), fd("CAYCOORD", 'N', 12, 4), fd("CAZCOORD", 'N', 9, 4),
            fd("CAZCARTO", 'N', 9, 4), fd("CAXYMETHOD", 'C', 50), fd("CAZMETHOD", 'C', 50),
            fd("CACORSYS", 'C', 15),   fd("CACORPREC", 'C', 10),  fd("CADEPTH", 'N', 7, 1),
            fd("CADEPTH2", 'N', 7, 1), fd("CADEV", 'N', 8, 1),    fd("CADEV2", 'N', 8, 1),
            fd("CASTATUS", 'C', 1),    fd("CAAIROBS", 'C', 50),   fd("CAPERSPECT", 'C', 10),
            fd("CAWORKCODE", 'C', 10), fd("CAWORKDESC", 'C', 50), fd("CAEXPLNAME", 'C', 50),
            fd("CATYPEENTR", 'C', 25), fd("CAAUTHOR", 'C', 40),   fd("CAENTDATE", 'D', 8),
            fd("CAMODDATE", 'D', 8),   fd("CACONFID", 'L', 1)};
        for (const char* m : {"CACORINFO", "CAHISTORY", "CADESCPOS", "CADESCRIP", "CATODO", "CASVYCODE",
                              "CABIBLIO", "CAEQUIP", "CAHYDRO", "CASIFONS", "CAMETINF", "CAMETINF2",
                              "CAINTREST", "CAPROTECT", "CAREMARK", "CAACCESS"})
            f.push_back(fd(m, 'M', 10));
        return f;
    }());
    return layout;
}

// The three link tables differ in a prefix and in where their fields sit.
inline const xb::RecordLayout& caveImag() {
    static const xb::RecordLayout l({fd("IMINTKEY", 'N', 9), fd("IMCATEG", 'C', 2), fd("IMDESCR", 'C', 80),
                                     fd("IMNAME", 'C', 100), fd("IMDATE", 'D', 8), fd("IMAUTHOR", 'C', 60),
                                     fd("IMPATH", 'C', 254)});
    return l;
}
inline const xb::RecordLayout& caveTopo() {
    static const xb::RecordLayout l({fd("TPINTKEY", 'N', 9), fd("TPDESCR", 'C', 80), fd("TPNAME", 'C', 100),
                                     fd("TPDATE", 'D', 8), fd("TPAUTHOR", 'C', 60), fd("TPTYPE", 'C', 60),
                                     fd("TPPATH", 'C', 254)});
    return l;
}
inline const xb::RecordLayout& caveDocs() {
    static const xb::RecordLayout l({fd("DCINTKEY", 'N', 9), fd("DCDESCR", 'C', 80), fd("DCNAME", 'C', 100),
                                     fd("DCDATE", 'D', 8), fd("DCAUTHOR", 'C', 60), fd("DCWEBLINK", 'L', 1),
                                     fd("DCWEBURL", 'C', 254), fd("DCPATH", 'C', 254)});
    return l;
}
inline const xb::RecordLayout& countries() {
    static const xb::RecordLayout l({fd("CYCODE", 'C', 2), fd("CYDESCR", 'C', 60), fd("CYDEACT", 'L', 1)});
    return l;
}
inline const xb::RecordLayout& perspect() {
    static const xb::RecordLayout l({fd("PPCODE", 'C', 10), fd("PPDESCFR", 'C', 45), fd("PPDESCUK", 'C', 45),
                                     fd("PPDEACT", 'L', 1)});
    return l;
}
inline const xb::RecordLayout& typeEntr() {
    static const xb::RecordLayout l({fd("TECODE", 'C', 25), fd("TEDESCFR", 'C', 45), fd("TEDESCUK", 'C', 45),
                                     fd("TEDEACT", 'L', 1)});
    return l;
}
inline const xb::RecordLayout& corSys() {
    static const xb::RecordLayout l({fd("CSCODE", 'C', 15), fd("CSDESCFR", 'C', 45), fd("CSDESCUK", 'C', 45),
                                     fd("CSDEACT", 'L', 1), fd("CSCONVCDE", 'C', 15), fd("CSINDEX", 'N', 3)});
    return l;
}
inline const xb::RecordLayout& editStr() {
    static const xb::RecordLayout l({fd("FWINDOW", 'C', 30), fd("FCONTROL", 'C', 30), fd("FSTRDATE", 'D', 8),
                                     fd("FSTRING", 'C', 150)});
    return l;
}

// A blank raw record that fields are written into with the DBF encodings.
class Rec {
public:
    explicit Rec(const xb::RecordLayout& layout) : layout_(&layout), data_(layout.recordLength(), ' ') {}

    Rec& c(const char* name, const std::string& text) {
        const xb::FieldDesc& f = field(name);
        std::string v = text.substr(0, f.width);
        v.resize(f.width, ' ');
        data_.replace(f.offset, f.width, v);
        return *this;
    }
    Rec& n(const char* name, double v) {
        const xb::FieldDesc& f = field(name);
        char buf[400];
        std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, v);
        if (std::strlen(buf) != f.width) throw std::runtime_error("number too wide for its field");
        data_.replace(f.offset, f.width, buf);
        return *this;
    }
    Rec& d(const char* name, const char* yyyymmdd) { return raw(name, yyyymmdd); }
    Rec& l(const char* name, bool v) { return raw(name, v ? "T" : "F"); }
    Rec& raw(const char* name, const std::string& bytes) {
        const xb::FieldDesc& f = field(name);
        if (bytes.size() != f.width) throw std::runtime_error("raw bytes of the wrong width");
        data_.replace(f.offset, f.width, bytes);
        return *this;
    }
    Rec& deleted(bool on = true) {
        data_[0] = on ? '*' : ' ';
        return *this;
    }
    Rec& recno(uint32_t n) {
        recno_ = n;
        return *this;
    }
    Rec& memo(const xb::MemoReader* m) {
        memo_ = m;
        return *this;
    }
    xb::RecordView view() const { return {layout_, data_.data(), recno_, memo_}; }

private:
    const xb::FieldDesc& field(const char* name) const {
        int i = layout_->find(name);
        if (i < 0) throw std::runtime_error(std::string("no field ") + name);
        return layout_->field(static_cast<std::size_t>(i));
    }

    const xb::RecordLayout* layout_;
    std::string data_;
    uint32_t recno_ = 1;
    const xb::MemoReader* memo_ = nullptr;
};

}  // namespace exprtest
