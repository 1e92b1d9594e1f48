/*
 * Describes the page as constant rows and answers lookups on them. A load walks controls() in row
 * order, reads the cave-table field a row names and lets the row's kind decide which widget class
 * receives the value; rows without a field are passed over there. controlNamed() goes the other
 * way, from a control's name to its row, and takeOf() settles how a save reads a row, from the
 * row's own choice or else its kind. The only shared state is one constant vector, built on the
 * first call of controls(), so the functions can be called in any order.
 */
#include "cavedetpag1controls.h"

#include "common/settings.h"
#include "tables/fieldspecs.h"

namespace kv::detailpage1 {

namespace {

// Gives the table a plain function pointer for each field spec class. The return type has to be
// the base pointer: a function returning std::shared_ptr<Spec> has another type and would not fit
// Control::spec. A row therefore stores only an address, and building the table creates no field
// spec. Spec must derive from FIELDSPEC and be constructible without arguments, or the row naming
// it does not compile.
template <class Spec>
std::shared_ptr<FIELDSPEC> spec() {
    // Each call makes a new object that the caller shares in owning, so two controls with the same
    // spec, such as the two dates with KELDATEFS, do not share one instance. The pointer is
    // created as Spec and then converted, so the right destructor runs when the last owner lets
    // go.
    return std::make_shared<Spec>();
}

using K = Kind;
using T = kv::cavedetail::Take;
namespace ini = kv::ini;

}  // namespace

// The w and h of the resize rules, in the same units as the places in the table, so a change here
// needs the rows checked too. For a page 40 units taller, GROUPBOX3 (top 114, height 146) grows to
// end at 300 instead of 260, and GROUPBOX4 moves down from 262 to 302, which keeps the gap of 2
// between them. For a page twice as wide (1060), the width of MLECACORINFO scales from 252 to 504,
// while MLECAMETINF gains the full 530 and goes from 202 to 732.
QSize designedUnits() { return {530, 324}; }

// Works from the row alone and never looks at the widget or its value. It also gives an answer for
// labels, group boxes and other rows that have no field, so a caller has to check the field itself
// before using the result to write something.
kv::cavedetail::Take takeOf(const Control& c) {
    // The row's own choice has to be tested before the kind, or it would never be seen.
    // SLECAMODDATE shows why: its kind is Date, but its row asks for Today. The test is whether a
    // value is present, not what it is, so an enumerator equal to zero counts as a choice as well.
    if (c.save.take) return *c.save.take;
    // Reached only by rows that leave take empty. Because of the default branch, a kind added to
    // the enum later ends up as Text without a compiler warning, so a new kind that needs another
    // treatment must get its own case here.
    switch (c.kind) {
        case K::Number: return T::Number;
        case K::Date: return T::Date;
        // Of the four Code rows, CBCACYCODE and CBCACORSYS come through here. CBCACORPREC and
        // CBCAPERSPECT carry their own take, CodeAsIs and Upper, and have already returned above.
        case K::Code: return T::Code;
        // A load puts only text into a history box and leaves no list entry selected, so these
        // boxes have no current entry to take a code from. CBCAWORKCODE is the exception among the
        // History rows, with Upper in its row.
        case K::History: return T::Shown;
        case K::Status: return T::CodeAsIs;
        case K::CheckBox: return T::Logical;
        // Covers single-line texts and memos, which are both taken as text, and the kinds that
        // hold no field value: labels, group boxes, the picture and the map button.
        default: return T::Text;
    }
}

// Built once, on the first call, and kept until the program ends, so references and pointers to
// rows stay valid. The columns depend on each other. The label column holds another row's id, so
// renumbering a label means changing its users too: SLECAOLDNR1 and SLECAOLDNR2 both point to 143.
// The kind must match the widget class, because loading casts by it without a check. The remember
// numbers 1 to 11 and the last-save places 1 to 12 are each used once; a new row needs a free one.
// Last-save keys are held by address and must outlive the table.
const std::vector<Control>& controls() {
    // clang-format off
    static const std::vector<Control> table = {
        // Definition
        {100, K::Text, "SLECANUMBER", 142, 0, nullptr, 1052, spec<CAVEMAIN_CANUMBER>, "CANUMBER", {50, 13, 62, 13}, Keep, Upper | Blue | F1},
        {101, K::Text, "SLECANAME", 141, 0, nullptr, 1053, spec<CAVEMAIN_CANAME>, "CANAME", {154, 13, 198, 13}, Keep, Blue | F1},
        {102, K::Date, "SLECAENTDATE", 173, 0, nullptr, 1286, spec<KELDATEFS>, "CAENTDATE", {402, 14, 58, 12}, Keep, Plain},
        {103, K::Text, "SLECAINVNR", 176, 0, nullptr, 1312, spec<CAVEMAINSRV_CAINVNR>, "CAINVNR", {50, 31, 62, 12}, Keep, Plain},
        {104, K::Text, "SLECANAMESYN", 175, 0, nullptr, 1309, spec<CAVEMAINSRV_CANAMESYN>, "CANAMESYN", {154, 31, 198, 12}, Keep, Plain},
        {105, K::Date, "SLECAMODDATE", 174, 0, nullptr, 1288, spec<KELDATEFS>, "CAMODDATE", {402, 31, 58, 12}, Keep, ReadOnly, {.take = T::Today}},
        {106, K::Text, "SLECASYSTEM", 147, 0, nullptr, 1054, spec<CAVEMAIN_CASYSTEM>, "CASYSTEM", {50, 47, 100, 12}, Keep, Plain},
        {107, K::Text, "SLECAOLDNR1", 143, 0, nullptr, 1055, spec<CAVEMAIN_CAOLDNR1>, "CAOLDNR1", {218, 47, 50, 12}, Keep, Upper},
        {108, K::Text, "SLECAOLDNR2", 143, 0, nullptr, 1056, spec<CAVEMAIN_CAOLDNR2>, "CAOLDNR2", {272, 47, 50, 12}, Keep, Upper},
        {109, K::History, "CBCAAUTHOR", 186, 0, nullptr, 1292, spec<CAVEMAINSRV_CAAUTHOR>, "CAAUTHOR", {358, 47, 132, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 1, .lastSave = &ini::kSavCaAuthor, .lastSaveAt = 11}},
        // Cave metrics
        {110, K::Number, "SLECADEPTH", 160, 0, nullptr, 1057, spec<CAVEMAIN_CADEPTH>, "CADEPTH", {62, 80, 44, 12}, Keep, Plain},
        {111, K::Number, "SLECADEV", 162, 0, nullptr, 1059, spec<CAVEMAIN_CADEV>, "CADEV", {62, 96, 44, 12}, Keep, Plain},
        {112, K::Number, "SLECADEPTH2", 161, 0, nullptr, 1058, spec<CAVEMAIN_CADEPTH2>, "CADEPTH2", {170, 80, 44, 12}, Keep, Plain},
        {113, K::Number, "SLECADEV2", 163, 0, nullptr, 1060, spec<CAVEMAIN_CADEV2>, "CADEV2", {170, 96, 44, 12}, Keep, Plain},
        {114, K::Memo, "MLECAMETINF", 172, 0, nullptr, 1061, spec<KELMEMOFS>, "CAMETINF", {318, 79, 202, 14}, GrowWidth, Plain},
        {115, K::Memo, "MLECAMETINF2", 178, 0, nullptr, 1326, spec<KELMEMOFS>, "CAMETINF2", {318, 95, 202, 14}, GrowWidth, Plain},
        // Situation
        {116, K::Code, "CBCACYCODE", 144, 0, nullptr, 1062, nullptr, "CACYCODE", {54, 126, 112, 12}, Keep, Sorted, {.lastSave = &ini::kSavCaCyCode, .lastSaveAt = 1}},
        {117, K::History, "CBCALOCAL", 146, 0, nullptr, 1063, spec<CAVEMAIN_CALOCAL>, "CALOCAL", {218, 126, 126, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 3, .lastSave = &ini::kSavCaLocal, .lastSaveAt = 2}},
        {118, K::History, "CBCAPROVDEP", 145, 0, nullptr, 1064, spec<CAVEMAIN_CAPROVDEP>, "CAPROVDEP", {394, 126, 126, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 4, .lastSave = &ini::kSavCaProvDep, .lastSaveAt = 3}},
        {119, K::History, "CBCAMASSIF", 177, 0, nullptr, 1314, spec<CAVEMAINSRV_CAMASSIF>, "CAMASSIF", {54, 142, 112, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 7, .lastSave = &ini::kSavCaMassif, .lastSaveAt = 7}},
        {120, K::History, "CBCAAREA", 148, 0, nullptr, 1065, spec<CAVEMAIN_CAAREA>, "CAAREA", {218, 142, 126, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 5, .lastSave = &ini::kSavCaArea, .lastSaveAt = 4}},
        {121, K::History, "CBCAMAP", 150, 0, nullptr, 1075, spec<CAVEMAINSRV_CAMAP>, "CAMAP", {394, 142, 126, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 8, .lastSave = &ini::kSavCaMap, .lastSaveAt = 8}},
        {122, K::Number, "SLECAXCOORD", 151, 0, nullptr, 1066, spec<CAVEMAIN_CAXCOORD>, "CAXCOORD", {66, 158, 58, 12}, Keep, Plain},
        {123, K::Number, "SLECAYCOORD", 168, 0, nullptr, 1067, spec<CAVEMAIN_CAYCOORD>, "CAYCOORD", {154, 158, 58, 12}, Keep, Plain},
        {124, K::MapButton, "PBMAPCOORDINATES", 0, 0, nullptr, 1506, nullptr, nullptr, {228, 156, 20, 16}, Keep, Plain},
        {125, K::History, "CBCAXYMETHOD", 153, 0, nullptr, 1068, spec<CAVEMAIN_CAXYMETHOD>, "CAXYMETHOD", {296, 158, 110, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 6, .lastSave = &ini::kSavCaXYMethod, .lastSaveAt = 5}},
        {126, K::History, "CBCAZONE", 149, 0, nullptr, 1074, spec<CAVEMAIN_CAZONE>, "CAZONE", {452, 158, 68, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 9, .lastSave = &ini::kSavCaZone, .lastSaveAt = 9}},
        {127, K::Number, "SLECAZCOORD", 152, 0, nullptr, 1069, spec<CAVEMAIN_CAZCOORD>, "CAZCOORD", {66, 174, 58, 12}, Keep, Plain},
        {128, K::Number, "SLECAZCARTO", 158, 0, nullptr, 1070, spec<CAVEMAIN_CAZCARTO>, "CAZCARTO", {172, 174, 40, 12}, Keep, Plain},
        {129, K::History, "CBCAZMETHOD", 154, 0, nullptr, 1071, spec<CAVEMAIN_CAZMETHOD>, "CAZMETHOD", {296, 174, 110, 12}, Keep, Editable | Sorted | AutoDrop, {.remember = 10, .lastSave = &ini::kSavCaZMethod, .lastSaveAt = 10}},
        {130, K::Code, "CBCACORSYS", 155, 0, nullptr, 1072, spec<CAVEMAIN_CACORSYS>, "CACORSYS", {66, 190, 146, 12}, Keep, Editable, {.lastSave = &ini::kSavCaCorSys, .lastSaveAt = 6}},
        {131, K::Code, "CBCACORPREC", 156, 0, nullptr, 1073, spec<CAVEMAIN_CACORPREC>, "CACORPREC", {242, 190, 64, 12}, Keep, Editable, {.take = T::CodeAsIs}},
        {132, K::Memo, "MLECACORINFO", 157, 0, nullptr, 1078, spec<KELMEMOFS>, "CACORINFO", {8, 216, 252, 40}, ScaleWidth, Plain},
        {133, K::Memo, "MLECADESCPOS", 159, 0, nullptr, 1077, spec<KELMEMOFS>, "CADESCPOS", {266, 216, 254, 40}, ScaleLeftWidth, Plain},
        // Exploration
        {134, K::History, "CBCAEXPLNAME", 182, 0, nullptr, 1083, spec<CAVEMAIN_CAEXPLNAME>, "CAEXPLNAME", {82, 274, 160, 12}, Down, Editable | Sorted | AutoDrop, {.remember = 2, .lastSave = &ini::kSavCaExplName, .lastSaveAt = 12}},
        {135, K::Code, "CBCAPERSPECT", 181, 0, nullptr, 1076, spec<CAVEMAIN_CAPERSPECT>, "CAPERSPECT", {82, 290, 160, 12}, Down, Plain, {.take = T::Upper}},
        {136, K::History, "CBCAWORKCODE", 180, 0, nullptr, 1091, spec<CAVEMAIN_CAWORKCODE>, "CAWORKCODE", {82, 306, 70, 12}, Down, Editable, {.take = T::Upper, .remember = 11}},
        {137, K::Text, "SLECAWORKDESC", 183, 0, nullptr, 1092, spec<CAVEMAIN_CAWORKDESC>, "CAWORKDESC", {318, 274, 202, 12}, Down, Plain},
        {138, K::Text, "SLECAAIROBS", 184, 0, nullptr, 1093, spec<CAVEMAIN_CAAIROBS>, "CAAIROBS", {318, 290, 202, 12}, Down, Plain},
        {139, K::Status, "CBCASTATUS", 185, 0, nullptr, 1094, spec<CAVEMAIN_CASTATUS>, "CASTATUS", {218, 306, 100, 12}, Down, Plain},
        {140, K::CheckBox, "CHBCACONFID", 0, 1327, nullptr, 1328, spec<KELLOGICFS>, "CACONFID", {330, 307, 190, 10}, Down, Plain},
        // Labels
        {141, K::Label, "SC_CANAME", 0, 1026, nullptr, 0, nullptr, nullptr, {116, 15, 37, 10}, Keep, F1},
        {142, K::Label, "SC_CANUMBER", 0, 1025, nullptr, 0, nullptr, nullptr, {8, 15, 41, 10}, Keep, F1},
        {143, K::Label, "SC_CAOLDNR1", 0, 1028, nullptr, 0, nullptr, nullptr, {156, 49, 61, 10}, Keep, Plain},
        {144, K::Label, "SC_CACYCODE", 0, 1036, nullptr, 0, nullptr, nullptr, {8, 128, 45, 10}, Keep, Plain},
        {145, K::Label, "SC_CAPROVDEP", 0, 1038, nullptr, 0, nullptr, nullptr, {350, 128, 43, 10}, Keep, Blue},
        {146, K::Label, "SC_CALOCAL", 0, 1037, nullptr, 0, nullptr, nullptr, {170, 128, 47, 10}, Keep, Blue},
        {147, K::Label, "SC_CASYSTEM", 0, 1027, nullptr, 0, nullptr, nullptr, {8, 49, 41, 10}, Keep, Plain},
        {148, K::Label, "SC_CAAREA", 0, 1039, nullptr, 0, nullptr, nullptr, {170, 144, 47, 10}, Keep, Blue},
        {149, K::Label, "SC_CAZONE", 0, 1048, nullptr, 0, nullptr, nullptr, {410, 160, 41, 10}, Keep, Blue},
        {150, K::Label, "SC_CAZONE1", 0, 1049, nullptr, 0, nullptr, nullptr, {350, 144, 43, 10}, Keep, Blue},
        {151, K::Label, "SC_CAXCOORD", 0, 1040, nullptr, 0, nullptr, nullptr, {8, 160, 57, 10}, Keep, Plain},
        {152, K::Label, "SC_CAZCOORD", 0, 1043, nullptr, 0, nullptr, nullptr, {8, 176, 57, 10}, Keep, Plain},
        {153, K::Label, "SC_CAXYMETHOD", 0, 1042, nullptr, 0, nullptr, nullptr, {252, 160, 43, 10}, Keep, Blue},
        {154, K::Label, "SC_CAZMETHOD", 0, 1045, nullptr, 0, nullptr, nullptr, {252, 176, 43, 10}, Keep, Blue},
        {155, K::Label, "SC_CACORSYS", 0, 1046, nullptr, 0, nullptr, nullptr, {8, 192, 57, 10}, Keep, Plain},
        {156, K::Label, "SC_CACORPREC", 0, 1047, nullptr, 0, nullptr, nullptr, {218, 192, 23, 10}, Keep, Plain},
        {157, K::Label, "SC_CACORINFO", 0, 1050, nullptr, 0, nullptr, nullptr, {8, 206, 120, 10}, Keep, Plain},
        {158, K::Label, "SC_CAZCARTO", 0, 1044, nullptr, 0, nullptr, nullptr, {138, 176, 33, 10}, Keep, Plain},
        {159, K::Label, "SC_CADESCPOS", 0, 1051, nullptr, 0, nullptr, nullptr, {266, 206, 140, 10}, ScaleLeft, Plain},
        {160, K::Label, "SC_CADEPTH", 0, 1031, nullptr, 0, nullptr, nullptr, {8, 82, 53, 10}, Keep, Plain},
        {161, K::Label, "SC_CADEPTH2", 0, 1032, nullptr, 0, nullptr, nullptr, {112, 82, 57, 10}, Keep, Plain},
        {162, K::Label, "SC_CADEV", 0, 1033, nullptr, 0, nullptr, nullptr, {8, 98, 53, 10}, Keep, Plain},
        {163, K::Label, "SC_CADEV2", 0, 1034, nullptr, 0, nullptr, nullptr, {112, 98, 57, 10}, Keep, Plain},
        {164, K::GroupBox, "GROUPBOX1", 0, 1024, nullptr, 0, nullptr, nullptr, {4, 2, 522, 64}, GrowWidth, Red | F2},
        {165, K::GroupBox, "GROUPBOX2", 0, 1029, nullptr, 0, nullptr, nullptr, {4, 68, 522, 44}, GrowWidth, Red | F3},
        {166, K::GroupBox, "GROUPBOX3", 0, 1035, nullptr, 0, nullptr, nullptr, {4, 114, 522, 146}, GrowBoth, Red | F3},
        {167, K::Label, "FIXEDTEXT33", 0, 0, "m.", 0, nullptr, nullptr, {126, 176, 11, 10}, Keep, Plain},
        {168, K::Label, "FIXEDTEXT34", 0, 1041, nullptr, 0, nullptr, nullptr, {127, 160, 26, 10}, Keep, Plain},
        {169, K::Label, "FIXEDTEXT35", 0, 0, "km", 0, nullptr, nullptr, {214, 160, 12, 10}, Keep, Plain},
        {170, K::Label, "FIXEDTEXT36", 0, 0, "m.", 0, nullptr, nullptr, {214, 176, 12, 10}, Keep, Plain},
        {171, K::Picture, "FBBITMAP", 0, 0, nullptr, 0, nullptr, nullptr, {498, 12, 22, 32}, KeepRight, Plain},
        {172, K::Label, "FIXEDTEXT27", 0, 1030, nullptr, 0, nullptr, nullptr, {220, 82, 97, 10}, Keep, Plain},
        {173, K::Label, "FIXEDTEXT28", 0, 1289, nullptr, 0, nullptr, nullptr, {362, 16, 39, 10}, Keep, Plain},
        {174, K::Label, "FIXEDTEXT29", 0, 1290, nullptr, 0, nullptr, nullptr, {362, 33, 39, 10}, Keep, Plain},
        {175, K::Label, "SC_CANAMESYN", 0, 1310, nullptr, 0, nullptr, nullptr, {116, 33, 37, 10}, Keep, Plain},
        {176, K::Label, "SC_CAINVNR", 0, 1311, nullptr, 0, nullptr, nullptr, {8, 33, 41, 10}, Keep, Plain},
        {177, K::Label, "SC_CAMASSIF", 0, 1313, nullptr, 0, nullptr, nullptr, {8, 144, 45, 10}, Keep, Blue},
        {178, K::Label, "FIXEDTEXT30", 0, 1325, nullptr, 0, nullptr, nullptr, {220, 98, 97, 10}, Keep, Plain},
        {179, K::GroupBox, "GROUPBOX4", 0, 1081, nullptr, 0, nullptr, nullptr, {4, 262, 522, 58}, DownScaleWidth, Red | F3},
        {180, K::Label, "FIXEDTEXT4", 0, 1085, nullptr, 0, nullptr, nullptr, {8, 308, 73, 10}, Down, Blue},
        {181, K::Label, "FIXEDTEXT3", 0, 1084, nullptr, 0, nullptr, nullptr, {8, 292, 73, 10}, Down, Plain},
        {182, K::Label, "FIXEDTEXT6", 0, 1082, nullptr, 0, nullptr, nullptr, {8, 276, 73, 10}, Down, Blue},
        {183, K::Label, "FIXEDTEXT5", 0, 1086, nullptr, 0, nullptr, nullptr, {250, 276, 67, 10}, Down, Plain},
        {184, K::Label, "FIXEDTEXT2", 0, 1087, nullptr, 0, nullptr, nullptr, {250, 292, 67, 10}, Down, Plain},
        {185, K::Label, "FIXEDTEXT7", 0, 1088, nullptr, 0, nullptr, nullptr, {160, 308, 57, 10}, Down, Plain},
        {186, K::Label, "FIXEDTEXT9", 0, 1291, nullptr, 0, nullptr, nullptr, {326, 49, 31, 10}, Keep, Blue},
    };
    // clang-format on
    return table;
}

// Finds a row by the exact name, case included and without the ODC/OCC prefix. The pointer belongs
// to the table and must not be deleted. Filling the choice lists uses it to read the look flags:
// CBCACYCODE has Sorted (256), so its list is put in order, whereas CBCACORSYS has only Editable
// (128), and 128 & 256 gives 0, so its list keeps the order it came in.
const Control* controlNamed(const QString& name) {
    // The loop variable has to be a reference: with a copy, the address returned would point to a
    // local that is gone after the return. The scan stops at the first match, so names must stay
    // unique, or a later row with the same name could not be reached.
    for (const Control& c : controls())
        if (name == QLatin1String(c.name)) return &c;
    // An unknown or empty name ends here. The list filling reads the look through the result
    // directly, so the four choice boxes it names must keep their rows under exactly those names.
    return nullptr;
}

}  // namespace kv::detailpage1
