"""The self-update, end to end. The shell runs from a copy of a real JYV.app of the update kit's build
(make_update_kit.sh: the shipping shell linked with a context that trusts a test key), the download host announces
releases made by the release tools (tools/make_bundle.sh, tools/make_release.py), and the page drives
update_ready and restart_to_update through the framework's bridge.

A release is the kit's own program in a bundle whose Info.plist carries the release's version and whose
Resources hold release-marker.txt, so a test sees which bundle lies on disk; which program runs is seen
by its executable's inode."""

import ctypes
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import time

from harness import DEFAULT_TIMEOUT, check, html, wait_until
from scenarios import scenario

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
NOBODY = 65534
MANIFEST = "/desktop/latest.json"
NO_PENDING = "Chưa có bản mới"

# The page's side: it reports where it is, reports every new answer of update_ready, and acts on the
# signal that the test serves at /signal: "restart-<n>" calls restart_to_update, "ask-<n>" reports
# update_ready's answer once more. The first signal a page reads is only its starting point, so a page
# opened after a restart does not act on the signal that caused it. Titles are spaced so none is lost.
UPDATE_PAGE = html("""<script>
(function () {
    var queue = [], showing = false;
    function report(text) { queue.push(text); show(); }
    function show() {
        if (showing || !queue.length)
            return;
        showing = true;
        document.title = 'GATE:' + queue.shift();
        setTimeout(function () { showing = false; show(); }, 100);
    }
    function invoke(command) { return window.__TRELLIS__.invoke(command); }
    var lastReady;
    function poll() {
        invoke('update_ready').then(function (value) {
            var text = JSON.stringify(value);
            if (text !== lastReady) { lastReady = text; report('ready ' + text); }
        }, function (error) { report('ready refused ' + error); });
    }
    var seen = null; // the signal last read; null until the first read, which is reported
    function act(token) {
        if (token.indexOf('restart') === 0)
            invoke('restart_to_update').then(function (value) { report('restart answered ' + JSON.stringify(value)); },
                                             function (error) { report('restart refused ' + error); });
        else if (token.indexOf('ask') === 0)
            invoke('update_ready').then(function (value) { report('asked ' + JSON.stringify(value)); });
    }
    // One read at a time, so an older answer never arrives after a newer one.
    function listen() {
        fetch('/signal', {cache: 'no-store'}).then(function (answer) { return answer.text(); }).then(function (token) {
            if (seen === null)
                report('listening');
            else if (token !== seen)
                act(token);
            seen = token;
        }, function () {}).then(function () { setTimeout(listen, 200); });
    }
    report('at ' + location.href);
    setInterval(poll, 200);
    listen();
})();
</script>""")


def kit(*parts):
    root = os.environ.get("JYV_E2E_UPDATE_KIT")
    check(root, "JYV_E2E_UPDATE_KIT is not set: run the update scenarios through CTest (fixture e2e_update_kit)")
    return os.path.join(root, *parts)


def executable(bundle):
    return os.path.join(bundle, "Contents", "MacOS", "jyv-desktop")


def install_bundle(folder):
    """A copy of the kit's JYV.app in `folder`, the bundle the shell will replace."""
    os.makedirs(folder, exist_ok=True)
    bundle = os.path.join(folder, "JYV.app")
    shutil.copytree(kit("build", "JYV.app"), bundle, symlinks=True)
    return bundle


def bundle_version(bundle):
    with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as file:
        info = plistlib.load(file)
    marker = os.path.join(bundle, "Contents", "Resources", "release-marker.txt")
    if not os.path.exists(marker):
        return info["CFBundleShortVersionString"], None
    with open(marker) as file:
        return info["CFBundleShortVersionString"], file.read()


def check_bundle(bundle, version, marker):
    found = bundle_version(bundle)
    check(found == (version, marker), f"the bundle on disk is {found}, expected {(version, marker)}")


def make_release_bundle(run, version, output_dir):
    """The kit's program in a bundle made by the release tools, carrying `version` in its Info.plist and
    as its release marker; gives the path of its archive, made beside it in `output_dir`."""
    marker = os.path.join(run.work, f"release-marker-{version}", "release-marker.txt")
    os.makedirs(os.path.dirname(marker), exist_ok=True)
    with open(marker, "w") as file:
        file.write(version)
    subprocess.run([os.path.join(TOOLS, "make_bundle.sh"), "--executable", executable(kit("build", "JYV.app")),
                    "--name", "JYV", "--identifier", "vn.velmoranth.jyv.desktop", "--version", version,
                    "--arch", "x86_64", "--output-dir", output_dir, "--resource", marker], check=True)
    return os.path.join(output_dir, f"JYV_{version}_x86_64.app.tar.gz")


def publish(run, announced, key="trusted", repack=None):
    """Makes a release with the release tools and gives the routes that serve it on the download host:
    its manifest announcing `announced` and its archive, signed with the kit's key `key`. `repack`, when
    given, makes another archive from the release's bundle in its place before it is signed:
    repack(bundle, archive path)."""
    version = announced.lstrip("v")
    archive_path = make_release_bundle(run, version, run.routes_dir)
    if repack:
        repack(os.path.join(run.routes_dir, "JYV.app"), archive_path)
    archive = os.path.basename(archive_path)
    subprocess.run([sys.executable, os.path.join(TOOLS, "make_release.py"), "--archive",
                    os.path.join(run.routes_dir, archive), "--version", announced,
                    "--url-base", run.url("download", "/desktop/"), "--key", kit("keys", key + ".key"),
                    "--output", os.path.join(run.routes_dir, "latest.json")],
                   check=True, stdout=subprocess.DEVNULL)
    return {MANIFEST: {"body_file": "latest.json", "headers": {"Content-Type": "application/json"}},
            "/desktop/" + archive: {"body_file": archive, "headers": {"Content-Type": "application/gzip"}}}


def signal_route(token):
    return {"/signal": {"body": token, "headers": {"Content-Type": "text/plain", "Cache-Control": "no-store"}}}


def send_signal(run, shell, token):
    """Serves `token` at /signal once the page listens, and gives the index of the shell's next output
    line."""
    shell.wait_for_line("GATE:listening")
    run.set_routes({**run.routes, **signal_route(token)})
    return len(shell.lines)


def restart_through_page(run, shell):
    """Has the page call restart_to_update, waits for the shell to end for the restart with status 0, and
    gives the index of the shell's next output line."""
    after = send_signal(run, shell, "restart-1")
    try:
        shell.process.wait(DEFAULT_TIMEOUT)
    except subprocess.TimeoutExpired:
        check(False, f"the shell did not end for the restart; output {shell.lines[after:]}; "
                     f"stderr {shell.stderr_text()}")
    check(shell.process.returncode == 0, f"the restarted shell ended with {shell.process.returncode}")
    return after


