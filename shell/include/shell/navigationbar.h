#pragma once
// The content of the main window's navigation bar: its two image lists, the five groups with their
// sixteen items in order (each item named after the main-window command it calls) and the open
// group CAVEMANAG. Captions come from the loaded language library.
class OUTLOOKBARDLG;

namespace winlib {
class IniFile;
}

namespace kv {

void fillNavigationBar(OUTLOOKBARDLG& bar);

// The bar's width in pixels from "BarWidth_HOOFDSHELLWIN" of section Defaults, read as a number
// (leading blanks, digits; anything else ends it): below 50, missing or no number gives 175.
int navigationBarWidth(winlib::IniFile& ini);

}  // namespace kv
