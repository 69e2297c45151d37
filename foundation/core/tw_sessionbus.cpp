/*
 * Decides from environment variables and the file system alone, without connecting to anything,
 * whether to set a bus address; each sign of a reachable or startable bus ends the check with the
 * environment untouched.
 */
#include "tw_sessionbus.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSocket(const std::string &Path)
{
    struct stat st {};
    // by name (system): the desktop session's bus socket in the user's runtime folder (0700)
    return stat(Path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool onPath(const char *Program)
{
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    const std::string folders(path);
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type to = folders.find(':', from);
        // With "/usr/bin::/bin" the parts are "/usr/bin", "" and "/bin"; the empty one is skipped,
        // so it never turns into a lookup in "/".
        const std::string folder = folders.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // by name (system): a program on the user's PATH
        if (!folder.empty() && access((folder + "/" + Program).c_str(), X_OK) == 0)
            return true;
        if (to == std::string::npos)
            return false;
        from = to + 1;
    }
}

} // namespace

void StayOffAbsentSessionBus()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && isSocket(std::string(runtime) + "/bus"))
        return;
    // Overwriting (the 1) is needed because a variable that is set but empty also gets this far,
    // and setenv with 0 would keep it empty.
    if (!onPath("dbus-launch"))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
