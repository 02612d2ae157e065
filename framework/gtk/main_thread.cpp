#include <framework/gtk/app_core.h>

namespace trellis::app::detail {

static gboolean run_posted_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

static void delete_posted_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

void post_to_main_thread(std::function<void()> task) {
    // g_idle_add_full is safe from any thread and wakes the default main context.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, new std::function<void()>(std::move(task)),
                    delete_posted_task);
}

} // namespace trellis::app::detail
