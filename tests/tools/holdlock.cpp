// Preloaded into one alarm player, this holds up the player just after it has taken a lock on a
// file, for DV_HOLD_LOCK_MS, as a busy machine may hold up a process at any point: whichever way
// the player locks its folder, it goes through flock.
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <sys/file.h>

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    static bool held = false;
    const int result = real(fd, operation);
    const char* holdMs = std::getenv("DV_HOLD_LOCK_MS");
    if (result == 0 && !(operation & LOCK_UN) && holdMs && !held) {
        held = true;
        const long ms = std::atol(holdMs);
        timespec hold{ms / 1000, (ms % 1000) * 1'000'000};
        while (nanosleep(&hold, &hold) != 0) {
        }
    }
    return result;
}
