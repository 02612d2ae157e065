"""Benchmarks, run by hand (bench_startup.sh, or run_scenario.py with a benchmark's name), never as tests."""

import json
import os
import statistics
import time

from harness import html

BENCHMARKS = {}
RUNS = int(os.environ.get("JYV_BENCH_RUNS", "9"))


def process_tree(pid):
    """`pid` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as file:
                    parent = int(file.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    tree, pending = [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending += children.get(current, [])
    return tree


def memory_kib(pid):
    """Proportional and resident set sizes of the process tree, in KiB."""
    pss = rss = 0
    for member in process_tree(pid):
        try:
            with open(f"/proc/{member}/smaps_rollup") as file:
                for line in file:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return pss, rss


def measure(run, command):
    start = time.monotonic()
    program = run.start_program(command)
    program.wait_for_line(r"GATE:.*")
    elapsed = time.monotonic() - start
    time.sleep(2)  # let the web and network processes settle
    pss, rss = memory_kib(program.process.pid)
    program.stop()
    return elapsed, pss, rss


def startup(run):
    run.set_routes({"/dashboard": html("<script>document.title = 'GATE:ready';</script>")})
    run.start_services()
    address = run.url("main", "/dashboard")
    bare = os.environ["JYV_BARE_WEBVIEW"]
    results = {"jyv-desktop": [], "bare_webview": []}
    commands = {"jyv-desktop": [run.shell_binary], "bare_webview": [bare, address]}
    for number in range(RUNS):
        # Each goes first every other run, so neither always meets what the other left behind.
        for name in sorted(commands, reverse=number % 2 == 1):
            results[name].append(measure(run, commands[name]))
    medians = {name: [statistics.median(values) for values in zip(*runs)] for name, runs in results.items()}
    print(f"{'':14}{'first GATE (s)':>16}{'PSS (MiB)':>12}{'RSS (MiB)':>12}   median of {RUNS} runs")
    for name, (elapsed, pss, rss) in medians.items():
        print(f"{name:14}{elapsed:16.3f}{pss / 1024:12.1f}{rss / 1024:12.1f}")
    shell, baseline = medians["jyv-desktop"], medians["bare_webview"]
    print(f"{'ratio':14}{shell[0] / baseline[0]:16.2f}{shell[1] / baseline[1]:12.2f}{shell[2] / baseline[2]:12.2f}")


BENCHMARKS["startup"] = startup


def bench_bridge_events(run):
    """Memory over 100,000 listen/unlisten pairs (the last round against the first) and the time of
    20 emits of 100 kB to 10,000 listeners against the same to one listener."""
    run.set_routes({"/dashboard": html("""<script>
        const invoke = window.__TRELLIS__.invoke;
        async function emits(listeners) {
            const ids = [];
            let received = 0;
            let done;
            const all = new Promise(resolve => { done = resolve; });
            for (let i = 0; i < listeners; ++i)
                ids.push(await invoke('plugin:event|listen', {event: 'big', handler: () => {
                    if (++received === 20 * listeners) done();
                }}));
            const payload = {text: 'x'.repeat(100000)};
            const start = performance.now();
            for (let i = 0; i < 20; ++i)
                await invoke('plugin:event|emit', {event: 'big', payload});
            await all;
            const ms = performance.now() - start;
            for (const id of ids)
                await invoke('plugin:event|unlisten', {event: 'big', eventId: id});
            return ms;
        }
        (async () => {
            for (let round = 1; round <= 5; ++round) {
                for (let i = 0; i < 20000; ++i) {
                    const id = await invoke('plugin:event|listen', {event: 'e', handler: () => {}});
                    await invoke('plugin:event|unlisten', {event: 'e', eventId: id});
                }
                document.title = 'GATE:round ' + round;
                await new Promise(resolve => setTimeout(resolve, 1000));
            }
            const one = await emits(1);
            const many = await emits(10000);
            document.title = 'GATE:emits ' + JSON.stringify({one, many});
        })();
    </script>""")})
    run.start_services()
    shell = run.start_shell()
    memory = []
    for round_number in range(1, 6):
        shell.wait_for_line(f"GATE:round {round_number}", timeout=600)
        memory.append(memory_kib(shell.process.pid)[1])
        print(f"after {round_number * 20000:6} listen/unlisten pairs: RSS of the shell and its web processes "
              f"{memory[-1] / 1024:.1f} MiB", flush=True)
    emits = json.loads(shell.wait_for_line(r"GATE:emits .*", timeout=600).split(" ", 1)[1])
    shell.stop()
    print(f"memory ratio, last round to first: {memory[-1] / memory[0]:.3f}")
    print(f"20 emits of 100 kB: 1 listener {emits['one']:.0f} ms, 10,000 listeners {emits['many']:.0f} ms, "
          f"ratio {emits['many'] / max(emits['one'], 1):.1f}")


BENCHMARKS["bench_bridge_events"] = bench_bridge_events
