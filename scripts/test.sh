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

# Each stage says how long it took, so a slow one shows in the log.
stage_start=$SECONDS
stage() {
  if [ -n "${stage_name:-}" ]; then echo "-- stage \"$stage_name\" took $((SECONDS - stage_start)) s"; fi
  stage_name=$1; stage_start=$SECONDS
  echo "== $1"
}

stage "layer check"
python3 scripts/check_layers.py

stage "format check"
# Every C++ file keeps the repository's layout (.clang-format, clang-format 14).
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

stage "plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}" -DKV_WERROR=ON >/dev/null
cmake --build build -j "$jobs"

# -noreset: each test is the server's only client; a server resetting after one refuses the next.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
stage "focus and keyboard tests on Xvfb"
"${xvfb[@]}" ctest --test-dir build --output-on-failure -L xvfb

stage "the cave table's grid on Xvfb with a window manager"
"${xvfb[@]}" scripts/with_openbox.sh ctest --test-dir build --output-on-failure -L xvfb -R 'CaveTableGrid'

# The outside checks drive the real program of the plain build, two X servers at a time, and mostly
# wait for it: they run in the background while the other stages use the cores, which give them
# way (nice) so that their waits keep to what a desktop gives.
outside_log=$(mktemp)
ctest --test-dir build --output-on-failure -j 2 -L outside >"$outside_log" 2>&1 &
outside=$!
# A stage that fails ends the run: the checks in the background end with it.
trap 'pkill -TERM -P "$outside" 2>/dev/null || true; kill "$outside" 2>/dev/null || true' EXIT
echo "-- the outside checks run in the background (pid $outside)"

stage "the window library seen from outside"
scripts/uidemo_check.sh build

stage "plain tests"
nice -n 10 ctest --test-dir build --output-on-failure -j "$jobs" -LE 'xvfb|outside'

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}" -DKV_SANITIZE=ON -DKV_BENCH=OFF -DKV_WERROR=ON >/dev/null
nice -n 10 cmake --build build-asan -j "$jobs"
# The outside checks drive the real program of the plain build; they run once, there.
nice -n 10 ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'xvfb|outside'

stage "short fuzz runs"
if ls tests/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}" -DKV_FUZZ=ON -DKV_WITH_QT=OFF -DKV_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  nice -n 10 cmake --build build-fuzz -j "$jobs"
  seconds=${KV_FUZZ_SECONDS:-20}
  # The fuzzers run side by side, each on a corpus of its own; their ends are printed in order.
  fuzzdir=$(mktemp -d)
  pids=()
  for f in build-fuzz/fuzz/fuzz_*; do
    name=$(basename "$f")
    mkdir -p "$fuzzdir/$name"
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$fuzzdir/$name/"
    ( ASAN_OPTIONS="detect_leaks=1" "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
        "$fuzzdir/$name" >"$fuzzdir/$name.log" 2>&1 ) &
    pids+=("$!:$name")
  done
  failed=0
  for entry in "${pids[@]}"; do
    pid=${entry%%:*}; name=${entry#*:}
    rc=0; wait "$pid" || rc=$?
    echo "-- $name (${seconds}s), exit $rc"
    tail -n 3 "$fuzzdir/$name.log"
    [ "$rc" -eq 0 ] || failed=1
  done
  rm -rf "$fuzzdir"
  [ "$failed" -eq 0 ] || { echo "a fuzzer found a fault"; exit 1; }
fi
stage "the outside checks of the real program"
rc=0; wait "$outside" || rc=$?
trap - EXIT
cat "$outside_log"; rm -f "$outside_log"
[ "$rc" -eq 0 ] || { echo "an outside check failed"; exit 1; }
# A CI machine's disk may be small; the plain and sanitizer builds are not needed from here on there.
if [ -n "${CI:-}" ]; then rm -rf build build-asan; fi

stage "end"
echo "== all tests passed"