def wait_for_request(run, path, timeout=DEFAULT_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not any(request["path"] == path for request in run.requests()):
        check(time.monotonic() < deadline, f"no request for {path} within {timeout}s: {run.requests()}")
        time.sleep(0.02)


def running(program):
    """The processes whose first argument is `program`, as (pid, arguments)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                arguments = [part.decode() for part in file.read().split(b"\0")[:-1]]
        except OSError:
            continue
        if arguments and arguments[0] == program:
            found.append((int(entry), arguments))
    return found


def window_exists(run, title="JYV"):
    return subprocess.run(["xwininfo", "-name", title], env=run.environment(), capture_output=True).returncode == 0


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_window(run, title="JYV"):
    """Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(run.display.encode())
    check(display, f"cannot open display {run.display}")
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(run.window_id(title), 16)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def end_process(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


def start_update_test(run, routes, bundle_folder=None, plain_port=None):
    """Services with the update page at the start address, the application data folder in place (so a
    resume file could be written), and a fresh bundle; gives the bundle."""
    run.set_routes({"/dashboard": UPDATE_PAGE, **signal_route("none"), **routes})
    run.start_services(plain_port=plain_port)
    os.makedirs(run.data_dir)
    return install_bundle(bundle_folder or os.path.join(run.work, "apps"))


ARCHIVE_020 = "/desktop/JYV_0.2.0_x86_64.app.tar.gz"

# (name, routes of the download host, the archive fetched or None): no release that counts.
NO_RELEASE_TABLE = [
    ("running_version", lambda run: publish(run, "0.1.3"), None),
    ("older_version", lambda run: publish(run, "v0.1.2"), None),
    ("status_204", lambda run: {MANIFEST: {"status": 204}}, None),
    ("status_500", lambda run: {MANIFEST: {"status": 500, "body": "down"}}, None),
    ("not_json", lambda run: {MANIFEST: html("<p>Bảo trì</p>")}, None),
    ("bad_signature", lambda run: publish(run, "0.2.0", key="untrusted"), ARCHIVE_020),
]


def no_release_case(name, routes, archive):
    def body(run):
        bundle = start_update_test(run, routes(run))
        shell = run.start_program([executable(bundle)])
        shell.wait_for_line("GATE:ready null")
        wait_for_request(run, archive or MANIFEST)
        # A release made pending would show within the page's next polls; the archive, if any, is checked
        # by now.
        time.sleep(2)
        after = send_signal(run, shell, "restart-1")
        shell.wait_for_line("GATE:restart refused " + NO_PENDING, after=after)

        check([line for line in shell.gate_lines() if line.startswith("GATE:ready")] == ["GATE:ready null"],
              f"update_ready answered {shell.gate_lines()}")
        check(shell.process.poll() is None, f"the shell ended with {shell.process.poll()}")
        asked = [r["path"] for r in run.requests() if r["path"].startswith("/desktop/")]
        check(asked == [MANIFEST] + ([archive] if archive else []), f"update requests: {asked}")
        check(not os.path.lexists(run.resume_file), "a resume file was written")
        check_bundle(bundle, "0.1.3", None)
        shell.stop()
    scenario(body, "update_no_release_" + name)


for row in NO_RELEASE_TABLE:
    no_release_case(*row)


def write_resume_file(path, address):
    """Makes the shell start on `address`, as if an earlier run had saved it."""
    with open(path, "w") as file:
        file.write(address)


@scenario
def update_restart_to_update(run):
    # The page on the agent portal, with a query and a fragment, has the release installed; the new
    # bundle's program starts with the same arguments and opens that very address.
    page = run.url("agent", "/orders/7?tab=items#line-3")
    bundle = start_update_test(run, {"/orders/7": UPDATE_PAGE, **publish(run, "v0.2.0")})
    write_resume_file(run.resume_file, page)
    program = executable(bundle)
    old_inode = os.stat(program).st_ino
    shell = run.start_program([program, "--first", "two words"])
    shell.wait_for_line("GATE:at " + re.escape(page))
    shell.wait_for_line('GATE:ready "0.2.0"')
    # The next instance finds nothing newer, so it stays.
    run.set_routes({**run.routes, MANIFEST: {"status": 204}})

    after = restart_through_page(run, shell)
    # The new process was running before the old one ended.
    started = running(program)
    check(len(started) == 1, f"processes of the bundle's program after the restart: {started}")
    pid, arguments = started[0]
    try:
        shell.wait_for_line("GATE:at " + re.escape(page), after=after)
        check(arguments == [program, "--first", "two words"], f"restarted with {arguments}")
        new_inode = os.stat(program).st_ino
        check(new_inode != old_inode and os.stat(f"/proc/{pid}/exe").st_ino == new_inode,
              "the restarted process does not run the new bundle's program")
        check_bundle(bundle, "0.2.0", "0.2.0")
        # The address came through the resume file: the start address would have been the dashboard.
        check(not os.path.lexists(run.resume_file), "the resume file is still there after the new start")
        check(not any(line.startswith("GATE:restart") for line in shell.lines), f"the page got {shell.lines}")
    finally:
        end_process(pid)


@scenario
def update_install_at_exit(run):
    # Quitting with a pending release installs it, restarts nothing and saves no address; the next start
    # runs the new bundle.
    bundle = start_update_test(run, publish(run, "0.2.0"))
    program = executable(bundle)
    shell = run.start_program([program])
    shell.wait_for_line('GATE:ready "0.2.0"')
    run.set_routes({**run.routes, MANIFEST: {"status": 204}})

    close_window(run)
    try:
        shell.process.wait(DEFAULT_TIMEOUT)
    except subprocess.TimeoutExpired:
        check(False, "the shell did not quit when its window was closed")
    check(shell.process.returncode == 0, f"the shell ended with {shell.process.returncode}")
    check(running(program) == [], f"something started after the quit: {running(program)}")
    check_bundle(bundle, "0.2.0", "0.2.0")
    check(not os.path.lexists(run.resume_file), "quitting wrote a resume file")

    next_start = run.start_program([program])
    next_start.wait_for_line("GATE:at " + re.escape(run.url("main", "/dashboard")))
    check(os.stat(f"/proc/{next_start.process.pid}/exe").st_ino == os.stat(program).st_ino,
          "the next start does not run the new bundle's program")
    next_start.stop()


@scenario
def update_requests(run):
    # Only the configured endpoint on the download host is asked, after the window exists, then the
    # archive it names; each request asks for its own kind of answer.
    bundle = start_update_test(run, publish(run, "0.2.0"))
    shell = run.start_program([executable(bundle)])
    wait_for_request(run, MANIFEST)
    check(window_exists(run), "the update check ran before the window existed")
    shell.wait_for_line('GATE:ready "0.2.0"')

    download_host = run.hosts["download"]
    asked = [(r["method"], r["host"], r["path"], r["accept"]) for r in run.requests()
             if r["host"] == download_host or r["path"].startswith("/desktop/")]
    check(asked == [("GET", download_host, MANIFEST, "application/json"),
                    ("GET", download_host, ARCHIVE_020, "application/octet-stream")],
          f"update requests: {asked}")
    shell.stop()


def unprivileged_setup(run, pkexec_mode):
    """A home, runtime folder and session bus of user nobody, who may pass down to the work folder but
    not write what root owns there, and the pkexec stand-in (set-user-ID root, tests/support/
    pkexec_standin.cpp) laid over /usr/bin: it records each call and, in `pkexec_mode` "run", runs the
    command as root, in "fail" fails as pkexec does. Gives the command prefix that runs a program as
    nobody, its environment, the path of its resume file and the stand-in's log."""
    # Down to the work folder, nobody may pass; what lies in it keeps its owner.
    folder = run.work
    while folder != "/tmp" and folder != "/":
        os.chmod(folder, os.stat(folder).st_mode | 0o111)
        folder = os.path.dirname(folder)
    home = os.path.join(run.work, "nobody-home")
    runtime = os.path.join(run.work, "nobody-runtime")
    for path, mode in ((home, 0o755), (runtime, 0o700)):
        os.makedirs(path, mode=mode)
        os.chown(path, NOBODY, NOBODY)
    data_dir = os.path.join(home, ".local", "share", "vn.velmoranth.jyv.desktop")
    os.makedirs(data_dir)
    for path in (os.path.join(home, ".local"), os.path.join(home, ".local", "share"), data_dir):
        os.chown(path, NOBODY, NOBODY)

    standin = os.environ.get("JYV_PKEXEC_STANDIN")
    check(standin and os.path.exists(standin), "JYV_PKEXEC_STANDIN names no pkexec_standin binary (CTest sets it)")
    overlay = os.path.join(run.work, "usr-bin-overlay")
    os.makedirs(overlay)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", overlay], check=True)
    for name in ("upper", "work"):
        os.makedirs(os.path.join(overlay, name))
    log = os.path.join(run.work, "pkexec.log")
    open(log, "w").close()
    os.chmod(log, 0o666)
    shutil.copyfile(standin, os.path.join(overlay, "upper", "pkexec"))
    os.chmod(os.path.join(overlay, "upper", "pkexec"), 0o4755)
    subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                    f"lowerdir=/usr/bin,upperdir={overlay}/upper,workdir={overlay}/work", "/usr/bin"], check=True)

    as_nobody = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]
    bus = subprocess.run(as_nobody + ["dbus-daemon", "--session", "--fork", "--print-address"], check=True,
                         capture_output=True, text=True, env={"PATH": "/usr/bin:/bin", "HOME": home},
                         cwd=home).stdout.split()[0]
    environment = {"HOME": home, "XDG_RUNTIME_DIR": runtime, "DBUS_SESSION_BUS_ADDRESS": bus,
                   "JYV_PKEXEC_MODE": pkexec_mode, "JYV_PKEXEC_LOG": log}
    return as_nobody, environment, os.path.join(data_dir, "resume-url.txt"), log


