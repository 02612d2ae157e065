#include <cstdio>
#include <cstdlib>
#include <memory>

#include <generated_context.h>

#include <framework/app/app.h>
#include <framework/opener/component.h>
#include <framework/updater/component.h>
#include <src/lib/context_thread.h>
#include <src/lib/install_on_exit.h>
#include <src/lib/main_window.h>
#include <src/lib/page_commands.h>
#include <src/lib/pending_update.h>
#include <src/lib/run.h>

namespace jyv {

[[noreturn]] static void fail(std::string const& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(101);
}

void run() {
    trellis::app::Builder builder;
    builder.component(trellis::opener::component())
        .component(trellis::updater::component())
        .manage(std::make_shared<PendingUpdate>())
        .on_page_command(route_page_command)
        .setup(setup_shell);

    auto outcome = make_context_on_thread(jyv::generated::inner);
    if (auto const* not_started = std::get_if<ContextThreadNotStarted>(&outcome))
        fail("unable to create thread with 8MiB stack: " + not_started->error);
    if (std::holds_alternative<ContextThreadFailed>(outcome))
        fail("the generated context failed during its creation");

    auto app = builder.build(std::get<trellis::app::Context>(std::move(outcome)));
    if (!app)
        fail("App JYV không khởi động được: " + app.error().message);
    app->run(install_on_exit);
}

} // namespace jyv
