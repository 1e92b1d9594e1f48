#pragma once
// The configuration window: the four switches, the external image viewer, the default images
// folder, up to five survey-data viewers and the language, all kept in Korvella.INI. It reads the
// settings when it is made and writes all of them on Save, after checking the viewer rows; Close
// (or Escape) closes it without writing. Not modal. Closing destroys it, so make it with new.
#include <QDialog>
#include <QString>
#include <array>
#include <vector>

#include "ui/commands.h"

class FILESLE;
class FOLDERSLE;
class ICONPUSHBUTTON;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace winlib {
class IniFile;
struct IniChange;
}  // namespace winlib

namespace kv::setup {

// One survey-data viewer: a file extension (without the dot) and the program that opens it.
struct ViewerRow {
    QString extension;
    QString program;
};
inline constexpr int kViewerRows = 5;
using ViewerRows = std::array<ViewerRow, kViewerRows>;

// The first five keys of section SurveyViewers in file order, with their values.
std::vector<ViewerRow> readSurveyViewers(winlib::IniFile& ini);
// The first row (0-based) holding only one of its two fields (blanks count as empty); -1 when
// every row may be saved.
int incompleteViewerRow(const ViewerRows& rows);
// The change that deletes the section and writes one key per row with an extension (the extension
// trimmed, the program as it is); a later row with the same extension wins.
std::vector<winlib::IniChange> surveyViewerChanges(const ViewerRows& rows);

}  // namespace kv::setup

class SETUPWIN : public QDialog, public ui::CommandOwner {
    Q_OBJECT
public:
    // Builds the controls with their texts, then runs POSTINIT.
    explicit SETUPWIN(QWidget* owner);
    ~SETUPWIN() override;

    // Fills the controls from the settings file.
    void POSTINIT();
    // Shows the window, not modal, centred over its owner.
    Q_INVOKABLE void SHOW();
    // Checks the viewer rows and the paths and writes every setting in one change of the file;
    // false, with nothing written and an error box, when a row has only its extension or only its
    // program, when a path holds a character the settings file cannot keep, or when the file could
    // not be saved.
    Q_INVOKABLE bool PBSAVE();
    // Closes the window without writing.
    Q_INVOKABLE bool ENDWINDOW();

    // The controls, for the owner and for checks.
    QCheckBox* CHBUSESAVEINI = nullptr;
    QCheckBox* CHBXPTHEMES = nullptr;
    QCheckBox* CHBTOOLTIPCAVEBROWSER = nullptr;
    QCheckBox* CHBSHOWSPLASHSCREEN = nullptr;
    FILESLE* SLEEXTERNALVIEWER = nullptr;
    FOLDERSLE* SLEBASEIMAGESFOLDER = nullptr;
    std::array<QLineEdit*, kv::setup::kViewerRows> SLEEXTENSION{};
    std::array<FILESLE*, kv::setup::kViewerRows> SLEEXTERNALPROGRAM{};
    QGroupBox* RADIOBUTTONGROUP1 = nullptr;
    QRadioButton* RBFRANCAIS = nullptr;
    QRadioButton* RBANGLAIS = nullptr;
    QRadioButton* RBESPAGNOL = nullptr;
    ICONPUSHBUTTON* PBSAVEBUTTON = nullptr;  // object name PBSAVE
    ICONPUSHBUTTON* ENDWINDOWBUTTON = nullptr;  // object name ENDWINDOW

private:
    kv::setup::ViewerRows viewerRows() const;

    QButtonGroup* languages_ = nullptr;
};
