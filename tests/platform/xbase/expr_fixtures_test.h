/*
 * Supplies the layouts that expressions are compiled against and the record bytes they are
 * evaluated on. Each layout function builds its layout on the first call and returns the same
 * object afterwards, so a record can keep a plain pointer to it. Rec starts out blank, finds a
 * field by name in its layout and overwrites the bytes at that field's offset. Its setters return
 * the record for chaining, and view() then lends the bytes to an evaluation. An unknown field name
 * or a value of unfit width throws, except that c() cuts long text.
 */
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

inline const xb::RecordLayout& caveMain() {
    static const xb::RecordLayout layout([] {
        // Each entry gives name, type and width, and for some numbers the decimals. Offsets are
        // not listed; Rec reads them from the finished layout. The order of the entries is
        // therefore part of the data.
        std::vector<xb::FieldDesc> f = {
            {"CAINTKEY", 'N', 9},     {"CANAME", 'C', 50},     {"CANAMESYN", 'C', 100}, {"CANUMBER", 'C', 10},
            {"CAOLDNR1", 'C', 10},    {"CAOLDNR2", 'C', 10},   {"CAINVNR", 'C', 15},    {"CASYSTEM", 'C', 50},
            {"CACYCODE", 'C', 2},     {"CAPROVDEP", 'C', 30},  {"CALOCAL", 'C', 50},    {"CAMASSIF", 'C', 40},
            {"CAMAP", 'C', 15},       {"CAAREA", 'C', 40},     {"CAZONE", 'C', 10},     {"CAXCOORD", 'N', 12, 4},
            {"CAYCOORD", 'N', 12, 4}, {"CAZCOORD", 'N', 9, 4}, {"CAZCARTO", 'N', 9, 4}, {"CAXYMETHOD", 'C', 50},
            {"CAZMETHOD", 'C', 50},   {"CACORSYS", 'C', 15},   {"CACORPREC", 'C', 10},  {"CADEPTH", 'N', 7, 1},
            {"CADEPTH2", 'N', 7, 1},  {"CADEV", 'N', 8, 1},    {"CADEV2", 'N', 8, 1},   {"CASTATUS", 'C', 1},
            {"CAAIROBS", 'C', 50},    {"CAPERSPECT", 'C', 10}, {"CAWORKCODE", 'C', 10}, {"CAWORKDESC", 'C', 50},
            {"CAEXPLNAME", 'C', 50},  {"CATYPEENTR", 'C', 25}, {"CAAUTHOR", 'C', 40},   {"CAENTDATE", 'D', 8},
            {"CAMODDATE", 'D', 8},    {"CACONFID", 'L', 1}};
        // The memo fields share one type and width, so they are appended in a loop after all the
        // others. The ten bytes in the record hold a reference such as "        16", not the text
        // itself.
        for (const char* m :
             {"CACORINFO", "CAHISTORY", "CADESCPOS", "CADESCRIP", "CATODO", "CASVYCODE", "CABIBLIO", "CAEQUIP",
              "CAHYDRO", "CASIFONS", "CAMETINF", "CAMETINF2", "CAINTREST", "CAPROTECT", "CAREMARK", "CAACCESS"})
            f.push_back({m, 'M', 10});
        return f;
    }());
    return layout;
}

// The three link tables differ in a prefix and in where their fields sit.
inline const xb::RecordLayout& caveImag() {
    // IMPATH follows 259 bytes of other fields, TPPATH 317 and DCPATH 512. An expression compiled
    // for one of these tables can thus not be evaluated on another. The path also stands after the
    // name, while the index keys put it first.
    static const xb::RecordLayout l({{"IMINTKEY", 'N', 9},
                                     {"IMCATEG", 'C', 2},
                                     {"IMDESCR", 'C', 80},
                                     {"IMNAME", 'C', 100},
                                     {"IMDATE", 'D', 8},
                                     {"IMAUTHOR", 'C', 60},
                                     {"IMPATH", 'C', 254}});
    return l;
}
inline const xb::RecordLayout& caveTopo() {
    static const xb::RecordLayout l({{"TPINTKEY", 'N', 9},
                                     {"TPDESCR", 'C', 80},
                                     {"TPNAME", 'C', 100},
                                     {"TPDATE", 'D', 8},
                                     {"TPAUTHOR", 'C', 60},
                                     {"TPTYPE", 'C', 60},
                                     {"TPPATH", 'C', 254}});
    return l;
}
inline const xb::RecordLayout& caveDocs() {
    static const xb::RecordLayout l({{"DCINTKEY", 'N', 9},
                                     {"DCDESCR", 'C', 80},
                                     {"DCNAME", 'C', 100},
                                     {"DCDATE", 'D', 8},
                                     {"DCAUTHOR", 'C', 60},
                                     {"DCWEBLINK", 'L', 1},
                                     {"DCWEBURL", 'C', 254},
                                     {"DCPATH", 'C', 254}});
    return l;
}
inline const xb::RecordLayout& countries() {
    static const xb::RecordLayout l({{"CYCODE", 'C', 2}, {"CYDESCR", 'C', 60}, {"CYDEACT", 'L', 1}});
    return l;
}
inline const xb::RecordLayout& perspect() {
    static const xb::RecordLayout l(
        {{"PPCODE", 'C', 10}, {"PPDESCFR", 'C', 45}, {"PPDESCUK", 'C', 45}, {"PPDEACT", 'L', 1}});
    return l;
}
inline const xb::RecordLayout& typeEntr() {
    static const xb::RecordLayout l(
        {{"TECODE", 'C', 25}, {"TEDESCFR", 'C', 45}, {"TEDESCUK", 'C', 45}, {"TEDEACT", 'L', 1}});
    return l;
}
inline const xb::RecordLayout& corSys() {
    static const xb::RecordLayout l({{"CSCODE", 'C', 15},
                                     {"CSDESCFR", 'C', 45},
                                     {"CSDESCUK", 'C', 45},
                                     {"CSDEACT", 'L', 1},
                                     {"CSCONVCDE", 'C', 15},
                                     {"CSINDEX", 'N', 3}});
    return l;
}
inline const xb::RecordLayout& editStr() {
    // FSTRDATE sits between FCONTROL and FSTRING, so the key made of the three text fields is not
    // one unbroken piece of the record.
    static const xb::RecordLayout l(
        {{"FWINDOW", 'C', 30}, {"FCONTROL", 'C', 30}, {"FSTRDATE", 'D', 8}, {"FSTRING", 'C', 150}});
    return l;
}

