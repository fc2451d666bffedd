// Whole-file operations on POSIX. Paths are UTF-8 on disk (lossless, see utf8.h).
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf8.h"

namespace platform {

namespace {

std::string NativePath(const std::u16string& path) { return Utf16ToUtf8(path); }

// A NUL would cut the path short and name another file: such a path names none.
bool IsUsablePath(const std::u16string& path) {
    if (path.find(u'\0') == std::u16string::npos && !path.empty()) return true;
    errno = path.empty() ? ENOENT : EINVAL;
    return false;
}

// Writes everything, retrying short writes and EINTR.
bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Closes fd keeping the errno of an earlier failure.
void CloseKeepingError(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

}  // namespace

char16_t PathDelimiter() { return u'/'; }

bool FileReadAll(const std::u16string& path, std::string& content) {
    content.clear();
    if (!IsUsablePath(path)) return false;
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            CloseKeepingError(fd);
            return false;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    if (::close(fd) != 0) return false;
    return true;
}

bool FileReplaceAll(const std::u16string& path, const std::string& content) {
    if (!IsUsablePath(path)) return false;
    const std::string target = NativePath(path);
    // Replacing by rename needs only the folder's permission; a schedule file
    // its owner made read-only must still refuse the save, as writing it would.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return false;
    // The temporary file lives beside the target so that rename() is one step on one file system.
    std::string temp = target + ".tmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp makes the file 0600; keep the mode of the file it replaces, or
    // give it the one an ordinary create would.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
        CloseKeepingError(fd);
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // Make the rename itself durable; a failure here leaves the new file in place.
    const auto slash = target.rfind('/');
    const std::string dirName = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int dirFd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool FileAppend(const std::u16string& path, const std::string& content) {
    if (!IsUsablePath(path)) return false;
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (!WriteAll(fd, content)) {
        CloseKeepingError(fd);
        return false;
    }
    return ::close(fd) == 0;
}

std::u16string ExecutablePath() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return std::u16string();
    return Utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(n)));
}

}  // namespace platform
