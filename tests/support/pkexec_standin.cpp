// Stands in for /usr/bin/pkexec in the installation's system test and the self-update scenarios,
// installed set-user-ID root like the real one. It appends who called it with which arguments to the
// file JYV_PKEXEC_LOG (fields ended by a zero byte, the record by "\n\x1e\n"), then does what
// JYV_PKEXEC_MODE says: "run" runs the command as root with PATH from JYV_PKEXEC_PATH, "cancel" ends
// with 126 as a dismissed prompt does, anything else ends with 127 as a failure does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (char const* log_path = std::getenv("JYV_PKEXEC_LOG")) {
        if (FILE* log = std::fopen(log_path, "a")) {
            std::fprintf(log, "%u", static_cast<unsigned>(::getuid()));
            std::fputc('\0', log);
            for (int i = 0; i < argc; ++i) {
                std::fputs(argv[i], log);
                std::fputc('\0', log);
            }
            std::fputs("\n\x1e\n", log);
            std::fclose(log);
        }
    }
    char const* mode = std::getenv("JYV_PKEXEC_MODE");
    if (mode == nullptr || std::strcmp(mode, "run") != 0 || argc < 2)
        return mode != nullptr && std::strcmp(mode, "cancel") == 0 ? 126 : 127;

    if (::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0)
        return 127;
    char const* path = std::getenv("JYV_PKEXEC_PATH");
    ::setenv("PATH", path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ::execv(argv[1], argv + 1);
    return 127;
}