// A blank raw record that fields are written into with the DBF encodings.
class Rec {
public:
    // Filling with blanks also sets the deletion flag in byte 0 to "not deleted". Only the address
    // of the layout is kept, so the layout must outlive the record.
    explicit Rec(const xb::RecordLayout& layout) : layout_(&layout), data_(layout.recordLength(), ' ') {}

    // Text longer than the field is cut silently and shorter text is padded with blanks. The whole
    // field is rewritten, so nothing of an earlier, longer value stays behind.
    Rec& c(const char* name, const std::string& text) {
        const xb::FieldDesc& f = field(name);
        std::string v = text.substr(0, f.width);
        v.resize(f.width, ' ');
        data_.replace(f.offset, f.width, v);
        return *this;
    }
    // Writes the number right-aligned with the field's decimals: -12.5 in CAXCOORD, 12 wide with 4
    // decimals, becomes "    -12.5000".
    Rec& n(const char* name, double v) {
        const xb::FieldDesc& f = field(name);
        char buf[400];
        std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, v);
        // The width given to snprintf is only a minimum, so a large number comes out longer. In
        // CADEPTH, 99999.9 just fills the 7 characters, while 123456.7 needs 8 and would push all
        // later fields out of place.
        if (std::strlen(buf) != f.width) throw std::runtime_error("number too wide for its field");
        data_.replace(f.offset, f.width, buf);
        return *this;
    }
    // Only the length of eight is checked, not the calendar, so tests can store an impossible date
    // such as "2024AB29".
    Rec& d(const char* name, const char* yyyymmdd) { return raw(name, yyyymmdd); }
    Rec& l(const char* name, bool v) { return raw(name, v ? "T" : "F"); }
    // Writes bytes as they are, for contents the typed setters would not produce. The exact width
    // is required because replacing a field with a longer or shorter string would change the
    // record length.
    Rec& raw(const char* name, const std::string& bytes) {
        const xb::FieldDesc& f = field(name);
        if (bytes.size() != f.width) throw std::runtime_error("raw bytes of the wrong width");
        data_.replace(f.offset, f.width, bytes);
        return *this;
    }
    // Byte 0 is the deletion flag, which belongs to no field: '*' marks a deleted record, a blank
    // a live one.
    Rec& deleted(bool on = true) {
        data_[0] = on ? '*' : ' ';
        return *this;
    }
    Rec& recno(uint32_t n) {
        recno_ = n;
        return *this;
    }
    // The reader is not owned and must stay alive while views of this record are in use.
    Rec& memo(const xb::MemoReader* m) {
        memo_ = m;
        return *this;
    }
    // The view borrows the bytes held by this record, so it must not outlive the record. The tests
    // take a fresh view for each evaluation, after the setters have run.
    xb::RecordView view() const { return {layout_, data_.data(), recno_, memo_}; }

private:
    // find() gives a negative index for an unknown name. Throwing here makes a misspelt field stop
    // the test instead of writing to a wrong place.
    const xb::FieldDesc& field(const char* name) const {
        int i = layout_->find(name);
        if (i < 0) throw std::runtime_error(std::string("no field ") + name);
        return layout_->field(static_cast<std::size_t>(i));
    }

    // A copied Rec shares the layout but has its own bytes, so the copies in a vector can be
    // filled independently.
    const xb::RecordLayout* layout_;
    std::string data_;
    uint32_t recno_ = 1;
    const xb::MemoReader* memo_ = nullptr;
};

}  // namespace exprtest