def pkexec_calls(log):
    """Each call the pkexec stand-in got: the caller's user id, then the arguments."""
    with open(log, "rb") as file:
        records = file.read().split(b"\n\x1e\n")[:-1]
    return [[field.decode() for field in record.split(b"\0")[:-1]] for record in records]


@scenario
def update_install_refused(run):
    # The shell runs as a user who may not write the bundle's folder and the administrator step fails:
    # the page gets the updater's message, the release stays pending, and a second call tries again.
    page = run.url("agent", "/orders/7?tab=items#line-3")
    apps = os.path.join(run.work, "system-apps")
    bundle = start_update_test(run, {"/orders/7": UPDATE_PAGE, **publish(run, "0.2.0")}, apps)
    as_nobody, environment, resume_file, pkexec_log = unprivileged_setup(run, "fail")
    write_resume_file(resume_file, page)
    shell = run.start_program(as_nobody + [executable(bundle)], **environment)
    shell.wait_for_line("GATE:at " + re.escape(page))
    shell.wait_for_line('GATE:ready "0.2.0"')

    for attempt in (1, 2):
        after = send_signal(run, shell, f"restart-{attempt}")
        shell.wait_for_line("GATE:restart refused Failed to move the new app into place", after=after)
        with open(resume_file, "rb") as file:
            saved = file.read()
        check(saved == page.encode(), f"resume file {saved!r} after attempt {attempt}")
        os.remove(resume_file)  # the next attempt writes it again
        calls = pkexec_calls(pkexec_log)
        check(len(calls) == attempt and all(call[:4] == [str(NOBODY), "/usr/bin/pkexec", "/bin/sh", "-c"]
                                            for call in calls),
              f"pkexec calls after attempt {attempt}: {calls}")
        check_bundle(bundle, "0.1.3", None)
        after = send_signal(run, shell, f"ask-{attempt}")
        shell.wait_for_line('GATE:asked "0.2.0"', after=after)
    check(shell.process.poll() is None, f"the shell ended with {shell.process.poll()}")
    shell.stop()


