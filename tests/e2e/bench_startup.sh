#!/bin/sh
# Start-up time (exec to the first "GATE:" title of a trivial page) and memory (PSS and RSS of the
# shell with its web and network processes) of jyv-desktop beside a bare WebKitGTK window loading the
# same page. Run by hand as root from a build folder:
#   tests/e2e/bench_startup.sh <build folder>     (JYV_BENCH_RUNS=n for more or fewer runs; default 9)
set -eu

build=${1:?usage: $0 <build folder>}
here=$(cd "$(dirname "$0")" && pwd)
hosts=$(grep -E '^JYV_(MAIN|AGENT|PARTNER|DOWNLOAD)_HOST:' "$build/CMakeCache.txt" | sort -t: -k1,1 |
    awk -F= '{ value[$1] = $2 } END {
        printf "%s,%s,%s,%s", value["JYV_MAIN_HOST:STRING"], value["JYV_AGENT_HOST:STRING"],
            value["JYV_PARTNER_HOST:STRING"], value["JYV_DOWNLOAD_HOST:STRING"] }')
JYV_BARE_WEBVIEW=$(cd "$build" && pwd)/tests/e2e/bare_webview
export JYV_BARE_WEBVIEW
exec python3 "$here/run_scenario.py" --shell "$(cd "$build" && pwd)/src/jyv-desktop" --host-names "$hosts" startup
