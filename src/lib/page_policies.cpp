#include <cerrno>
#include <ctime>

#include <signal.h>

#include <src/lib/page_policies.h>
#include <src/lib/service_hosts.h>

namespace jyv {

namespace {

constexpr std::string_view gate_prefix = "GATE:";

// Writes all of `bytes` or stops at the first error. SIGPIPE is blocked for the write, and one that the
// write raised is taken back, so a closed pipe is an ordinary failed write.
void write_dropping_failures(int output, std::string_view bytes) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous_mask);
    sigset_t pending;
    sigpending(&pending);
    bool const was_pending = sigismember(&pending, SIGPIPE) == 1;

    bool broken_pipe = false;
    while (!bytes.empty()) {
        ssize_t const written = write(output, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            broken_pipe = errno == EPIPE;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }

    if (broken_pipe && !was_pending) {
        timespec const no_wait{};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

} // namespace

void open_external(trellis::url::Url const& address, OpenUrl const& open_url) {
    auto const scheme = address.scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
        return;
    // The handler cannot do anything useful with a failure: the request is cancelled either way.
    (void)open_url(address.href());
}

bool allow_navigation(trellis::url::Url const& address, OpenUrl const& open_url) {
    if (is_ours(address))
        return true;
    open_external(address, open_url);
    return false;
}

trellis::app::NewWindowResponse handle_new_window(trellis::url::Url const& address,
                                                  trellis::app::NewWindowFeatures const&,
                                                  OpenUrl const& open_url) {
    open_external(address, open_url);
    return trellis::app::NewWindowResponse::Deny;
}

void handle_title_change(trellis::app::WindowRef const&, std::string const& title, int output) {
    if (!title.starts_with(gate_prefix))
        return;
    write_dropping_failures(output, title + '\n');
}

} // namespace jyv
