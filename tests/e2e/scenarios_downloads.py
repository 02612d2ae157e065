"""End-to-end scenarios in which no download may be lost: a home folder without a Downloads folder,
names at the file system's limit, many downloads under one name at once, and the user's symbolic links
in the Downloads folder. Each download's bytes are its own, so a mix-up or a cut shows."""

import os
import urllib.parse

from harness import check, wait_until
from scenarios import scenario
from scenarios_policies import (CLICK_LINK, attempt_page, check_handed_over, check_saved, copies_of, download_route,
                                link, make_folder, payload, stop_running)

# What the web view leaves beside a destination while it saves, and a backup GLib may keep of it.
WORK_FILE_ENDINGS = (".wkdownload", "~")


def start(run, routes):
    """The services, the recorders and the shell on a dashboard with `routes`."""
    run.set_routes(routes)
    run.start_services()
    run.record_opener()
    run.record_file_manager()
    return run.start_shell()


def frames_page(paths, delay_ms=0):
    """A page that asks for every address of `paths` at once, each in a frame of its own (so that no
    navigation replaces another), the first `delay_ms` before the others."""
    return attempt_page(f"""
        const load = path => {{
            const frame = document.createElement('iframe');
            frame.src = path;
            document.body.appendChild(frame);
        }};
        const paths = {list(paths)!r};
        load(paths[0]);
        setTimeout(() => paths.slice(1).forEach(load), {delay_ms});""")


def shown_files(run):
    return [urllib.parse.unquote(uri).removeprefix("file://") for call in run.shown() for uri in call]


def check_each_saved_once(run, downloads, names, saved_names):
    """Every download of `names` (route names, whose bytes are payload(name)) was saved in `downloads`
    exactly once, under one of `saved_names`, and shown once; the folder holds nothing else."""
    wait_until(lambda: len(run.shown()) >= len(names), f"{len(names)} downloads shown", timeout=120)
    entries = sorted(os.listdir(downloads))
    check(entries == sorted(saved_names), f"the Downloads folder holds {entries}, expected {sorted(saved_names)}")
    check(not any(entry.endswith(WORK_FILE_ENDINGS) for entry in entries), f"work files left: {entries}")
    saved = []
    for name in names:
        copies = copies_of(payload(name), downloads)
        check(len(copies) == 1, f"copies of {name}: {copies}")
        saved += copies
    shown = shown_files(run)
    check(sorted(shown) == sorted(saved), f"shown: {shown}; saved: {saved}")


def missing_folder_case(name, user_dirs, folder_parts):
    def body(run):
        # A new user's home: no Downloads folder yet (and, for the configured one, not its parent
        # either). The folder is made with mode 0755, as the user-dirs tool makes it, and the download
        # saved and shown.
        if user_dirs:
            os.makedirs(os.path.join(run.home, ".config"))
            with open(os.path.join(run.home, ".config", "user-dirs.dirs"), "w", encoding="utf-8") as file:
                file.write(user_dirs)
        downloads = os.path.join(run.home, *folder_parts)
        check(not os.path.exists(os.path.join(run.home, folder_parts[0])), "the folder is there already")
        shell = start(run, {"/dashboard": attempt_page(CLICK_LINK, link("/files/r")),
                            "/files/r": download_route(run, name, "attachment; filename=report.pdf")})
        check_saved(run, name, downloads, "report.pdf")
        mask = os.umask(0)
        os.umask(mask)
        for depth in range(1, len(folder_parts) + 1):
            made = os.path.join(run.home, *folder_parts[:depth])
            mode = os.stat(made).st_mode & 0o7777
            check(mode == 0o755 & ~mask, f"{made} has mode {oct(mode)}")
        check(os.listdir(downloads) == ["report.pdf"], f"the Downloads folder holds {os.listdir(downloads)}")
        check_handed_over(run, [])
        stop_running(shell)
    scenario(body, "download_" + name)


missing_folder_case("into_a_missing_downloads_folder", None, ["Downloads"])
missing_folder_case("into_a_missing_configured_folder", 'XDG_DOWNLOAD_DIR="$HOME/Tệp/Tải về"\n',
                    ["Tệp", "Tải về"])


def name_of_bytes(size, extension=".pdf"):
    """A name of exactly `size` bytes of UTF-8 that starts with the size: three-byte letters, then ASCII
    to make up the size."""
    start = f"{size} "
    letters = (size - len(start) - len(extension)) // 3
    return start + "ả" * letters + "x" * (size - len(start) - len(extension) - 3 * letters) + extension


def fitted(name, room=243):
    """The name cut to `room` bytes at the end of its stem, on a character boundary, extension kept:
    255 bytes less the 12 that the web view appends for its work files."""
    stem, extension = os.path.splitext(name)
    cut = stem.encode()[:room - len(extension.encode())].decode("utf-8", "ignore")
    return cut + extension


