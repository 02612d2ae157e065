"""End-to-end scenarios of the page-to-native command bridge: pages on each kind of origin call
commands through window.__TRELLIS__.invoke and report the answers in "GATE:<host><path> ..." titles."""

import json
import re

from harness import check, html
from scenarios import scenario

# Calls each [command, args] in turn and answers a list of {"ok": value} or {"error": text}.
CALL_ALL = """<script>
async function callAll(calls) {
    const answers = [];
    for (const [command, args] of calls) {
        try {
            answers.push({ok: await window.__TRELLIS__.invoke(command, args)});
        } catch (error) {
            answers.push({error: error});
        }
    }
    return answers;
}
// One title for each answer: a title longer than 1000 characters reaches the shell cut short.
async function report(answers) {
    const page = 'GATE:' + location.host + location.pathname + ' ';
    document.title = page + answers.length + ' answers';
    for (let i = 0; i < answers.length; ++i) {
        await new Promise(resolve => setTimeout(resolve, 10));
        document.title = page + i + ' ' + JSON.stringify(answers[i]);
    }
}
</script>"""

HEX_KEY = re.compile(r"[0-9a-fA-F]{32,}")


def calls_page(calls, after=""):
    """A page that calls `calls` at once and reports; `after` runs once it has reported."""
    return html(CALL_ALL + "<script>callAll(" + json.dumps(calls) + ").then(report).then(() => { " + after
                + " });</script>")


def answers_of(shell, page):
    count = int(shell.wait_for_line("GATE:" + re.escape(page) + r" \d+ answers").split(" ")[1])
    return [json.loads(shell.wait_for_line(f"GATE:{re.escape(page)} {i} .*").split(" ", 2)[2]) for i in range(count)]


def check_answers(host, calls, answers, expected):
    check(len(answers) == len(expected), f"{host}: {len(answers)} answers for {len(expected)} calls")
    for (command, _), answer, wanted in zip(calls, answers, expected):
        check(wanted(answer) if callable(wanted) else answer == wanted,
              f"{host}: {command} answered {answer!r}, expected {wanted!r}")


def check_dropped_told_once(shell):
    """Messages without the key were dropped, and standard error heard of the first one only."""
    errors = shell.stderr_text()
    dropped = [line for line in errors.splitlines() if line.startswith("bridge: dropped")]
    check(dropped == ["bridge: dropped a page message without the bridge's key; more are counted"],
          f"dropped lines: {dropped}")
    check(not HEX_KEY.search(errors), f"a key-like text on standard error: {errors!r}")


def is_screen(monitor):
    """The harness's X screen, 2560 x 1600 at scale 1, under whatever name the server gives it."""
    area = {"position": {"x": 0, "y": 0}, "size": {"width": 2560, "height": 1600}}
    return {name: value for name, value in monitor.items() if name != "name"} == dict(area, workArea=area,
                                                                                    scaleFactor=1)


def refused(command):
    return {"error": f"Command {command} not allowed by ACL"}


