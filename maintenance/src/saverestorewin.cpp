/*
 * Lets the user write a backup generation of the tables or put an earlier one back. POSTINIT()
 * starts in backup mode and has VULBROWSER() list the generations in an in-memory server, ASRV,
 * which the grid shows. PBSTART() goes by the pressed radio button to runBackup() or runRestore(),
 * and both hold a Running object around the work, so that setRunning() locks the controls and
 * running_ turns away further starts and closing. The work itself is done by the shell's commands
 * and kv::restoreGeneration(). The list is filled again after each run, because either kind of run
 * can add a generation.
 */
#include "maintenance/saverestorewin.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "common/thumbnailcache.h"
#include "maintenance/restorerun.h"
#include "ui/animatewin.h"
#include "ui/bdatacolumn.h"
#include "ui/commands.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "winlib/barrayserver.h"
#include "xbase/settings.h"

namespace {

QFont boldFont(int points) {
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

void colour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// The setting holds the folder as raw bytes in the file system's encoding, hence decodeName() and
// not a plain string conversion.
QString tableFolder() { return QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder)); }

// Keeps the window's controls inert, and the window open, for as long as a run lasts.
class Running {
public:
    // The callback gets true at once and false when the object goes out of scope, so an early
    // return or an exception also gives the controls back. A copy would call it with false twice,
    // which is why copying is deleted.
    explicit Running(std::function<void(bool)> set) : set_(std::move(set)) { set_(true); }
    ~Running() { set_(false); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    std::function<void(bool)> set_;
};

}  // namespace

SAVERESTOREWIN::SAVERESTOREWIN(QWidget* owner) : NEWDATADIALOG(owner) {
    setObjectName(QStringLiteral("SAVERESTOREWIN"));
    setWindowTitle(KELTXT(1241));
    setModal(true);
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());

    ODCRADIOBUTTONGROUP1 = new QGroupBox(KELTXT(1237), this);
    ODCRADIOBUTTONGROUP1->setObjectName(QStringLiteral("RADIOBUTTONGROUP1"));
    ODCRADIOBUTTONGROUP1->setFont(boldFont(8));
    colour(ODCRADIOBUTTONGROUP1, Qt::red);
    // The handler reaches ODCFTRESTORE and the grid through BUTTONCLICK(), and both are created
    // further down. No button may therefore be checked before the constructor is done; POSTINIT()
    // makes the first choice.
    auto makeRadio = [this](const char* name, int caption) {
        auto* r = new QRadioButton(KELTXT(caption), ODCRADIOBUTTONGROUP1);
        r->setObjectName(QLatin1String(name));
        // The group's red bold caption is not the buttons' own.
        QFont plain = r->font();
        plain.setBold(false);
        r->setFont(plain);
        QPalette p = r->palette();
        // palette() without an object is the window's own, which still has the normal text colour;
        // the button's palette may have taken the red from the group.
        p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        r->setPalette(p);
        // Toggled, not clicked: the keyboard's arrows and a screen reader's press choose too.
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            if (on) BUTTONCLICK(r);
        });
        return r;
    };
    OCCRBSAVE = makeRadio("RBSAVE", 1238);
    OCCRBRESTORE = makeRadio("RBRESTORE", 1239);
    auto* radios = new QVBoxLayout(ODCRADIOBUTTONGROUP1);
    radios->addWidget(OCCRBSAVE);
    radios->addWidget(OCCRBRESTORE);

    OCCENDWINDOW = new CANCELPUSHBUTTON(this, QStringLiteral("ENDWINDOW"), {}, {}, KELTXT(1005));
    OCCENDWINDOW->setToolTip(KELTXT(1020));
    // An auto-default button takes over the Enter key when it gets the focus. Turned off here, it
    // leaves PBSTART as the default.
    OCCENDWINDOW->setAutoDefault(false);
    OCCPBSTART = new OKPUSHBUTTON(this, QStringLiteral("PBSTART"), {}, {}, KELTXT(1242));
    OCCPBSTART->setDefault(true);
    for (QWidget* b : {static_cast<QWidget*>(OCCPBSTART), static_cast<QWidget*>(OCCENDWINDOW)})
        b->setMinimumSize(110, 30);

    ODCFIXEDTEXT1 = new QLabel(KELTXT(1236), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCFIXEDTEXT1->setWordWrap(true);
    ODCFIXEDTEXT1->setFont(boldFont(10));
    colour(ODCFIXEDTEXT1, Qt::blue);
    ODCFTRESTORE = new QLabel(KELTXT(1240), this);
    ODCFTRESTORE->setObjectName(QStringLiteral("FTRESTORE"));
    ODCFTRESTORE->setWordWrap(true);
    ODCFTRESTORE->setFont(boldFont(8));
    colour(ODCFTRESTORE, Qt::red);
    ODCBBROWSERRESTORE = new KELBROWSER(this, 107);
    ODCBBROWSERRESTORE->setObjectName(QStringLiteral("BBROWSERRESTORE"));
    ODCBBROWSERRESTORE->setEditable(false);
    ODCBBROWSERRESTORE->setSelectionKind(BBROWSER::SELECTIONSINGLE);
    ODCBBROWSERRESTORE->setENABLESELECTOR(true);
    ODCBBROWSERRESTORE->setAccessibleName(KELTXT(1352));
    ODCFTTABLE = new QLabel(KELTXT(1352), this);
    ODCFTTABLE->setObjectName(QStringLiteral("FTTABLE"));
    ODCFTTABLE->setFont(boldFont(8));
    ODCFTTABLE->setBuddy(ODCBBROWSERRESTORE);

    auto* grid = new QGridLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(ODCFTTABLE);
    left->addWidget(ODCBBROWSERRESTORE, 1);
    // The list spans the four rows of the right column, so it stands beside the hint, the choice,
    // the warning and the buttons together.
    grid->addLayout(left, 0, 0, 4, 1);
    grid->addWidget(ODCFIXEDTEXT1, 0, 1);
    grid->addWidget(ODCRADIOBUTTONGROUP1, 1, 1);
    grid->addWidget(ODCFTRESTORE, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OCCPBSTART);
    buttons->addWidget(OCCENDWINDOW);
    grid->addLayout(buttons, 3, 1, Qt::AlignBottom);
    grid->setColumnMinimumWidth(0, 420);
    // Extra width goes to the texts on the right; the list column has its minimum of 420 and no
    // stretch.
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    // The main window fits its windows to their contents: the hint and the grid keep their room.
    setMinimumSize(1000, 440);

    setTabOrder(OCCRBSAVE, OCCRBRESTORE);
    setTabOrder(OCCRBRESTORE, ODCBBROWSERRESTORE);
    setTabOrder(ODCBBROWSERRESTORE, OCCPBSTART);
    setTabOrder(OCCPBSTART, OCCENDWINDOW);
}

