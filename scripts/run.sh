#!/usr/bin/env bash
# Sets up, builds and starts Korvella from its program folder build/bin (or the folder named by
# KORVELLA_HOME). The first start asks for the language and makes the tables with the
# demonstration cave.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target Korvella
exec build/bin/Korvella "$@"
