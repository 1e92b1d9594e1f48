/*
 * Supplies table layouts and index tag definitions as plain data, with no file access or shared
 * state of its own. One helper turns a name, type letter, width and decimals into an engine field
 * descriptor, and the table list is built from such descriptors, each table paired with the record
 * length its fields must add up to. The tag definitions are looked up separately by table name, so
 * the two halves meet only through the upper-case names and through the field names inside the key
 * expressions. A field that is renamed or resized therefore has to be followed up in both.
 */
#pragma once
// The program's table structures, as test cases for the engine (and the record benchmark).
#include <string>
#include <vector>

#include "xbase/record.h"
#include "xbase/table.h"

namespace xbtest {

struct Structure {
    std::string name;
    std::vector<xb::FieldDesc> fields;
    // One byte for the deletion flag plus the widths of the fields. COUNTRIES, for example, has 2
    // + 60 + 1 = 63 bytes of fields and a record length of 64. The number is written out by hand
    // rather than summed, so that it can serve as an independent check; change it together with
    // the fields.
    unsigned recordLength;
};

// Width and decimals are narrowed to eight bits, so a width must stay at or below 255: 300 would
// silently become 44. The widest field in the lists here is 254.
inline xb::FieldDesc F(const char* n, char t, int w = 0, int d = 0) {
    xb::FieldDesc f;
    f.name = n;
    f.type = t;
    f.width = static_cast<uint8_t>(w);
    f.decimals = static_cast<uint8_t>(d);
    return f;
}

// The widths add up to 1051, which with the deletion flag gives the 1052 stated in allStructures.
// Memo fields count 10 bytes each here, since the record holds only a reference and the text lives
// in the memo file.
inline std::vector<xb::FieldDesc> caveMainFields() {
    return {F("CAINTKEY", 'N', 9),     F("CANAME", 'C', 50),     F("CANAMESYN", 'C', 100), F("CANUMBER", 'C', 10),
            F("CAOLDNR1", 'C', 10),    F("CAOLDNR2", 'C', 10),   F("CAINVNR", 'C', 15),    F("CASYSTEM", 'C', 50),
            F("CACYCODE", 'C', 2),     F("CAPROVDEP", 'C', 30),  F("CALOCAL", 'C', 50),    F("CAMASSIF", 'C', 40),
            F("CAMAP", 'C', 15),       F("CAAREA", 'C', 40),     F("CAZONE", 'C', 10),     F("CAXCOORD", 'N', 12, 4),
            F("CAYCOORD", 'N', 12, 4), F("CAZCOORD", 'N', 9, 4), F("CAZCARTO", 'N', 9, 4), F("CAXYMETHOD", 'C', 50),
            F("CAZMETHOD", 'C', 50),   F("CACORSYS", 'C', 15),   F("CACORPREC", 'C', 10),  F("CADEPTH", 'N', 7, 1),
            F("CADEPTH2", 'N', 7, 1),  F("CADEV", 'N', 8, 1),    F("CADEV2", 'N', 8, 1),   F("CASTATUS", 'C', 1),
            F("CAAIROBS", 'C', 50),    F("CAPERSPECT", 'C', 10), F("CAWORKCODE", 'C', 10), F("CAWORKDESC", 'C', 50),
            F("CAEXPLNAME", 'C', 50),  F("CATYPEENTR", 'C', 25), F("CAAUTHOR", 'C', 40),   F("CAENTDATE", 'D', 8),
            F("CAMODDATE", 'D', 8),    F("CACONFID", 'L', 1),    F("CACORINFO", 'M', 10),  F("CAHISTORY", 'M', 10),
            F("CADESCPOS", 'M', 10),   F("CADESCRIP", 'M', 10),  F("CATODO", 'M', 10),     F("CASVYCODE", 'M', 10),
            F("CABIBLIO", 'M', 10),    F("CAEQUIP", 'M', 10),    F("CAHYDRO", 'M', 10),    F("CASIFONS", 'M', 10),
            F("CAMETINF", 'M', 10),    F("CAMETINF2", 'M', 10),  F("CAINTREST", 'M', 10),  F("CAPROTECT", 'M', 10),
            F("CAREMARK", 'M', 10),    F("CAACCESS", 'M', 10)};
}

// The nine tables of the program and the input-history table, with their record lengths.
inline std::vector<Structure> allStructures() {
    // Built anew and returned by value at each call, so a caller may alter its copy freely.
    return {
        {"CAVEMAIN", caveMainFields(), 1052},
        {"CAVEIMAG",
         {F("IMINTKEY", 'N', 9), F("IMCATEG", 'C', 2), F("IMDESCR", 'C', 80), F("IMNAME", 'C', 100),
          F("IMDATE", 'D', 8), F("IMAUTHOR", 'C', 60), F("IMPATH", 'C', 254)},
         514},
        {"CAVETOPO",
         {F("TPINTKEY", 'N', 9), F("TPDESCR", 'C', 80), F("TPNAME", 'C', 100), F("TPDATE", 'D', 8),
          F("TPAUTHOR", 'C', 60), F("TPTYPE", 'C', 60), F("TPPATH", 'C', 254)},
         572},
        {"CAVEDOCS",
         {F("DCINTKEY", 'N', 9), F("DCDESCR", 'C', 80), F("DCNAME", 'C', 100), F("DCDATE", 'D', 8),
          F("DCAUTHOR", 'C', 60), F("DCWEBLINK", 'L', 1), F("DCWEBURL", 'C', 254), F("DCPATH", 'C', 254)},
         767},
        {"COUNTRIES", {F("CYCODE", 'C', 2), F("CYDESCR", 'C', 60), F("CYDEACT", 'L', 1)}, 64},
        {"PERSPECT", {F("PPCODE", 'C', 10), F("PPDESCFR", 'C', 45), F("PPDESCUK", 'C', 45), F("PPDEACT", 'L', 1)}, 102},
        {"TYPEENTR", {F("TECODE", 'C', 25), F("TEDESCFR", 'C', 45), F("TEDESCUK", 'C', 45), F("TEDEACT", 'L', 1)}, 117},
        {"CORSYS",
         {F("CSCODE", 'C', 15), F("CSDESCFR", 'C', 45), F("CSDESCUK", 'C', 45), F("CSDEACT", 'L', 1),
          F("CSCONVCDE", 'C', 15), F("CSINDEX", 'N', 3)},
         125},
        {"CAPRINT", {F("PRINTKEY", 'N', 9)}, 10},
        // Created with the names in mixed case, as the program does; stored upper-case.
        {"EDITSTR",
         {F("Fwindow", 'C', 30), F("FControl", 'C', 30), F("FStrDate", 'D', 8), F("Fstring", 'C', 150)},
         219},
    };
}

// The program's tags of each table, as the re-index builds them.
inline std::vector<xb::TagSpec> programTags(const std::string& table) {
    // Goes into the third member of each tag below, the condition a record must meet to be in the
    // index: deleted records stay out.
    const std::string nd = "!DELETED()";
    if (table == "CAVEMAIN") {
        // The position in this list decides the tag name, so reordering or inserting a key renames
        // the tags after it. Case and spacing vary from key to key, which makes the expressions a
        // test of the parser as well.
        const char* keys[] = {"upper(canumber)+Upper(caname)",
                              "caintkey",
                              "Upper(cazone)+ Upper(caname)+upper(canumber)",
                              "upper(caname)",
                              "Upper(Casystem)+ Upper(caname)+Upper(CaNumber)",
                              "CaDepth",
                              "Cadev",
                              "Upper(CaLocal)+ Upper(caname)+Upper(CaNumber)",
                              "CAOldNr1",
                              "CaProvDep+ caname+Upper(CaNumber)",
                              "Upper(CaArea)+ Upper(caname)+Upper(CaNumber)",
                              "Upper(cacycode)+ Upper(caname)+upper(canumber)",
                              "Upper(caPerspect)+ Upper(caname)+upper(canumber)",
                              "str(caXcoord)+str(caYcoord)",
                              "str(caYcoord)+str(caXcoord)",
                              "Upper(CaCorSys)+ Upper(caname)+Upper(CaNumber)",
                              "Upper(CaExplName)+ Upper(caname)+Upper(CaNumber)",
                              "Upper(CaMassif)+ Upper(caname)+Upper(CaNumber)",
                              "Upper(CaTypeEntr)+ Upper(caname)+Upper(CaNumber)",
                              "str(caZcoord)",
                              "Upper(CaAuthor)+ Upper(caname)+Upper(CaNumber)",
                              "upper(camap)",
                              "DTOS(caentdate)",
                              "DTOS(CAMODdate)"};
        // One character per key, in the same order: nine digits, then letters that pass over O.
        // The first key becomes CAVEMAINX1, the tenth CAVEMAINXA and the last CAVEMAINXP.
        const char* suffix = "123456789ABCDEFGHIJKLMNP";
        std::vector<xb::TagSpec> out;
        // The bound must equal the length of both lists; an added key needs its own suffix
        // character and a higher bound. The last member is true for one tag only, CAVEMAINXK, the
        // twentieth, whose key is str(caZcoord).
        for (int i = 0; i < 24; ++i)
            out.push_back({std::string("CAVEMAINX") + suffix[i], keys[i], nd, std::string(1, suffix[i]) == "K"});
        return out;
    }
    if (table == "CAVEIMAG" || table == "CAVETOPO" || table == "CAVEDOCS") {
        // These three tables share one tag pattern and differ only in the prefix of their field
        // names, so CAVETOPO gets TPINTKEY, TPNAME and TPPATH.
        const std::string p = table == "CAVEIMAG" ? "IM" : table == "CAVETOPO" ? "TP" : "DC";
        // The third key takes 150 characters of the path and 50 of the name, 200 in all, instead
        // of the full 254 + 100. Its leading and trailing blanks are part of the expression.
        return {{table + "X1", p + "INTKEY", nd, false},
                {table + "X2", p + "NAME", nd, false},
                {table + "X3", " LEFT(" + p + "PATH,150)+ LEFT(" + p + "NAME,50)  ", nd, false}};
    }
    if (table == "COUNTRIES") return {{"COUNTRIESX", "CYCODE", nd, false}};
    if (table == "PERSPECT") return {{"PERSPECTX1", "PPCODE", nd, false}};
    if (table == "TYPEENTR") return {{"TYPEENTRX1", "TECODE", nd, false}};
    if (table == "CORSYS") return {{"CORSYSX1", "CSCODE", nd, false}};
    if (table == "EDITSTR") return {{"EDITSTRX1", "upper(fwindow)+upper(fcontrol)+upper(fstring)", nd, false}};
    // CAPRINT ends up here because it has no tags. So does a name in lower case or an unknown one,
    // without an error, as the comparisons above are exact.
    return {};
}

}  // namespace xbtest
