// links: kv_maintenance kv_shell kv_ui kv_common kv_tables kv_winlib kv_xbase kv_test_caves Qt6::Widgets
// The maintenance windows at scale: 100,000 caves, 300,000 links, 100,000 history strings.
#include <benchmark/benchmark.h>

// ---- code tables

// ---- backup and restore

// ---- link path conversion

// ---- link maintenance and input history

BENCHMARK_MAIN();
