#!/bin/sh
# The updater's heavy steps beside the standard tools, on a release archive of about 200 MB (random and
# compressible files, gzip tar) made on the spot in a temporary folder. Run by hand as root, from a build
# folder configured with JYV_BUILD_BENCHMARKS=ON after building updater_benchmark:
#   framework/updater/bench/bench_updater.sh <build folder>     (JYV_BENCH_RUNS=n for more runs; default 7)
# Prints the median of the runs of each step and its ratio to the tool:
#   verify    verify_signature on the archive       minisign -V (prehashed signature), whole process
#   unpack    unpack_bundle into an empty folder    tar -xzf into an empty folder, whole process
#   download  Updater::download to the body's end   curl -o into a file, its time_total
#   memory    peak resident memory of the download process against the archive's size
# and, for scale, the floor of any download into memory beside curl's download:
#   fill      a buffer of the archive's size made and filled as a download does, no network
# The download runs inside tests/support/sandbox.sh, so that the test CA is trusted as the system's own,
# from `openssl s_server -HTTP` on loopback, which serves a prepared answer with its Content-Length at the
# pace of the TLS layer for both clients.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
support=$(cd "$here/../../../tests/support" && pwd)
host=updates.jyv.test
version=1.0.0

# The median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{ value[NR] = $1 } END {
        if (NR == 0) exit 1
        print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}

# One field of the driver's line "seconds=... bytes=... max_rss_bytes=...".
field() {
    printf '%s\n' "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"
}

# Wall seconds of a command whose output is not wanted.
wall_seconds() {
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    awk -v start="$start" -v end="$end" 'BEGIN { printf "%.6f\n", (end - start) / 1e9 }'
}

# Files of a release bundle: an executable and libraries of random bytes (which gzip cannot shrink), their
# symbolic links, and many text pages of a few thousand words spread over nested folders.
make_bundle() {
    python3 - "$1" << 'PYTHON'
import os, random, sys

contents = os.path.join(sys.argv[1], "JYV.app", "Contents")
generator = random.Random(7)
words = ["".join(generator.choices("abcdefghijklmnopqrstuvwxyz", k=generator.randint(2, 10)))
         for _ in range(4000)]
lines, size = [], 0
while size < 4 << 20:
    line = " ".join(generator.choices(words, k=generator.randint(4, 16))) + "\n"
    lines.append(line)
    size += len(line)
text = "".join(lines).encode()

os.makedirs(os.path.join(contents, "MacOS"))
with open(os.path.join(contents, "MacOS", "jyv-desktop"), "wb") as file:
    file.write(os.urandom(48 << 20))
os.makedirs(os.path.join(contents, "Frameworks"))
for number in range(40):
    name = "libpart%d.so" % number
    with open(os.path.join(contents, "Frameworks", name + ".1"), "wb") as file:
        file.write(os.urandom(3 << 19))
    os.symlink(name + ".1", os.path.join(contents, "Frameworks", name))
for number in range(1500):
    folder = os.path.join(contents, "Resources", "part%02d" % (number % 30), "sub%d" % (number % 3))
    os.makedirs(folder, exist_ok=True)
    length = generator.randint(20 << 10, 250 << 10)
    start = generator.randrange(0, len(text) - length)
    with open(os.path.join(folder, "page%d.txt" % number), "wb") as file:
        file.write(text[start:start + length])
PYTHON
}

# Makes the archive, its key and signature, the test CA and the server's answer in <work>.
prepare() {
    work=$1
    echo "making the archive in $work ..."
    make_bundle "$work/tree"
    tar -C "$work/tree" -czf "$work/JYV.app.tar.gz" JYV.app
    rm -rf "$work/tree"
    minisign -q -G -W -f -s "$work/release.key" -p "$work/release.pub" > /dev/null
    minisign -q -S -s "$work/release.key" -m "$work/JYV.app.tar.gz" -x "$work/JYV.app.tar.gz.minisig" \
        -t "version:$version"
    "$support/make_test_ca.sh" "$work/ca" "$host" > /dev/null 2>&1
    mkdir "$work/www"
    {
        printf 'HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %s\r\n\r\n' \
            "$(stat -c %s "$work/JYV.app.tar.gz")"
        cat "$work/JYV.app.tar.gz"
    } > "$work/www/JYV.app.tar.gz"
    mkdir -p "$work/bundle/Bench.app/Contents/MacOS"
    : > "$work/bundle/Bench.app/Contents/MacOS/bench"
}

