#!/bin/sh
# Fuzzes targets for a while and prints, per target, the executions, the coverage (libFuzzer's final
# "cov:") and the crashes found.
#
#   fuzz/run.sh <target|all> <seconds>
#
# Needs the fuzz build: cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
# -DJYV_FUZZ=ON && cmake --build build-fuzz --target fuzz_targets. New inputs go to a working corpus in
# the build folder, crashes to its artifacts folder (the input that made it, to replay with
# `build-fuzz/fuzz/fuzz_<target> <file>`). With JYV_FUZZ_MERGE=1 the working corpus is then minimised
# into fuzz/corpus/<target> (-merge=1); 0 seconds only merges. Environment: JYV_FUZZ_BUILD
# (build-fuzz), JYV_FUZZ_JOBS (4 targets at a time).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${JYV_FUZZ_BUILD:-$root/build-fuzz}
jobs=${JYV_FUZZ_JOBS:-4}
all="semver base64 minisign_key minisign_signature manifest unpack download_name start_address url url_pattern bridge_message"

if [ $# -ne 2 ]; then
    echo "usage: $0 <target|all> <seconds>   targets: $all" >&2
    exit 2
fi
if [ "$1" = all ]; then targets=$all; else targets=$1; fi
seconds=$2

dictionary_of() {
    case $1 in
        url | url_pattern | start_address | download_name) echo "$root/fuzz/dict/url.dict" ;;
        manifest | bridge_message) echo "$root/fuzz/dict/json.dict" ;;
        base64 | minisign_key | minisign_signature) echo "$root/fuzz/dict/minisign.dict" ;;
    esac
}

# The named seeds (corpus/<target>/seeds) stay; beside them, the fewest inputs of the kept and the
# working corpus that reach the same coverage (edges, not hit counts, to keep the corpus small).
merge() {
    target=$1
    work=$build/fuzz-work/$target
    rm -rf "$work/merged"
    mkdir -p "$work/merged"
    if [ -d "$root/fuzz/corpus/$target/seeds" ]; then
        cp -r "$root/fuzz/corpus/$target/seeds" "$work/merged/seeds"
    fi
    if (cd "$work" && "$build/fuzz/fuzz_$target" -merge=1 -use_counters=0 -timeout=10 -rss_limit_mb=2048 \
        "$work/merged" "$root/fuzz/corpus/$target" "$work/corpus" >"$work/merge.log" 2>&1); then
        rm -rf "$root/fuzz/corpus/$target"
        mv "$work/merged" "$root/fuzz/corpus/$target"
    else
        echo "$target: merge failed, see $work/merge.log" >&2
    fi
}

fuzz_one() {
    target=$1
    binary=$build/fuzz/fuzz_$target
    work=$build/fuzz-work/$target
    [ -x "$binary" ] || { echo "$target: no binary at $binary" >&2; return 1; }
    mkdir -p "$work/corpus" "$work/artifacts" "$work/earlier"
    # Crashes of earlier runs are kept aside, so that only this run's are counted.
    find "$work/artifacts" -type f -exec mv {} "$work/earlier/" \;
    dictionary=$(dictionary_of "$target")
    set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/"
    [ -n "$dictionary" ] && set -- "$@" -dict="$dictionary"
    if [ "$seconds" -gt 0 ]; then
        (cd "$work" && "$binary" "$@" "$work/corpus" "$root/fuzz/corpus/$target" >"$work/log" 2>&1) || true
    else
        : >"$work/log"
    fi
    if [ "${JYV_FUZZ_MERGE:-0}" = 1 ]; then
        merge "$target"
    fi
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]*' "$work/log" | tail -n 1 | cut -d' ' -f2)
    features=$(grep -o 'ft: [0-9]*' "$work/log" | tail -n 1 | cut -d' ' -f2)
    crashes=$(find "$work/artifacts" -type f | wc -l)
    echo "$target: ${seconds}s executions ${executions:-?} cov ${coverage:-?} ft ${features:-?} crashes $crashes"
    [ "$crashes" -eq 0 ] || find "$work/artifacts" -type f | sed 's/^/  /'
}

running=0
for target in $targets; do
    fuzz_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait
