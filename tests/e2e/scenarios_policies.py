"""End-to-end scenarios of what the window lets through: which navigations load, which addresses reach
the system's launcher (a recorder over xdg-open), which titles the shell echoes, where downloads land
and what the file manager (a recorder on the private session bus) is asked to show."""

import json
import os
import re
import time
import urllib.parse

from harness import check, html, wait_until
from scenarios import scenario

SETTLE_MS = 1500  # how long a page waits after an attempt before it reports that it is still there

# Any page of the service: reports where it is, through the window's title in the main frame and
# through a message to the page around it in a frame.
REPORTER = html("""<script>
    if (window.top === window) document.title = 'GATE:at ' + location.href;
    else parent.postMessage('GATE:frame at ' + location.href, '*');
</script>""")

# The same report from a document that the page makes itself (data and blob addresses).
MADE_REPORTER = ("<script>if (window.top === window) document.title = 'GATE:at made';"
                 "else parent.postMessage('GATE:frame at made', '*');</script>")


def attempt_page(action, markup=""):
    """A page holding `markup` that runs the script `action` once it has loaded, echoes the messages of
    its frames as its title, and reports 'GATE:stayed' SETTLE_MS later if it is still there."""
    return html(markup + f"""<script>
        addEventListener('message', event => {{ document.title = event.data; }});
        addEventListener('load', () => {{
            {action}
            setTimeout(() => {{ document.title = 'GATE:stayed'; }}, {SETTLE_MS});
        }});
    </script>""")


def js_string(value):
    """`value` as a script literal that can stand inside a script element."""
    return json.dumps(value).replace("</", "<\\/")


def made_address(kind):
    """Script text that makes a data or blob address of a reporting document."""
    if kind == "data":
        return js_string("data:text/html," + MADE_REPORTER)
    return f"URL.createObjectURL(new Blob([{js_string(MADE_REPORTER)}], {{type: 'text/html'}}))"


def capitals(address):
    """The address with its scheme and host written in capital letters."""
    parts = urllib.parse.urlsplit(address)
    start = parts.scheme + "://" + parts.netloc
    check(address.startswith(start), f"{address} has no host")
    return start.upper() + address[len(start):]


def check_handed_over(run, expected):
    """The launcher was run once for each address of `expected`, in order, with that address as its one
    argument and its standard streams on /dev/null. The shell does not wait for the launcher, so its
    record may come after the page's report: it is waited for."""
    wait_until(lambda: len(run.opened_calls()) >= len(expected), f"{len(expected)} launcher calls")
    calls = run.opened_calls()
    check([call["arguments"] for call in calls] == [[address] for address in expected],
          f"handed to the system: {[call['arguments'] for call in calls]}, expected {expected}")
    for call in calls:
        check(call["streams"] == ["/dev/null"] * 3, f"the launcher's standard streams: {call['streams']}")


def stop_running(shell):
    check(shell.process.poll() is None, f"the shell ended ({shell.process.poll()}): {shell.stderr_text()}")
    shell.stop()


# ---------------------------------------------------------------------------------------------------
# Navigations, in the main frame and in a frame of a service page.

# The file that a shell reading an address as a command line would create.
INJECTED = "injected-by-address"


def with_commands(run, single_quote, double_quote):
    """An https address full of what a shell would act on, its quotes written as given."""
    marker = os.path.join(run.work, INJECTED)
    return (f"https://example.com/x;y$(id)?a={single_quote}b{single_quote}&c={double_quote}d{double_quote}"
            f"&e=$(touch${{IFS}}{marker})&f=`touch${{IFS}}{marker}`")


def mail_with_commands(run):
    return "mailto:ana@example.com?subject=';touch${IFS}" + os.path.join(run.work, INJECTED) + ";'"


