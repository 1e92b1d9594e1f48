#pragma once
// The window in which a long run shows what it does, line by line. It stays on top, keeps its owner
// disabled while open, lets the user filter the error lines, save the log as a text file and stop
// the run by closing it.
//
// Protocol of a run: create it with the run's window as owner; set CAPTION, CMESSAGE, CLANGUAGE and
// CLOGNAME; show it; ADDLOGLINE per record or step (it lets the pending events through); before each
// record look at LCLOSEASKED and stop at once when it is true. At the end: closing lines, LCONFIRM
// := false, CMESSAGE "Logging finished!", ACTIVATESAVELOGBUTTON, KELDONEBEEP; the user closes it.
//
// The object outlives its window: after a close every operation does nothing, so a run may keep
// calling ADDLOGLINE until it sees LCLOSEASKED. Whoever made it deletes it.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "ui/commands.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ui {
class LogLineTable;
class LogView;
}  // namespace ui

class LOGWINDOW : public QDialog, public ui::CommandOwner {
    Q_OBJECT
public:
    explicit LOGWINDOW(QWidget* owner = nullptr, const QVariant& extra = {});
    ~LOGWINDOW() override;

    bool LCONFIRM = true;  // a run is going: closing asks first
    bool LCLOSEASKED = false;  // the window agreed to close; the run stops
    QString CLOGNAME;  // the file the save dialog proposes
    QString CLANGUAGE = QStringLiteral("E");  // "F" French, "NL" Dutch, anything else English

    void setCAPTION(const QString& caption) { setWindowTitle(caption); }
    QString CMESSAGE() const;
    void setCMESSAGE(const QString& text);

    // Appends a line (an error line in black on red) and lets the pending events through once;
    // nothing once the window has closed.
    Q_INVOKABLE void ADDLOGLINE(const QString& text, bool error = false);
    // The lines of one record or step (none of them an error line), the pending events let through
    // once after the last: a run that logs several lines per record pumps once per record.
    void addLogLines(const QStringList& lines);
    Q_INVOKABLE bool ACTIVATESAVELOGBUTTON();
    // Saves the log under a name the user chooses.
    Q_INVOKABLE void PBSAVELOG();
    // The Cancel/Fermer button: a close request.
    Q_INVOKABLE void ENDDIALOG();
    // Whether the window may close; every close request comes here.
    bool QUERYCLOSE();

    ui::LogView* LOGBROWSER() const { return view_; }
    // Lines in the table (none once closed).
    int lineCount() const;
    bool isClosed() const { return closed_; }

    void reject() override;  // Escape: a close request too

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void filterToggled(bool on);
    void finishClose();
    int ask(const QString& caption, const QString& text, int icon, int defaultButton);
    void tell(const QString& caption, const QString& text, int icon);
    void takeKeyboardBack();

    QPointer<QWidget> owner_;
    std::unique_ptr<ui::LogLineTable> table_;  // OLOGSERVER
    ui::LogView* view_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* endButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QCheckBox* filter_ = nullptr;
    QSize formSize_;
    bool closed_ = false;
};
