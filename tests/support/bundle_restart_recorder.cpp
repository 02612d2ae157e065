// Stands in for the application started by a restart: writes each argument on a line of its own, then
// the value of JYV_RESTART_MARK, to show what it was started with.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        std::printf("%s\n", argv[i]);
    char const* mark = std::getenv("JYV_RESTART_MARK");
    std::printf("mark=%s\n", mark != nullptr ? mark : "(unset)");
    return 0;
}
