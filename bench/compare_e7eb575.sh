#!/bin/sh
# Today's table engine beside the one of commit e7eb575, in one run, same flags, same machine:
# builds that commit's xbase benchmarks in a worktree (no Qt), runs both programs with the same
# filter and prints their figures side by side. Not run by CI.
#   bench/compare_e7eb575.sh [build dir of today's tree] [benchmark filter]
# On a loaded machine one process of each side says little (the same program varies by half from
# one process to the next): KV_ROUNDS (default 3) runs the two sides in turn that many times and
# prints each side's median.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
filter=${2:-'BM_SeekX4|BM_PassX1|BM_FilteredPass|BM_BuildAll24Tags|BM_Append'}
old=${KV_OLD_TREE:-$here/../$(basename "$here")-e7eb575}
flags="-O2 -g1 -DNDEBUG"
[ -d "$old" ] || git -C "$here" worktree add --detach "$old" e7eb575
cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WITH_QT=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
cmake --build "$old/build" -j 8 --target bench_xbase_index bench_xbase_records xbtool >/dev/null
cmake --build "$build" -j 8 --target bench_xbase_index bench_xbase_records xbtool >/dev/null
out=$(mktemp -d)
rounds=${KV_ROUNDS:-3}
for prog in bench_xbase_records bench_xbase_index; do
    : >"$out/$prog.old"
    : >"$out/$prog.new"
    i=0
    while [ $i -lt "$rounds" ]; do
        i=$((i + 1))
        for side in old new; do
            dir=$build; [ $side = old ] && dir=$old/build
            # Console form (the CSV one refuses counters that only some runs have); every figure is in ms.
            "$dir/benchmarks/$prog" --benchmark_filter="$filter" 2>/dev/null |
                awk '/^BM_/ { print $1 "," $2 }' >>"$out/$prog.$side" || true
        done
    done
    for side in old new; do
        sort -t, -k1,1 -k2,2g "$out/$prog.$side" |
            awk -F, '{ v[$1, ++n[$1]] = $2 } END { for (k in n) { m = n[k]; print k "," (m % 2 ? v[k, (m + 1) / 2] : (v[k, m / 2] + v[k, m / 2 + 1]) / 2) } }' |
            sort >"$out/$prog.$side.median"
    done
    printf '\n%s (ms, real time, median of %s rounds)\n%-44s %10s %10s %7s\n' "$prog" "$rounds" benchmark e7eb575 today ratio
    join -t, -a2 -e - -o 0,1.2,2.2 "$out/$prog.old.median" "$out/$prog.new.median" |
        awk -F, '{ r = ($2 == "-" || $2 == 0) ? "-" : sprintf("%.2f", $3 / $2); printf "%-44s %10s %10.2f %7s\n", $1, $2, $3, r }'
done
rm -rf "$out"
