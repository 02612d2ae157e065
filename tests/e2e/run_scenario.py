#!/usr/bin/env python3
"""Runs one end-to-end scenario of the shipping shell:

    run_scenario.py --shell BIN --host-names MAIN,AGENT,PARTNER,DOWNLOAD SCENARIO
    run_scenario.py --list

Outside, it makes a test certificate authority for the four service hosts and starts itself again in
the namespaces of tests/support/sandbox.sh (the hosts resolve to loopback, the authority is trusted).
Inside, it starts the services a scenario needs and runs the scenario, which starts the shell."""

import argparse
import os
import subprocess
import sys
import traceback

sys.dont_write_bytecode = True  # keep the source folder clean
HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
sys.path.insert(0, HERE)

import bench  # noqa: E402
import harness  # noqa: E402
import scenarios  # noqa: E402

HOST_KEYS = ("main", "agent", "partner", "download")


def outside(arguments):
    work = harness.make_work_dir()
    try:
        ca_dir = os.path.join(work, "ca")
        subprocess.run([os.path.join(SUPPORT, "make_test_ca.sh"), ca_dir, *arguments.hosts],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        command = [os.path.join(SUPPORT, "sandbox.sh"), "--ca", os.path.join(ca_dir, "ca.pem")]
        for host in arguments.hosts:
            command += ["--host", host]
        command += ["--", sys.executable, os.path.abspath(__file__), "--inside", work,
                    "--shell", arguments.shell, "--host-names", ",".join(arguments.hosts), arguments.scenario]
        return subprocess.run(command).returncode
    finally:
        harness.remove_work_dir(work)


def inside(arguments):
    scenario = {**scenarios.SCENARIOS, **bench.BENCHMARKS}[arguments.scenario]
    run = harness.Harness(arguments.shell, os.path.join(arguments.inside, "ca"),
                          dict(zip(HOST_KEYS, arguments.hosts)), os.path.join(arguments.inside, "run"))
    try:
        scenario(run)
    except harness.ScenarioFailure as failure:
        print(f"FAILED {arguments.scenario}: {failure}", file=sys.stderr)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        run.close()
    print(f"passed {arguments.scenario}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true", help="print the scenario names, one a line")
    parser.add_argument("--shell", help="the jyv-desktop binary")
    parser.add_argument("--host-names", help="main, agent, partner and download host, comma-separated")
    parser.add_argument("--inside", help=argparse.SUPPRESS)
    parser.add_argument("scenario", nargs="?")
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(sorted(scenarios.SCENARIOS)))
        return 0
    if arguments.scenario not in {**scenarios.SCENARIOS, **bench.BENCHMARKS} or not arguments.shell \
            or not arguments.host_names:
        parser.error("a known scenario, --shell and --host-names are needed")
    arguments.hosts = arguments.host_names.split(",")
    if len(arguments.hosts) != len(HOST_KEYS):
        parser.error("--host-names needs four names")
    return inside(arguments) if arguments.inside else outside(arguments)


if __name__ == "__main__":
    sys.exit(main())
