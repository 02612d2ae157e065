#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <framework/app/context.h>

namespace jyv {

inline constexpr char context_thread_name[] = "ctx-generate";
inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;

using ContextConstructor = std::function<trellis::app::Context(trellis::app::AssetTable)>;

// The thread could not be started; the error's description.
struct ContextThreadNotStarted {
    std::string error;
};

// The constructor failed on the thread; the thread has already reported why on standard error.
struct ContextThreadFailed {};

using ContextThreadOutcome =
    std::variant<trellis::app::Context, ContextThreadNotStarted, ContextThreadFailed>;

// Runs `construct` with an empty asset table on a thread of its own, named context_thread_name and with
// an 8 MiB stack, and waits for it.
ContextThreadOutcome make_context_on_thread(ContextConstructor const& construct);

} // namespace jyv