def short_sleeps():
    """The environment that makes the shell's six-hour wait between update checks last a second (a
    preloaded stand-in for the sleep calls; the shell itself is the shipping one)."""
    library = os.environ.get("JYV_SHORT_SLEEP")
    check(library and os.path.exists(library), "JYV_SHORT_SLEEP names no short_sleep library (CTest sets it)")
    # A sanitizer build wants its runtime first; the preloaded library comes before it.
    return {"LD_PRELOAD": library, "ASAN_OPTIONS": "verify_asan_link_order=0"}


def memory_kib(pid, field):
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    check(False, f"no {field} for process {pid}")


def wait_for_log(run, matches, what):
    """The first entry of the service's log that `matches`, waiting for it."""
    return wait_until(lambda: next((entry for entry in run.requests() if matches(entry)), None), what)


HUGE = 2 << 30  # two gibibytes, made as they are sent
# The kit's largest archive (selfupdate.cmake); a manifest may have a mebibyte.
KIT_MAX_ARCHIVE_KIB = 128 << 10
MAX_MANIFEST_KIB = 1 << 10

# (name, the path whose body is huge, its limit in KiB, whether the length is announced)
HUGE_BODY_TABLE = [
    ("manifest_announced", MANIFEST, MAX_MANIFEST_KIB, True),
    ("manifest_streamed", MANIFEST, MAX_MANIFEST_KIB, False),
    ("archive_announced", ARCHIVE_020, KIT_MAX_ARCHIVE_KIB, True),
    ("archive_streamed", ARCHIVE_020, KIT_MAX_ARCHIVE_KIB, False),
]


