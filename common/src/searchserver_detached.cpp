// The rebuild of a re-index: on a thread of its own, from the table's files read through
// descriptors of its own, while the re-index builds the table's tags on its exclusive handle.
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <system_error>
#include <thread>

#include "common/searchserver.h"
#include "xbase/dbf.h"
#include "xbase/memo.h"
#include "xbase/table.h"

namespace {

constexpr uint32_t kRecordsPerRead = 1024;

class FileMemoReader : public xb::MemoReader {
public:
    explicit FileMemoReader(xb::MemoFile& memo) : memo_(memo) {}
    std::string readMemo(std::string_view pointerField) const override {
        const std::optional<uint32_t> block = xb::decodeMemoPointer(pointerField);
        if (!block) throw xb::MemoError("the memo pointer \"" + std::string(pointerField) + "\" is no block number");
        return *block == 0 ? std::string() : memo_.read(*block);
    }

private:
    xb::MemoFile& memo_;
};

}  // namespace

struct SEARCHSERVER::DetachedBuild::Run {
    QString path;
    std::unique_ptr<TXFTSEARCH> made;
    QStringList fields;
    char separator;
    std::string dbf, fpt;
    uint32_t count = 0;
    xb::RecordLayout layout;
    std::thread thread;
    std::exception_ptr broken;

    Run(const QStringList& f, char s) : fields(f), separator(s) {}
    TXFTSEARCH& index() { return *made; }

    void body() {
        xb::File table, memo;
        std::string err;
        if (!table.open(dbf, false, false, &err)) throw xb::Error(err);
        unsigned char head[32] = {};
        if (table.readSome(0, head, sizeof head) != sizeof head) throw xb::Error(dbf + ": the header cannot be read");
        const uint64_t headerLength = head[8] | (unsigned(head[9]) << 8);
        std::unique_ptr<xb::DirectStorage> memoStore;
        std::unique_ptr<xb::MemoFile> memoFile;
        std::unique_ptr<FileMemoReader> reader;
        if (!fpt.empty()) {
            // Without its memos the index would miss their words and still pass for complete.
            if (!memo.open(fpt, false, false, &err)) throw xb::Error(err);
            memoStore = std::make_unique<xb::DirectStorage>(memo);
            memoFile = std::make_unique<xb::MemoFile>(*memoStore, -1);
            memoFile->load();
            reader = std::make_unique<FileMemoReader>(*memoFile);
        }
        const std::vector<std::size_t> positions = fieldPositions(fields, layout);
        const std::size_t length = layout.recordLength();
        std::string images;
        for (uint32_t first = 1; first <= count; first += kRecordsPerRead) {
            const uint32_t n = std::min(kRecordsPerRead, count - first + 1);
            images.resize(std::size_t(n) * length);
            const std::size_t got =
                table.readSome(headerLength + uint64_t(first - 1) * length, images.data(), images.size()) / length;
            for (uint32_t i = 0; i < got; ++i) {
                const xb::RecordView v{&layout, images.data() + std::size_t(i) * length, first + i, reader.get()};
                std::optional<QByteArray> text;
                try {
                    text = fieldKeyText(positions, separator, v);
                } catch (const xb::Error&) {}
                addEntry(index(), first + i, text, v.deleted());
            }
            if (got < n) break;  // as the server's own rebuild: the records that could be read
        }
        index().WRITEBUILD();  // when it fails, the close writes it again
    }
};

SEARCHSERVER::DetachedBuild::DetachedBuild(const QStringList& fields, char separator)
    : run_(std::make_unique<Run>(fields, separator)) {}

SEARCHSERVER::DetachedBuild::~DetachedBuild() { abandon(); }

void SEARCHSERVER::DetachedBuild::start(xb::Table& table) {
    Run& r = *run_;
    try {
        table.commit();  // what the handle holds in its cache reaches the files the thread reads
    } catch (const std::exception&) {
        return;  // not started: the server's own rebuild follows the tags
    }
    r.dbf = table.path();
    r.fpt = table.memoPath();
    r.count = table.recCount();
    r.layout = table.layout();
    // Beside the table under its name, as a server on it names the file.
    const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(r.dbf)));
    r.made = std::make_unique<TXFTSEARCH>(indexBase(file.absolutePath() + u'/' + file.completeBaseName()));
    r.path = QFileInfo(r.made->FILENAME()).absoluteFilePath();
    r.made->CREATE();
    if (r.made->HANDLE() < 0) {
        r.made.reset();  // not started: the server's rebuild tries again, and says so when it cannot
        return;
    }
    try {
        r.thread = std::thread([&r] {
            try {
                r.body();
            } catch (...) {
                r.broken = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        r.made->ABANDON();  // not started: no thread to be had, the server's rebuild follows the tags
        r.made.reset();
    }
}

bool SEARCHSERVER::DetachedBuild::started() const { return run_->made != nullptr; }

bool SEARCHSERVER::DetachedBuild::finish() {
    Run& r = *run_;
    if (!r.made) return false;
    if (r.thread.joinable()) r.thread.join();
    if (r.broken) {
        // Broken off: the old file stays as it is, for the caller's own rebuild.
        abandon();
        std::rethrow_exception(std::exchange(r.broken, nullptr));
    }
    std::unique_ptr<TXFTSEARCH> index = std::move(r.made);
    const bool ok = index->CLOSE();
    noteInStep(r.path, ok);
    return ok;
}

void SEARCHSERVER::DetachedBuild::abandon() {
    Run& r = *run_;
    if (r.thread.joinable()) r.thread.join();
    if (r.made) r.made->ABANDON();
    r.made.reset();
}
