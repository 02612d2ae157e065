"""The running shell under test: a private X server, session bus and HTTPS service, and the shell's
own process with a temporary home folder. Used inside the namespaces that sandbox.sh makes."""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import zlib

DEFAULT_TIMEOUT = 60


class ScenarioFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise ScenarioFailure(message)


def wait_until(condition, what, timeout=DEFAULT_TIMEOUT):
    """Waits until `condition()` gives something true, and gives it."""
    deadline = time.monotonic() + timeout
    while not (found := condition()):
        check(time.monotonic() < deadline, f"{what}: not within {timeout}s")
        time.sleep(0.05)
    return found


def html(body, title=None):
    """A page route: an HTML document with `body` inside."""
    head = f"<title>{title}</title>" if title else ""
    return {"status": 200, "headers": {"Content-Type": "text/html; charset=utf-8"},
            "body": f"<!DOCTYPE html><html><head><meta charset='utf-8'>{head}</head><body>{body}</body></html>"}


# A page that reports where it is: its title becomes "GATE:at <address>".
REPORT_ADDRESS = html("<script>document.title = 'GATE:at ' + location.href;</script>")

# The stand-in for xdg-open: one JSON line per call, written at once, so calls never interleave. It then
# lasts `lasting` seconds, as xdg-open does outside a full desktop session while the browser runs, and
# writes the same line to the log of ended calls.
OPENER_RECORDER = """#!/usr/bin/python3 -I
import json, os, sys, time
streams = [os.readlink(f"/proc/self/fd/{{fd}}") for fd in (0, 1, 2)]
line = json.dumps({{"arguments": sys.argv[1:], "streams": streams}}) + "\\n"
with open({log!r}, "a", encoding="utf-8") as log:
    log.write(line)
time.sleep({lasting})
with open({log!r} + ".ended", "a", encoding="utf-8") as log:
    log.write(line)
"""


