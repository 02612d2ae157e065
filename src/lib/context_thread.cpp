#include <cstdio>
#include <cstring>
#include <exception>

#include <pthread.h>

#include <src/lib/context_thread.h>

namespace jyv {

namespace {

struct ContextSlot {
    ContextConstructor const& construct;
    trellis::app::AssetTable assets;
    std::optional<trellis::app::Context> context;
};

} // namespace

static void* construct_context(void* data) {
    auto& slot = *static_cast<ContextSlot*>(data);
    pthread_setname_np(pthread_self(), context_thread_name);
    // A compiled-in value that doesn't parse is thrown by the generated constructor; this is where it
    // stops, so no exception leaves the thread.
    try {
        slot.context.emplace(slot.construct(std::move(slot.assets)));
    } catch (std::exception const& error) {
        std::fprintf(stderr, "thread '%s' failed: %s\n", context_thread_name, error.what());
    } catch (...) {
        std::fprintf(stderr, "thread '%s' failed\n", context_thread_name);
    }
    return nullptr;
}

ContextThreadOutcome make_context_on_thread(ContextConstructor const& construct) {
    ContextSlot slot{construct, trellis::app::AssetTable{}, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, context_thread_stack_size);
    pthread_t thread;
    if (error == 0)
        error = pthread_create(&thread, &attributes, construct_context, &slot);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return ContextThreadNotStarted{std::string(std::strerror(error)) + " (os error " +
                                       std::to_string(error) + ")"};
    pthread_join(thread, nullptr);
    if (!slot.context)
        return ContextThreadFailed{};
    return std::move(*slot.context);
}

} // namespace jyv
