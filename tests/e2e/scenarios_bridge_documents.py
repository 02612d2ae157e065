"""End-to-end scenarios of the page bridge under navigation, floods and arguments the channel can't
carry: every call is judged by the document that makes it, junk costs nothing lasting, and every call
the page script accepts is answered."""

import json
import re

from harness import check, html, wait_until
from scenarios import scenario
from scenarios_bridge import CALL_ALL, answers_of, calls_page

# Calls plugin:app|version and update_ready over and over, counting the answers, and leaves for an
# address whose answer is slow, a redirect to another host, whose answer is slow again and then "204
# No Content": the web view shows the other host's address for seconds while this document still
# runs, and then keeps it. Then it reports the counts in its title and goes on to `next`.
KEEP_CALLING = """<script>
function keepCalling(name, away, next) {
    const counts = {calls: 0, granted: 0, refused: 0, other: [], whileLeaving: 0};
    const invoke = window.__TRELLIS__.invoke;
    let leaving = false;
    (async () => {
        for (;;) {
            const left = leaving;
            const version = await invoke('plugin:app|version').then(value => ({value}), error => ({error}));
            const ready = await invoke('update_ready').catch(error => error);
            // Counted at once, so that the report never sees half a round.
            counts.calls += 1;
            counts.whileLeaving += left ? 1 : 0;
            if (version.value === '0.1.3') counts.granted += 1;
            else if (version.error === 'Command plugin:app|version not allowed by ACL') counts.refused += 1;
            else counts.other.push(version);
            if (ready !== null) counts.other.push(ready);
            await new Promise(resolve => setTimeout(resolve, 20));
        }
    })();
    setTimeout(() => { leaving = true; location = away; }, 300);
    setTimeout(() => {
        document.title = 'GATE:' + name + ' ' + JSON.stringify(counts);
        setTimeout(() => { location = next; }, 200);
    }, 5500);
}
</script>"""


def counts_of(shell, name):
    return json.loads(shell.wait_for_line(f"GATE:{name} .*").split(" ", 1)[1])


@scenario
def bridge_judges_the_calling_document(run):
    # While a page's navigation waits on a slow redirect, the web view already shows the target's
    # address, and the old document still runs: its calls keep its own rights, no more and no less.
    # A portal page heads for the main host, then a main-host page for a portal.
    def page(name, away, next_page):
        return html(KEEP_CALLING + f"<script>keepCalling('{name}', '{away}', '{next_page}');</script>")

    def slow_redirect(to):
        return {"status": 302, "headers": {"Location": to}, "delay": 2}

    routes = {
        "/dashboard": html("<script>location = '" + run.url("agent", "/portal") + "';</script>"),
        "/portal": page("portal", run.url("agent", "/slow-to-main"), run.url("main", "/main")),
        "/slow-to-main": slow_redirect(run.url("main", "/nothing")),
        "/main": page("main", run.url("main", "/slow-to-portal"), run.url("agent", "/landed")),
        "/slow-to-portal": slow_redirect(run.url("agent", "/nothing")),
        "/nothing": {"status": 204, "delay": 2},
        "/landed": calls_page([["plugin:app|version", {}]]),
    }
    run.set_routes(routes)
    run.start_services()
    shell = run.start_shell()
    portal = counts_of(shell, "portal")
    main = counts_of(shell, "main")
    landed = answers_of(shell, run.hosts["agent"] + "/landed")
    # Four seconds of waiting on the other host: many calls fall in that time, even on a busy machine.
    check(portal["whileLeaving"] >= 5 and portal["granted"] == 0 and portal["refused"] == portal["calls"]
          and not portal["other"], f"the portal page while it left: {portal}")
    check(main["whileLeaving"] >= 5 and main["granted"] == main["calls"] and not main["other"],
          f"the main page while it left: {main}")
    check(landed == [{"error": "Command plugin:app|version not allowed by ACL"}], f"the portal landed: {landed}")
    shell.stop()


def resident_kib(shell):
    with open(f"/proc/{shell.process.pid}/status", encoding="ascii") as status:
        return int(re.search(r"VmRSS:\s+(\d+) kB", status.read()).group(1))


