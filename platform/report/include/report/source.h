#pragma once
// What a report reads: one record per cave, in the print selection's order, read only when its page
// is laid out. The tables behind it are the program's (output/ gives the source); the runtime knows
// fields only by name.
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace report {

struct Link {
    QString description, date, author;
    QString file;  // absolute native path, empty when none
    QString shown;  // the stored path and name as text rows show it
    bool web = false;
};

struct Record {
    // Field values as shown: trimmed texts, numbers as stored, dates in the short date form; a code
    // field's description under its name + ".DESC", the status text under "CASTATUS.DESC".
    QHash<QString, QString> values;
    std::vector<Link> images, surveys, documents;
    QString value(const QString& name) const { return values.value(name); }
};

// Where the run reads from: the folders as the kit got them (or from RRW.INI) and the parameters.
struct RunSettings {
    QString masterTable;  // the print selection's path
    QString dataDir;  // the table folder, without quotes
    QString imageDir;
    QString language;  // PARM4, the language library's file name
    QString programDir;  // PARM3
};

class Source {
public:
    virtual ~Source() = default;
    // False with the reason when a table does not open.
    virtual bool open(const RunSettings& settings, QString* error) = 0;
    // Records of the print selection (an upper bound of the caves printed).
    virtual int count() const = 0;
    // The next cave, skipping those deleted or missing; false at the end.
    virtual bool next(Record* record) = 0;
    // Goes back before the first cave (a second pass).
    virtual void rewind() = 0;
    // The caption text of that number in the run's language.
    virtual QString caption(int number) const = 0;
};

using SourceFactory = std::function<std::unique_ptr<Source>()>;
// The program registers its source at start; without one every run fails with 'F'.
void setSourceFactory(SourceFactory factory);
std::unique_ptr<Source> makeSource();

}  // namespace report
