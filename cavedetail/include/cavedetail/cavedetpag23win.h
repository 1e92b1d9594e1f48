#pragma once
// The detail window's second and third pages: the cave's long texts and its entrance type. Each
// loads while it is built, from the grid's current record or empty, by the cave table window's
// LNEWRECORD and the mode letter. A memo's line breaks are CR LF in the table and "\n" in its edit.
#include <QString>
#include <QVariant>

#include <vector>

#include "cavedetail/cavesave.h"
#include "ui/newdatawindow.h"

class CAVEDETMAINWIN;
class DBSERVER;
class KELCOMBOBOX;
class KELMULTILINEEDIT;
class QGroupBox;
class QLabel;

namespace kv::cavedetail {
// A memo edit of a page and the cave field it stands for.
struct MemoField {
    KELMULTILINEEDIT* edit;
    const char* field;
};
}  // namespace kv::cavedetail

class CAVEDETPAG2WIN : public NEWDATAWINDOW {
    Q_OBJECT
public:
    CAVEDETPAG2WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server, const QVariant& extra);
    // A memo edit: its text with CR LF breaks as value, the edit's text as shown. CBCATYPEENTR:
    // the entrance type's code as value and its entry text as shown (both empty without one).
    kv::cavesave::FormValue formValue(const QString& control) const;

    KELMULTILINEEDIT* ODCMLECAHISTORY = nullptr;
    KELMULTILINEEDIT* ODCMLECADESCRIP = nullptr;
    KELCOMBOBOX* ODCCBCATYPEENTR = nullptr;
    KELMULTILINEEDIT* ODCMLECAPROTECT = nullptr;
    KELMULTILINEEDIT* ODCMLECATODO = nullptr;
    QGroupBox* ODCGROUPBOX1 = nullptr;
    QGroupBox* ODCGROUPBOX2 = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    QLabel* ODCFIXEDTEXT8 = nullptr;
    QLabel* ODCFIXEDTEXT10 = nullptr;

protected:
    void POSTINIT() override;

private:
    void fillEntranceTypes();
    // Selects the stored code; a code no longer active is added as an entry of its own.
    void selectEntranceType(const QString& stored);

    CAVEDETMAINWIN* owner_;
    DBSERVER* server_;
    std::vector<kv::cavedetail::MemoField> memos_;
};

class CAVEDETPAG3WIN : public NEWDATAWINDOW {
    Q_OBJECT
public:
    CAVEDETPAG3WIN(CAVEDETMAINWIN* owner, int id, DBSERVER* server, const QVariant& extra);
    kv::cavesave::FormValue formValue(const QString& control) const;

    KELMULTILINEEDIT* ODCMLECABIBLIO = nullptr;
    KELMULTILINEEDIT* ODCMLECAEQUIP = nullptr;
    KELMULTILINEEDIT* ODCMLECAHYDRO = nullptr;
    KELMULTILINEEDIT* ODCMLECASIFONS = nullptr;
    KELMULTILINEEDIT* ODCMLECASVYCODE = nullptr;
    KELMULTILINEEDIT* ODCMLECAACCESS = nullptr;
    KELMULTILINEEDIT* ODCMLECAREMARK = nullptr;
    KELMULTILINEEDIT* ODCMLECAINTREST = nullptr;
    QGroupBox* ODCGROUPBOX1 = nullptr;
    QGroupBox* ODCGROUPBOX2 = nullptr;
    QGroupBox* ODCGROUPBOX3 = nullptr;
    QGroupBox* ODCGROUPBOX4 = nullptr;
    QGroupBox* ODCGROUPBOX5 = nullptr;
    QGroupBox* ODCGROUPBOX6 = nullptr;
    QGroupBox* ODCGROUPBOX7 = nullptr;
    QGroupBox* ODCGROUPBOX8 = nullptr;

protected:
    void POSTINIT() override;

private:
    CAVEDETMAINWIN* owner_;
    DBSERVER* server_;
    std::vector<kv::cavedetail::MemoField> memos_;
};
