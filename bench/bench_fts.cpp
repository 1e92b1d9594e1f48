// links: kv_fts
// The full-text index over a cave table of 100,000 caves with about 1.5 KB of text each: build,
// size, and searches of a 4-letter word, a 2-letter word and three words.
//   build/benchmarks/bench_fts [--caves=N] [--keep] [google benchmark flags]
// --keep leaves the index file in place for a look afterwards.
// Afterwards the file is read back: its own verification, the entry count, and searches whose hits
// must be exactly the texts that hold the words; a difference makes the program fail.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fts/fts.h"
#include "xbase/codec.h"

namespace {

namespace fs = std::filesystem;

// Cave-like key texts: 32 fields joined by "~", upper-cased as the cave table gives them.
class CaveTexts {
public:
    // All draws come from rng_, so it is seeded in the initializer list, before makeVocabulary
    // takes its first number from it.
    explicit CaveTexts(uint64_t seed) : rng_(seed) { makeVocabulary(); }

    // A field whose draw fails still gets its "~", so the fields keep their positions. The second
    // field is the cave number: verifyIndex cuts it out between the first and second "~", which
    // works because none of the words used for the name holds a "~".
    std::string next(int n) {
        std::string t;
        t.reserve(1700);
        t += name();  // CANAME
        t += "~" + pick(kPrefixes) + "-" + std::to_string(n);  // CANUMBER
        // Filled for one cave in three, with a number from 1 to 999 and a suffix; two of the six
        // suffixes are empty, so a third of these numbers stand alone.
        t += "~" + (coin(3) ? std::to_string(num(1, 999)) + pick(kLetters) : std::string());
        t += "~" + (coin(8) ? std::to_string(num(1, 99)) : std::string());
        t += "~" + pick(kProvinces);  // CAPROVDEP
        t += "~" + locality();  // CALOCAL
        t += "~" + (coin(2) ? "SISTEMA " + pseudo(1, 2) : std::string());
        t += "~" + pick(kAreas) + "~" + "Z" + std::to_string(num(1, 40));
        t += "~" + std::to_string(num(10, 99)) + "-" + std::to_string(num(1, 9)) + "~" +
             (coin(3) ? "CORRIENTE DE AIRE" : "");
        t += "~" + (coin(2) ? words(6, 20) : std::string());  // CAWORKDESC
        t += "~" + pick(kClubs) + "~" + pick(kSurnames) + ", " + pick(kSurnames) + "~" +
             std::to_string(num(1000, 99999));
        t += "~" + (coin(3) ? name() : std::string());  // CANAMESYN
        t += "~MACIZO " + pseudo(1, 2);
        t += "~" + (coin(2) ? words(4, 12) : std::string());
        t += "~" + words(15, 45);  // CAHISTORY
        t += "~" + words(15, 50);  // CADESCPOS
        t += "~" + words(50, 120);  // CADESCRIP
        t += "~" + (coin(2) ? words(5, 20) : std::string());
        t += "~" + (coin(3) ? std::string("GPS ") + std::to_string(num(1, 9)) : "");
        t += "~" + pick(kSurnames) + " " + std::to_string(num(1950, 2024)) + ". " + words(3, 10);
        // Twelve more optional fields, each filled one time in four, so about three of them hold
        // words in an average text.
        for (int k = 0; k < 12; ++k) t += "~" + (coin(4) ? words(3, 12) : std::string());
        return t;
    }

private:
    static inline const std::vector<std::string> kPrefixes = {"E", "AT", "S", "CT", "GF", "P", "V"};
    static inline const std::vector<std::string> kLetters = {"", "", "A", "B", "BIS", "C"};
    // Repeated entries are weights: CUEVA stands three times among the twenty and is drawn for
    // about 15% of the names, GROTTE twice for 10%.
    static inline const std::vector<std::string> kKinds = {
        "CUEVA", "SIMA", "TORCA",    "POZO",      "CUEVA",      "GROTTE", "GOUFFRE", "AVEN",   "TROU",    "CAVE",
        "POT",   "HOLE", "SUMIDERO", "SURGENCIA", "RESURGENCE", "ABRIGO", "CUEVA",   "GROTTE", "CAVERNE", "SWALLET"};
    static inline const std::vector<std::string> kJoins = {"DE LA", "DEL", "DE LAS", "DE LOS", "DE",   "DU",
                                                           "DE LA", "DES", "OF THE", "",       "D'EN", "DEL"};
    static inline const std::vector<std::string> kNamed = {
        "SALAS",       "AGUA",     "VIENTO", "MORO",  "PEÑA",  "COVANEGRA", "FUENTE", "RIO",    "OSOS",
        "MURCIELAGOS", "HAYA",     "PIERRE", "LOUP",  "FÉE",   "CHÂTEAU",   "MOULIN", "DIABLE", "BOIS",
        "VACHE",       "WIND",     "BEAR",   "ABBEY", "GIANT", "HOYO",      "CUBERA", "COTERO", "LLOBU",
        "CABRA",       "PORTILLO", "GÜERU",  "MAZO",  "ARENA", "CORRAL",    "MOLINO"};
    static inline const std::vector<std::string> kProvinces = {
        "CANTABRIA", "ASTURIAS", "BURGOS",        "NAVARRA",    "HUESCA", "LLEIDA", "GRANADA",
        "MÁLAGA",    "ARIÈGE",   "HAUTE-GARONNE", "DOUBS",      "JURA",   "ISÈRE",  "SAVOIE",
        "LOT",       "HÉRAULT",  "YORKSHIRE",     "DERBYSHIRE", "CLARE"};
    static inline const std::vector<std::string> kAreas = {
        "PICOS DE EUROPA", "ALTO ASÓN", "MATIENZO", "VERCORS", "CHARTREUSE", "CAUSSES", "MENDIP", "ARBAS", "LARRA"};
    static inline const std::vector<std::string> kClubs = {
        "G.E. ESPELEO", "S.C. DIJON", "SECJA", "ULSA", "CAF", "GEMA", "S.S.S. PARIS", "CES ALFA", "GES MONTAÑA"};
    static inline const std::vector<std::string> kSurnames = {
        "GARCÍA", "FERNÁNDEZ", "LÓPEZ",  "MARTÍNEZ", "SÁNCHEZ",  "PÉREZ",     "GÓMEZ",
        "RUIZ",   "DUPONT",    "MARTIN", "BERNARD",  "DURAND",   "LEFÈVRE",   "SMITH",
        "JONES",  "TAYLOR",    "BROWN",  "CORRIN",   "QUINTANA", "ECHEVARRÍA"};
    // The order matters, since makeVocabulary puts these first and gives the lowest positions the
    // greatest weight: LA at position 0 is the commonest word, SALA at position 15 is much rarer.
    // A word listed twice, such as SUR or PASSAGE, has the weight of both places.
    static inline const std::vector<std::string> kWords = {
        // Spanish
        "LA", "DE", "EL", "Y", "EN", "LOS", "LAS", "UNA", "UN", "SE", "POR", "CON", "QUE", "DEL", "AL", "SALA",
        "GALERÍA", "POZO", "RAMPA", "METROS", "ENTRADA", "BOCA", "ESTRECHA", "AMPLIA", "CONTINÚA", "HACIA", "FONDO",
        "TECHO", "SUELO", "BLOQUES", "BARRO", "ARENA", "COLADAS", "ESTALACTITAS", "ESTALAGMITAS", "CORRIENTE", "AGUA",
        "SIFÓN", "LAGO", "RÍO", "MEANDRO", "DESTREPE", "ESCALADA", "CUERDA", "ANCLAJE", "TOPOGRAFÍA", "EXPLORACIÓN",
        "CAMPAÑA", "DERECHA", "IZQUIERDA", "NORTE", "SUR", "ESTE", "OESTE", "PEQUEÑA", "GRANDE", "CAOS", "CHIMENEA",
        "PASO", "GATERA", "LAMINADOR", "DIACLASA", "FÓSIL", "ACTIVO", "CAMINO", "PISTA", "PRADO", "BOSQUE", "HAYEDO",
        "LADERA", "DOLINA", "CABAÑA", "BARRANCO", "DESDE",
        // French
        "LE", "LES", "DES", "ET", "UNE", "DANS", "SUR", "PUITS", "SALLE", "GALERIE", "MÈTRES", "ENTRÉE", "ÉTROITURE",
        "MÉANDRE", "CONCRÉTIONS", "ÉBOULIS", "ARGILE", "RIVIÈRE", "SIPHON", "LAC", "RESSAUT", "CHEMINÉE", "PLAFOND",
        "DÉSOBSTRUCTION", "TOPOGRAPHIE", "SENTIER", "FORÊT", "VERS", "AVAL", "AMONT", "COURANT", "AIR", "FRAIS",
        "PASSAGE", "BAS", "HAUT", "PALIER", "CORDE", "AMARRAGE", "SPIT",
        // English
        "THE", "AND", "OF", "TO", "A", "IN", "PASSAGE", "CHAMBER", "SHAFT", "CRAWL", "SQUEEZE", "STREAM", "SUMP",
        "BOULDER", "CHOKE", "PITCH", "LADDER", "ROPE", "CALCITE", "FORMATIONS", "MUD", "DRAUGHT", "SURVEY", "DIG",
        "EXTENSION", "UPSTREAM", "DOWNSTREAM", "ENTRANCE", "FOOTPATH", "FIELD", "WALL"};

