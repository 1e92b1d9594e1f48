#pragma once
// The import's journal: before each record it appends to a live table, and before each record it
// marks deleted, one line naming the table and the record, so that a run that fails or is killed
// can be undone record by record. An appended record is named with one of its fields and the
// value written there, so that a record another program appended under the same number is never
// taken for ours.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/fileio.h"

namespace kv::import {

struct JournalEntry {
    bool appended = true;  // false: the run marked it deleted
    std::string table;  // bare name in the table folder, upper case
    uint32_t recno = 0;
    std::string field;  // appended: the field that tells it ours
    std::string value;  // ... and the bytes written there (trailing blanks trimmed)
};

class Journal {
public:
    // Creates the file (replacing none: a journal left behind is recovered before a run starts),
    // writes and syncs its first line. Throws xb::Error.
    void open(const QString& path);
    void appended(std::string_view table, uint32_t recno, std::string_view field, std::string_view value);
    void deleted(std::string_view table, uint32_t recno);
    // From hold() to flush() the lines wait and go to the file in one write; the caller flushes
    // before the first write they cover. Lines still waiting at close() covered nothing written.
    void hold() { holding_ = true; }
    void flush();
    // Syncs what was written since the last sync.
    void sync();
    // Closes and removes the file (synced with its folder's entry). Throws xb::Error.
    void remove();
    void close();
    bool isOpen() const { return file_.isOpen(); }

    // The entries of a journal file; complete lines only. False when the file is not a journal.
    static bool read(const QString& path, std::vector<JournalEntry>& entries);

private:
    void write(std::string_view line);
    void lineDone();
    xb::File file_;
    uint64_t size_ = 0;
    int sinceSync_ = 0;
    std::string waiting_;  // lines not yet written
    int waitingLines_ = 0;
    bool holding_ = false;
    QString path_;
};

// Undoes the entries in the tables of the table layer's default folder: appended records marked
// deleted, deleted ones recalled, then every table named re-indexed. False with why when a table
// could not be opened or written.
bool undoEntries(const std::vector<JournalEntry>& entries, QString* why);

}  // namespace kv::import
