// Loaded with LD_PRELOAD into a program under test: every sleep of an hour or more lasts one second, so a
// test sees the next round of a long periodic wait (the update check's six hours) without a build of
// its own. Shorter sleeps pass through unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>

static const time_t long_sleep_seconds = 3600;

static int is_long(const struct timespec* request) {
    return request && request->tv_sec >= long_sleep_seconds;
}

static const struct timespec one_second = {1, 0};

int nanosleep(const struct timespec* request, struct timespec* remaining) {
    int (*const next)(const struct timespec*, struct timespec*) =
        (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
    return next(is_long(request) ? &one_second : request, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining) {
    int (*const next)(clockid_t, int, const struct timespec*, struct timespec*) =
        (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "clock_nanosleep");
    // An absolute deadline is a point in time, not a length: left alone.
    return next(clock, flags, flags == 0 && is_long(request) ? &one_second : request, remaining);
}
