#pragma once
// The exploration status of a cave, the one-character code of its field CASTATUS, as the status
// choice lists show it: the text of the language library, the code as the value and the icon.
#include <QIcon>
#include <QString>
#include <memory>
#include <vector>

class ICON;
class QComboBox;

namespace ui {

struct CaveStatus {
    const char* code;  // "O", "/", "X", "*" or "?"
    int text;  // the language library's text
    const char* iconClass;  // the icon class that holds its picture
};
// The five, in the order of the lists: O 1449, / 1450, X 1451, * 1452, ? 1453.
const std::vector<CaveStatus>& caveStatuses();
// A new object of the status's icon class; nullptr for any other code (compared exactly).
std::unique_ptr<ICON> caveStatusIcon(const QString& code);

struct CaveStatusItem {
    QString text;
    QString code;
    QIcon icon;  // drawn at 16 x 16
};
// The list items in the order above, texts from the loaded library.
std::vector<CaveStatusItem> caveStatusItems();
// Fills the combo box with them (text, the code as item data, the icon) at an icon size of 16 x 16.
void fillCaveStatusList(QComboBox* list);

}  // namespace ui
