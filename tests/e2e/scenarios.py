"""The end-to-end scenarios. A scenario is a function taking a harness.Harness; register it with
@scenario and it becomes a CTest test of its own (e2e_<name>)."""

import glob
import importlib
import os
import re

from harness import REPORT_ADDRESS, check, html, read_png_rgba

SCENARIOS = {}
ICON_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons", "32x32.png")


def scenario(function, name=None):
    SCENARIOS[name or function.__name__] = function
    return function


@scenario
def window(run):
    run.set_routes({"/dashboard": html("""<script>
        function report() { document.title = 'GATE:size ' + innerWidth + 'x' + innerHeight; }
        addEventListener('load', () => setTimeout(report, 500));
    </script>""")})
    run.start_services()
    shell = run.start_shell()
    shell.wait_for_line(r"GATE:size 1440x900")
    window_id = run.window_id("JYV")

    geometry = run.x_tool("xwininfo", "-id", window_id)
    width = int(re.search(r"Width: (\d+)", geometry).group(1))
    height = int(re.search(r"Height: (\d+)", geometry).group(1))
    check(width == 1440, f"window width {width}")
    menu_bar = height - 900
    check(0 < menu_bar < 100, f"window height {height} leaves {menu_bar} for the menu bar")

    hints = run.x_tool("xprop", "-id", window_id, "WM_NORMAL_HINTS")
    minimum = re.search(r"program specified minimum size: (\d+) by (\d+)", hints)
    check(minimum, f"no minimum size hint: {hints}")
    check((int(minimum.group(1)), int(minimum.group(2))) == (960, 600 + menu_bar),
          f"minimum size {minimum.groups()} with a {menu_bar} px menu bar")

    name = run.x_tool("xprop", "-id", window_id, "-notype", "_NET_WM_NAME")
    check(name.strip() == '_NET_WM_NAME = "JYV"', f"title {name!r}")

    icon_width, icon_height, pixels = read_png_rgba(ICON_FILE)
    expected = [icon_width, icon_height] + [
        (pixels[i + 3] << 24) | (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]
        for i in range(0, len(pixels), 4)]
    icon = run.x_tool("xprop", "-id", window_id, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    values = [int(value) for value in icon.split("=", 1)[1].replace(",", " ").split()]
    check(values[:2] == [32, 32], f"icon size {values[:2]}")
    check(values[:len(expected)] == expected, "the window icon differs from icons/32x32.png")
    shell.stop()


@scenario
def page_script(run):
    # The first inline script sees the version; a frame does not; the next page sees it again.
    run.set_routes({
        "/dashboard": html("""<script>
            var seen = typeof window.__ZOLV_DESKTOP__ + ' ' + window.__ZOLV_DESKTOP__;
            document.title = 'GATE:main ' + seen;
            addEventListener('message', () => setTimeout(() => { location = '/second'; }, 300));
        </script><iframe src="/frame"></iframe>"""),
        "/frame": html("""<script>
            var seen = typeof window.__ZOLV_DESKTOP__;
            setTimeout(() => { parent.document.title = 'GATE:frame ' + seen; parent.postMessage('done', '*'); }, 300);
        </script>"""),
        "/second": html("<script>document.title = 'GATE:second ' + window.__ZOLV_DESKTOP__;</script>"),
    })
    run.start_services()
    shell = run.start_shell()
    shell.wait_for_line(r"GATE:main string 0\.1\.3")
    shell.wait_for_line(r"GATE:frame undefined")
    shell.wait_for_line(r"GATE:second 0\.1\.3")
    shell.stop()


def write_resume(run, content):
    os.makedirs(run.data_dir, exist_ok=True)
    with open(run.resume_file, "wb") as file:
        file.write(content)


# (name, resume file content made from the harness, expected address made from the harness)
START_ADDRESS_TABLE = [
    ("agent_page", lambda r: r.url("agent", "/orders/7?tab=items#line-3"),
     lambda r: r.url("agent", "/orders/7?tab=items#line-3")),
    ("trailing_line_end", lambda r: r.url("partner", "/x") + "\n", lambda r: r.url("partner", "/x")),
    ("blanks_and_tabs", lambda r: " \t" + r.url("main", "/x") + " \t\n", lambda r: r.url("main", "/x")),
    ("http", lambda r: "http://" + r.hosts["main"] + "/x", lambda r: r.url("main", "/dashboard")),
    ("other_host", lambda r: "https://" + r.hosts["download"] + "/x", lambda r: r.url("main", "/dashboard")),
    ("sub_domain", lambda r: "https://www." + r.hosts["main"] + "/x", lambda r: r.url("main", "/dashboard")),
    ("trailing_dot", lambda r: "https://" + r.hosts["main"] + "./x", lambda r: r.url("main", "/dashboard")),
    ("port", lambda r: r.url("main", "/x", port=8443), lambda r: r.url("main", "/x", port=8443)),
    # WebKit keeps user information out of the page's address; the page opened is still the saved one.
    ("user_name", lambda r: "https://ana@" + r.hosts["main"] + "/x", lambda r: r.url("main", "/x")),
    ("upper_case", lambda r: ("https://" + r.hosts["main"]).upper() + "/Up", lambda r: r.url("main", "/Up")),
    ("empty", lambda r: "", lambda r: r.url("main", "/dashboard")),
]


def start_address_case(name, content, expected):
    def body(run):
        run.set_routes({path: REPORT_ADDRESS for path in ("/dashboard", "/orders/7", "/x", "/Up")})
        run.start_services(ports=(443, 8443))
        write_resume(run, content(run).encode())
        shell = run.start_shell()
        shell.wait_for_line("GATE:at " + re.escape(expected(run)))
        check(not os.path.lexists(run.resume_file), "the resume file is still there")
        shell.stop()
    scenario(body, "start_address_" + name)


for row in START_ADDRESS_TABLE:
    start_address_case(*row)


def unusable_resume_file(make):
    def body(run):
        run.set_routes({"/dashboard": REPORT_ADDRESS})
        run.start_services()
        os.makedirs(run.data_dir, exist_ok=True)
        make(run)
        shell = run.start_shell()
        shell.wait_for_line("GATE:at " + re.escape(run.url("main", "/dashboard")))
        shell.stop()
    return body


@scenario
def start_address_invalid_utf8(run):
    unusable_resume_file(lambda r: write_resume(r, r.url("main", "/x").encode() + b"\xff\xfe"))(run)
    check(not os.path.lexists(run.resume_file), "the resume file is still there")


@scenario
def start_address_huge_file(run):
    def make(r):
        with open(r.resume_file, "wb") as file:
            file.truncate(64 * 1024 * 1024)  # sparse: 64 MiB of zero bytes
    unusable_resume_file(make)(run)
    check(not os.path.lexists(run.resume_file), "the resume file is still there")


@scenario
def start_address_binary_file(run):
    unusable_resume_file(lambda r: write_resume(r, bytes(range(256)) * 64))(run)
    check(not os.path.lexists(run.resume_file), "the resume file is still there")


@scenario
def start_address_folder_in_its_place(run):
    unusable_resume_file(lambda r: os.makedirs(os.path.join(r.resume_file, "inside")))(run)
    check(os.path.isdir(run.resume_file), "the folder in the resume file's place was touched")


@scenario
def start_address_no_data_folder(run):
    run.set_routes({"/dashboard": REPORT_ADDRESS})
    run.start_services()
    shell = run.start_shell()
    shell.wait_for_line("GATE:at " + re.escape(run.url("main", "/dashboard")))
    shell.stop()
    check(not os.path.exists(run.data_dir), "the shell created the application data folder")


@scenario
def two_starts_in_a_row(run):
    saved = run.url("agent", "/orders/7?tab=items#line-3")
    run.set_routes({"/dashboard": REPORT_ADDRESS, "/orders/7": REPORT_ADDRESS})
    run.start_services()
    write_resume(run, saved.encode())
    first = run.start_shell()
    first.wait_for_line("GATE:at " + re.escape(saved))
    first.stop()
    second = run.start_shell()
    second.wait_for_line("GATE:at " + re.escape(run.url("main", "/dashboard")))
    second.stop()


@scenario
def no_display(run):
    shell = run.run_shell_to_end(DISPLAY=None, WAYLAND_DISPLAY=None)
    check(shell.process.returncode == 101, f"exit status {shell.process.returncode}")
    errors = shell.stderr_text()
    check(any(line.startswith("App JYV không khởi động được: ") for line in errors.splitlines()),
          f"standard error: {errors!r}")
    check(not os.path.exists(run.data_dir), "the shell created the application data folder")


# Each area keeps its scenarios in a module of its own, scenarios_<area>.py, registered with @scenario.
for _path in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios_*.py"))):
    importlib.import_module(os.path.basename(_path)[:-3])
