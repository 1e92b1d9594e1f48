// The key texts of a rebuild made by worker threads, each on a read-only handle of its own, while
// this thread hands them to the index in record-number order. Only for a field key: its
// evaluation reads nothing but the record it is given.
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/searchserver.h"

namespace {

constexpr uint32_t kChunk = 2048;  // records per piece of work
constexpr uint32_t kParallelFrom = 8192;  // smaller tables are done in one thread
constexpr unsigned kMaxWorkers = 4;

}  // namespace

unsigned SEARCHSERVER::readerThreads(uint32_t count) {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned workers = cores > 1 ? std::clamp(cores - 1, 2u, kMaxWorkers) : 0u;
    return count < kParallelFrom || workers < 2 ? 0u : workers;
}

uint32_t SEARCHSERVER::inRecordOrder(uint32_t count, unsigned workers, const ReadChunk& read, const AddEntry& add) {
    struct Chunk {
        ChunkTexts out;
        bool done = false;
        bool failed = false;  // a record could not be read: the rest of the table is the caller's
    };
    const uint32_t chunks = (count + kChunk - 1) / kChunk;
    std::vector<Chunk> work(chunks);
    std::mutex m;
    std::condition_variable ready, room;
    uint32_t consumed = 0;  // chunks handed to the index so far
    bool stop = false;
    const uint32_t ahead = 2 * workers;  // how far the workers may run ahead of the index

    const auto run = [&](unsigned w) {
        for (uint32_t c = w; c < chunks; c += workers) {
            {
                std::unique_lock lock(m);
                room.wait(lock, [&] { return stop || c < consumed + ahead; });
                if (stop) return;
            }
            Chunk piece;
            const uint32_t first = c * kChunk + 1, last = std::min(count, first + kChunk - 1);
            piece.out.texts.reserve(last - first + 1);
            piece.failed = !read(w, first, last, piece.out);
            std::lock_guard lock(m);
            piece.done = true;
            work[c] = std::move(piece);
            ready.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(run, w);

    uint32_t next = 1;  // the next record to add
    for (uint32_t c = 0; c < chunks; ++c) {
        Chunk piece;
        {
            std::unique_lock lock(m);
            ready.wait(lock, [&] { return work[c].done; });
            piece = std::move(work[c]);
            ++consumed;
            room.notify_all();
        }
        const ChunkTexts& got = piece.out;
        for (std::size_t i = 0; i < got.texts.size(); ++i, ++next) add(next, got.texts[i], got.deleted[i] != 0);
        if (piece.failed) break;
    }
    {
        std::lock_guard lock(m);
        stop = true;
        room.notify_all();
    }
    for (std::thread& t : threads) t.join();
    return next;
}

bool SEARCHSERVER::keyTextsInParallel(uint32_t count, const AddEntry& add) {
    const unsigned workers = readerThreads(count);
    if (workers == 0 || keyFields_.isEmpty() || table().exclusive()) return false;
    keyText(table().currentView());  // field positions resolved before any worker reads them
    std::vector<std::unique_ptr<xb::Table>> handles;
    for (unsigned w = 0; w < workers; ++w) {
        xb::OpenOptions o;
        o.mode = xb::OpenMode::Shared;
        o.readOnly = true;
        auto t = std::make_unique<xb::Table>(table().path(), o);
        if (!t->used() || t->layout().recordLength() != table().layout().recordLength()) return false;
        handles.push_back(std::move(t));
    }
    std::vector<std::string> images(workers);
    const auto read = [&](unsigned w, uint32_t first, uint32_t last, ChunkTexts& out) {
        xb::Table& t = *handles[w];
        std::string& image = images[w];
        for (uint32_t n = first; n <= last; ++n) {
            try {
                if (!t.readRecord(n, image)) return false;
            } catch (const xb::Error&) {
                return false;
            }
            const xb::RecordView v{&t.layout(), image.data(), n, t.memoReader()};
            std::optional<QByteArray> text;
            try {
                text = keyText(v);
            } catch (const xb::Error&) {}
            out.texts.push_back(std::move(text));
            out.deleted.push_back(v.deleted() ? 1 : 0);
        }
        return true;
    };
    const uint32_t next = inRecordOrder(count, workers, read, add);
    // Whatever the workers could not read is tried once more here, on the server's own handle.
    if (next <= count) keyTextsHere(next, count, add);
    return true;
}