# (name, the address the page asks for, where it loads or None when it must not load, what reaches the
#  launcher or None), each made from the harness; "data" and "blob" stand for a document the page makes.
NAVIGATION_TABLE = [
    ("https_main_host", lambda r: r.url("main", "/next"), lambda r: r.url("main", "/next"), None),
    ("https_agent_host", lambda r: r.url("agent", "/next?q=1#top"), lambda r: r.url("agent", "/next?q=1#top"),
     None),
    ("https_partner_host_port", lambda r: r.url("partner", "/next", port=8443),
     lambda r: r.url("partner", "/next", port=8443), None),
    ("https_upper_case_main_host", lambda r: capitals(r.url("main", "/Next")), lambda r: r.url("main", "/Next"),
     None),
    ("http_main_host", lambda r: "http://" + r.hosts["main"] + "/next", None,
     lambda r: "http://" + r.hosts["main"] + "/next"),
    # The download host is served here too: a navigation let through would load.
    ("https_other_host", lambda r: r.url("download", "/next"), None, lambda r: r.url("download", "/next")),
    ("https_other_host_port", lambda r: r.url("download", "/next", port=8443), None,
     lambda r: r.url("download", "/next", port=8443)),
    ("https_upper_case_other_host", lambda r: capitals(r.url("download", "/Next")), None,
     lambda r: r.url("download", "/Next")),
    ("https_ip_address", lambda r: "https://127.0.0.1/next", None, lambda r: "https://127.0.0.1/next"),
    ("https_sub_domain", lambda r: "https://www." + r.hosts["main"] + "/next", None,
     lambda r: "https://www." + r.hosts["main"] + "/next"),
    ("https_trailing_dot", lambda r: "https://" + r.hosts["main"] + "./next", None,
     lambda r: "https://" + r.hosts["main"] + "./next"),
    ("mailto", lambda r: "mailto:ana@example.com?subject=Xin%20ch%C3%A0o", None,
     lambda r: "mailto:ana@example.com?subject=Xin%20ch%C3%A0o"),
    ("mailto_upper_case", lambda r: "MAILTO:Ana@Example.COM", None, lambda r: "mailto:Ana@Example.COM"),
    ("tel", lambda r: "tel:+84123456789", None, None),
    ("file", lambda r: "file:///etc/hostname", None, None),
    ("about", lambda r: "about:blank", None, None),
    ("data", lambda r: "data", None, None),
    ("blob", lambda r: "blob", None, None),
    ("ftp", lambda r: "ftp://example.com/file.txt", None, None),
    # Quotes, ";", "$(...)" and backquotes stay inside the one argument: no shell reads the address.
    ("shell_characters", lambda r: with_commands(r, "'", '"'), None, lambda r: with_commands(r, "%27", "%22")),
    ("shell_characters_mailto", mail_with_commands, None, mail_with_commands),
]


def navigation_case(name, address, loads_at, handed, in_frame):
    def body(run):
        wanted = address(run)
        target = made_address(wanted) if wanted in ("data", "blob") else js_string(wanted)
        if in_frame:
            action = f"const frame = document.createElement('iframe'); frame.src = {target}; " \
                     "document.body.appendChild(frame);"
        else:
            action = f"location.href = {target};"
        run.set_routes({"/dashboard": attempt_page(action), "/next": REPORTER, "/Next": REPORTER})
        run.start_services(ports=(443, 8443))
        run.record_opener()
        shell = run.start_shell()
        report = "GATE:frame at " if in_frame else "GATE:at "
        if loads_at:
            shell.wait_for_line(re.escape(report + loads_at(run)))
        else:
            shell.wait_for_line("GATE:stayed")
            check(not any(line.startswith(report) for line in shell.lines), f"it loaded: {shell.lines}")
        check_handed_over(run, [handed(run)] if handed else [])
        check(not os.path.exists(os.path.join(run.work, INJECTED)), "a shell ran a command from the address")
        stop_running(shell)
    scenario(body, f"navigation_{'frame' if in_frame else 'main'}_{name}")


for _row in NAVIGATION_TABLE:
    navigation_case(*_row, in_frame=False)
    navigation_case(*_row, in_frame=True)


# ---------------------------------------------------------------------------------------------------
# Requests for a new window: never a window, the address handed to the system whatever its host.

def link(address, **attributes):
    extra = "".join(f' {name}="{value}"' for name, value in attributes.items())
    return f'<a id="link" href="{address}"{extra}>link</a>'


def form(address, method):
    return (f'<form id="form" action="{address}" method="{method}" target="_blank">'
            '<input name="q" value="1"></form>')