@scenario
def download_long_names(run):
    # Names of 245, 255 and 300 bytes are saved under names that fit; the 300-byte one finds its
    # shortened name taken and keeps its counter in the cut.
    names = {size: name_of_bytes(size) for size in (245, 255, 300)}
    downloads = make_folder(run, [])
    taken = fitted(names[300])
    with open(os.path.join(downloads, taken), "w", encoding="utf-8") as file:
        file.write("older")
    routes = {f"/files/{size}": download_route(run, f"long-{size}",
                                               "attachment; filename*=UTF-8''" + urllib.parse.quote(name))
              for size, name in names.items()}
    shell = start(run, routes | {"/dashboard": frames_page(routes)})
    stem, extension = os.path.splitext(names[300])
    numbered = fitted(stem, 243 - len(" (1)" + extension)) + " (1)" + extension
    expected = [fitted(names[245]), fitted(names[255]), numbered]
    check_each_saved_once(run, downloads, [f"long-{size}" for size in names], expected + [taken])
    check(all(len(name.encode()) <= 243 for name in expected), f"names: {expected}")
    for size, name in zip(names, expected):
        check(copies_of(payload(f"long-{size}"), downloads) == [os.path.join(downloads, name)],
              f"the {size}-byte name was not saved as {name!r}")
    with open(os.path.join(downloads, taken), encoding="utf-8") as file:
        check(file.read() == "older", "the file under the shortened name was overwritten")
    stop_running(shell)


SAME_NAME_COUNT = 20


@scenario
def download_same_name_at_once(run):
    # Twenty different files, all named same.txt, asked for at once: twenty files, none overwritten.
    names = [f"same-{n}" for n in range(SAME_NAME_COUNT)]
    routes = {f"/files/{name}": download_route(run, name, "attachment; filename=same.txt") for name in names}
    downloads = make_folder(run, [])
    shell = start(run, routes | {"/dashboard": frames_page(routes)})
    check_each_saved_once(run, downloads, names,
                          ["same.txt"] + [f"same ({n}).txt" for n in range(1, SAME_NAME_COUNT)])
    stop_running(shell)


@scenario
def download_same_name_beside_a_slow_one(run):
    # The first same.txt drips and then stalls until the second, asked for while the first is on its
    # way, has been saved and shown. Neither takes the other's name.
    slow = download_route(run, "slow", "attachment; filename=same.txt") | {
        "chunk_size": 16384, "chunk_delay": 0.05, "hold_after": 65536, "hold_until": "fast-shown"}
    routes = {"/files/slow": slow, "/files/fast": download_route(run, "fast", "attachment; filename=same.txt")}
    downloads = make_folder(run, [])
    shell = start(run, routes | {"/dashboard": frames_page(routes, delay_ms=800)})
    wait_until(run.shown, "the second download shown", timeout=60)
    check(shown_files(run) == copies_of(payload("fast"), downloads), f"shown first: {shown_files(run)}")
    partial = [entry for entry in os.listdir(downloads) if entry.endswith(".wkdownload")]
    check(len(partial) == 1, f"the first download is not on its way: {os.listdir(downloads)}")
    open(os.path.join(run.routes_dir, "fast-shown"), "w").close()
    check_each_saved_once(run, downloads, ["slow", "fast"], ["same.txt", "same (1).txt"])
    stop_running(shell)


@scenario
def download_beside_links(run):
    # The user's links in the Downloads folder, one dangling, one to a file beside it, take their names:
    # the downloads are saved beside them and the links and their target stay as they were.
    downloads = make_folder(run, ["target.txt"])
    os.symlink("missing.pdf", os.path.join(downloads, "report.pdf"))
    os.symlink("target.txt", os.path.join(downloads, "notes.txt"))
    routes = {"/files/report": download_route(run, "report", "attachment; filename=report.pdf"),
              "/files/notes": download_route(run, "notes", "attachment; filename=notes.txt")}
    shell = start(run, routes | {"/dashboard": frames_page(routes)})
    check_each_saved_once(run, downloads, ["report", "notes"],
                          ["report.pdf", "notes.txt", "target.txt", "report (1).pdf", "notes (1).txt"])
    check(copies_of(payload("report"), downloads) == [os.path.join(downloads, "report (1).pdf")], "report")
    check(copies_of(payload("notes"), downloads) == [os.path.join(downloads, "notes (1).txt")], "notes")
    check(os.readlink(os.path.join(downloads, "report.pdf")) == "missing.pdf", "the dangling link changed")
    check(os.readlink(os.path.join(downloads, "notes.txt")) == "target.txt", "the link to target.txt changed")
    check(not os.path.lexists(os.path.join(downloads, "missing.pdf")), "the dangling link's target was made")
    with open(os.path.join(downloads, "target.txt"), encoding="utf-8") as file:
        check(file.read() == "older target.txt", "target.txt was overwritten")
    stop_running(shell)
