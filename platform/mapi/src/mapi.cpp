/*
 * Turns one message into arguments for an external mail program, runs it, waits for it to exit and
 * tells the user the outcome in one box. SENDMAILMAPI checks the two limits, then goes through
 * logon, send and logoff; the send step looks the program up again and builds its arguments before
 * starting it. The session number is only a token that nothing here reads back. The settings
 * behind mailer() are shared by reference, so a change to them counts from the next call.
 */
#include "mapi/mapi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "winlib/modal.h"
#include "xbase/codec.h"

namespace mapi {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// An empty result means not found. A program given with a slash is checked as that one path and
// not searched for on PATH.
QString found() {
    const QString program = mailer().program;
    if (program.contains(u'/')) {
        const QFileInfo f(program);
        return f.isFile() && f.isExecutable() ? f.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// A name a composer's command line can carry.
bool plainName(const QString& path) {
    // The whole path is tested, not just the last part: /data/a,b/x.txt fails although x.txt alone
    // would pass.
    for (const QChar c : path)
        if (c == u',' || c == u'\'' || c == u'"' || c == u'\n' || c == u'\r') return false;
    return true;
}

// Each replaced character becomes one underscore, so the length stays the same: a,b'c.txt gives
// a_b_c.txt.
QString cleanedName(QString name) {
    for (QChar& c : name)
        if (c == u',' || c == u'\'' || c == u'"' || c == u'\n' || c == u'\r' || c == u'\\' || c == u'`' || c == u'$' ||
            c == u';')
            c = u'_';
    return name;
}

void box(winlib::BoxIcon icon, const QString& english, const QString& french) {
    winlib::BoxRequest r;
    r.caption = QStringLiteral("Email");
    r.text = english + kCrLf + french;
    r.icon = icon;
    winlib::messageBox(r);
}

}  // namespace

Mailer& mailer() {
    static Mailer m;
    return m;
}

bool _MAPIINIT() { return !found().isEmpty(); }

void _MAPIEXIT() {}

int MAPILOGON(QWidget*, const QString&, const QString&, int, int, std::uintptr_t* session) {
    if (!_MAPIINIT()) return MAPI_E_LOGIN_FAILURE;
    // Nothing is opened here, so a fixed non-zero number serves, and logoff has nothing to
    // release.
    if (session) *session = 1;
    return SUCCESS_SUCCESS;
}

int MAPILOGOFF(std::uintptr_t, QWidget*, int, int) { return _MAPIINIT() ? SUCCESS_SUCCESS : MAPI_E_FAILURE; }

// args must not be null and is written only on success; error may be null.
bool composerArguments(const Message& m, QStringList* args, QString* error) {
    QStringList out{QStringLiteral("--utf8"), QStringLiteral("--subject"), m.subject};
    QString text = m.text;
    QStringList files;
    const QString folder =
        mailer().mailFolder.isEmpty() ? QDir::tempPath() + QStringLiteral("/mail/") : mailer().mailFolder;
    auto ensureFolder = [&] { return QDir().mkpath(folder); };
    // The limit counts UTF-8 bytes, not characters: 60,000 letters é make 120,000 bytes, over the
    // 102,400 allowed.
    if (text.toUtf8().size() > kMaxBodyBytes) {
        // The whole text as a file of its own, in the code page of the program's text files.
        const QString path = QDir(folder).filePath(QStringLiteral("TempCaveMail.TXT"));
        QFile f(path);
        // The folder must exist before the open. The flush belongs to the test because a write may
        // only fill the buffer, and a full disk would show up later, when nobody checks.
        if (!ensureFolder() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(QByteArray::fromStdString(xb::utf8ToCp1252(text.toStdString()))) < 0 || !f.flush()) {
            if (error) *error = QStringLiteral("The message text could not be written to ") + path;
            return false;
        }
        files << path;
        text = QStringLiteral("The message text is attached as TempCaveMail.TXT.");
    }
    out << QStringLiteral("--body") << text;
    for (const QString& a : m.attachments) {
        const QFileInfo info(a);
        if (!info.isFile()) continue;  // only regular files: no folder, device or pipe
        if (plainName(info.absoluteFilePath())) {
            files << info.absoluteFilePath();
            continue;
        }
        const QString copy = QDir(folder).filePath(cleanedName(info.fileName()));
        // QFile::copy does not overwrite, so a copy left by an earlier mail would make this one
        // fail.
        QFile::remove(copy);
        if (!ensureFolder() || !QFile::copy(info.absoluteFilePath(), copy)) {
            if (error) *error = QStringLiteral("The file could not be copied for the mail: ") + a;
            return false;
        }
        files << copy;
    }
    for (const QString& f : files) out << QStringLiteral("--attach") << f;
    // Recipients follow the options as bare arguments; blank ones are dropped, and having none is
    // no error.
    for (const QString& r : m.recipients)
        if (!r.trimmed().isEmpty()) out << r.trimmed();
    *args = out;
    return true;
}

int MAPISENDMAIL(std::uintptr_t, QWidget*, const Message& message, int, int) {
    const QString program = found();
    if (program.isEmpty()) return MAPI_E_LOGIN_FAILURE;
    QStringList args;
    if (!composerArguments(message, &args, nullptr)) return MAPI_E_FAILURE;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    if (!p.waitForStarted(10000)) return MAPI_E_FAILURE;
    // Blocks the calling thread for up to timeoutMs. After a kill, the second wait lets the
    // process end before its QProcess is destroyed.
    if (!p.waitForFinished(mailer().timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return MAPI_E_FAILURE;
    }
    // After a crash the exit code means nothing, so this comes before the switch.
    if (p.exitStatus() != QProcess::NormalExit) return MAPI_E_FAILURE;
    switch (p.exitCode()) {
        case 0: return SUCCESS_SUCCESS;
        case 3: return MAPI_E_LOGIN_FAILURE;  // xdg-email: no composer that could be started
        default: return MAPI_E_FAILURE;
    }
}

}  // namespace mapi

bool SENDMAILMAPI(const QStringList& recipients, const QString& subject, const QString& text,
                  const QStringList& attachments) {
    using namespace mapi;
    const QString logonEn = QStringLiteral(
        "MAPI logon not possible. You don't seem to have a MAPI-compliant Email program or it is not your Default Email "
        "program!");
    const QString logonFr =
        QStringLiteral("MAPI-connexion pas possible. Vous n'avez pas de logiciel email MAPI-compatible! ");
    // Exactly 100 passes and 101 is refused, before any program starts; blank entries count too.
    if (recipients.size() > kMaxRecipients) {
        box(winlib::BoxIcon::Warning, QStringLiteral("Email not sent; too many recipients (max. 100)!"),
            QStringLiteral("Email n'a pas été envoyé; trop de destinataires (max. 100)"));
        return false;
    }
    if (attachments.size() > kMaxAttachments) {
        box(winlib::BoxIcon::Warning, QStringLiteral("Email not sent; too many files attached (max. 100)!"),
            QStringLiteral("Email n'a pas été envoyé; trop de fichiers attachés (max. 100)"));
        return false;
    }
    std::uintptr_t session = 0;
    if (MAPILOGON(nullptr, QString(), QString(), 1, 0, &session) != SUCCESS_SUCCESS) {
        box(winlib::BoxIcon::Warning, logonEn,
            logonFr + kCrLf + QStringLiteral("The program xdg-email (package xdg-utils) was not found."));
        return false;
    }
    const int sent = MAPISENDMAIL(session, nullptr, {recipients, subject, text, attachments}, 8, 0);
    // The logoff result is ignored: the box depends on the send alone.
    MAPILOGOFF(session, nullptr, 0, 0);
    if (sent == SUCCESS_SUCCESS) {
        box(winlib::BoxIcon::Information, QStringLiteral("The message has been handed to your mail program."),
            QStringLiteral("Le message a été transmis à votre logiciel de messagerie."));
        return true;
    }
    if (sent == MAPI_E_LOGIN_FAILURE) {
        box(winlib::BoxIcon::Warning, logonEn, logonFr);
        return false;
    }
    box(winlib::BoxIcon::Warning, QStringLiteral("Email is not sent! "), QStringLiteral("Email n'a pas été envoyé!"));
    return false;
}
