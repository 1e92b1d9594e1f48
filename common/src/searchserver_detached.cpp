// The rebuild of a re-index: on a thread of its own, from the table's files read through
// descriptors of its own, while the re-index builds the table's tags on its exclusive handle.
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "common/searchserver.h"
#include "xbase/dbf.h"
#include "xbase/memo.h"
#include "xbase/table.h"

namespace {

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

    // One reader's own descriptors on the table's files.
    struct Reader {
        xb::File table, memo;
        std::unique_ptr<xb::DirectStorage> memoStore;
        std::unique_ptr<xb::MemoFile> memoFile;
        std::unique_ptr<FileMemoReader> memoReader;
        std::string images;
        std::exception_ptr failed;  // the read that stopped it
    };

    void open(Reader& r) const {
        std::string err;
        if (!r.table.open(dbf, false, false, &err)) throw xb::Error(err);
        if (fpt.empty()) return;
        // Without its memos the index would miss their words and still pass for complete.
        if (!r.memo.open(fpt, false, false, &err)) throw xb::Error(err);
        r.memoStore = std::make_unique<xb::DirectStorage>(r.memo);
        r.memoFile = std::make_unique<xb::MemoFile>(*r.memoStore, -1);
        r.memoFile->load();
        r.memoReader = std::make_unique<FileMemoReader>(*r.memoFile);
    }

    void body() {
        const unsigned workers = readerThreads(count);
        std::vector<Reader> readers(std::max(workers, 1u));
        for (Reader& r : readers) open(r);
        unsigned char head[32] = {};
        if (readers[0].table.readSome(0, head, sizeof head) != sizeof head)
            throw xb::Error(dbf + ": the header cannot be read");
        const uint64_t headerLength = head[8] | (unsigned(head[9]) << 8);
        const std::vector<std::size_t> positions = fieldPositions(fields, layout);
        const std::size_t length = layout.recordLength();
        const auto read = [&](unsigned w, uint32_t first, uint32_t last, ChunkTexts& out) {
            Reader& r = readers[w];
            const std::size_t n = last - first + 1;
            r.images.resize(n * length);
            std::size_t got = 0;
            try {
                got = r.table.readSome(headerLength + uint64_t(first - 1) * length, r.images.data(), r.images.size()) /
                      length;
            } catch (const xb::Error&) {
                r.failed = std::current_exception();
                return false;
            }
            for (std::size_t i = 0; i < got; ++i) {
                const xb::RecordView v{&layout, r.images.data() + i * length, uint32_t(first + i), r.memoReader.get()};
                std::optional<QByteArray> text;
                try {
                    text = fieldKeyText(positions, separator, v);
                } catch (const xb::Error&) {}
                out.texts.push_back(std::move(text));
                out.deleted.push_back(v.deleted() ? 1 : 0);
            }
            return got == n;  // as the server's own rebuild: the records that could be read
        };
        const auto add = [&](uint32_t n, const std::optional<QByteArray>& text, bool deleted) {
            addEntry(index(), n, text, deleted);
        };
        if (workers > 0) {
            if (inRecordOrder(count, workers, read, add) <= count)
                for (const Reader& r : readers)
                    if (r.failed) std::rethrow_exception(r.failed);
        } else {
            ChunkTexts all;
            read(0, 1, count, all);
            if (readers[0].failed) std::rethrow_exception(readers[0].failed);
            for (std::size_t i = 0; i < all.texts.size(); ++i) add(uint32_t(i + 1), all.texts[i], all.deleted[i] != 0);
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