@scenario
def bridge_flood_without_key(run):
    # 300,000 messages without the key, posted as fast as the page can: the shell keeps none of them
    # for long, tells standard error a line or two, and answers the next real call as soon as it
    # comes to it. A first flood warms up whatever is made once, before memory is measured.
    #
    # While the page posts faster than the shell reads, the engine queues what is not yet read: tens of
    # megabytes for a moment, well over a hundred on a starved machine, and about as much for 300,000
    # messages as for a million. What counts is what the flood leaves behind once that queue has been
    # read, which the engine's allocator gives back within seconds.
    run.set_routes({"/dashboard": html("""<script>
        const channel = window.webkit.messageHandlers.trellis;
        const invoke = window.__TRELLIS__.invoke;
        const settled = {resolved: 0, rejected: 0, answered: 0};
        function flood(count) {
            return new Promise(resolve => {
                (function batch() {
                    for (let i = 0; i < 5000 && count > 0; ++i, --count)
                        channel.postMessage({command: 'plugin:app|version', args: {n: count}}).then(
                            value => { settled.resolved += 1; settled.answered += value === undefined ? 0 : 1; },
                            () => { settled.rejected += 1; });
                    if (count > 0) setTimeout(batch, 0); else resolve();
                })();
            });
        }
        (async () => {
            await flood(30000);
            await invoke('update_ready');
            document.title = 'GATE:flood warm';
            while (!(await fetch('/go')).ok)
                await new Promise(resolve => setTimeout(resolve, 100));
            await flood(300000);
            const start = performance.now();
            const version = await invoke('plugin:app|version');
            const ms = Math.round(performance.now() - start);
            document.title = 'GATE:flood ' + JSON.stringify({version, ms, settled});
        })();
    </script>""")})
    run.start_services()
    shell = run.start_shell()
    shell.wait_for_line("GATE:flood warm")
    before = resident_kib(shell)
    run.set_routes(dict(run.routes, **{"/go": html("go")}))
    result = json.loads(shell.wait_for_line(r"GATE:flood \{.*", timeout=120).split(" ", 1)[1])
    answered = resident_kib(shell)
    bound = 30 * 1024
    wait_until(lambda: resident_kib(shell) - before < bound,
               f"resident memory back under {before + bound} kB from {answered} kB at the answer", timeout=30)
    after = resident_kib(shell)
    print(f"flood: next call answered in {result['ms']} ms; resident {before} kB, {answered} kB at the answer, "
          f"{after} kB after; junk messages settled: {result['settled']}")
    check(result["version"] == "0.1.3", f"the real call answered {result}")
    # Behind the real call wait only the junk messages not yet read; generous for a loaded machine.
    check(result["ms"] < 20000, f"the real call waited {result['ms']} ms")
    # None of the junk is answered; the web view settles those the shell lets go with nothing.
    check(result["settled"]["answered"] == 0 and result["settled"]["rejected"] == 0,
          f"junk messages were answered: {result['settled']}")
    shell.stop()
    errors = shell.stderr_text()
    check(len(errors) < 2000, f"standard error holds {len(errors)} characters: {errors[:2000]!r}")
    check("bridge: dropped a page message without the bridge's key; more are counted" in errors,
          f"standard error: {errors!r}")


@scenario
def bridge_uncarriable_arguments(run):
    # What the channel can't carry is refused in the page, with what and where; nothing is dropped.
    cyclic = "(() => { const o = {list: []}; o.list.push(o); return o; })()"
    cases = [
        ("{event: 'x', payload: 'a\\ud800b'}", "a text with a lone surrogate at args.payload"),
        ("{event: 'x', payload: {'\\udc00': 1}}", "a name with a lone surrogate at args.payload.\udc00"),
        ("{event: 'x', payload: " + cyclic + "}", "an object that holds itself at args.payload.list[0]"),
        ("{event: 'x', payload: {n: 10n}}", "a BigInt at args.payload.n"),
        ("{event: 'x', payload: {deep: [1, {f() {}}]}}", "a function at args.payload.deep[1].f"),
        ("{event: 'x', payload: [Symbol('s')]}", "a symbol at args.payload[0]"),
    ]
    script = "const cases = [" + ",".join(arguments for arguments, _ in cases) + "];"
    run.set_routes({"/dashboard": html(CALL_ALL + """<script>""" + script + """
        (async () => {
            const answers = await callAll(cases.map(args => ['plugin:event|emit', args]));
            answers.push(...await callAll([['plugin:event|emit', {event: 'x', payload: 'x'.repeat(8 << 20)}],
                                           ['plugin:event|emit', {event: 'x', payload: {ok: [1, 'é', null]}}]]));
            report(answers);
        })();
    </script>""")})
    run.start_services()
    shell = run.start_shell()
    answers = answers_of(shell, run.hosts["main"] + "/dashboard")
    expected = [{"error": "The arguments of plugin:event|emit can not be sent: " + what} for _, what in cases]
    expected += [{"error": "A page command larger than 8388608 bytes can not be sent"}, {"ok": None}]
    check(answers == expected, f"answers {answers}, expected {expected}")
    shell.stop()
    check("bridge:" not in shell.stderr_text(), f"standard error: {shell.stderr_text()!r}")