class Shell:
    """One run of the shell; stdout lines are collected as they come."""

    def __init__(self, process, stderr_path):
        self.process = process
        self.stderr_path = stderr_path
        self.lines = []
        self._buffer = b""

    def _read_available(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            return False
        chunk = os.read(self.process.stdout.fileno(), 65536)
        if not chunk:
            return None
        self._buffer += chunk
        while b"\n" in self._buffer:
            line, self._buffer = self._buffer.split(b"\n", 1)
            self.lines.append(line.decode("utf-8", "replace"))
        return True

    def wait_for_line(self, pattern, timeout=DEFAULT_TIMEOUT, after=0):
        """The first stdout line matching the regular expression `pattern`, waiting for it; with `after`,
        the first among the lines from that index on (len(lines) before an action: a line it caused)."""
        expression = re.compile(pattern)
        deadline = time.monotonic() + timeout
        seen = after
        while True:
            for line in self.lines[seen:]:
                if expression.fullmatch(line):
                    return line
            seen = len(self.lines)
            left = deadline - time.monotonic()
            check(left > 0, f"no line matching {pattern!r} within {timeout}s; got {self.lines!r}")
            if self._read_available(min(left, 0.5)) is None:
                check(False, f"the shell ended ({self.process.poll()}) before a line matching {pattern!r}; "
                             f"got {self.lines!r}; stderr: {self.stderr_text()}")

    def gate_lines(self):
        return [line for line in self.lines if line.startswith("GATE:")]

    def stderr_text(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Harness:
    def __init__(self, shell_binary, ca_dir, hosts, work):
        self.shell_binary = shell_binary
        self.ca_dir = ca_dir
        self.hosts = hosts
        self.work = work
        self.home = os.path.join(work, "home")
        self.routes_dir = os.path.join(work, "routes")
        self.request_log = os.path.join(work, "requests.log")
        os.makedirs(self.home)
        os.makedirs(self.routes_dir)
        self.routes = {}
        self.display = None
        self._background = []
        self._shells = []

    # Where the shell keeps its resume file under the temporary home folder.
    @property
    def data_dir(self):
        return os.path.join(self.home, ".local", "share", "vn.velmoranth.jyv.desktop")

    @property
    def resume_file(self):
        return os.path.join(self.data_dir, "resume-url.txt")

    def url(self, host_key, path, port=None):
        port_text = f":{port}" if port else ""
        return f"https://{self.hosts[host_key]}{port_text}{path}"

    def set_routes(self, routes):
        self.routes = dict(routes)
        with open(os.path.join(self.routes_dir, "routes.json"), "w", encoding="utf-8") as file:
            json.dump(self.routes, file)

    def start_services(self, ports=(443,), plain_port=None):
        """The X server, the session bus and the HTTPS service on each of `ports`; with `plain_port`,
        the first one also answers plain HTTP there and tunnels CONNECT as a proxy."""
        self._start_x_server()
        self._start_session_bus()
        for index, port in enumerate(ports):
            self._start_https_service(port, plain_port if index == 0 else None)

    def _start_x_server(self):
        # A private socket folder: other X servers of the machine stay out of sight and in the way of
        # nothing. No reset when the last client leaves: a shell that restarts connects just as the one
        # it replaces has left, and a resetting server refuses it.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/tmp/.X11-unix"], check=True)
        # Under a heavily loaded machine Xvfb now and then dies while it starts; a second try is cheap,
        # and its own words are kept for the failure message when every try fails.
        errors = ""
        for _ in range(3):
            display = self._try_x_server()
            if display.startswith(":"):
                self.display = display
                return
            errors = display
        check(False, f"Xvfb ended before telling its display: {errors}")

    def _try_x_server(self):
        """The display of a new Xvfb, or what it wrote on its way out."""
        log_path = os.path.join(self.work, "xvfb.log")
        read_end, write_end = os.pipe()
        with open(log_path, "wb") as log:
            process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-nolock", "-noreset", "-screen", "0", "2560x1600x24",
                 "-nolisten", "tcp"],
                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if number.endswith(b"\n"):
            self._background.append(process)
            return ":" + number.decode().strip()
        process.wait()
        with open(log_path, encoding="utf-8", errors="replace") as log:
            return log.read()[-2000:]

    def _start_session_bus(self):
        output = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address"],
                                check=True, capture_output=True, text=True).stdout.split()
        self.bus_address = output[0]

    def _start_https_service(self, port, plain_port):
        support = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
        process = subprocess.Popen(
            ["python3", os.path.join(support, "https_service.py"), "--port", str(port),
             "--cert", os.path.join(self.ca_dir, "server.pem"), "--key", os.path.join(self.ca_dir, "server.key"),
             "--routes", self.routes_dir, "--log", self.request_log]
            + (["--plain-port", str(plain_port)] if plain_port else []),
            stdout=subprocess.PIPE, text=True)
        self._background.append(process)
        check(process.stdout.readline().strip() == "ready", f"the HTTPS service on port {port} did not start")

    def record_opener(self, lasting=0):
        """Puts a recorder in place of the desktop's launcher (xdg-open) for this namespace; each call
        becomes one JSON line of its log: the arguments, each as it came, and where the standard streams
        led. Each call then lasts `lasting` seconds before it ends (opened_calls(ended=True)). The logs
        may be written by any user."""
        log = os.path.join(self.work, "opened.log")
        recorder = os.path.join(self.work, "xdg-open-recorder")
        with open(recorder, "w", encoding="utf-8") as file:
            file.write(OPENER_RECORDER.format(log=log, lasting=lasting))
        os.chmod(recorder, 0o755)
        for path in (log, log + ".ended"):
            open(path, "w").close()
            os.chmod(path, 0o666)
        subprocess.run(["mount", "--bind", recorder, "/usr/bin/xdg-open"], check=True)
        self.opened_log = log

    def opened_calls(self, ended=False):
        """Each call of the launcher: {"arguments": [...], "streams": [stdin, stdout, stderr targets]};
        with `ended`, each call that has ended."""
        path = self.opened_log + (".ended" if ended else "")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as file:
            return [json.loads(line) for line in file if line.strip()]

    def opened(self):
        """Each call of the launcher as one line, the arguments separated by spaces."""
        return [" ".join(call["arguments"]) for call in self.opened_calls()]

    def record_file_manager(self, fail=False):
        """Puts a file manager that records its ShowItems calls on the private session bus (after
        start_services); with `fail` it answers every call with an error."""
        program = os.environ.get("JYV_FILE_MANAGER_RECORDER")
        check(program and os.path.exists(program),
              "JYV_FILE_MANAGER_RECORDER names no file_manager_recorder binary (CTest sets it)")
        self.shown_log = os.path.join(self.work, "shown.log")
        process = subprocess.Popen([program, self.shown_log] + (["--fail"] if fail else []),
                                   env=self.environment(), stdout=subprocess.PIPE, text=True)
        self._background.append(process)
        check(process.stdout.readline().strip() == "ready", "the file manager recorder did not start")

    def shown(self):
        """The file addresses of each ShowItems call the file manager got, in order."""
        if not os.path.exists(self.shown_log):
            return []
        with open(self.shown_log, encoding="utf-8") as file:
            return [line.split("\t")[2:] for line in file.read().splitlines()]

    def file_route(self, name, data, headers):
        """A route answering the bytes `data`, kept as routes/<name>, with `headers`."""
        with open(os.path.join(self.routes_dir, name), "wb") as file:
            file.write(data)
        return {"status": 200, "headers": headers, "body_file": name}

    def environment(self, **overrides):
        environment = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "DISPLAY": self.display or "",
            "DBUS_SESSION_BUS_ADDRESS": getattr(self, "bus_address", ""),
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": self._runtime_dir(),
        }
        for name, value in overrides.items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        return environment

    def _runtime_dir(self):
        path = os.path.join(self.work, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def start_shell(self, before_exec=None, **environment):
        return self.start_program([self.shell_binary], before_exec=before_exec, **environment)

    def start_program(self, command, cwd=None, before_exec=None, **environment):
        """Starts `command` in `cwd` (the home folder unless given); `before_exec` runs in the new process
        just before the program, with its standard streams in place (to close one, set a limit)."""
        stderr_path = os.path.join(self.work, f"shell-{len(self._shells)}.stderr")
        process = subprocess.Popen(command, env=self.environment(**environment), cwd=cwd or self.home,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=open(stderr_path, "wb"), preexec_fn=before_exec)
        shell = Shell(process, stderr_path)
        self._shells.append(shell)
        return shell

    def run_shell_to_end(self, timeout=DEFAULT_TIMEOUT, **environment):
        shell = self.start_shell(**environment)
        try:
            shell.process.wait(timeout)
        except subprocess.TimeoutExpired:
            shell.stop()
            check(False, f"the shell did not end within {timeout}s")
        while shell._read_available(0):
            pass
        return shell

    def x_tool(self, *arguments):
        return subprocess.run(list(arguments), env=self.environment(), check=True, capture_output=True,
                              text=True).stdout

    def window_id(self, title="JYV"):
        output = self.x_tool("xwininfo", "-name", title)
        match = re.search(r"Window id: (0x[0-9a-f]+)", output)
        check(match, f"no window named {title!r}: {output}")
        return match.group(1)

    def requests(self):
        if not os.path.exists(self.request_log):
            return []
        with open(self.request_log, encoding="utf-8") as file:
            return [json.loads(line) for line in file if line.strip()]

    def close(self):
        for shell in self._shells:
            shell.stop()
        for process in reversed(self._background):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


def read_png_rgba(path):
    """The pixels of an 8-bit RGBA, non-interlaced PNG, as bytes, with its width and height."""
    with open(path, "rb") as file:
        data = file.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    position, chunks, header = 8, [], None
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    check(header[8] == 8 and header[9] == 6 and header[12] == 0, f"{path} is not 8-bit RGBA non-interlaced")
    raw = zlib.decompress(b"".join(chunks))
    stride = width * 4
    pixels = bytearray()
    previous = bytearray(stride)
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xff
            elif kind == 2:
                line[i] = (line[i] + up) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xff
            elif kind == 4:
                estimate = left + up - up_left
                distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
                predictor = (left, up, up_left)[distances.index(min(distances))]
                line[i] = (line[i] + predictor) & 0xff
        pixels += line
        previous = line
    return width, height, bytes(pixels)


def make_work_dir():
    return tempfile.mkdtemp(prefix="jyv-e2e-")


def remove_work_dir(path):
    shutil.rmtree(path, ignore_errors=True)
