#pragma once
// SEARCHSERVER: a table server that keeps a full-text index of its table beside it (entry n for
// record n, through TXFTSEARCH) and answers word searches with record numbers. A subclass gives the
// text to index for a record (S_BLOCK, or S_SETFIELDKEY) in its PREINIT.
//
// Table writes come first: APPEND, COMMIT, DELETE, RECALL, REPLACE, ZAP and PACK always do the
// table operation and give its own result; keeping the index in step follows. An index that is
// missing, cannot be opened or is out of step when a change needs it is rebuilt there and then
// (from the stored records, without moving the server); one that cannot be rebuilt is remembered as
// out of step, and every search answers with no array until a later rebuild succeeds.
//
// A search reads the hits the index offers straight from the table, without moving the server: the
// record pointer stays where it was. With a field key the index's own texts settle the words (they
// are the records' key texts as last written through a server), so only the deleted flag and the
// scope, filter and order condition are read from the records; any other key, or an index whose
// entries do not match the records one for one, has every word checked on the record again.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/txftsearch.h"
#include "winlib/dbserver.h"

// The table server of the grid kit as the program derives from it; nothing of its own.
class KELBBSERVER : public BDBSERVER {
public:
    using BDBSERVER::BDBSERVER;

protected:
    KELBBSERVER() = default;
};

class SEARCHSERVER : public KELBBSERVER {
public:
    // The text to index for a record, as Windows-1252 bytes; given the server and the record (its
    // current record, or a candidate read during a search).
    using KeyExpression = std::function<QByteArray(const SEARCHSERVER&, const xb::RecordView&)>;
    // The five optional settings handed to the index object (none: its defaults).
    struct IndexSettings {
        std::optional<QString> fileName;
        std::optional<int> bufferSize, hashKeySize;
        std::optional<bool> caseSensitive;
        std::optional<int> filter;
    };
    static constexpr int kOutputRecnos = 0x10;

    ~SEARCHSERVER() override;

    KeyExpression S_BLOCK;
    int S_OUTPUTTYPE = 0;
    QString S_PATH;  // folder of the index file, ending in '/'; empty: the table's folder
    bool LOPENED = false;
    // Where callers keep the last result of S_FIND; the server neither reads nor writes it.
    std::optional<std::vector<int>> AFOUNDRECS;

    // The key as these fields of the record, each without trailing blanks and upper-cased, joined
    // by the separator. Sets S_BLOCK; a search then reads a candidate's fields only until every
    // word has been found.
    void S_SETFIELDKEY(const QStringList& fields, char separator);

    // Rebuilds the whole index in record-number order; leaves the server in record order at the
    // end of the table. False (with an error box when the file cannot be created) on failure.
    bool S_BUILD();
    // Record numbers of the records that hold every word, in the engine's order; an empty array
    // when none does; no array for an empty text, when the index is missing, unreadable or out
    // of step, and when the search fails on the way.
    std::optional<std::vector<int>> S_FIND(const QString& text);
    bool S_ADDKEY();
    bool S_DELETEKEY();
    bool S_REPLACEKEY();
    bool S_OPEN();
    bool S_CLOSE();
    // Opens the index for a run of changes as the first change would (one missing, out of step or
    // stale is rebuilt first), so that the run opens it once; S_CLOSE ends the run.
    bool S_OPENFORCHANGES();
    static QString S_SINGLESPACES(QString text);
    // Whether the current record is a hit for the search text, given its index text.
    bool S_VERIFYIT(const QString& searchText, const QByteArray& indexText);
    bool S_PACK();
    // S_BLOCK on the current record.
    QByteArray S_KEYTEXT() const;

    bool APPEND(bool releaseLocks = false) override;
    bool COMMIT() override;
    bool DELETE() override;
    bool RECALL() override;
    bool REPLACE(const QString& field, const QVariant& value) override;
    bool ZAP() override;
    bool PACK() override;

    // The rebuild for a re-index that holds the table to itself, beside the re-index's own work:
    // start() takes the records as they are then and goes on on a thread of its own, reading
    // them through descriptors of its own and writing the new index under the engine's temporary
    // name; finish() waits for it and puts the file in place as the end of S_BUILD does; a build
    // broken off is abandoned there and its exception thrown again. abandon() leaves the old file
    // as it is. When the new file cannot be created, start() does not start (S_BUILD then tries
    // again and reports it). The table must not change between start() and finish().
    class DetachedBuild {
    public:
        DetachedBuild(const QStringList& fields, char separator);
        ~DetachedBuild();
        DetachedBuild(const DetachedBuild&) = delete;
        DetachedBuild& operator=(const DetachedBuild&) = delete;
        void start(xb::Table& table);
        bool started() const;
        bool finish();
        void abandon();

    private:
        struct Run;
        std::unique_ptr<Run> run_;
    };

    TXFTSEARCH& indexObject() { return *index_; }
    // Whether the index of this table is known to be out of step in this process.
    bool indexOutOfStep() const;

protected:
    SEARCHSERVER();
    IndexSettings S_INDEXSETTINGS;  // set by a subclass before INIT, as S_BLOCK

    void OPENTABLE(const QString& file, bool shared, bool readOnly, const QVariant& driver) override;

private:
    struct Checks;
    struct Words;
    QByteArray keyText(const xb::RecordView& v) const;
    static std::vector<std::size_t> fieldPositions(const QStringList& fields, const xb::RecordLayout& layout);
    static QByteArray fieldKeyText(const std::vector<std::size_t>& positions, char separator, const xb::RecordView& v);
    static void addEntry(TXFTSEARCH& index, uint32_t n, const std::optional<QByteArray>& text, bool deleted);
    static void noteInStep(const QString& indexPath, bool inStep);
    static QString indexBase(const QString& base);
    Words searchWords(const QByteArray& search) const;
    bool matches(const Words& words, const xb::RecordView& v, const QByteArray* indexText);
    bool wordsOccur(const std::vector<std::string>& words, const xb::RecordView& v, const QByteArray* indexText) const;
    bool inChecks(const xb::RecordView& v);
    void prepareChecks();
    bool build(bool fromUser);
    using AddEntry = std::function<void(uint32_t recno, const std::optional<QByteArray>& text, bool deleted)>;
    bool keyTextsInParallel(uint32_t count, const AddEntry& add);
    // The key texts and deleted flags of records first to last as one worker read them.
    struct ChunkTexts {
        std::vector<std::optional<QByteArray>> texts;
        std::vector<char> deleted;
    };
    // Reads records first..last on worker w into the chunk; false when one could not be read.
    using ReadChunk = std::function<bool(unsigned w, uint32_t first, uint32_t last, ChunkTexts& out)>;
    // Worker threads for a rebuild of count records; 0: one thread does it.
    static unsigned readerThreads(uint32_t count);
    // The chunks of records 1..count read by the workers and handed to add in record-number order,
    // up to the first chunk that could not be read whole; the first record not handed over.
    static uint32_t inRecordOrder(uint32_t count, unsigned workers, const ReadChunk& read, const AddEntry& add);
    void keyTextsHere(uint32_t first, uint32_t last, const AddEntry& add);
    bool openForChange(bool& opened);
    void markOutOfStep();
    QString indexPath() const;
    bool onRecord();

    std::unique_ptr<TXFTSEARCH> index_;
    QStringList keyFields_;
    char keySeparator_ = '~';
    mutable std::vector<std::size_t> keyPositions_;  // resolved on first use
    std::unique_ptr<Checks> checks_;
};
