/*
 * Serves the dialogs that edit links to files and web pages: it joins and checks folders and
 * names, runs the file dialog and writes the record. Checks return a Refusal with a message number
 * and the widget to focus, and refuse shows it, so checking stays apart from telling the user. A
 * save passes its values to writeAndReport, where writeLink tests them, locks the record, writes
 * and commits or puts the old values back, and reportWrite then shows a failure. A browsed folder
 * is turned relative to the program folder, and absoluteLink reverses that.
 */
#include "links/linkrecord.h"

#include "common/linkfiles.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <exception>
#include <string>

#include "common/appobject.h"
#include "common/editstr.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "ui/datesle.h"
#include "ui/icon.h"
#include "ui/kellookupsle.h"
#include "winlib/dbserver.h"
#include "winlib/modal.h"

namespace kv::links {

// Removes blanks only, unlike QString::trimmed, so tabs stay. For "  a b " b stops at 2 and e at
// 5, and mid(2, 3) gives "a b"; a text of blanks makes b meet e and gives an empty string.
QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}

QString programDir() {
    const MYAPP* app = KELAPPOBJ();
    return app ? app->GLOCPROGRAMDIR : QString();
}

bool storable(const QString& text) {
    bool lossy = false;
    (void)winlib::fieldBytes(text, &lossy);
    return !lossy;
}

// The two parts are joined with nothing between them, so folder has to end in a slash already.
QString absoluteLink(const QString& folder, const QString& name) {
    return KELREL2ABSPATH(programDir(), trimBlanks(folder) + trimBlanks(name));
}

QString linkFile(const QString& folder, const QString& name) {
    const QString abs = absoluteLink(folder, name);
    return abs.isEmpty() ? QString() : kv::nativePath(abs);
}

void setAppIcon(QWidget* window) {
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) window->setWindowIcon(icon.handle());
}

void prepareEditor(QDialog* editor, const QString& name, int caption) {
    editor->setObjectName(name);
    editor->setWindowTitle(KELTXT(caption));
    editor->setModal(true);
    setAppIcon(editor);
}

QLabel* fieldLabel(QWidget* owner, const char* name, const QString& text, QWidget* buddy, bool blue) {
    auto* l = new QLabel(text, owner);
    l->setObjectName(QString::fromLatin1(name));
    if (blue) l->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    if (buddy) {
        l->setBuddy(buddy);
        buddy->setAccessibleName(text.trimmed());
    }
    return l;
}

// Looks up the extension with a star for the name. A null icon clears the label rather than
// leaving the icon of an earlier file.
void showTypeIcon(QLabel* label, const QString& path) {
    const QIcon icon = KELGETASSOCIATEDICON(u'*' + KELEXTRACTFILEEXT(path), true);
    label->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
}

std::optional<QString> OwnedFileDialog::run() {
    const int result = winlib::execDialog(*dialog_);
    // dialog_ is tested again because the dialog can be destroyed while its event loop runs.
    if (!dialog_ || result != QDialog::Accepted || dialog_->selectedFiles().isEmpty()) return std::nullopt;
    return dialog_->selectedFiles().constFirst();
}

std::optional<ChosenFile> browseForFile(QWidget* owner, const QStringList& filters, QWidget* nameEdit) {
    OwnedFileDialog dialog(owner);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.value(0));
    const std::optional<QString> picked = dialog.run();
    if (!picked) return std::nullopt;
    const QString chosen = trimBlanks(*picked);
    if (chosen.isEmpty()) return std::nullopt;
    ChosenFile f{KELABS2RELPATH(programDir(), KELFOLDEROFPATH(chosen)), KELFILENAMEOFPATH(chosen), chosen};
    // The edits would cut a longer folder or name without a word.
    if (f.folder.size() > kFolderWidth || f.name.size() > kNameWidth || f.folder.size() + f.name.size() > kLinkWidth) {
        refuse({4055, nameEdit});
        return std::nullopt;
    }
    return f;
}

