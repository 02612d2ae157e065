#include <cerrno>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

#include <framework/app/standard_streams.h>

namespace trellis::app {

void open_closed_standard_streams() {
    for (int const fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower descriptors are open by now, and open takes the lowest free number: `fd` itself. It
        // stays open for the life of the process.
        (void)open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

} // namespace trellis::app
