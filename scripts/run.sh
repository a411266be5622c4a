#!/usr/bin/env bash
# Builds and starts the Tavorel console. Without a serial modem on this machine it first starts
# a simulated modem on a virtual port and says so on the terminal, so the console always has a
# modem to talk to (the simulator keeps running for the next start; the message says how to stop it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tavorel tavorel-modemsim

port=$(bash scripts/start-modemsim.sh)
[[ -z $port ]] || echo "tavorel: the simulated modem is on port $port" >&2
exec build/default/src/shell/tavorel "$@"
