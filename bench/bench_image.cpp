// links: kv_links kv_ui kv_common kv_tables kv_winlib kv_image kv_xbase Qt6::Widgets Qt6::PrintSupport
// The image link editor's preview, print, EXIF window and scan, each against an anchor timed in the same run.
#include <benchmark/benchmark.h>

// ---- preview, print, editor open

// ---- EXIF window

// ---- scanning

BENCHMARK_MAIN();