def huge_body_case(name, path, limit_kib, announced):
    def body(run):
        # Until the shell's memory is noted, the path fails fast; the checks come every second.
        release = publish(run, "0.2.0")
        bundle = start_update_test(run, {**release, path: {"status": 503}})
        shell = run.start_program([executable(bundle)], **short_sleeps())
        shell.wait_for_line("GATE:listening")
        wait_for_request(run, path)
        before = memory_kib(shell.process.pid, "VmRSS")
        run.set_routes({**run.routes, path: {"body_size": HUGE, "content_length": announced}})
        sent = wait_for_log(run, lambda entry: entry["method"] == "SENT" and entry["path"] == path,
                            "end of the huge body")
        peak = memory_kib(shell.process.pid, "VmHWM")
        # Refused at the announced length, or once the limit was passed: the server got no further than
        # the limit and what the sockets hold.
        check(sent["bytes"] < (limit_kib << 10) + (32 << 20), f"the shell read {sent['bytes']} bytes")
        check(peak - before < limit_kib + (64 << 10),
              f"the shell grew from {before} KiB to a peak of {peak} KiB on a body limited to {limit_kib} KiB")
        check(shell.process.poll() is None, f"the shell ended with {shell.process.poll()}")
        check(not any(line.startswith('GATE:ready "') for line in shell.gate_lines()),
              f"a release became pending: {shell.gate_lines()}")
        shell.stop()
    scenario(body, "update_huge_" + name)


for row in HUGE_BODY_TABLE:
    huge_body_case(*row)


def archive_file(run):
    return os.path.join(run.routes_dir, os.path.basename(ARCHIVE_020))


# (name, the first answer for the archive): servers that stop sending, once the archive is published.
STALL_TABLE = [
    # Announces more than it sends and keeps the connection open.
    ("held", lambda run: {"body_file": os.path.basename(ARCHIVE_020), "hold": True,
                          "announced_length": os.path.getsize(archive_file(run)) + 1000}),
    # One byte every three seconds.
    ("drip", lambda run: {"body_file": os.path.basename(ARCHIVE_020), "chunk_size": 1, "chunk_delay": 3}),
]


def stalled_case(name, stalled_answer):
    def body(run):
        release = publish(run, "0.2.0")
        bundle = start_update_test(run, {**release, ARCHIVE_020: stalled_answer(run)})
        shell = run.start_program([executable(bundle)], **short_sleeps())
        wait_for_request(run, ARCHIVE_020)
        # The next check finds the archive served as it should be.
        run.set_routes({**run.routes, ARCHIVE_020: release[ARCHIVE_020]})
        shell.wait_for_line('GATE:ready "0.2.0"', timeout=90)
        asked = [r["path"] for r in run.requests() if r["path"] == ARCHIVE_020]
        check(len(asked) == 2, f"the archive was asked {len(asked)} times")
        shell.stop()
    scenario(body, "update_stalled_" + name)


for row in STALL_TABLE:
    stalled_case(*row)


PLAIN_PORT = 8080


@scenario
def update_manifest_redirect_to_http(run):
    # The endpoint sends the manifest request to plain http, where a newer release is announced: the
    # redirect is refused, so the release is never seen; the next check asks again.
    release = publish(run, "9.9.9")
    plain = f"http://{run.hosts['download']}:{PLAIN_PORT}/plain{MANIFEST}"
    bundle = start_update_test(run, {**release, MANIFEST: {"status": 302, "headers": {"Location": plain}},
                                     "/plain" + MANIFEST: release[MANIFEST]}, plain_port=PLAIN_PORT)
    shell = run.start_program([executable(bundle)], **short_sleeps())
    wait_until(lambda: [r["path"] for r in run.requests()].count(MANIFEST) >= 2, "second update check")
    asked = [(r["method"], r["path"]) for r in run.requests() if r["path"].startswith(("/desktop/", "/plain/"))]
    check(set(asked) == {("GET", MANIFEST)}, f"update requests: {asked}")
    check(not any(line.startswith('GATE:ready "') for line in shell.gate_lines()),
          f"a release became pending: {shell.gate_lines()}")
    shell.stop()


