#pragma once
// The detail dialog of a code table: one code shown, created or changed through the list window's
// own server. New code (the list's LNEWRECORD): empty controls, the duplicate test, an append under
// the table's append lock. Existing code: the current record's values, the code edit disabled, a
// write in place under a record lock. A refused save keeps the dialog open with what was typed.
#include <memory>

#include "maintenance/codetables.h"
#include "ui/newdatadialog.h"

class DBSERVER;
class KELSINGLELINEEDIT;
class NUMBERSLE;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

class CodeListWindow;

class CodeDetailDialog : public NEWDATADIALOG {
    Q_OBJECT
public:
    // The member's own class for the list window's member.
    static std::unique_ptr<CodeDetailDialog> create(CodeListWindow* owner, DBSERVER* server);
    ~CodeDetailDialog() override;

    const codes::Member& codeMember() const { return member_; }
    CodeListWindow* list() const { return list_; }

    KELSINGLELINEEDIT* ODCSLECODE = nullptr;
    KELSINGLELINEEDIT* ODCSLEDESCR = nullptr;
    QCheckBox* ODCCHBDEACT = nullptr;
    KELSINGLELINEEDIT* ODCSLECONVCDE = nullptr;  // coordinate systems only
    NUMBERSLE* ODCSLEINDEX = nullptr;  // coordinate systems only
    QPushButton* OCCPBSAVE = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;
    QGroupBox* ODCGROUPBOX1 = nullptr;
    QLabel* ODCFIXEDTEXT4 = nullptr;
    QLabel* ODCFIXEDTEXT5 = nullptr;
    QLabel* ODCFIXEDTEXT6 = nullptr;
    QGroupBox* ODCGROUPBOX2 = nullptr;
    QPushButton* OCCENDWINDOW = nullptr;

    Q_INVOKABLE void PBSAVE();

signals:
    // The dialog has closed (saved or not); a refused save keeps it open.
    void closedDown();

protected:
    CodeDetailDialog(CodeListWindow* owner, DBSERVER* server, codes::Kind kind);
    void POSTINIT() override;
    bool QUERYCLOSE() override;
    void CLOSE() override { emit closedDown(); }

private:
    void buildControls();
    bool isNew() const;

    const codes::Member& member_;
    CodeListWindow* list_;
    DBSERVER* server_;
};

}  // namespace kv
