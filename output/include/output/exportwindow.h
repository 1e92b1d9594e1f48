#pragma once
// The export window TEXTEXPORTWIN: the kind of file, its options, the destination and Start. It is
// thin: the runs are kv::output::runExport's, over the owner's grid (its selection and cave server)
// and link servers.
#include <QString>

#include <memory>

#include "output/exportrun.h"
#include "ui/newdatadialog.h"

class CAVEBROWSERWIN;
class LOGWINDOW;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class KELSINGLELINEEDIT;

class TEXTEXPORTWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit TEXTEXPORTWIN(CAVEBROWSERWIN* owner);
    ~TEXTEXPORTWIN() override;

    // Shows the window modally; returns when it closes.
    int SHOW();

    // Called for every click on a radio, check box or button: the kind's enabling rules.
    void BUTTONCLICK(QWidget* control);
    Q_INVOKABLE void PBBESTEMMING();
    Q_INVOKABLE void PBSTARTEXPORT();

    bool LDOLOOPRUNNING = false;

    // The kind whose radio is pressed, in the order the window tests them.
    kv::output::ExportKind pressedKind() const;
    // The log window of the last run (kept until the next run or the window's end).
    LOGWINDOW* lastLog() const { return log_.get(); }

    // ---- controls 100 to 115
    QGroupBox* ODCRADIOBUTTONGROUP1 = nullptr;
    QRadioButton* ODCRBKARTO = nullptr;
    QRadioButton* ODCRBPCX5 = nullptr;
    QCheckBox* ODCCHBSYMBOLS = nullptr;
    QRadioButton* ODCRBKORVELLA = nullptr;
    QRadioButton* ODCRBCSVFILE = nullptr;
    QCheckBox* ODCCHBDECIMALCOMMA = nullptr;
    QRadioButton* ODCRBGEFILE = nullptr;
    QRadioButton* ODCRBGPX = nullptr;
    QPushButton* OCCPBBESTEMMING = nullptr;
    KELSINGLELINEEDIT* ODCSLEFILENAME = nullptr;
    QPushButton* OCCPBSTARTEXPORT = nullptr;
    QPushButton* OCCENDWINDOW = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    QLabel* ODCFTAANTAL = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;

private:
    void chooseFile(const kv::output::ExportKindInfo& info);
    void chooseFolder();
    QRadioButton* radio(kv::output::ExportKind kind) const;

    CAVEBROWSERWIN* owner_;
    std::unique_ptr<LOGWINDOW> log_;
};

namespace kv::output {
// Opens TEXTEXPORTWIN over the cave table window and runs it modally.
void openExportWindow(CAVEBROWSERWIN* owner);
}  // namespace kv::output
