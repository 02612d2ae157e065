"""The shell as it meets an ordinary Linux desktop: a browser launcher that lasts as long as the browser,
a fresh home without the application data folder, a resume file larger than the memory the shell may
use, and a start with standard output closed."""

import ctypes
import os
import re
import resource
import signal
import stat
import subprocess

from harness import DEFAULT_TIMEOUT, REPORT_ADDRESS, check, html, wait_until
from scenarios import scenario
from scenarios_selfupdate import (MANIFEST, UPDATE_PAGE, end_process, executable, install_bundle, publish,
                                  restart_through_page, running, signal_route)

LAUNCHER_SECONDS = 8
EXTERNAL = ["https://example.com/one", "https://example.com/two", "https://example.com/three",
            "https://example.com/away"]

# Opens three windows and leaves the service, each handed to the launcher, then reports every 150 ms
# with a count and the window's inner width.
LEAVING_PAGE = html("""<script>
    addEventListener('load', () => {
        for (const name of ['one', 'two', 'three'])
            window.open('https://example.com/' + name);
        location.href = 'https://example.com/away';
        let tick = 0;
        setInterval(() => { document.title = 'GATE:tick ' + (++tick) + ' width ' + innerWidth; }, 150);
    });
</script>""")


def resize_window(run, width, height, title="JYV"):
    """Resizes the top-level window through the X server, as a user dragging its border would."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(run.display.encode())
    check(display, f"cannot open display {run.display}")
    x11.XResizeWindow(display, int(run.window_id(title), 16), width, height)
    x11.XFlush(display)
    x11.XCloseDisplay(display)


@scenario
def slow_launcher(run):
    # Outside GNOME or KDE xdg-open lasts as long as the browser. While four launchers run, titles still
    # reach standard output, the window follows a resize and SIGTERM quits at once: nothing waits for
    # them. Every check is made before the first launcher has ended.
    run.set_routes({"/dashboard": LEAVING_PAGE})
    run.start_services()
    run.record_opener(lasting=LAUNCHER_SECONDS)
    shell = run.start_shell()

    def check_none_ended(what):
        check(run.opened_calls(ended=True) == [], f"a launcher ended before {what}: the shell waited for it")

    wait_until(lambda: len(run.opened_calls()) == len(EXTERNAL), "the four addresses handed over",
               DEFAULT_TIMEOUT)
    check_none_ended("the last one started")
    check(sorted(call["arguments"][0] for call in run.opened_calls()) == sorted(EXTERNAL),
          f"handed over: {run.opened_calls()}")

    after = len(shell.lines)
    shell.wait_for_line(r"GATE:tick \d+ width 1440", after=after)
    shell.wait_for_line(r"GATE:tick \d+ width 1440", after=len(shell.lines))
    check_none_ended("two titles reached standard output")

    resize_window(run, 1000, 700)
    shell.wait_for_line(r"GATE:tick \d+ width 1000", after=len(shell.lines))
    check_none_ended("the window followed a resize")

    shell.process.send_signal(signal.SIGTERM)
    try:
        status = shell.process.wait(LAUNCHER_SECONDS)
    except subprocess.TimeoutExpired:
        check(False, "the shell did not quit on SIGTERM while the launchers ran")
    check(status == 0, f"after SIGTERM the shell ended with {status}")
    check_none_ended("the shell quit")


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


@scenario
def update_resumes_page_on_fresh_home(run):
    # A new user's home holds nothing of the shell. The user goes from the dashboard to a page on the
    # agent portal and has the release installed: the resume write makes the application data folder,
    # private, and the new bundle's program opens that very page.
    page = run.url("agent", "/orders/7?tab=items#line-3")
    going = html(f"<script>location.href = {page!r};</script>")
    run.set_routes({"/dashboard": going, "/orders/7": UPDATE_PAGE, **signal_route("none"), **publish(run, "0.2.0")})
    run.start_services()
    check(os.listdir(run.home) == [], f"the home folder is not fresh: {os.listdir(run.home)}")
    program = executable(install_bundle(os.path.join(run.work, "apps")))
    shell = run.start_program([program])
    shell.wait_for_line("GATE:at " + re.escape(page))
    shell.wait_for_line('GATE:ready "0.2.0"')
    check(not os.path.lexists(run.data_dir), "the application data folder was made before the restart")
    run.set_routes({**run.routes, MANIFEST: {"status": 204}})

    after = restart_through_page(run, shell)
    started = running(program)
    check(len(started) == 1, f"processes of the bundle's program after the restart: {started}")
    try:
        shell.wait_for_line("GATE:at " + re.escape(page), after=after)
        # The folders above it are the web engine's too, which makes them first.
        check(mode(run.data_dir) == 0o700, f"the application data folder has mode {oct(mode(run.data_dir))}")
        # The new start read and deleted the resume file, the one thing the folder held.
        check(os.listdir(run.data_dir) == [], f"the application data folder holds {os.listdir(run.data_dir)}")
    finally:
        end_process(started[0][0])


# The address space the shell gets in the next scenario, and a resume file well beyond it.
ADDRESS_SPACE = 8 << 30
HUGE_RESUME_FILE = 1 << 40


@scenario
def start_address_resume_file_beyond_memory(run):
    # A resume file larger than the memory the shell may use (sparse, with the address at its end) is
    # unreadable: the shell starts on the dashboard and deletes it.
    run.set_routes({"/dashboard": REPORT_ADDRESS, "/x": REPORT_ADDRESS})
    run.start_services()
    os.makedirs(run.data_dir)
    with open(run.resume_file, "wb") as file:
        file.seek(HUGE_RESUME_FILE)
        file.write(run.url("main", "/x").encode())

    def limit_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))

    shell = run.start_shell(before_exec=limit_address_space)
    shell.wait_for_line("GATE:at " + re.escape(run.url("main", "/dashboard")))
    check(not os.path.lexists(run.resume_file), "the resume file is still there")
    check(shell.process.poll() is None, f"the shell ended with {shell.process.poll()}")
    shell.stop()


# Reports where it is in its title (on standard output, when there is one), then tells the service, then
# does both once more: a shell whose title lines went into its X connection would not get that far.
REPORT_TWICE = html("""<script>
    const at = encodeURIComponent(location.href);
    document.title = 'GATE:at ' + location.href;
    setTimeout(() => fetch('/reached?first=' + at).then(() => {
        document.title = 'GATE:again ' + location.href;
        setTimeout(() => fetch('/reached?second=' + at), 300);
    }), 300);