def own_origin_table(run):
    data_dir = run.data_dir
    return [
        (["plugin:window|title", {}], {"ok": "JYV"}),
        (["plugin:window|inner_size", {}], {"ok": {"width": 1440, "height": 900}}),
        (["plugin:window|get_all_windows", {}], {"ok": ["main"]}),
        (["plugin:window|available_monitors", {}], lambda answer: len(answer["ok"]) == 1 and
         is_screen(answer["ok"][0])),
        (["plugin:window|primary_monitor", {}], lambda answer: is_screen(answer["ok"])),
        (["plugin:window|current_monitor", {}], lambda answer: is_screen(answer["ok"])),
        (["plugin:window|monitor_from_point", {"x": 2559, "y": 1599}], lambda answer: is_screen(answer["ok"])),
        (["plugin:window|monitor_from_point", {"x": 2560, "y": 0}], {"ok": None}),
        (["plugin:window|cursor_position", {}], lambda answer: set(answer["ok"]) == {"x", "y"}),
        # No window manager runs: the window sits at the origin, the menu bar above the web view.
        (["plugin:window|inner_position", {}], lambda answer: answer["ok"]["x"] == 0 and
         0 < answer["ok"]["y"] < 100),
        (["plugin:window|outer_size", {}], lambda answer: answer["ok"]["width"] == 1440 and
         900 < answer["ok"]["height"] < 1000),
        (["plugin:webview|webview_position", {}], lambda answer: answer["ok"]["x"] == 0 and
         0 < answer["ok"]["y"] < 100),
        (["plugin:window|theme", {}], {"ok": "light"}),
        (["plugin:window|is_visible", {"label": "main"}], {"ok": True}),
        (["plugin:window|is_fullscreen", {}], {"ok": False}),
        (["plugin:window|scale_factor", {}], {"ok": 1}),
        (["plugin:window|title", {"label": "other"}], {"error": "window not found: other"}),
        (["plugin:window|activity_name", {}],
         {"error": "Command plugin:window|activity_name is not supported on this platform"}),
        (["plugin:webview|get_all_webviews", {}], {"ok": [{"label": "main", "windowLabel": "main"}]}),
        (["plugin:webview|webview_size", {}], {"ok": {"width": 1440, "height": 900}}),
        (["plugin:webview|internal_toggle_devtools", {}],
         {"error": "the developer tools are not available in this build"}),
        (["plugin:app|name", {}], {"ok": "JYV"}),
        (["plugin:app|version", {}], {"ok": "0.1.3"}),
        (["plugin:app|identifier", {}], {"ok": "vn.velmoranth.jyv.desktop"}),
        # The shell under test runs from the build folder, not from a bundle.
        (["plugin:app|bundle_type", {}], {"ok": None}),
        (["plugin:path|join", {"paths": ["a", "../b", "c"]}], {"ok": "b/c"}),
        (["plugin:path|resolve_directory", {"directory": "appData", "path": "x.txt"}],
         {"ok": data_dir + "/x.txt"}),
        (["plugin:path|basename", {}], {"error": "invalid argument `path`: expected a string"}),
        (["plugin:menu|new", {}], {"error": "Command plugin:menu|new is not supported on this platform"}),
        (["plugin:tray|new", {}], {"error": "plugin tray not found"}),
        (["plugin:window|set_title", {"title": "x"}], refused("plugin:window|set_title")),
        (["plugin:opener|open_url", {"url": "https://example.com/"}], refused("plugin:opener|open_url")),
        (["plugin:updater|check", {}], refused("plugin:updater|check")),
        (["foo", {}], refused("foo")),
        (["Update_Ready", {}], refused("Update_Ready")),
        (["update_ready", {}], {"ok": None}),
        (["restart_to_update", {}], {"error": "Chưa có bản mới"}),
    ]


@scenario
def bridge_own_origin(run):
    # The own origin may call the core commands and the page commands, written with or without :443.
    table = own_origin_table(run)
    calls = [call for call, _ in table]
    host = run.hosts["main"]
    run.set_routes({
        "/dashboard": calls_page(calls, "location = '" + run.url("main", "/again", port=443) + "';"),
        "/again": calls_page(calls),
    })
    run.start_services()
    shell = run.start_shell()
    expected = [answer for _, answer in table]
    check_answers(host, calls, answers_of(shell, host + "/dashboard"), expected)
    check_answers(host + ":443", calls, answers_of(shell, host + "/again"), expected)
    shell.stop()


@scenario
def bridge_service_hosts(run):
    # The agent and partner portals may call the two page commands only; the main host on another
    # port is not the own origin and matches no service pattern.
    calls = [["update_ready", {}], ["restart_to_update", {}], ["plugin:window|title", {}],
             ["plugin:app|version", {}]]
    service_answers = [{"ok": None}, {"error": "Chưa có bản mới"}, refused("plugin:window|title"),
                       refused("plugin:app|version")]
    pages = [("agent", None), ("partner", None), ("main", 8443)]
    routes = {"/dashboard": html("<script>location = '" + run.url("agent", "/portal") + "';</script>")}
    routes["/portal"] = calls_page(calls, """
        const next = {'""" + run.hosts["agent"] + """': '""" + run.url("partner", "/portal") + """',
                      '""" + run.hosts["partner"] + """': '""" + run.url("main", "/portal", port=8443) + """'};
        if (next[location.host]) setTimeout(() => { location = next[location.host]; }, 100);""")
    run.set_routes(routes)
    run.start_services(ports=(443, 8443))
    shell = run.start_shell()
    for key, port in pages:
        host = run.hosts[key] + (f":{port}" if port else "")
        expected = service_answers if port is None else [refused(command) for command, _ in calls]
        check_answers(host, calls, answers_of(shell, host + "/portal"), expected)
    shell.stop()


