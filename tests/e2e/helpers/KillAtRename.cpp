// Preloaded into the program by the settings test: the process is killed (SIGKILL, which no
// handler sees) at one chosen replacement of its settings file, the n-th rename onto the
// file that VANTIRO_SETTINGS names, either just before that rename or right after it.
// VANTIRO_KILL_AT_RENAME is "n before" or "n after"; without it every rename goes through.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

int renamesSeen = 0;

} // namespace

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const Rename next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const char* settings = std::getenv("VANTIRO_SETTINGS");
    const char* plan = std::getenv("VANTIRO_KILL_AT_RENAME");
    if (!settings || !plan || !to || std::strcmp(to, settings) != 0)
        return next(from, to);
    int at = 0;
    char when[8] = {};
    if (std::sscanf(plan, "%d %7s", &at, when) != 2 || ++renamesSeen != at)
        return next(from, to);
    if (std::strcmp(when, "after") == 0)
        next(from, to);
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}