</script>""")


@scenario
def closed_standard_output(run):
    # Started with standard output closed, the shell opens the page of its resume file, its title lines
    # go nowhere, and the window keeps working.
    page = run.url("agent", "/orders/7?tab=items")
    run.set_routes({"/dashboard": REPORT_TWICE, "/orders/7": REPORT_TWICE})
    run.start_services()
    os.makedirs(run.data_dir)
    with open(run.resume_file, "w") as file:
        file.write(page)

    shell = run.start_shell(before_exec=lambda: os.close(1))
    reached = "/reached?second=" + re.sub(r"[:/?=]", lambda m: f"%{ord(m.group()):02X}", page)
    wait_until(lambda: any(request["path"] == reached for request in run.requests()),
               f"a request for {reached}", DEFAULT_TIMEOUT)
    check(shell.process.poll() is None, f"the shell ended ({shell.process.poll()}): {shell.stderr_text()}")
    targets = [os.readlink(f"/proc/{shell.process.pid}/fd/{fd}") for fd in (0, 1, 2)]
    check(targets[:2] == ["/dev/null", "/dev/null"], f"the shell's standard streams lead to {targets}")
    check(os.path.basename(targets[2]).endswith(".stderr"), f"standard error leads to {targets[2]}")
    shell.stop()
