#pragma once
// The dialog in which the filter window's two expressions are saved as a favourite under a new
// name, replace a favourite, or in which favourites are deleted. Modal, owned by the filter window;
// Save New and Update existing close it when they succeed, a delete keeps it open.
// What it needs of its owner comes through Links, so that the filter window opens it thus:
//   FILTERSAVEWIN save(&w, {[&w] { return w.basicExpression(); }, [&w] { return w.extraExpression(); },
//                           w.browser()->OFILTERINI, w.ODCCBSAVEDFILTERS, w.browser()->ODCCBSAVEDFILTERS});
//   save.SHOW();
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "cavetable/savedfilters.h"
#include "ui/newdatadialog.h"

class KELCOMBOBOX;
class KELMULTILINEEDIT;
class KELSINGLELINEEDIT;
class QComboBox;
class QLabel;
class QPushButton;
namespace winlib {
class IniFile;
}

namespace kv::favourites {
// Refills a favourites box with `entries` (text and value alike) and shows `show` as the list spells
// it, or "..." when it is not listed. Programmatic: no selection signal is sent.
void fillBox(QComboBox& box, const QStringList& entries, const QString& show);
}  // namespace kv::favourites

class FILTERSAVEWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    struct Links {
        std::function<QString()> basic;  // the owner's basic expression
        std::function<QString()> extra;  // the owner's additional expression
        std::shared_ptr<winlib::IniFile> file;  // Filter.INI, held by the cave table window
        QPointer<QComboBox> ownerBox;  // the filter window's favourites box
        QPointer<QComboBox> tableBox;  // the cave table window's favourites box (deletes)
    };
    FILTERSAVEWIN(QWidget* owner, Links links);

    // Modal; the focus is in the name edit when it opens.
    int SHOW();
    Q_INVOKABLE void PBSAVE();
    Q_INVOKABLE void PBUPDATE();
    Q_INVOKABLE void PBDELETEFILTER();

    // ---- controls 100 to 108
    KELMULTILINEEDIT* ODCMLEFILTER = nullptr;
    KELSINGLELINEEDIT* ODCSLENEWFILTERNAME = nullptr;
    KELCOMBOBOX* ODCCBSAVEDFILTERS = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;
    QPushButton* OCCPBDELETEFILTER = nullptr;
    QPushButton* OCCENDDIALOG = nullptr;
    QPushButton* OCCPBSAVE = nullptr;
    QPushButton* OCCPBUPDATE = nullptr;

protected:
    void POSTINIT() override;

private:
    QString basic() const;
    QString extra() const;
    void fillList();
    // Reports an outcome other than Done in its error box; true for Done.
    bool succeeded(kv::favourites::Outcome outcome);

    Links links_;
};
