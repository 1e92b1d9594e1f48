#!/usr/bin/env bash
# Sets up, builds and starts Korvella from its program folder build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/bin/Korvella ]; then
  exec build/bin/Korvella "$@"
fi
echo "Built into build/bin; the program itself is not part of the build yet."