// ASRV is destroyed before the base class deletes the child widgets, so without this call the grid
// would for a while point at a freed server.
SAVERESTOREWIN::~SAVERESTOREWIN() {
    // The grid hears of its server going first.
    ODCBBROWSERRESTORE->USE(static_cast<BARRAYSERVER*>(nullptr));
}

void SAVERESTOREWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    // This fires toggled and so BUTTONCLICK(), but only if the button was not checked yet. The two
    // lines below set the same state without relying on that.
    OCCRBSAVE->setChecked(true);
    ODCFTRESTORE->hide();
    ODCBBROWSERRESTORE->setEnabled(false);
    VULBROWSER();
    OCCRBSAVE->setFocus();
}

// During a run the base class is not even asked: the answer is no until Running has reset
// running_.
bool SAVERESTOREWIN::QUERYCLOSE() { return !running_ && NEWDATADIALOG::QUERYCLOSE(); }

// Called for the button that becomes checked, not for the one that loses its check. The warning
// text and the usable list belong to restoring alone; other controls are ignored.
void SAVERESTOREWIN::BUTTONCLICK(QObject* control) {
    if (running_) return;
    if (control == OCCRBSAVE) {
        ODCFTRESTORE->hide();
        ODCBBROWSERRESTORE->setEnabled(false);
    } else if (control == OCCRBRESTORE) {
        ODCFTRESTORE->show();
        ODCBBROWSERRESTORE->setEnabled(true);
    }
}