// Returns the first refusal met, or nothing when the link may be stored. The folder edit is
// rewritten with its closing slash even if a later test fails, since the lengths are counted with
// it.
std::optional<Refusal> checkFileLink(QLineEdit* folderEdit, QLineEdit* nameEdit) {
    if (trimBlanks(folderEdit->text()).isEmpty()) return Refusal{4053, folderEdit};
    const QString folder = KELADDSLASH(folderEdit->text());
    folderEdit->setText(folder);
    if (KELISPATHRELTOCURDIR(folder)) return Refusal{4187, folderEdit};
    const QString name = trimBlanks(nameEdit->text());
    if (name.isEmpty()) return Refusal{4054, nameEdit};
    // The sum has its own limit: two parts that fit their edits can still be too long together.
    if (folder.size() + name.size() > kLinkWidth || folder.size() > kFolderWidth || name.size() > kNameWidth)
        return Refusal{4055, nameEdit};
    // Never a "?" stored in place of a character the tables cannot hold.
    if (!storable(folder)) return Refusal{4187, folderEdit};
    if (!storable(name)) return Refusal{4187, nameEdit};
    return std::nullopt;
}

// A blank date is accepted and means no date; text that gives no valid date is refused.
std::optional<Refusal> checkDate(DATESLE* date) {
    if (trimBlanks(date->text()).isEmpty() || date->VALUE().isValid()) return std::nullopt;
    return Refusal{4057, date};
}

// The focus moves before the box opens, so that the user is back in the edit at fault once it
// closes.
void refuse(const Refusal& r) {
    if (r.focus) r.focus->setFocus(Qt::OtherFocusReason);
    KELERRORBOX(KELTXT(r.text));
}

// Only a warning: it returns nothing, so a link to a file that is not there can still be saved.
void warnWhenMissing(const QString& folder, QLineEdit* nameEdit) {
    if (KELFILEEXISTS(absoluteLink(folder, nameEdit->text()))) return;
    nameEdit->setFocus(Qt::OtherFocusReason);
    KELWARNINGBOX(QStringLiteral("Attention"), KELTXT(4058));
}

// Returned by reference, so that a caller can assign a function to it. While it is empty saveStep
// does nothing.
std::function<void(const char*)>& saveStepHook() {
    static std::function<void(const char*)> hook;
    return hook;
}

void saveStep(const char* step) {
    if (const auto& hook = saveStepHook()) hook(step);
}

namespace {

QString serverCause(const DBSERVER& s) { return s.STATUS() ? s.STATUS()->CAPTION() : QString(); }

// Whether the value goes into the field whole: no character Windows-1252 lacks, not longer than
// the field (trailing blanks are padding).
bool fits(const DBSERVER& s, int pos, const QVariant& v) {
    // The width counts for character fields only; a memo has to pass the character test alone.
    // With a width of 5, "abc   " loses its padding and fits with 3 bytes, while "abcdef" needs 6
    // and does not.
    const char type = s.fieldType(pos);
    if (type != 'C' && type != 'M') return true;
    bool lossy = false;
    std::string bytes = winlib::fieldBytes(v.toString(), &lossy);
    if (lossy) return false;
    if (type == 'M') return true;
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    return int(bytes.size()) <= s.fieldWidth(pos);
}

}  // namespace