    // Both ends are included, and lo must not exceed hi.
    int num(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // True once in oneIn draws on average: coin(3) for a third, coin(12) for a twelfth.
    bool coin(int oneIn) { return num(1, oneIn) == 1; }
    // The list must not be empty, or the upper bound would be -1. The result refers into the list
    // itself, so it stays valid as long as the list does.
    const std::string& pick(const std::vector<std::string>& v) { return v[std::size_t(num(0, int(v.size()) - 1))]; }
    // The words above first, then a long tail of made-up ones, drawn with Zipf's law as real prose.
    void makeVocabulary() {
        // The literal bounds of the draws below follow from the sizes of these tables: 41 onsets
        // (0 to 40), 24 vowels (0 to 23) and 16 codas (0 to 15). An entry added or removed needs
        // its bound changed too.
        static const char* onsets[] = {"",   "B",  "C",  "D",  "F",  "G",  "H",  "J",  "K",  "L",  "M",
                                       "N",  "P",  "QU", "R",  "S",  "T",  "V",  "W",  "X",  "Y",  "Z",
                                       "BR", "CR", "DR", "GR", "PR", "TR", "BL", "CL", "FL", "PL", "CH",
                                       "LL", "SH", "TH", "ST", "SP", "Ñ",  "GU", "RR"};
        static const char* vowels[] = {"A",  "E", "I", "O", "U", "A", "E", "O", "AI", "EU", "OU", "IE",
                                       "UE", "É", "È", "Á", "Ó", "Í", "Ú", "Â", "Ô",  "Y",  "EA", "OO"};
        static const char* codas[] = {"", "", "", "N", "S", "R", "L", "T", "M", "X", "Z", "D", "NT", "RT", "ST", "CK"};
        vocab_ = kWords;
        // Made-up words are not checked for repeats; one that comes up twice simply holds two
        // ranks and is drawn a little more often.
        while (vocab_.size() < 20000) {
            std::string w;
            int syl = num(1, 4);
            // One to four syllables of onset and vowel, then a single coda closes the word.
            for (int i = 0; i < syl; ++i) w += std::string(onsets[num(0, 40)]) + vowels[num(0, 23)];
            w += codas[num(0, 15)];
            vocab_.push_back(w);
        }
        std::vector<double> weights;
        // Rank r weighs 1/(r+2): 0.5 for LA, 0.33 for DE, 1/17 for SALA, 1/20001 for the last. The
        // distribution divides by their sum, about 9.5 for 20,000 words, so LA makes up some 5% of
        // the draws.
        for (std::size_t r = 0; r < vocab_.size(); ++r) weights.push_back(1.0 / double(r + 2));
        zipf_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }
    const std::string& word() { return vocab_[zipf_(rng_)]; }
    // Draws evenly from the made-up words only, by starting behind the last of kWords, and joins
    // them without a space. One word has at most 4 * (2 + 2) + 2 = 18 bytes and always fits; the
    // limit only shortens pairs.
    std::string pseudo(int lo, int hi) {
        std::string s;
        int n = num(lo, hi);
        for (int i = 0; i < n; ++i) s += vocab_[std::size_t(num(int(kWords.size()), int(vocab_.size()) - 1))];
        return s.substr(0, 18);
    }
    std::string name() {
        std::string s = pick(kKinds);
        const std::string& j = pick(kJoins);
        // One of the joins is empty; skipping it avoids two spaces in a row.
        if (!j.empty()) s += " " + j;
        s += " " + (coin(2) ? pick(kNamed) : pseudo(1, 2));
        if (coin(6)) s += " " + std::to_string(num(1, 12));
        return s;
    }
    std::string locality() {
        return coin(3) ? "SAN " + pseudo(1, 2) : pseudo(1, 2) + (coin(3) ? " DE " + pseudo(1, 2) : "");
    }
    // Running text of lo to hi items. The first has no separator before it; later ones follow a
    // space or, one time in twelve, a full stop and a space.
    std::string words(int lo, int hi) {
        std::string s;
        int n = num(lo, hi);
        for (int i = 0; i < n; ++i) {
            if (i) s += coin(12) ? ". " : " ";
            // The second draw is only made when the first fails: 4% plain numbers, 1/60 of the
            // remaining 96% (1.6%) coordinates, and about 94% vocabulary words.
            s += coin(25)   ? std::to_string(num(2, 3500))
                 : coin(60) ? "X=" + std::to_string(num(100000, 999999))
                            : word();
        }
        return s;
    }

    // One generator serves every draw, so a draw added or removed anywhere changes all the text
    // that follows it, and with it the hit counts of the searches.
    std::mt19937_64 rng_;
    std::vector<std::string> vocab_;
    std::discrete_distribution<std::size_t> zipf_;
};

// UTF-8 literals above; the index takes Windows-1252 bytes.
std::string toCp1252(const std::string& s) { return xb::utf8ToCp1252(s); }

// Set by --caves before any text is made, and fixed from then on: the replace cycle and the
// verification both take it as the number of entries.
int gCaves = 100000;
// The text of entry e is at e - 1. The list stays unchanged after makeTexts, because BM_Replace
// writes these texts back and verifyIndex works out the expected hits from them.
std::vector<std::string> gTexts;
// Bytes after conversion to Windows-1252, thus the size of what the index is given; accented
// letters count one byte here, not two.
std::size_t gTextBytes = 0;
fs::path gDir;
std::string gPath;

void makeTexts() {
    // The fixed seed makes repeated runs of the same program index the same texts, so their times
    // and hit counts can be compared.
    CaveTexts gen(20240601);
    gTexts.reserve(std::size_t(gCaves));
    // Counts from 1 so that the number within a cave's text equals the entry number expected for
    // it.
    for (int i = 1; i <= gCaves; ++i) {
        gTexts.push_back(toCp1252(gen.next(i)));
        gTextBytes += gTexts.back().size();
    }
}

// Results of the latest buildIndex, handed to BM_Build through these globals.
double gAddSeconds = 0, gCloseSeconds = 0;

// Runs once from main and again for each iteration of the build benchmark, always on the same
// path. The verification expects exactly gCaves entries afterwards, so each create has to start
// from an empty index. A failure aborts, since every later measurement needs the file.
void buildIndex() {
    using Clock = std::chrono::steady_clock;
    // Taken before the create, whose time therefore counts as part of the adding.
    auto t0 = Clock::now();
    int32_t h = FtsCreate(gPath.c_str(), 100, 2, 1, 1);
    if (h < 0) std::abort();
    for (const std::string& t : gTexts)
        if (FtsAdd(h, t.c_str()) < 1) std::abort();
    auto t1 = Clock::now();
    if (FtsClose(h) != 1) std::abort();
    auto t2 = Clock::now();
    gAddSeconds = std::chrono::duration<double>(t1 - t0).count();
    gCloseSeconds = std::chrono::duration<double>(t2 - t1).count();
}

// Create, one addition per cave, close (which writes the file).
void BM_Build(benchmark::State& state) {
    double add = 0, close = 0;
    for (auto _ : state) {
        buildIndex();
        add += gAddSeconds;
        close += gCloseSeconds;
    }
    // Averages per build; the benchmark's own time is the sum of both parts.
    state.counters["add_s"] = add / double(state.iterations());
    state.counters["close_s"] = close / double(state.iterations());
    // The size is read after the last close, when the file has been written.
    struct stat st;
    stat(gPath.c_str(), &st);
    state.counters["caves"] = double(gCaves);
    state.counters["text_MB"] = double(gTextBytes) / 1e6;
    state.counters["file_MB"] = double(st.st_size) / 1e6;
    // Index bytes per byte of text: 0.5 would mean an index half as large as the texts.
    state.counters["file/text"] = double(st.st_size) / double(gTextBytes);
}

// One search on an open handle, as the engine sees it.
void search(benchmark::State& state, const char* words) {
    // Opened ahead of the timed loop, so an iteration covers only setting the search and reading
    // its hits.
    int32_t h = FtsOpen(gPath.c_str(), 100, 0);
    if (h < 0) std::abort();
    int hits = 0;
    for (auto _ : state) {
        if (FtsSet(h, words) != 1) std::abort();
        // Reset in every iteration, so the counter reports the hits of one search and not their
        // sum.
        hits = 0;
        while (FtsNextRec(h) > 0) ++hits;
    }
    state.counters["hits"] = hits;
    FtsClose(h);
}

// The pattern of the search server: open, search, read the hits, close.
void openSearchClose(benchmark::State& state, const char* words) {
    for (auto _ : state) {
        int32_t h = FtsOpen(gPath.c_str(), 100, 0);
        if (h < 0 || FtsSet(h, words) != 1) std::abort();
        // The hits are read to the end but not counted, as fetching them is part of the cost
        // measured.
        while (FtsNextRec(h) > 0) {}
        FtsClose(h);
    }
}

// A committed change: open, replace one entry's text, close (the log is synced every time).
void BM_Replace(benchmark::State& state) {
    int32_t e = 1;
    for (auto _ : state) {
        int32_t h = FtsOpen(gPath.c_str(), 100, 0);
        if (h < 0 || FtsReplace(h, gTexts[std::size_t(e - 1)].c_str(), e) != 1) std::abort();
        FtsClose(h);
        // Walks through all entries and starts over: with 100,000 caves, 99,999 is followed by
        // 100,000 and that by 0 + 1 = 1.
        e = e % gCaves + 1;
    }
}

// The index as the benchmarks left it (a replace rewrites an entry with its own text), against
// the texts added: a search offers exactly the entries holding every word.
bool verifyIndex() {
    // Faults are collected so that one run reports them all. Only a failed open returns at once,
    // as every other check needs the handle.
    std::vector<std::string> faults;
    const int32_t h = FtsOpen(gPath.c_str(), 100, fts::kOpenReadOnly);
    if (h < 0) {
        std::fprintf(stderr, "VERIFICATION FAILED: the index does not open (%d)\n", h);
        return false;
    }
    if (FtsVerify(h) != 1) faults.push_back("the file fails its own verification");
    if (FtsNumRecs(h) != gCaves)
        faults.push_back(std::to_string(FtsNumRecs(h)) + " entries, " + std::to_string(gCaves) + " added");
    // A rare word, three words, and the cave number of the middle entry (one hit).
    const std::string& middle = gTexts[std::size_t(gCaves / 2)];
    // With 100,000 caves the middle text is at index 50,000, entry 50,001, and the part cut out
    // looks like "AT-50001".
    const std::size_t from = middle.find('~') + 1;
    std::vector<std::string> queries = {toCp1252("MAZO"), toCp1252("RIVIÈRE SIPHON AMONT"),
                                        middle.substr(from, middle.find('~', from) - from)};
    std::size_t hitsTotal = 0;
    for (const std::string& q : queries) {
        std::vector<std::string> words;
        // Splits at spaces. Without a further space b is the length of the query, so a ends one
        // past it and the loop stops: for "MAZO" b is 4 and a becomes 5. An empty stretch between
        // two spaces gives no word.
        for (std::size_t a = 0, b; a < q.size(); a = b + 1) {
            b = std::min(q.find(' ', a), q.size());
            if (b > a) words.push_back(q.substr(a, b - a));
        }
        std::vector<int32_t> want, got;
        // The expected hits come from a plain scan of every text, without the index. A word counts
        // wherever its bytes occur, also inside a longer word: MAZO is held by a text with MAZOS.
        for (std::size_t i = 0; i < gTexts.size(); ++i) {
            bool all = true;
            for (const std::string& w : words) all = all && gTexts[i].find(w) != std::string::npos;
            if (all) want.push_back(int32_t(i + 1));
        }
        if (FtsSet(h, q.c_str()) != 1) faults.push_back("search \"" + q + "\" refused");
        for (int32_t e; (e = FtsNextRec(h)) > 0;) got.push_back(e);
        hitsTotal += got.size();
        // Compares the lists in order, so the index has to return its entries ascending and
        // without repeats, as the scan does.
        if (got != want)
            faults.push_back("search \"" + xb::cp1252ToUtf8(q) + "\": " + std::to_string(got.size()) + " hits, " +
                             std::to_string(want.size()) + " texts hold the words");
    }
    FtsClose(h);
    if (faults.empty()) {
        std::printf(
            "verified: %d entries, file checks sound, %zu searches gave exactly the %zu texts holding their words\n",
            gCaves, queries.size(), hitsTotal);
        return true;
    }
    std::fprintf(stderr, "VERIFICATION FAILED: %zu faults\n", faults.size());
    for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool keep = false;
    // Runs ahead of the library's own parsing and passes over flags it does not know, leaving them
    // to Initialize.
    for (int i = 1; i < argc; ++i) {
        // The prefix is 8 characters long, so the number begins at offset 8: "--caves=5000" gives
        // 5000.
        if (std::strncmp(argv[i], "--caves=", 8) == 0) gCaves = std::atoi(argv[i] + 8);
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    }
    // The process id keeps two runs at the same time out of each other's folder.
    gDir = fs::temp_directory_path() / ("bench_fts_" + std::to_string(::getpid()));
    fs::create_directories(gDir);
    gPath = (gDir / "CAVEMAIN.IA").string();
    auto t0 = std::chrono::steady_clock::now();
    makeTexts();
    auto t1 = std::chrono::steady_clock::now();
    std::printf("%d cave texts, %.1f MB, average %.0f bytes (generated in %.2f s)\n", gCaves, double(gTextBytes) / 1e6,
                double(gTextBytes) / gCaves, std::chrono::duration<double>(t1 - t0).count());
    // Built here as well as in the build benchmark, so that searches have an index even when a
    // filter on the command line leaves that benchmark out.
    buildIndex();

    // Three iterations are set by hand because each one indexes all the texts.
    benchmark::RegisterBenchmark("build", BM_Build)->Iterations(3)->Unit(benchmark::kMillisecond);
    // Words of every kind: 4 letters rare and frequent, 2 letters found everywhere or nowhere (a scan
    // of every text), three words; the counters say how many hits each gives.
    for (const char* w : {"MAZO", "OSOS", "SOBA", "SALA", "GATERA", "LA", "QX", "ZZ", "RIVIÈRE SIPHON AMONT",
                          "CUEVA AGUA VIENTO", "SIMA DEL VIENTO", "CUEVA DE LAS SALAS"}) {
        // The benchmark runs long after this loop has ended, so the lambda keeps its own copy of
        // the converted words. The name stays in UTF-8 for the printed report.
        std::string q = toCp1252(w);
        benchmark::RegisterBenchmark(("search/" + std::string(w)).c_str(), [q](benchmark::State& s) {
            search(s, q.c_str());
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("open_search_close/SALA", [](benchmark::State& s) {
        openSearchClose(s, "SALA");
    })->Unit(benchmark::kMicrosecond);
    // Registered last, so in the usual order the searches run on the index as built, before any
    // entry is replaced.
    benchmark::RegisterBenchmark("open_replace_close", BM_Replace)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to come after the benchmarks, to cover what they did to the file, and before the folder
    // is removed.
    const bool ok = verifyIndex();
    if (keep) std::printf("index kept: %s\n", gPath.c_str());
    else fs::remove_all(gDir);
    return ok ? 0 : 1;
}
