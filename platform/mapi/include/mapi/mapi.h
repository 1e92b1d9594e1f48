#pragma once
// The mail sender. SENDMAILMAPI hands one message to the user's mail composer, which shows it so
// the user adds the recipients and sends or cancels. The composer is reached through xdg-email
// (xdg-utils), started as a program with one argument per item: never through a shell.
//
// What xdg-email cannot say: it returns once the composer has opened, so "sent" is never known.
// The result box says the message was handed over instead.
//
// Safe forms: only regular files are attached; xdg-email is itself a shell script, and a composer's
// command line cannot carry a file name holding , ' " or a line break, so such a file goes as a
// copy under a cleaned name in the mail folder. A body over 100 KB goes as the attachment
// TempCaveMail.TXT with a one-line body. Nothing is cut silently.
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace mapi {

constexpr int kMaxRecipients = 100;
constexpr int kMaxAttachments = 100;
constexpr qsizetype kMaxBodyBytes = 100 * 1024;

// Simple MAPI's result codes, as far as ours give them.
enum Result : int { SUCCESS_SUCCESS = 0, MAPI_USER_ABORT = 1, MAPI_E_FAILURE = 2, MAPI_E_LOGIN_FAILURE = 3 };

struct Message {
    QStringList recipients;
    QString subject, text;
    QStringList attachments;  // full paths
};

// The composer program and where its copies go; tests replace the program, as the shell's opener.
struct Mailer {
    QString program = QStringLiteral("xdg-email");
    QString mailFolder;  // the folder of cleaned copies and the long body (Temp/mail/ of the program)
    int timeoutMs = 60000;
};
Mailer& mailer();

// The composer found on PATH (or as given, when it holds a '/'), looked for at every call.
bool _MAPIINIT();
void _MAPIEXIT();
int MAPILOGON(QWidget* parent, const QString& profile, const QString& password, int flags, int reserved,
              std::uintptr_t* session);
int MAPISENDMAIL(std::uintptr_t session, QWidget* parent, const Message& message, int flags, int reserved);
int MAPILOGOFF(std::uintptr_t session, QWidget* parent, int flags, int reserved);

// The arguments xdg-email gets for the message (after the copies and the long body are made); false
// with the reason when a file could not be copied.
bool composerArguments(const Message& message, QStringList* args, QString* error);

}  // namespace mapi

// Shows exactly one result box (caption "Email", English then French); true when handed over.
bool SENDMAILMAPI(const QStringList& recipients, const QString& subject, const QString& text,
                  const QStringList& attachments);
