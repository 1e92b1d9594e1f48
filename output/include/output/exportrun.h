#pragma once
// The export run: the frame that every writer shares (destination test, tables, the output file,
// the log, the walk over the selected caves, counts, the end of the run) and the six writers
// (Karto, PCX5, exchange set, CSV, KML, GPX). No widgets: the export window hands it the grid's
// selection and servers and a log, and tests hand it servers of their own.
//
// Every file is written under a temporary name beside its destination and takes the destination's
// name only when it is complete, so a failed or killed run leaves the old file as it was. Every
// write is checked: the first failure ends the walk with text 4165 and the system's text, in the
// log and in an error box, and no summary follows.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DBSERVER;

namespace kv::output {

enum class ExportKind { Karto, Pcx5, Exchange, Csv, Kml, Gpx };

// What the frame needs of each kind.
struct ExportKindInfo {
    ExportKind kind;
    const char* radio;  // the radio's control name ("RBKARTO")
    bool folder;  // the destination is a folder (the exchange set)
    QString defaultName;  // proposed file name ("ExpKarto.TAB"); the exchange set: "KVExchange"
    int choiceText;  // caption of the save dialog, or the folder prompt
    QString pattern;  // "*.TAB"; empty for the folder
    int filterText;
    QString extension;  // "TAB"
    int wrongExtensionText;
    bool opensCorSys;
    QString logName;  // default log file: in the temporary folder, except "KVExport.log"
    bool keepsDestinationAfterStop;  // KML and GPX
};
const ExportKindInfo& kindInfo(ExportKind kind);

// The log of a run (the log window, or a test's recorder).
class ExportLog {
public:
    virtual ~ExportLog() = default;
    // One line; lets pending events through.
    virtual void addLine(const QString& text, bool error) = 0;
    // The lines of one cave (no error line among them), the events let through once.
    virtual void addLines(const QStringList& lines) {
        for (const QString& l : lines) addLine(l, false);
    }
    // The user asked to stop; read before each cave.
    virtual bool closeAsked() const = 0;
    // A complete run: LCONFIRM off, message 4113, the save button, the end sound.
    virtual void finished() = 0;
};

// What a run works on: the grid's cave server and its selection (record numbers, 0 at the end),
// the owner's link servers (ordered on the cave key; the exchange set and KML read them).
struct ExportSources {
    DBSERVER* caves = nullptr;
    DBSERVER* images = nullptr;
    DBSERVER* topos = nullptr;
    DBSERVER* docs = nullptr;
    std::function<int()> firstRow, nextRow;
};

struct ExportOptions {
    bool symbols = true;  // CHBSYMBOLS
    bool decimalComma = true;  // CHBDECIMALCOMMA
};

// The window's part of a run.
struct ExportHooks {
    // Opens the log window with that caption and default log file.
    std::function<std::unique_ptr<ExportLog>(const QString& caption, const QString& logName)> openLog;
    // LDOLOOPRUNNING: true from the start of the walk to its end.
    std::function<void(bool)> walking;
    // The hourglass pointer on, then off again.
    std::function<void(bool)> hourglass;
};

enum class ExportEnd {
    NotStarted,  // a message box ended it before the walk (no destination, a table, the file)
    Complete,
    Stopped,  // the user closed the log window
    Failed,  // a write failed during or after the walk
};

ExportEnd runExport(ExportKind kind, const QString& destination, const ExportOptions& options,
                    const ExportSources& sources, const ExportHooks& hooks);

// Whether the destination field is emptied after a run that ended so.
bool emptiesDestination(ExportKind kind, ExportEnd end);

// The end line of a run: text 4113, two blanks, text 4112, hh:mm:ss, a blank, YYYYMMDD.
QString endLine();

// The staging folder of an exchange set inside its destination folder.
QString exchangeStagingFolder(const QString& folder);
// What a killed exchange-set run left in the folder: a complete staged set is moved into place, an
// incomplete one removed. Every exchange-set run does this first.
void recoverExchangeSet(const QString& folder);

}  // namespace kv::output