@scenario
def update_through_desktop_proxy(run):
    # The desktop's proxy (here the environment's, as GIO's default resolver reads it) carries both the
    # manifest request and the archive request.
    bundle = start_update_test(run, publish(run, "0.2.0"), plain_port=PLAIN_PORT)
    proxy = f"http://127.0.0.1:{PLAIN_PORT}"
    shell = run.start_program([executable(bundle)], https_proxy=proxy, http_proxy=proxy)
    shell.wait_for_line('GATE:ready "0.2.0"')
    tunnels = {entry["tunnel_port"] for entry in run.requests() if entry["method"] == "CONNECT"
               and entry["path"] == f"{run.hosts['download']}:443"}
    update = [(r["path"], r["peer_port"] in tunnels) for r in run.requests() if r["path"].startswith("/desktop/")]
    check(update == [(MANIFEST, True), (ARCHIVE_020, True)], f"update requests and whether proxied: {update}")
    shell.stop()


def tar(archive, folder, *members, gzip=True):
    subprocess.run(["tar", "-czf" if gzip else "-cf", archive, "-C", folder, *members], check=True)


def without_top_folder(bundle, archive):
    # tar -C JYV.app . : Info.plist and MacOS would land at the bundle's top, without Contents.
    tar(archive, bundle, ".")


def only_an_empty_top_folder(bundle, archive):
    empty = os.path.join(os.path.dirname(archive), "empty", "JYV.app")
    os.makedirs(empty)
    tar(archive, os.path.dirname(empty), "JYV.app")


def one_byte_program(gzip):
    def repack(bundle, archive):
        with open(executable(bundle), "w") as file:
            file.write("x")
        tar(archive, os.path.dirname(bundle), "JYV.app", gzip=gzip)
    return repack


def work_folders_left(*folders):
    return [os.path.join(folder, name) for folder in folders for name in os.listdir(folder)
            if name.startswith(".trellis-")]


# (name, how the signed release archive is made from the release's bundle, the text the page gets).
NOT_A_BUNDLE = "the update is not an application bundle that can run: "
INVALID_ARCHIVE_TABLE = [
    ("without_top_folder", without_top_folder, NOT_A_BUNDLE + "Contents/Info.plist: No such file or directory"),
    ("only_an_empty_top_folder", only_an_empty_top_folder,
     NOT_A_BUNDLE + "Contents/Info.plist: No such file or directory"),
    ("plain_tar", one_byte_program(gzip=False), "the update archive is not gzip-compressed"),
]


def invalid_archive_case(name, repack, answer):
    def body(run):
        bundle = start_update_test(run, publish(run, "0.2.0", repack=repack))
        # A temporary folder of this run's own, where no other run's work folders come and go.
        temporary = os.path.join(run.work, "tmp")
        os.makedirs(temporary)
        shell = run.start_program([executable(bundle)], TMPDIR=temporary)
        shell.wait_for_line('GATE:ready "0.2.0"')

        after = send_signal(run, shell, "restart-1")
        shell.wait_for_line("GATE:restart refused " + re.escape(answer), after=after)
        check(shell.process.poll() is None, f"the shell ended with {shell.process.poll()}")
        check_bundle(bundle, "0.1.3", None)
        left = work_folders_left(temporary, os.path.dirname(bundle))
        check(left == [], f"work folders left: {left}")
        # The release stays pending, as after any failed installation.
        after = send_signal(run, shell, "ask-1")
        shell.wait_for_line('GATE:asked "0.2.0"', after=after)
        shell.stop()
    scenario(body, "update_invalid_archive_" + name)


for row in INVALID_ARCHIVE_TABLE:
    invalid_archive_case(*row)


