#include <cstdio>
#include <cstdlib>

#include <generated_context.h>

#include <framework/app/app.h>
#include <src/lib/context_thread.h>
#include <src/lib/main_window.h>
#include <src/lib/run.h>

namespace jyv {

[[noreturn]] static void fail(std::string const& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(101);
}

void run() {
    trellis::app::Builder builder;
    // FIXME: add the opener component, then the updater component, both with their default settings;
    // then manage an empty PendingUpdate and set route_page_command as the page-command handler.
    builder.setup(setup_shell);

    auto outcome = make_context_on_thread(jyv::generated::inner);
    if (auto const* not_started = std::get_if<ContextThreadNotStarted>(&outcome))
        fail("unable to create thread with 8MiB stack: " + not_started->error);
    if (std::holds_alternative<ContextThreadFailed>(outcome))
        fail("the generated context failed during its creation");

    auto app = builder.build(std::get<trellis::app::Context>(std::move(outcome)));
    if (!app)
        fail("App JYV không khởi động được: " + app.error().message);
    // FIXME: install_on_exit becomes the run-event handler with the self-update.
    app->run([](trellis::app::AppHandle&, trellis::app::RunEvent) {});
}

} // namespace jyv