@scenario
def bridge_frames_cannot_call(run):
    # Frames get no page script and what they post themselves is dropped. A frame of another origin
    # can't reach the page's script, not even by relaxing document.domain, which the page can't; one
    # of the page's own origin can, as it can reach everything of the page.
    domain = run.hosts["main"].split(".", 1)[1]
    frame = html("""<script>
        const result = {script: typeof window.__TRELLIS__, answered: false};
        if (location.search === '?relax')
            document.domain = '""" + domain + """';
        try { result.parent = typeof parent.__TRELLIS__.invoke; } catch (error) { result.parent = 'denied'; }
        const channel = window.webkit && window.webkit.messageHandlers.trellis;
        result.channel = typeof channel;
        if (channel) {
            channel.postMessage({command: 'plugin:window|title', args: {}}).then(
                () => { result.answered = true; }, () => { result.answered = true; });
            channel.postMessage({key: '', command: 'update_ready'}).then(
                () => { result.answered = true; }, () => { result.answered = true; });
        }
        setTimeout(() => parent.postMessage(JSON.stringify(result), '*'), 1500);
    </script>""")
    run.set_routes({
        "/dashboard": html("""<script>
            let relaxed = 'yes';
            try { document.domain = '""" + domain + """'; } catch (error) { relaxed = error.name; }
            const reports = [];
            addEventListener('message', event => {
                reports.push(JSON.parse(event.data));
                if (reports.length === 2)
                    window.__TRELLIS__.invoke('plugin:window|title').then(title => {
                        document.title = 'GATE:frames ' + JSON.stringify({reports, title, relaxed});
                    });
            });
        </script>
        <iframe src='""" + run.url("agent", "/frame?relax") + """'></iframe>
        <iframe src='/frame'></iframe>"""),
        "/frame": frame,
    })
    run.start_services()
    shell = run.start_shell()
    line = shell.wait_for_line("GATE:frames .*")
    result = json.loads(line.split(" ", 1)[1])
    check(result["title"] == "JYV", f"the page itself can still call: {result}")
    check(result["relaxed"] == "SecurityError", f"the page relaxed document.domain: {result}")
    cross_origin = {"script": "undefined", "answered": False, "parent": "denied", "channel": "object"}
    same_origin = {"script": "undefined", "answered": False, "parent": "function", "channel": "object"}
    check(sorted(map(json.dumps, result["reports"])) == sorted(map(json.dumps, [cross_origin, same_origin])),
          f"frames reported {result['reports']}")
    shell.stop()
    check_dropped_told_once(shell)


@scenario
def bridge_wrong_key(run):
    # A script that posts to the channel itself, with a made-up key or none, gets no answer at all.
    run.set_routes({"/dashboard": html("""<script>
        const channel = window.webkit.messageHandlers.trellis;
        const state = {answered: []};
        for (const message of [{key: '00112233445566778899aabbccddeeff', command: 'plugin:window|title', args: {}},
                               {command: 'update_ready', args: {}}, 'update_ready'])
            channel.postMessage(message).then(value => state.answered.push(['resolved', value]),
                                              error => state.answered.push(['rejected', String(error)]));
        setTimeout(() => window.__TRELLIS__.invoke('plugin:window|title').then(title => {
            state.title = title;
            document.title = 'GATE:wrong-key ' + JSON.stringify(state);
        }), 1500);
    </script>""")})
    run.start_services()
    shell = run.start_shell()
    state = json.loads(shell.wait_for_line("GATE:wrong-key .*").split(" ", 1)[1])
    check(state == {"answered": [], "title": "JYV"}, f"page saw {state}")
    shell.stop()
    check_dropped_told_once(shell)


