// links: kv_fts
// Two ways in, chosen by the first byte:
//  even: the rest is an index file: it opens or is refused, and whatever opens answers searches,
//        changes and the thorough check without a crash;
//  odd:  the rest is a program of changes and searches on a new index, checked against a plain
//        model after every search (a mismatch aborts).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "fts/fts.h"
#include "tests/platform/fts/fts_model.h"
#include "xbase/codec.h"

namespace {

// A folder of this process's own, removed at exit (plain characters: no destructor runs first).
const char* folder() {
    static char dir[] = "/tmp/fuzz_fts_XXXXXX";
    // The static initialiser runs once per process, so there is one folder and one exit handler.
    // mkdtemp writes the final name into dir, which is static because the handler still needs it
    // at exit.
    static const bool made = [] {
        if (!mkdtemp(dir)) std::abort();
        std::atexit([] {
            // rmdir removes only an empty folder, so both index files have to go first.
            for (const char* name : {"/FILE.IA", "/PROGRAM.IA"}) unlink((std::string(dir) + name).c_str());
            rmdir(dir);
        });
        return true;
    }();
    (void)made;
    return dir;
}

void writeFile(const std::string& path, const uint8_t* data, std::size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (n) std::fwrite(data, 1, n, f);
    std::fclose(f);
}

void openAndUse(const uint8_t* data, std::size_t n) {
    const std::string path = std::string(folder()) + "/FILE.IA";
    unlink(path.c_str());
    writeFile(path, data, n);
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    if (h < 0) return;
    int32_t count = FtsNumRecs(h);
    FtsVerify(h);
    for (int32_t e = 1; e <= std::min(count, 8); ++e) FtsIsDelete(h, e);
    // Words cut from the input itself, so they meet what the file holds.
    std::string words;
    // The step spreads the samples over the whole input: 160 bytes give a step of 11 and 15
    // positions. Spaces and control bytes are skipped, and 12 characters are enough.
    for (std::size_t i = 0; i < n && words.size() < 12; i += 1 + n / 16)
        if (data[i] > 0x20) words += char(data[i]);
    // Taking the smaller value keeps substr(half) within the string when few characters were
    // found. "ABCDEFGH" is searched whole, as "AB" and as "ABCD EFGH".
    const std::size_t half = std::min<std::size_t>(4, words.size());
    for (const std::string& w : {words, words.substr(0, 2), words.substr(0, half) + " " + words.substr(half)}) {
        // Results are fetched only after a search that was accepted, and the limit ends the loop
        // even if a damaged index keeps returning entries.
        if (FtsSet(h, w.c_str()) == 1)
            for (int k = 0; k < 100000 && FtsNextRec(h) > 0; ++k) {}
    }
    if (count > 0) {
        FtsReplace(h, "REPLACED TEXT", 1);
        FtsDelete(h, count);
    }
    FtsAdd(h, "ADDED TEXT");
    FtsClose(h);
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Runs the input as a list of operations on the index and the model side by side. Entry numbers
// start at 1, while the model's vectors start at 0, hence the e - 1 throughout.
void runProgram(const uint8_t* data, std::size_t n) {
    const std::string path = std::string(folder()) + "/PROGRAM.IA";
    int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
    check(h >= 0);
    ftstest::Model model;
    std::size_t i = 0;
    auto text = [&](std::size_t maxLen) {
        std::string t;
        // One byte gives the length and one more each character: for text(6), a byte of 9 gives 9
        // % 7 = 2 characters. When the input runs out the text is just shorter, or empty.
        std::size_t len = i < n ? data[i++] % (maxLen + 1) : 0;
        static const char alphabet[] = "ABab C~\xe1\xc1";
        for (std::size_t k = 0; k < len && i < n; ++k) t += alphabet[data[i++] % (sizeof alphabet - 1)];
        return t;
    };
    while (i < n) {
        const uint8_t op = data[i++] % 8;
        const int32_t count = int32_t(model.texts.size());
        // With 3 entries a byte of 7 picks 7 % 3 + 1 = 2. On an empty index no byte is used and e
        // stays 1, an entry that does not exist, which case 2 relies on for its error.
        const int32_t e = count > 0 && i < n ? int32_t(data[i++] % uint32_t(count)) + 1 : 1;
        switch (op) {
            case 0:
            case 1: {
                std::string t = text(op == 0 ? 20 : 255);
                check(FtsAdd(h, t.c_str()) == count + 1);
                model.add(t);
                break;
            }
            case 2: {
                std::string t = text(20);
                check(FtsReplace(h, t.c_str(), e) == (count > 0 ? 1 : fts::kErrNoEntry));
                // Only the text changes in the model; the deletion flag stays, so a deleted entry
                // that is replaced remains deleted.
                if (count > 0) model.texts[std::size_t(e - 1)] = xb::upper(t);
                break;
            }
            case 3:
                if (count == 0) break;
                if (model.deleted[std::size_t(e - 1)]) check(FtsUnDelete(h, e) == 1);
                else check(FtsDelete(h, e) == 1);
                model.deleted[std::size_t(e - 1)] = !model.deleted[std::size_t(e - 1)];
                break;
            case 4:
                // The model is kept across the reopening, so later checks also prove that the
                // changes reached the file.
                check(FtsClose(h) == 1);
                h = FtsOpen(path.c_str(), 100, 0);
                check(h >= 0);
                break;
            default: {
                std::string w = text(6);
                int32_t r = FtsSet(h, w.c_str());
                // The order of these tests matters: on an empty index a blank search must report
                // kErrEmpty, not kErrNoWords.
                if (count == 0) {
                    check(r == fts::kErrEmpty);
                } else if (w.find_first_not_of(' ') == std::string::npos) {
                    check(r == fts::kErrNoWords);
                } else {
                    check(r == 1);
                    std::vector<int32_t> got;
                    for (int32_t x; (x = FtsNextRec(h)) > 0;) got.push_back(x);
                    // Comparing whole vectors checks the order of the results and any repeats, not
                    // just which entries were found.
                    check(got == model.search(w));
                }
            }
        }
        // Deleting only sets a flag in the model, so deleted entries still count here.
        check(FtsNumRecs(h) == int32_t(model.texts.size()));
    }
    check(FtsClose(h) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) runProgram(data + 1, size - 1);
    else openAndUse(data + 1, size - 1);
    return 0;
}