// The name is appended without a separator, so GLOCPROGRAMDIR must end in one: "/data/kv/" gives
// "/data/kv/KVSave/". Without an application object the result is relative to the current
// directory.
QString SAVERESTOREWIN::backupFolder() const {
    return (KELAPPOBJ() ? KELAPPOBJ()->GLOCPROGRAMDIR : QString()) + QStringLiteral("KVSave/");
}

// Builds a new list from the folder each time and swaps it in, rather than updating the old one.
// The columns are made at the first call and kept.
void SAVERESTOREWIN::VULBROWSER() {
    const QString folder = backupFolder();
    if (!KELISDIR(folder)) QDir().mkpath(folder);
    auto list = std::make_unique<BARRAYSERVER>(std::vector<BARRAYSERVER::Field>{{QStringLiteral("FILENAME"), 'C', 20},
                                                                                {QStringLiteral("FILEDATE"), 'D', 8},
                                                                                {QStringLiteral("FILETIME"), 'C', 8},
                                                                                {QStringLiteral("FILESIZE"), 'N', 12}});
    // Only a plain file named as a generation counts; nothing else in the folder is opened.
    const QFileInfoList found =
        QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : found) {
        if (!kv::isGenerationFile(folder, fi.fileName())) continue;
        const QDateTime at = fi.lastModified();
        // The values go into the record just appended, so APPEND() has to come before the four
        // FIELDPUT() calls.
        list->APPEND();
        list->FIELDPUT(QStringLiteral("FILENAME"), fi.fileName());
        list->FIELDPUT(QStringLiteral("FILEDATE"), at.date());
        list->FIELDPUT(QStringLiteral("FILETIME"), at.time().toString(QStringLiteral("hh:mm:ss")));
        list->FIELDPUT(QStringLiteral("FILESIZE"), double(fi.size()));
    }
    list->COMMIT();
    // The grid kit's "server:" prefix is not part of the expression.
    list->CREATEORDER(QStringLiteral("ORDER1"),
                      QStringLiteral("DTOS(server:FILEDATE) + server:FILETIME").remove(QStringLiteral("server:")));
    // Date as YYYYMMDD followed by hh:mm:ss sorts as text in order of time: "2024030509:15:00"
    // comes before "2024030514:02:10", and both before "2024030600:00:01".
    list->SETORDER(QStringLiteral("ORDER1"));
    // The grid moves to the new server before ASRV takes it over, because that assignment frees
    // the old server the grid was showing until now.
    ODCBBROWSERRESTORE->USE(list.get());
    ASRV = std::move(list);
    if (ODCBBROWSERRESTORE->COLUMNLIST().empty())
        for (int i = 1; i <= ASRV->FCOUNT(); ++i) {
            const QString name = ASRV->FIELDNAME(i);
            auto column = std::make_unique<BDATACOLUMN>(name, name);
            // Fields count from 1 and the widths from 0: field 1, FILENAME, gets 130 and field 4,
            // FILESIZE, gets 95. A field added to the server above needs a width here too.
            static const int kWidths[] = {130, 85, 70, 95};
            column->setWIDTH(kWidths[i - 1]);
            ODCBBROWSERRESTORE->ADDCOLUMN(std::move(column));
        }
    ODCBBROWSERRESTORE->REFRESH();
    // The order is ascending by time, so the last row is the newest generation, and that is the
    // one offered first.
    ODCBBROWSERRESTORE->GOBOTTOM();
}

