#!/usr/bin/env bash
# Sets up, builds and runs every test headless: a plain build, a sanitizer build, then short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
# Line tables only: full debug information tripled the build folders and filled a small disk.
lines=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== layer check"
python3 scripts/check_layers.py

echo "== plain build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}" -DKV_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE xvfb

echo "== focus and keyboard tests on Xvfb"
xvfb-run -a ctest --test-dir build --output-on-failure -L xvfb

echo "== the window library seen from outside"
scripts/uidemo_check.sh build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
# A CI machine's disk may be small; the plain build is not needed from here on there.
if [ -n "${CI:-}" ]; then rm -rf build; fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}" -DKV_SANITIZE=ON -DKV_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE xvfb

echo "== short fuzz runs"
if ls tests/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}" -DKV_FUZZ=ON -DKV_WITH_QT=OFF -DKV_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-fuzz -j "$jobs"
  seconds=${KV_FUZZ_SECONDS:-20}
  for f in build-fuzz/fuzz/fuzz_*; do
    name=$(basename "$f")
    corpus=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    echo "-- $name (${seconds}s)"
    ASAN_OPTIONS="detect_leaks=1" "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
    rm -rf "$corpus"
  done
fi
echo "== all tests passed"