Write writeLink(DBSERVER& server, bool newRecord, const FieldValues& values, QString* cause) {
    const auto fail = [&](const QString& why) {
        if (cause) *cause = why;
        return Write::Failed;
    };
    if (cause) cause->clear();
    if (!server.USED()) return fail(QString());
    // Every value checked before anything is appended or written.
    std::vector<std::pair<int, QVariant>> fields;
    for (const auto& [name, value] : values) {
        const int pos = server.FIELDPOS(QString::fromLatin1(name));
        if (pos == 0) return fail(QString::fromLatin1(name) + QStringLiteral(": no such field"));
        if (!fits(server, pos, value))
            return fail(QString::fromLatin1(name) +
                        QStringLiteral(": the value does not fit the field (too long, or a character the tables' "
                                       "code page cannot hold)"));
        fields.emplace_back(pos, value);
    }

    // The page's grid hears of the write once it is done, so that no refresh moves the server
    // between the append, the lock and the commit.
    struct Pause {
        DBSERVER& s;
        const quint64 at;
        explicit Pause(DBSERVER& server) : s(server), at(server.rowChanges()) { s.SUSPENDNOTIFICATION(); }
        // What was held back is told once: the reset alone tells the grid nothing.
        ~Pause() {
            s.RESETNOTIFICATION();
            // Told only when no outer suspension is left and rowChanges has moved since
            // construction: a save that changed no row does not make the grid reload.
            if (!s.NOTIFICATIONSUSPENDED() && s.rowChanges() != at) s.NOTIFY(DBSERVER::NOTIFYFILECHANGE);
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    } pause(server);
    bool appended = false;
    // Takes back an appended record that was not written: deleted, as blank as it came.
    const auto dropAppended = [&] {
        if (!appended) return;
        // A failure here is swallowed so that the caller still reports the cause that led to it.
        try {
            server.DELETE();
            server.COMMIT();
        } catch (const std::exception&) {}
    };
    try {
        if (newRecord) {
            if (!server.APPEND(true)) return fail(serverCause(server));
            // Set only after the append succeeded, so dropAppended cannot delete a record that was
            // there before.
            appended = true;
            saveStep("appended");
        }
        // The appended record is locked by the append itself, so a refusal is an existing one's.
        if (!server.RLOCK()) return Write::LockRefused;
        // Deleted by another program since the page read it: nothing to update.
        if (!newRecord && (server.ATEOF() || server.DELETED())) {
            server.UNLOCK();
            return fail(QStringLiteral("The link has been deleted by another user or program."));
        }
        // Read under the lock, so these are the values to go back to, not older ones from before
        // another program's write.
        std::vector<QVariant> before;
        before.reserve(fields.size());
        for (const auto& f : fields) before.push_back(server.FIELDGET(f.first));

        bool written = true;
        // FIELDPUT stands before written in the test, so the later fields are still put after one
        // has failed; a single failure is enough to prevent the commit below.
        for (const auto& [pos, value] : fields) written = server.FIELDPUT(pos, value).isValid() && written;
        if (written && server.COMMIT()) {
            server.UNLOCK();
            saveStep("written");
            return Write::Written;
        }
        // Taken before the old values go back, because those calls can replace the server's
        // status.
        const QString why = serverCause(server);
        // Put back what was there: an existing link keeps its values, an appended record goes again.
        for (std::size_t i = 0; i < fields.size(); ++i) server.FIELDPUT(fields[i].first, before[i]);
        if (appended) dropAppended();
        else server.COMMIT();
        server.UNLOCK();
        return fail(why);
    } catch (const std::exception& e) {
        dropAppended();
        server.UNLOCK();
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

void reportWrite(Write outcome, const QString& cause) {
    switch (outcome) {
        case Write::Written: return;
        case Write::LockRefused: KELERRORBOX(QStringLiteral("Cannot lock this record")); return;
        case Write::Failed:
            KELERRORBOX(cause.isEmpty() ? KELTXT(4070) : KELTXT(4070) + QStringLiteral("\r\n") + cause);
            return;
    }
}

bool writeAndReport(DBSERVER& server, bool newRecord, const FieldValues& values) {
    QString cause;
    const Write outcome = writeLink(server, newRecord, values, &cause);
    reportWrite(outcome, cause);
    return outcome == Write::Written;
}

// Null edits are skipped. The texts are written first and then committed once together, if the
// program's history store is open.
void rememberHistory(std::initializer_list<KELLOOKUPSLE*> edits) {
    for (KELLOOKUPSLE* e : edits)
        if (e) e->WRITESTRING(e->text());
    if (MYAPP* app = KELAPPOBJ(); app && app->GLOOEDITSTRSRV && app->GLOOEDITSTRSRV->USED())
        app->GLOOEDITSTRSRV->COMMIT();
}

void openWebLink(const QString& typed) {
    const QString url = kv::webLinkUrl(typed);
    if (url.isEmpty()) {
        KELERRORBOX(KELTXT(4052));
        return;
    }
    kv::openOutside(url);
}

}  // namespace kv::links