@scenario
def update_restart_cannot_start_the_program(run):
    # A signed gzip archive of a well-formed bundle whose program is one byte: it installs, but the
    # restart cannot start it. The shell says why on standard error and to the page, and keeps running.
    bundle = start_update_test(run, publish(run, "0.2.0", repack=one_byte_program(gzip=True)))
    shell = run.start_program([executable(bundle)])
    shell.wait_for_line('GATE:ready "0.2.0"')

    after = send_signal(run, shell, "restart-1")
    reason = f"cannot start {executable(bundle)}: Exec format error"
    shell.wait_for_line("GATE:restart refused " + re.escape(reason), after=after)
    check(shell.process.poll() is None, f"the shell ended with {shell.process.poll()}")
    check("Failed to restart: " + reason + "\n" in shell.stderr_text(), f"stderr: {shell.stderr_text()}")
    check_bundle(bundle, "0.2.0", "0.2.0")
    after = send_signal(run, shell, "ask-1")
    shell.wait_for_line("GATE:asked null", after=after)
    shell.stop()


@scenario
def update_newer_bundle_on_disk(run):
    # While the shell runs 0.1.3 with 0.2.0 pending, 0.3.0 takes the bundle's place (another instance
    # installed it, or the user did): 0.2.0 is not installed over it.
    bundle = start_update_test(run, publish(run, "0.2.0"))
    shell = run.start_program([executable(bundle)])
    shell.wait_for_line('GATE:ready "0.2.0"')
    newer = os.path.join(run.work, "newer")
    make_release_bundle(run, "0.3.0", newer)
    shutil.rmtree(bundle)
    shutil.copytree(os.path.join(newer, "JYV.app"), bundle, symlinks=True)

    after = send_signal(run, shell, "restart-1")
    shell.wait_for_line("GATE:restart refused " + re.escape(
        "the installed application is version 0.3.0 already; the update to 0.2.0 is not newer"), after=after)
    check(shell.process.poll() is None, f"the shell ended with {shell.process.poll()}")
    check_bundle(bundle, "0.3.0", "0.3.0")
    shell.stop()


def owners(root):
    """The distinct (user, group) pairs of `root` and everything below it."""
    found = {(os.lstat(root).st_uid, os.lstat(root).st_gid)}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            info = os.lstat(os.path.join(folder, name))
            found.add((info.st_uid, info.st_gid))
    return found


@scenario
def update_system_wide(run):
    # A bundle that root installed in a folder of root's, run by nobody, whose temporary folder is a tmpfs:
    # the release is unpacked there, and the administrator step (the pkexec stand-in runs it as root)
    # copies it beside the bundle and swaps it in. The new bundle belongs to root like the old one, and
    # the shell restarts into it.
    apps = os.path.join(run.work, "system-apps")
    bundle = start_update_test(run, publish(run, "0.2.0"), apps)
    as_nobody, environment, _, pkexec_log = unprivileged_setup(run, "run")
    temporary = os.path.join(run.work, "nobody-tmp")
    os.makedirs(temporary)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", temporary], check=True)
    check(os.stat(temporary).st_dev != os.stat(apps).st_dev, "the temporary folder is on the bundle's device")
    program = executable(bundle)
    shell = run.start_program(as_nobody + [program], TMPDIR=temporary, **environment)
    shell.wait_for_line('GATE:ready "0.2.0"')
    run.set_routes({**run.routes, MANIFEST: {"status": 204}})

    after = restart_through_page(run, shell)
    started = running(program)
    check(len(started) == 1, f"processes of the bundle's program after the restart: {started}")
    pid = started[0][0]
    try:
        check_bundle(bundle, "0.2.0", "0.2.0")
        check(owners(bundle) == {(0, 0)}, f"owners of the new bundle: {owners(bundle)}")
        check(os.stat(f"/proc/{pid}/status").st_uid == NOBODY, "the restarted shell does not run as nobody")
        calls = pkexec_calls(pkexec_log)
        check(len(calls) == 1 and calls[0][:4] == [str(NOBODY), "/usr/bin/pkexec", "/bin/sh", "-c"],
              f"pkexec calls: {calls}")
        check(os.listdir(apps) == ["JYV.app"], f"beside the bundle: {os.listdir(apps)}")
        left = work_folders_left(temporary)
        check(left == [], f"work folders left: {left}")
    finally:
        end_process(pid)
