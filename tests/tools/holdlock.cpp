// Preloaded into one alarm player, this holds up the player just after it has taken a lock on a
// file, for DV_HOLD_LOCK_MS or until the player gets SIGUSR1, as a busy machine may hold up a
// process at any point: whichever way the player locks its folder, it goes through flock.
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <sys/file.h>

namespace {

volatile std::sig_atomic_t released = 0;

} // namespace

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    static bool held = false;
    const char* holdMs = std::getenv("DV_HOLD_LOCK_MS");
    const bool holding = holdMs && !held && !(operation & LOCK_UN);
    // In place before the lock shows: whoever sees it taken may release it.
    if (holding)
        std::signal(SIGUSR1, [](int) { released = 1; });
    const int result = real(fd, operation);
    if (holding && result == 0) {
        held = true;
        const long ms = std::atol(holdMs);
        timespec hold{ms / 1000, (ms % 1000) * 1'000'000};
        while (!released && nanosleep(&hold, &hold) != 0) {
        }
    }
    return result;
}
