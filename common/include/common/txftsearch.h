#pragma once
// TXFTSEARCH: one index file of numbered text entries, through the full-text engine's calls.
// It keeps the engine's handle and the value of its last call, supplies the engine's parameters
// and turns its numeric answers into logical ones.
//
// Beyond the engine's calls it keeps index failures apart from everything else, for callers that
// must not let a missing or broken index block or mis-report a table write:
//  - LASTFAILURE() says why the last call failed;
//  - an index that could not be kept in step with its table is marked stale (in the file where it
//    can be written, otherwise for the rest of this process); SETUP then fails with kErrStale and
//    searches give nothing until the index is rebuilt by CREATE;
//  - ADD(text, recno) and REPLACE(text, entry) keep entry n bound to record n after a failed
//    addition, by adding empty placeholder entries for the missing numbers.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

class TXFTSEARCH {
public:
    // SETUP on an index marked stale.
    static constexpr int kErrStale = -50;

    enum class Failure {
        None,  // the last call succeeded
        Refused,  // refused, but the index is still in step: entry already marked, not marked, no words, no entries
        Unavailable,  // the file is missing, not an index, damaged, or not open
        OutOfStep,  // a change could not be made: the index is marked stale
        Stale,  // a search on an index marked stale
    };

    explicit TXFTSEARCH(const QString& baseName);
    TXFTSEARCH(std::optional<QString> fileName, std::optional<int> bufferSize, std::optional<int> hashKeySize,
               std::optional<bool> caseSensitive, std::optional<int> filter, const QString& baseName);

    // Creates a new, empty index file and leaves it open; the caller tests HANDLE.
    void CREATE(std::optional<QString> fileName = {}, std::optional<int> bufferSize = {},
                std::optional<int> hashKeySize = {}, std::optional<bool> caseSensitive = {},
                std::optional<int> filter = {});
    bool OPEN(std::optional<QString> fileName = {}, std::optional<int> bufferSize = {},
              std::optional<int> openMode = {});
    bool CLOSE();
    // After CREATE: the new index written now under the engine's temporary name, so that CLOSE
    // only puts it in place; ABANDON ends the build leaving the old file as it is.
    bool WRITEBUILD();
    void ABANDON();

    // Texts as QString go to the index in Windows-1252; QByteArray texts are taken as they are.
    bool ADD(const QString& text);
    bool ADD(const QByteArray& text);
    // The text as entry recno, with placeholders for any missing entries before it.
    bool ADD(const QString& text, int recno);
    bool ADD(const QByteArray& text, int recno);
    bool REPLACE(const QString& text, int entry);
    bool REPLACE(const QByteArray& text, int entry);
    bool DELETE(int entry);
    bool UNDELETE(int entry);
    bool ISDELETED(int entry);

    // A non-empty text (QString or QByteArray) becomes the search text; anything else leaves none.
    void setTARGET(const QVariant& value);
    std::optional<QByteArray> TARGET() const { return target_; }
    bool SETUP();
    int NEXTREC();
    int CHECKERROR() { return errorNo_; }

    int ERRORNO() const { return errorNo_; }
    int HANDLE() const { return handle_; }
    bool CASESENSITIVE() const { return caseSensitive_; }
    QString FILENAME() const { return fileName_; }
    int BUFFERSIZE() const { return bufferSize_; }
    int HASHKEYSIZE() const { return hashKeySize_; }
    int FILTER() const { return filter_; }

    // True when the open index is known to be out of step with its table.
    bool STALE();
    // For a caller that skipped a change because it could not open the index: marks it stale.
    bool MARKSTALE();
    Failure LASTFAILURE() const { return failure_; }

private:
    bool result(int value, bool ok, bool isChange);
    bool add(const QByteArray& text, std::optional<int> recno);
    bool replace(const QByteArray& text, int entry);
    bool pad(int upTo);
    void markStale();
    QString openPath() const;

    int handle_ = -99;
    int errorNo_ = 0;
    QString fileName_;
    int bufferSize_ = 100;
    int hashKeySize_ = 2;
    bool caseSensitive_ = true;
    int filter_ = 1;
    std::optional<QByteArray> target_;
    QString path_;  // of the file last created or opened
    bool creating_ = false;  // the open handle came from CREATE
    Failure failure_ = Failure::None;
};
