#pragma once
// The modal editor of one survey-data link: folder and file name, type of file, author, date and
// description. For a new link the file dialog opens before the editor. Fixed size, not stored;
// closing asks nothing.
#include "ui/newdatadialog.h"

class DBSERVER;
class DATESLE;
class ICONPUSHBUTTON;
class KELLOOKUPSLE;
class KELSINGLELINEEDIT;
class QGroupBox;
class QLabel;

namespace kv::links {
class LinkEditorOwner;
}

class TOPORECORDWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    TOPORECORDWIN(kv::links::LinkEditorOwner* owner, void* id, DBSERVER* server, void* extra = nullptr);
    ~TOPORECORDWIN() override;

    // Shows the dialog modally; returns when it has closed.
    void SHOW();
    // The first focus, queued by SHOW once the dialog is on screen: the type edit.
    void FIRSTFOCUS();
    Q_INVOKABLE void PBCHERCHER();
    Q_INVOKABLE void PBSAVE();

    // ---- controls 100 to 116
    DATESLE* ODCSLETPDATE = nullptr;
    KELSINGLELINEEDIT* ODCSLETPPATH = nullptr;
    KELSINGLELINEEDIT* ODCSLETPNAME = nullptr;
    KELLOOKUPSLE* ODCSLETPTYPE = nullptr;
    KELLOOKUPSLE* ODCSLETPAUTHOR = nullptr;
    KELSINGLELINEEDIT* ODCSLETPDESCR = nullptr;
    ICONPUSHBUTTON* OCCPBSAVE = nullptr;
    ICONPUSHBUTTON* OCCENDWINDOW = nullptr;
    QLabel* ODCFIXEDTEXT5 = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;
    QLabel* ODCFIXEDTEXT4 = nullptr;
    QLabel* ODCFIXEDTEXT3 = nullptr;
    QLabel* ODCFIXEDTEXT6 = nullptr;
    QLabel* ODCFIXEDTEXT7 = nullptr;
    QLabel* ODCFIXEDTEXT8 = nullptr;
    QGroupBox* ODCGROUPBOX2 = nullptr;
    ICONPUSHBUTTON* OCCPBCHERCHER = nullptr;

protected:
    void POSTINIT() override;

private:
    kv::links::LinkEditorOwner* owner_;
    DBSERVER* server_;
};