CLICK_LINK = "document.getElementById('link').click();"
SUBMIT_FORM = "document.getElementById('form').submit();"
ADD_FRAME = ("const frame = document.createElement('iframe'); frame.src = '/framed'; "
             "document.body.appendChild(frame);")

# (name, the page's markup, its script, the markup of a service page in a frame of it, whose link is
#  clicked, or None, what reaches the launcher or None), each made from the row's own address on the
#  service (/opened/<name>), which nothing may load.
NEW_WINDOW_TABLE = [
    ("script_main_host", None, lambda a: f"window.open({js_string(a)});", None, lambda a: a),
    ("script_named_popup", None, lambda a: f"window.open({js_string(a)}, 'reports', 'popup,width=400');", None,
     lambda a: a),
    ("script_upper_case", None, lambda a: f"window.open({js_string(capitals(a))});", None, lambda a: a),
    ("script_http", None, lambda a: f"window.open({js_string(a.replace('https:', 'http:'))});", None,
     lambda a: a.replace("https:", "http:")),
    ("script_mailto", None, lambda a: "window.open('mailto:ana@example.com');", None,
     lambda a: "mailto:ana@example.com"),
    ("script_tel", None, lambda a: "window.open('tel:+84123456789');", None, None),
    ("script_blank_page", None, lambda a: "window.open();", None, None),
    ("script_about_blank", None, lambda a: "window.open('about:blank');", None, None),
    ("script_data", None, lambda a: f"window.open({made_address('data')});", None, None),
    ("script_blob", None, lambda a: f"window.open({made_address('blob')});", None, None),
    ("form_get", lambda a: form(a, "get"), lambda a: SUBMIT_FORM, None, lambda a: a + "?q=1"),
    ("form_post", lambda a: form(a, "post"), lambda a: SUBMIT_FORM, None, lambda a: a),
    # What a click on a link aimed at a new window does where no page script intercepts it.
    ("link_main_frame", lambda a: link(a, target="_blank"), lambda a: CLICK_LINK, None, lambda a: a),
    ("link_main_frame_other_host", lambda a: link("https://example.com/report", target="_blank"),
     lambda a: CLICK_LINK, None, lambda a: "https://example.com/report"),
    ("link_main_frame_noopener", lambda a: link(a, target="_blank", rel="noopener"), lambda a: CLICK_LINK, None,
     lambda a: a),
    ("link_main_frame_named_target", lambda a: link(a, target="reports"), lambda a: CLICK_LINK, None,
     lambda a: a),
    ("link_frame", None, lambda a: ADD_FRAME, lambda a: link(a, target="_blank"), lambda a: a),
    ("link_frame_mailto", None, lambda a: ADD_FRAME, lambda a: link("mailto:ana@example.com", target="_blank"),
     lambda a: "mailto:ana@example.com"),
]


def new_window_case(name, markup, action, frame, handed):
    def body(run):
        address = run.url("main", "/opened/" + name)
        routes = {"/dashboard": attempt_page(action(address), markup(address) if markup else ""),
                  "/opened/" + name: REPORTER}
        if frame:
            routes["/framed"] = html(frame(address) + f"<script>addEventListener('load', () => {{ {CLICK_LINK} }});"
                                     "</script>")
        run.set_routes(routes)
        run.start_services()
        run.record_opener()
        shell = run.start_shell()
        shell.wait_for_line("GATE:stayed")
        check_handed_over(run, [handed(address)] if handed else [])
        loaded = [request["path"] for request in run.requests() if request["path"].startswith("/opened/")]
        check(not loaded, f"loaded in a window: {loaded}")
        check(not any(line.startswith("GATE:at") for line in shell.lines), f"a window loaded: {shell.lines}")
        windows = run.x_tool("xwininfo", "-root", "-children")
        check(windows.count('"JYV"') == 1, f"windows: {windows}")
        stop_running(shell)
    scenario(body, "new_window_" + name)


for _row in NEW_WINDOW_TABLE:
    new_window_case(*_row)


# ---------------------------------------------------------------------------------------------------
# Titles: those that begin with "GATE:" are echoed whole, one line each, and nothing else is.

