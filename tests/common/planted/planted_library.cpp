// A language library that someone planted: a sound text table, and an initialiser that would leave
// a marker file (named by KV_PLANTED_MARKER) the moment the library was loaded.
#include <cstdio>
#include <cstdlib>

#include "lang/textlib.h"

extern "C" const char kv_text_library_magic[] = KV_TEXTLIB_MAGIC;
extern "C" const KvTextEntry kv_texts[] = {{1005, "Planted "}};
extern "C" const unsigned kv_text_count = 1;

namespace {

__attribute__((constructor)) void leaveMarker() {
    if (const char* path = std::getenv("KV_PLANTED_MARKER"))
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fputs("loaded\n", f);
            std::fclose(f);
        }
}

}  // namespace
