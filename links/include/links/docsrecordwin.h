#pragma once
// The modal editor of one document link: a file on disk (folder and file name) or a web link (a
// URL), with author, date and description; the URL can be opened from here. Resizable, never
// smaller than at opening; its size is not stored. Closing asks nothing.
#include "ui/newdtadlgsizeable.h"

class DBSERVER;
class DATESLE;
class ICONPUSHBUTTON;
class KELLOOKUPSLE;
class KELSINGLELINEEDIT;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace kv::links {
class LinkEditorOwner;
}

class DOCSRECORDWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    DOCSRECORDWIN(kv::links::LinkEditorOwner* owner, void* id, DBSERVER* server, void* extra = nullptr);
    ~DOCSRECORDWIN() override;

    // Shows the dialog modally; returns when it has closed.
    void SHOW();
    // The first focus, queued by SHOW once the dialog is on screen: the balloon on the URL edit for
    // a web link, the browse button for a file link.
    void FIRSTFOCUS();
    Q_INVOKABLE void PBCHERCHER();
    Q_INVOKABLE void PBOPENURL();
    Q_INVOKABLE void PBSAVE();
    bool webLink() const;

    // ---- controls 100 to 119
    QGroupBox* ODCRADIOBUTTONGROUP1 = nullptr;
    QRadioButton* OCCRBFILELINK = nullptr;
    QRadioButton* OCCRBWEBLINK = nullptr;
    KELSINGLELINEEDIT* ODCSLEDCPATH = nullptr;
    ICONPUSHBUTTON* OCCPBCHERCHER = nullptr;
    KELSINGLELINEEDIT* ODCSLEDCNAME = nullptr;
    KELSINGLELINEEDIT* ODCSLEDCWEBURL = nullptr;
    ICONPUSHBUTTON* OCCPBOPENURL = nullptr;
    DATESLE* ODCSLEDCDATE = nullptr;
    KELLOOKUPSLE* ODCSLEDCAUTHOR = nullptr;
    KELSINGLELINEEDIT* ODCSLEDCDESCR = nullptr;
    ICONPUSHBUTTON* OCCPBSAVE = nullptr;
    ICONPUSHBUTTON* OCCENDWINDOW = nullptr;
    QLabel* ODCFIXEDTEXT5 = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;
    QLabel* ODCFIXEDTEXT7 = nullptr;
    QLabel* ODCFIXEDTEXT4 = nullptr;
    QLabel* ODCFIXEDTEXT3 = nullptr;
    QLabel* ODCFIXEDTEXT6 = nullptr;
    QLabel* ODCFI_FILETYPE = nullptr;

protected:
    void POSTINIT() override;

private:
    // The enabled state of the pressed kind; fromClick: a click switched it.
    void showKind(bool fromClick);
    void showBalloon();

    kv::links::LinkEditorOwner* owner_;
    DBSERVER* server_;
};
