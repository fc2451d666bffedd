// The runtime folder on POSIX: Qt's own fallback, made without its warning.
#include "platform/runtime.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

void RuntimeFolderPrepare() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set) return;
    const uid_t uid = ::getuid();
    const passwd* user = ::getpwuid(uid);
    const std::string folder =
        "/tmp/runtime-" + (user && user->pw_name && *user->pw_name ? std::string(user->pw_name) : std::to_string(uid));
    ::mkdir(folder.c_str(), 0700);
    // lstat: a link another user put there must not lead us elsewhere.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 0777) != 0700)
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace platform