# The web view strips ASCII blanks from both ends of a title before it reports it, so the blank before
# the prefix is a no-break space, which it keeps.
TITLES = ["GATE:", "gate:x", "GATE", "GATE-x", "\u00a0GATE:x", "GATE:Tiếng Việt ✓", "GATE:twice", "other",
          "GATE:twice", "GATE:end"]
ECHOED = ["GATE:", "GATE:Tiếng Việt ✓", "GATE:twice", "GATE:twice", "GATE:end"]


@scenario
def titles(run):
    run.set_routes({"/dashboard": html(f"""<script>
        addEventListener('load', async () => {{
            for (const title of {js_string(TITLES)}) {{
                document.title = title;
                await new Promise(resolve => setTimeout(resolve, 150));
            }}
        }});
    </script>""", title="JYV page")})
    run.start_services()
    shell = run.start_shell()
    shell.wait_for_line("GATE:end")
    check(shell.lines == ECHOED, f"standard output: {shell.lines}")
    stop_running(shell)


# ---------------------------------------------------------------------------------------------------
# Downloads: saved in the Downloads folder under a free name, bytes intact, shown in the file manager.

# A Content-Disposition for which the web view suggests no name at all, so that the shell names the
# file from its address.
NO_SUGGESTED_NAME = 'attachment; filename=".."'


def payload(name):
    """Bytes that show a cut, a re-encoding or a mix-up: every byte value many times, then the name."""
    return bytes(range(256)) * 1024 + name.encode()


def download_route(run, name, disposition):
    headers = {"Content-Type": "application/octet-stream"}
    if disposition:
        headers["Content-Disposition"] = disposition
    return run.file_route(name, payload(name), headers)


def make_folder(run, existing, folder=None):
    """The Downloads folder (or `folder`) with `existing` entries in it: "name" a file holding
    "older name", "name/" a folder."""
    folder = folder or os.path.join(run.home, "Downloads")
    os.makedirs(folder)
    for entry in existing:
        if entry.endswith("/"):
            os.makedirs(os.path.join(folder, entry))
        else:
            with open(os.path.join(folder, entry), "w", encoding="utf-8") as file:
                file.write("older " + entry)
    return folder


def check_untouched(folder, existing):
    for entry in existing:
        path = os.path.join(folder, entry)
        if entry.endswith("/"):
            check(os.path.isdir(path) and not os.listdir(path), f"the folder {entry} changed")
        else:
            with open(path, encoding="utf-8") as file:
                check(file.read() == "older " + entry, f"{entry} was overwritten")


def copies_of(data, top):
    """Every file under `top` that holds exactly `data`."""
    found = []
    for folder, _, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and os.path.getsize(path) == len(data):
                with open(path, "rb") as file:
                    if file.read() == data:
                        found.append(path)
    return sorted(found)


def check_saved(run, name, folder, expected):
    """The download `name` was saved as folder/expected and nowhere else, intact, and then shown in the
    file manager, once."""
    saved = os.path.join(folder, expected)
    wait_until(run.shown, "the file manager shows the download")
    shown = [[urllib.parse.unquote(uri) for uri in call] for call in run.shown()]
    check(shown == [["file://" + saved]], f"shown: {shown}; the folder holds {sorted(os.listdir(folder))}")
    copies = copies_of(payload(name), run.work)
    check(copies == sorted([saved, os.path.join(run.routes_dir, name)]), f"copies of the download: {copies}")


