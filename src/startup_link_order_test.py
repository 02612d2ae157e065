#!/usr/bin/env python3
"""Checks the start-up link order that startup_link_order.cmake gives the program, against the same
program linked in the linker's own order:

    startup_link_order_test.py <program> <program in the default order> <front-loaded library>...

- the program's list of needed libraries begins with the front-loaded ones, in their order;
- both programs load the same libraries, so the list adds none;
- every symbol reference of every library binds to the same definition in both. Each program runs
  without a display, so it stops right after start-up, with every reference bound at load time."""

import os
import re
import subprocess
import sys

BINDING = re.compile(r"binding file (\S+) \[\d+\] to (\S+) \[\d+\]: \w+ symbol `([^']+)'")


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def needed_libraries(path):
    return re.findall(r"\(NEEDED\)[^[]*\[([^]]+)\]", output("readelf", "-dW", path))


def soname(path):
    return re.findall(r"\(SONAME\)[^[]*\[([^]]+)\]", output("readelf", "-dW", path))[0]


def loaded_libraries(path):
    return set(re.findall(r"^\s*(\S+) => /", output("ldd", path), re.MULTILINE))


def bindings(program):
    """{(library that refers, symbol): library that defines it}, the program itself named "program"."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(LD_BIND_NOW="1", LD_DEBUG="bindings")
    run = subprocess.run([program], env=environment, capture_output=True, text=True, errors="replace")
    found = {}
    for referrer, definer, symbol in BINDING.findall(run.stderr):
        referrer = "program" if referrer == program else referrer
        found[(referrer, symbol)] = "program" if definer == program else definer
    return found


def main():
    program, reference, front_files = sys.argv[1], sys.argv[2], sys.argv[3:]
    front = [soname(path) for path in front_files]
    failures = []

    needed = needed_libraries(program)
    if needed[:len(front)] != front:
        failures.append(f"the program's needed libraries begin with {needed[:len(front)]}, not {front}")

    loaded, loaded_by_reference = loaded_libraries(program), loaded_libraries(reference)
    if loaded != loaded_by_reference:
        failures.append(f"only one of the programs loads {sorted(loaded ^ loaded_by_reference)}")

    bound, bound_by_reference = bindings(program), bindings(reference)
    if not bound:
        failures.append("the program reported no bindings")
    changed = sorted(key for key in bound.keys() | bound_by_reference.keys()
                     if bound.get(key) != bound_by_reference.get(key))
    failures += [f"{symbol} of {referrer} binds to {bound.get((referrer, symbol))}, "
                 f"not {bound_by_reference.get((referrer, symbol))}" for referrer, symbol in changed[:20]]

    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(front)} front-loaded libraries; {len(loaded)} libraries and {len(bound)} bindings compared")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
