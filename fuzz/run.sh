#!/usr/bin/env bash
# Runs every fuzz target (one per folder under fuzz/corpus/) at once for a
# bounded time, starting from its seeds; fails when any of them finds a crash,
# a leak or undefined behaviour.
#   fuzz/run.sh [build dir] [seconds]     defaults: build/fuzz 60
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/fuzz}
seconds=${2:-60}
mkdir -p "$dir/artifacts"

targets=() pids=()
for seeds in fuzz/corpus/*/; do
    target=$(basename "$seeds")
    work="$dir/corpus/$target"  # new inputs go here, never into the seeds
    mkdir -p "$work"
    options=()
    dict="fuzz/${target%%_*}.dict"  # one dictionary per format: xml_parse and xml_roundtrip share xml.dict
    [ -f "$dict" ] && options+=("-dict=$dict")
    "$dir/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        "${options[@]}" -artifact_prefix="$dir/artifacts/$target-" -print_final_stats=1 \
        "$work" "$seeds" >"$dir/$target.log" 2>&1 &
    targets+=("$target")
    pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${targets[$i]}: $(grep -m1 'stat::number_of_executed_units' "$dir/${targets[$i]}.log" | awk '{print $2}') runs, clean"
    else
        echo "fuzz ${targets[$i]}: FAILED, see $dir/${targets[$i]}.log" >&2
        tail -n 60 "$dir/${targets[$i]}.log" >&2
        status=1
    fi
done
exit $status