# (name, the link's address, Content-Disposition, made from the harness, or None, the link's attributes,
#  entries already in the Downloads folder, the name the file is saved under)
DOWNLOAD_TABLE = [
    # The web view's suggestion, which the web view itself makes free when it is taken (splitting it at
    # its first dot); the shell keeps it.
    ("suggested_free", "/files/r", "attachment; filename=report.pdf", {}, [], "report.pdf"),
    ("suggested_taken", "/files/r", "attachment; filename=report.pdf", {}, ["report.pdf"], "report (1).pdf"),
    ("suggested_two_taken", "/files/r", "attachment; filename=report.pdf", {},
     ["report.pdf", "report (1).pdf"], "report (2).pdf"),
    ("suggested_ten_taken", "/files/r", "attachment; filename=report.pdf", {},
     ["report.pdf"] + [f"report ({n}).pdf" for n in range(1, 10)], "report (10).pdf"),
    ("suggested_folder_taken", "/files/r", "attachment; filename=README", {}, ["README/"], "README (1)"),
    ("suggested_first_dot", "/files/r", "attachment; filename=archive.tar.gz", {}, ["archive.tar.gz"],
     "archive (1).tar.gz"),
    ("suggested_utf8", "/files/r", "attachment; filename*=UTF-8''B%E1%BA%A3ng%20l%C6%B0%C6%A1ng.xlsx", {}, [],
     "Bảng lương.xlsx"),
    ("download_attribute", "/files/export", None, {"download": "export.csv"}, [], "export.csv"),
    ("address_decoded_by_the_web_view", "/files/a%20b.pdf", "attachment", {}, [], "a b.pdf"),
    # No suggestion: the shell names the file by the address's last segment and makes it free itself
    # (splitting it at its last dot).
    ("address_segment", "/files/a%20b.pdf", NO_SUGGESTED_NAME, {}, [], "a%20b.pdf"),
    ("address_taken", "/files/report.pdf", NO_SUGGESTED_NAME, {}, ["report.pdf"], "report (1).pdf"),
    ("address_last_dot", "/files/archive.tar.gz", NO_SUGGESTED_NAME, {}, ["archive.tar.gz"],
     "archive.tar (1).gz"),
    ("address_leading_dot", "/files/.env", NO_SUGGESTED_NAME, {}, [".env"], ".env (1)"),
    ("address_trailing_dot", "/files/notes.", NO_SUGGESTED_NAME, {}, ["notes."], "notes (1)."),
    ("address_folder_taken", "/files/README", NO_SUGGESTED_NAME, {}, ["README/"], "README (1)"),
    ("address_ten_taken", "/files/report.pdf", NO_SUGGESTED_NAME, {},
     ["report.pdf"] + [f"report ({n}).pdf" for n in range(1, 10)], "report (10).pdf"),
    ("address_without_name", "/files/", NO_SUGGESTED_NAME, {}, [], "jyv-download"),
    # Names that point elsewhere (here all at <work>/evil) stay names inside the Downloads folder.
    ("parent_folders", "/files/r", 'attachment; filename="../../evil"', {}, [], "evil"),
    ("absolute_path", "/files/r", lambda r: f'attachment; filename="{r.work}/evil"', {}, [], "evil"),
    ("slash", "/files/r", 'attachment; filename="a/b.txt"', {}, [], "b.txt"),
    ("backslash", "/files/r", 'attachment; filename="a\\\\b.txt"', {}, [], "a_b.txt"),
    ("encoded_slashes", "/files/..%2F..%2Fevil", NO_SUGGESTED_NAME, {}, [], "..%2F..%2Fevil"),
]


def download_case(name, path, disposition, attributes, existing, expected):
    def body(run):
        header = disposition(run) if callable(disposition) else disposition
        run.set_routes({"/dashboard": attempt_page(CLICK_LINK, link(path, **attributes)),
                        path: download_route(run, name, header)})
        downloads = make_folder(run, existing)
        run.start_services()
        run.record_opener()
        run.record_file_manager()
        shell = run.start_shell()
        check_saved(run, name, downloads, expected)
        entries = sorted({entry.rstrip("/") for entry in existing} | {expected})
        check(sorted(os.listdir(downloads)) == entries, f"the Downloads folder holds {os.listdir(downloads)}")
        check_untouched(downloads, existing)
        check_handed_over(run, [])
        stop_running(shell)
    scenario(body, "download_" + name)


for _row in DOWNLOAD_TABLE:
    download_case(*_row)


