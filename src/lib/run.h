#pragma once

namespace jyv {

// Assembles the application, builds it from the compiled-in context and hands the main thread to its
// event loop. The process ends inside the loop.
[[noreturn]] void run();

} // namespace jyv
