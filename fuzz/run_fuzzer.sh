#!/usr/bin/env bash
# Short bounded libFuzzer run: run_fuzzer.sh BINARY CORPUS_DIR SEED_DIR SECONDS
set -eu
bin=$1 corpus=$2 seeds=$3 seconds=$4
mkdir -p "$corpus"
dirs=("$corpus")
[ -d "$seeds" ] && dirs+=("$seeds")
exec "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${dirs[@]}"