@scenario
def download_cut_off_is_not_shown(run):
    # The service fails in the middle of the body; the whole download after it is the only one shown.
    run.set_routes({
        "/dashboard": attempt_page(f"""
            document.getElementById('cut').click();
            setTimeout(() => document.getElementById('whole').click(), {SETTLE_MS});""",
            '<a id="cut" href="/files/cut">cut</a><a id="whole" href="/files/whole">whole</a>'),
        "/files/cut": download_route(run, "cut.bin", "attachment; filename=cut.bin") | {"cut_after": 65536},
        "/files/whole": download_route(run, "whole.bin", "attachment; filename=whole.bin"),
    })
    downloads = make_folder(run, [])
    run.start_services()
    run.record_opener()
    run.record_file_manager()
    shell = run.start_shell()
    check_saved(run, "whole.bin", downloads, "whole.bin")
    time.sleep(SETTLE_MS / 1000)
    check(len(run.shown()) == 1, f"shown: {run.shown()}")
    check("/files/cut" in [request["path"] for request in run.requests()], "the cut download never started")
    check(os.listdir(downloads) == ["whole.bin"], f"the Downloads folder holds {os.listdir(downloads)}")
    check_handed_over(run, [])
    stop_running(shell)


@scenario
def download_to_the_configured_folder(run):
    # The download folder that user-dirs.dirs names is the one used.
    folder = make_folder(run, [], os.path.join(run.home, "Tải về"))
    os.makedirs(os.path.join(run.home, ".config"))
    with open(os.path.join(run.home, ".config", "user-dirs.dirs"), "w", encoding="utf-8") as file:
        file.write('XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="$HOME/Tải về"\n')
    run.set_routes({"/dashboard": attempt_page(CLICK_LINK, link("/files/r")),
                    "/files/r": download_route(run, "configured", "attachment; filename=report.pdf")})
    run.start_services()
    run.record_opener()
    run.record_file_manager()
    shell = run.start_shell()
    check_saved(run, "configured", folder, "report.pdf")
    check(not os.path.exists(os.path.join(run.home, "Downloads")), "the shell made ~/Downloads")
    stop_running(shell)


def shown_without_file_manager_case(name, fail):
    def body(run):
        # Where no file manager shows the file, the launcher opens the folder that holds it.
        downloads = make_folder(run, [])
        run.set_routes({"/dashboard": attempt_page(CLICK_LINK, link("/files/r")),
                        "/files/r": download_route(run, name, "attachment; filename=report.pdf")})
        run.start_services()
        run.record_opener()
        if fail:
            run.record_file_manager(fail=True)
        shell = run.start_shell()
        wait_until(run.opened_calls, "the Downloads folder is opened")
        check_handed_over(run, ["file://" + downloads])
        if fail:
            check(len(run.shown()) == 1, f"shown: {run.shown()}")
        check(copies_of(payload(name), downloads) == [os.path.join(downloads, "report.pdf")], "no download")
        stop_running(shell)
    scenario(body, "download_shown_" + name)


shown_without_file_manager_case("without_file_manager", fail=False)
shown_without_file_manager_case("by_a_failing_file_manager", fail=True)

# A user id without an entry in the user database.
NO_SUCH_USER = 4242


@scenario
def download_without_home(run):
    # Without HOME and without a user database entry there is no Downloads folder: the web view's
    # proposal in the current folder stands, made free by the web view's own rule.
    for folder in (os.path.dirname(run.work), run.work):  # the user may pass down to the work folder
        os.chmod(folder, os.stat(folder).st_mode | 0o111)
    current = make_folder(run, ["archive.tar.gz"], os.path.join(run.work, "current"))
    os.chown(current, NO_SUCH_USER, NO_SUCH_USER)
    run.set_routes({"/dashboard": attempt_page(CLICK_LINK, link("/files/r")),
                    "/files/r": download_route(run, "archive", "attachment; filename=archive.tar.gz")})
    run.start_services()
    run.record_opener()
    as_user = ["setpriv", f"--reuid={NO_SUCH_USER}", f"--regid={NO_SUCH_USER}", "--clear-groups", "--"]
    shell = run.start_program(as_user + [run.shell_binary], cwd=current, HOME=None, XDG_RUNTIME_DIR=None)
    expected = sorted([os.path.join(current, "archive (1).tar.gz"), os.path.join(run.routes_dir, "archive")])
    wait_until(lambda: copies_of(payload("archive"), run.work) == expected,
               f"the download in {current} (it holds {os.listdir(current)})")
    check_untouched(current, ["archive.tar.gz"])
    # The session bus does not answer this user, so the folder is opened instead.
    wait_until(run.opened_calls, "the download's folder is opened")
    check_handed_over(run, ["file://" + current])
    stop_running(shell)
