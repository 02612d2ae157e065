"""Quitting the running shell the way a desktop session does: with a signal."""

import signal
import subprocess
import time

from harness import DEFAULT_TIMEOUT, REPORT_ADDRESS, check
from scenarios import scenario
from scenarios_selfupdate import check_bundle, executable, publish, running, start_update_test

QUIT_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def wait_for_end(shell, what):
    try:
        return shell.process.wait(DEFAULT_TIMEOUT)
    except subprocess.TimeoutExpired:
        check(False, f"the shell did not end after {what}")


@scenario
def quit_signals(run):
    # A logout, `kill` or Ctrl+C quits the shell as its Quit menu item does: it ends with status 0, not
    # by the signal.
    run.set_routes({"/dashboard": REPORT_ADDRESS})
    run.start_services()
    for quit_signal in QUIT_SIGNALS:
        shell = run.start_shell()
        shell.wait_for_line(r"GATE:at .*")
        shell.process.send_signal(quit_signal)
        status = wait_for_end(shell, quit_signal.name)
        check(status == 0, f"after {quit_signal.name} the shell ended with {status}")


@scenario
def update_install_at_sigterm(run):
    # A release still pending when the session ends the shell is installed before the process ends, even
    # when the signal comes again while the installation runs.
    bundle = start_update_test(run, publish(run, "0.2.0"))
    program = executable(bundle)
    shell = run.start_program([program])
    shell.wait_for_line('GATE:ready "0.2.0"')

    shell.process.send_signal(signal.SIGTERM)
    time.sleep(0.1)  # the first one is being handled
    shell.process.send_signal(signal.SIGTERM)
    status = wait_for_end(shell, "SIGTERM")
    check(status == 0, f"the shell ended with {status}")
    check(running(program) == [], f"something started after the quit: {running(program)}")
    check_bundle(bundle, "0.2.0", "0.2.0")
