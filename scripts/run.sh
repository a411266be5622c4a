#!/usr/bin/env bash
# Builds and starts the Tavorel console. Without a serial modem on this machine it first starts
# a simulated modem on a virtual port, so the console always has a modem to talk to.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tavorel
exec build/default/src/shell/tavorel "$@"
