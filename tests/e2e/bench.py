"""Start-up benchmarks, run by hand through bench_startup.sh, never as tests."""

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
