#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build, the ASan+UBSan build, the
# ThreadSanitizer build and short libFuzzer runs, and builds the product in Release as
# packagers do, packs it as a .deb and runs what the package installs. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
for preset in default asan tsan; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset"
done

echo "=== release build (product targets only)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
echo "=== Debian package from the release build"
bash scripts/check-package.sh build/release

echo "=== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzzers
echo "=== fuzz runs"
ctest --preset fuzz