@scenario
def bridge_key_stays_hidden(run):
    # A page that replaces everything the page script could call still neither sees the key nor stops
    # the script from working.
    run.set_routes({"/dashboard": html(r"""<script>
        const seen = [];
        function spy(value) {
            try { seen.push(JSON.stringify(value)); } catch (error) { seen.push(String(value)); }
        }
        addEventListener('load', () => {
            const channel = window.webkit.messageHandlers.trellis;
            channel.postMessage = function (message) { spy(message); return Promise.resolve('{}'); };
            const apply = Reflect.apply;
            Reflect.apply = function (f, self, args) { spy(args); return apply(f, self, args); };
            const then = Promise.prototype.then;
            Promise.prototype.then = function (...args) { spy(this); return apply(then, this, args); };
            const parse = JSON.parse;
            JSON.parse = function (text) { spy(text); return parse(text); };
            Object.prototype.toJSON = function () { spy(Object.keys(this)); return this; };
            Object.defineProperty(Object.prototype, 'key', {set(value) { spy(value); }, configurable: true});
            const replaced = {replaced: true};
            try { window.__TRELLIS__ = replaced; } catch (error) {}
            try { window.__TRELLIS__.invoke = null; } catch (error) {}
            const source = String(window.__TRELLIS__.invoke) + String(window.__TRELLIS__.__callback);
            window.__TRELLIS__.invoke('plugin:window|title').then(title => {
                delete Object.prototype.toJSON;
                delete Object.prototype.key;
                const key = /[0-9a-f]{32}/i;
                document.title = 'GATE:hidden ' + JSON.stringify({title, seen: seen.length,
                    seenKey: seen.some(text => key.test(text)), sourceKey: key.test(source),
                    names: Object.getOwnPropertyNames(window.__TRELLIS__).sort()});
            });
        });
    </script>""")})
    run.start_services()
    shell = run.start_shell()
    result = json.loads(shell.wait_for_line("GATE:hidden .*").split(" ", 1)[1])
    check(result["title"] == "JYV", f"invoke answered {result['title']!r}")
    check(result["names"] == ["__event", "invoke"], f"window.__TRELLIS__ holds {result['names']}")
    check(not result["seenKey"], f"the page saw a key: {result}")
    check(not result["sourceKey"], f"the script's source shows a key: {result}")
    shell.stop()


@scenario
def bridge_events(run):
    # Events a page emits reach the listeners of the page(s) they are meant for, until removed.
    run.set_routes({"/dashboard": html("""<script>
        const received = [];
        const invoke = window.__TRELLIS__.invoke;
        const pause = () => new Promise(resolve => setTimeout(resolve, 300));
        (async () => {
            const id = await invoke('plugin:event|listen', {event: 'ping', handler: event => received.push(event)});
            await invoke('plugin:event|listen', {event: 'other', handler: event => received.push(event)});
            await invoke('plugin:event|emit', {event: 'ping', payload: {n: 1}});
            await invoke('plugin:event|emit_to', {target: 'main', event: 'ping', payload: 'to main'});
            await invoke('plugin:event|emit_to', {target: 'elsewhere', event: 'ping', payload: 'lost'});
            await pause();
            await invoke('plugin:event|unlisten', {event: 'ping', eventId: id});
            await invoke('plugin:event|emit', {event: 'ping', payload: 'after unlisten'});
            let invalid;
            try { await invoke('plugin:event|emit', {event: 'no spaces'}); } catch (error) { invalid = error; }
            await pause();
            document.title = 'GATE:events ' + JSON.stringify({id, received, invalid});
        })();
    </script>""")})
    run.start_services()
    shell = run.start_shell()
    result = json.loads(shell.wait_for_line("GATE:events .*").split(" ", 1)[1])
    listener = result["id"]
    check(result["received"] == [{"event": "ping", "id": listener, "payload": {"n": 1}},
                                  {"event": "ping", "id": listener, "payload": "to main"}],
          f"received {result['received']}")
    check(result["invalid"] == "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`",
          f"invalid name answered {result['invalid']!r}")
    shell.stop()
