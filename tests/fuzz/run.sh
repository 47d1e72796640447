#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on a copy of the seed corpus.
# A crash or a sanitizer report fails the run. Usage: run.sh BUILD_DIR [SECONDS]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$1"
SECONDS_EACH="${2:-${FUZZ_SECONDS:-30}}"
CXX=clang++-14 cmake -S "$HERE" -B "$OUT" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$OUT" -j "$(nproc)" >/dev/null
for target in fuzz_settings fuzz_records; do
    corpus="$OUT/corpus-$target"
    rm -rf "$corpus" && mkdir -p "$corpus"
    cp "$HERE/corpus/${target#fuzz_}"/* "$corpus/"
    log="$OUT/$target.log"
    if ! (cd "$OUT" && "./$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -max_len=65536 "$corpus" >"$log" 2>&1); then
        tail -40 "$log"
        echo "$target: FAILED (log in $log)"
        exit 1
    fi
    echo "$target: $(grep -E '^Done [0-9]+ runs' "$log" | tail -1)"
done