# Runs inside the sandbox: every step of ours and of the tool in turn, then the medians.
measure() {
    driver=$1
    work=$2
    runs=${JYV_BENCH_RUNS:-7}
    archive=$work/JYV.app.tar.gz
    signature=$archive.minisig
    pubkey=$work/release.pub
    address=https://$host/JYV.app.tar.gz
    results=$work/results
    mkdir "$results"

    (cd "$work/www" && exec openssl s_server -quiet -accept 443 -cert "$work/ca/server.pem" \
        -key "$work/ca/server.key" -HTTP > "$work/server.log" 2>&1) &
    server=$!
    tries=0
    until curl -s -o /dev/null "https://$host/"; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "the HTTPS server did not start" >&2; exit 1; }
        sleep 0.1
    done

    # The first round warms the page cache and is not counted.
    round=0
    while [ "$round" -le "$runs" ]; do
        line=$("$driver" verify "$archive" "$signature" "$pubkey" "$version")
        ours=$(field seconds "$line")
        tool=$(wall_seconds minisign -V -q -p "$pubkey" -m "$archive" -x "$signature")
        [ "$round" -eq 0 ] || { echo "$ours" >> "$results/verify.ours"; echo "$tool" >> "$results/verify.tool"; }

        rm -rf "$work/out" && mkdir "$work/out" && sync
        line=$("$driver" unpack "$archive" "$work/out")
        ours=$(field seconds "$line")
        rm -rf "$work/out" && mkdir "$work/out" && sync
        tool=$(wall_seconds tar -xzf "$archive" -C "$work/out")
        [ "$round" -eq 0 ] || { echo "$ours" >> "$results/unpack.ours"; echo "$tool" >> "$results/unpack.tool"; }
        rm -rf "$work/out"

        line=$("$driver" download "$address" "$signature" "$pubkey" "$version" \
            "$work/bundle/Bench.app/Contents/MacOS/bench")
        ours=$(field seconds "$line")
        rss=$(field max_rss_bytes "$line")
        size=$(field bytes "$line")
        tool=$(curl -sS --fail -o "$work/fetched" -w '%{time_total}' "$address")
        rm -f "$work/fetched"
        line=$("$driver" fill "$size")
        floor=$(field seconds "$line")
        [ "$round" -eq 0 ] || {
            echo "$ours" >> "$results/download.ours"
            echo "$tool" >> "$results/download.tool"
            echo "$rss" >> "$results/memory"
            echo "$floor" >> "$results/fill.ours"
            echo "$tool" >> "$results/fill.tool"
        }
        round=$((round + 1))
    done
    kill "$server"

    # Other work on the machine moves every figure; the load says how much to trust them.
    echo "median of $runs runs, archive $size bytes, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    printf '%-9s %10s %10s %8s %8s\n' step ours tool ratio target
    for step in verify:1.00 unpack:1.00 download:1.05 fill:1.05; do
        name=${step%%:*}
        ours=$(median < "$results/$name.ours")
        tool=$(median < "$results/$name.tool")
        awk -v name="$name" -v ours="$ours" -v tool="$tool" -v target="${step#*:}" 'BEGIN {
            ratio = ours / tool
            printf "%-9s %9.3fs %9.3fs %7.2fx %7.2fx %s\n", name, ours, tool, ratio, target,
                ratio <= target ? "met" : "MISSED" }'
    done
    rss=$(median < "$results/memory")
    awk -v rss="$rss" -v size="$size" 'BEGIN {
        ratio = rss / size
        printf "%-9s %8.1fMB %8.1fMB %7.2fx %7.2fx %s\n", "memory", rss / 1e6, size / 1e6, ratio, 1.10,
            ratio <= 1.10 ? "met" : "MISSED" }'
}

if [ "${1:-}" = "--inside" ]; then
    measure "$2" "$3"
    exit 0
fi

build=$(cd "${1:?usage: $0 <build folder>}" && pwd)
driver=$build/framework/updater/bench/updater_benchmark
[ -x "$driver" ] || { echo "$driver is missing: build the target updater_benchmark" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root for the sandbox" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
prepare "$work"
"$support/sandbox.sh" --ca "$work/ca/ca.pem" --host "$host" -- "$here/bench_updater.sh" --inside "$driver" "$work"