void SAVERESTOREWIN::setRunning(bool on) {
    running_ = on;
    for (QWidget* w : {static_cast<QWidget*>(OCCRBSAVE), static_cast<QWidget*>(OCCRBRESTORE),
                       static_cast<QWidget*>(OCCPBSTART), static_cast<QWidget*>(OCCENDWINDOW)})
        w->setEnabled(!on);
    // After a run the list is usable again only if restoring is still the choice, the same rule
    // BUTTONCLICK() follows.
    ODCBBROWSERRESTORE->setEnabled(!on && OCCRBRESTORE->isChecked());
    if (on) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

void SAVERESTOREWIN::PBSTART() {
    if (running_) return;
    if (OCCRBRESTORE->isChecked()) runRestore();
    else runBackup();
}

// Has the shell write a generation. A missing shell and a command that returns false both count as
// failure. The Running block ends before the list and the messages, so the window is usable again
// by then.
void SAVERESTOREWIN::runBackup() {
    bool ok = false;
    {
        Running run([this](bool on) { setRunning(on); });
        QObject* shell = KELAPPOBJ() ? KELAPPOBJ()->GLOOSHELL.data() : nullptr;
        ok = shell && ui::callCommand(shell, QStringLiteral("CREATEKVFILEBACKUP")).value.toBool();
    }
    VULBROWSER();
    if (!ok) {
        KELERRORBOX(KELTXT(1246));
        return;
    }
    KELINFOBOX(KELTXT(1243), KELTXT(1245));
    // What an older version left there.
    const QString old = backupFolder() + QStringLiteral("*SAV.DBF");
    // The folder is searched first so that the delete is called only when something matches. One
    // call handles the whole pattern, hence the break after the first match.
    for (const QFileInfo& fi : QDir(backupFolder()).entryInfoList(QDir::Files))
        if (kv::patternMatches(QStringLiteral("*SAV.DBF"), fi.fileName())) {
            kv::deleteMatchingToTrash(old, false);
            break;
        }
}

void SAVERESTOREWIN::runRestore() {
    // The name is copied out of the current row now, because VULBROWSER() replaces ASRV after the
    // run. An empty list or a position past the end gives an empty name and ends in the message
    // below.
    const QString chosen = ASRV && ASRV->RECCOUNT() > 0 && !ASRV->ATEOF()
                               ? ASRV->FIELDGET(QStringLiteral("FILENAME")).toString().trimmed()
                               : QString();
    if (chosen.isEmpty()) {
        KELERRORBOX(KELTXT(1351));
        return;
    }
    const QString folder = backupFolder();
    if (!KELISDIR(folder)) QDir().mkpath(folder);
    if (!KELPROCEED(KELTXT(1247), KELTXT(1248))) return;

    // Stopped is the starting value, and it is also the one outcome that leaves the thumbnails
    // alone and shows no message afterwards.
    kv::RestoreResult result = kv::RestoreResult::Stopped;
    {
        Running run([this](bool on) { setRunning(on); });
        QObject* shell = KELAPPOBJ() ? KELAPPOBJ()->GLOOSHELL.data() : nullptr;
        // Declared after run and before services: the message service refers to it and must be
        // gone first, and the wait window must be gone before the controls come back.
        std::unique_ptr<ANIMATEWIN> wait;
        kv::RestoreServices services;
        services.backup = [shell] {
            return shell && ui::callCommand(shell, QStringLiteral("CREATEKVFILEBACKUP")).value.toBool();
        };
        // A direct connection runs the conversion before the call returns, so the restore does not
        // go on while tables are still being converted.
        services.upgrade = [shell] {
            bool done = false;
            if (shell)
                QMetaObject::invokeMethod(shell, "CONVERTDBF", Qt::DirectConnection, Q_RETURN_ARG(bool, done),
                                          Q_ARG(bool, true));
        };
        // The wait window appears with the first message and later ones only change its text, so a
        // run that sends none never shows it.
        services.message = [this, &wait](const QString& text) {
            if (!wait) {
                wait = std::make_unique<ANIMATEWIN>(this, QStringLiteral("HOURGLASS"));
                wait->setCAPTION(KELTXT(4199));
                wait->setMELDING(text);
                wait->SHOW();
            } else {
                wait->setMELDING(text);
            }
        };
        result = kv::restoreGeneration(folder, tableFolder(), chosen, services);
        if (wait) wait->DESTROY();
    }
    // The list shows what KVSave holds now (the safety generation among it), and the thumbnails
    // of the image links that were replaced go.
    VULBROWSER();
    // A failed restore may already have replaced files, so the cache is emptied then as well.
    if (result != kv::RestoreResult::Stopped) kv::emptyThumbnailCache();
    if (result != kv::RestoreResult::Restored) {
        if (result == kv::RestoreResult::Failed) KELERRORBOX(KELTXT(1246));
        return;
    }
    KELINFOBOX(KELTXT(1247), KELTXT(1249));
    // The stamp is read again only after a complete restore. The file name is appended directly,
    // so tableFolder() has to end in a separator.
    if (MYAPP* app = KELAPPOBJ())
        app->GLOCCOLDTIMESTAMP = KELGETTIMESTAMP(tableFolder() + QStringLiteral("cavemain.dbf"));
}
