#pragma once
// What the three link editors share: the checks of a file link's folder and name, the link's file
// on disk, the write of one link record through the page's server (locked by hand: lock, write,
// commit, unlock) and the opener of a web link.
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "common/texts.h"

class DATESLE;
class DBSERVER;
class KELLOOKUPSLE;
class QDialog;
class QLabel;
class QLineEdit;

class QWidget;

namespace kv::links {

// Widths of the link fields: folders and URLs 254, file names 100, folder and name together 256.
inline constexpr int kFolderWidth = 254;
inline constexpr int kNameWidth = 100;
inline constexpr int kLinkWidth = 256;

// Without blanks around it (only blanks, as the tables pad).
QString trimBlanks(const QString& text);
// The program folder of the application object ("" without one).
QString programDir();
// The text as the tables store it: false when Windows-1252 cannot hold a character of it.
bool storable(const QString& text);
// The file a stored folder and name lead to here (the program folder for a leading "..\", then the
// names found without regard to case); "" when they lead nowhere.
QString linkFile(const QString& folder, const QString& name);
// The name KELREL2ABSPATH gives for folder + name, as the link's checks use it.
QString absoluteLink(const QString& folder, const QString& name);

// The editors' common parts: the application icon, a label for an edit (its accessible name too;
// blue for a history edit), the icon of a file's type.
void setAppIcon(QWidget* window);
// The editor's object name (its window name), caption text, modality and icon.
void prepareEditor(QDialog* editor, const QString& name, int caption);
// An edit (or button) of the kind given, named, with the tooltip text and the most characters it holds (0: no
// limit of ours).
template <class Edit>
Edit* makeEdit(QWidget* owner, const char* name, int tip, int maxLength = 0) {
    auto* e = new Edit(owner, QString::fromLatin1(name));
    e->setToolTip(KELTXT(tip));
    if constexpr (requires { e->setMaxLength(maxLength); })
        if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}
QLabel* fieldLabel(QWidget* owner, const char* name, const QString& text, QWidget* buddy, bool blue = false);
void showTypeIcon(QLabel* icon, const QString& path);

// A file chosen with the open-file dialog (filters as Qt writes them, the first chosen): its folder
// in the stored form (KELABS2RELPATH: upper-cased, the program folder as "..\"), its name and its
// full native name. None when cancelled, or when the folder or name is longer than the edits hold
// (4055, focus on the name edit: they would be cut).
struct ChosenFile {
    QString folder, name, full;
};
std::optional<ChosenFile> browseForFile(QWidget* owner, const QStringList& filters, QWidget* nameEdit);

// A file dialog under `owner` for one modal run, made on the heap: a logout may close the owner
// while the dialog runs, and the dialog goes with it (a dialog on the stack would be freed twice).
class OwnedFileDialog {
public:
    explicit OwnedFileDialog(QWidget* owner, const QString& caption = {}) : dialog_(new QFileDialog(owner, caption)) {}
    ~OwnedFileDialog() { delete dialog_.data(); }
    OwnedFileDialog(const OwnedFileDialog&) = delete;
    OwnedFileDialog& operator=(const OwnedFileDialog&) = delete;
    QFileDialog* operator->() const { return dialog_.data(); }
    // Accepted with a file or folder chosen, and the dialog (so its owner) still there: the first
    // chosen, else none.
    std::optional<QString> run();

private:
    QPointer<QFileDialog> dialog_;
};

// A refused save: the text number and the control that gets the focus.
struct Refusal {
    int text = 0;
    QWidget* focus = nullptr;
};

// The checks of a file link's folder and name, in order: 4053 (empty folder), the folder trimmed
// and given its separator in the edit, 4187 (a folder relative to the current folder), 4054 (empty
// name), 4055 (folder + name over 256, a folder over 254 or a name over 100 characters), 4187 (a
// folder or name the tables cannot hold). The edits keep what the checks wrote into them.
std::optional<Refusal> checkFileLink(QLineEdit* folder, QLineEdit* name);
// A date typed that is no date (31/02/2020) would be stored empty: 4057, focus on the date edit.
// An empty date passes.
std::optional<Refusal> checkDate(DATESLE* date);
// Shows the refusal in an error box after the focus moved.
void refuse(const Refusal& r);
// The warning 4058, focus on the name, when the link's file is not there.
void warnWhenMissing(const QString& folder, QLineEdit* name);

// The outcome of a write; the boxes are shown by reportWrite.
enum class Write { Written, LockRefused, Failed };
using FieldValues = std::vector<std::pair<const char*, QVariant>>;
// A new link: appends a blank record (releasing other locks), which is then locked; otherwise the
// current record is locked and must still be there (not deleted by another program). Writes the
// values, commits, unlocks. A failure after the append deletes the appended record again; a failed
// commit of an existing record puts its old values back. cause: a line for the 4070 box.
Write writeLink(DBSERVER& server, bool newRecord, const FieldValues& values, QString* cause = nullptr);
// "Cannot lock this record" for a refused lock, 4070 (with the cause) for a failure.
void reportWrite(Write outcome, const QString& cause);
// writeLink, and reportWrite for an outcome other than Written; true when written.
bool writeAndReport(DBSERVER& server, bool newRecord, const FieldValues& values);
// The history edits remember their texts (each in its own window and control), then the
// input-history server commits once.
void rememberHistory(std::initializer_list<KELLOOKUPSLE*> edits);

// Test hooks: called at each step of a save ("copied", "appended", "written"), a second process
// stops there to show what a kill leaves; unset by default.
std::function<void(const char* step)>& saveStepHook();
void saveStep(const char* step);

// Hands the web link to the desktop's opener, not waited for: 4052 for a scheme that is not
// allowed or an opener that fails or does not start, 4062 when the opener finds no program for it.
void openWebLink(const QString& typed);

}  // namespace kv::links
