// Whole-file operations on POSIX. Paths are UTF-8 on disk (lossless, see utf8.h).
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <random>

#include "platform/errors.h"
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

// A file opened for reading, or a copy of standard input for "-" (closed as a file is).
// Writes everything, retrying short writes and EINTR.
bool WriteAll(int fd, const std::string& content, size_t& done) {
    done = 0;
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
bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    return WriteAll(fd, content, done);
}

// Closes fd keeping the errno of an earlier failure.
void CloseKeepingError(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// The code a reader refuses a file of this mode with; 0 for a regular file.
uint32_t NotAFileCode(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISDIR(mode)) return NotAFileError(TNotAFile::Directory);
    if (S_ISFIFO(mode)) return NotAFileError(TNotAFile::Fifo);
    if (S_ISSOCK(mode)) return NotAFileError(TNotAFile::Socket);
    return NotAFileError(TNotAFile::Device);
}

// ENXIO from open ("No such device or address") is a socket, or a FIFO
// opened for writing that nobody reads: say what the path is instead.
void ExplainNoSuchDevice(const std::u16string& path) {
    if (errno != ENXIO) return;
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) == 0 && (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)))
        errno = static_cast<int>(NotAFileCode(st.st_mode));
    else
        errno = ENXIO;
}

// Opens a file for reading without ever waiting (a FIFO without a writer would
// block the open, one with a writer every read) and refuses what is no
// regular file. -1 with errno set on failure.
int OpenRegularForReading(const std::u16string& path) {
    // "-": standard input, whatever it is (a pipe, a terminal, a file).
    if (path == StandardInputPath) return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (!IsUsablePath(path)) return -1;
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ExplainNoSuchDevice(path);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        CloseKeepingError(fd);
        return -1;
    }
    if (const uint32_t code = NotAFileCode(st.st_mode)) {
        ::close(fd);
        errno = static_cast<int>(code);
        return -1;
    }
    return fd;
}

// The folder of a path, ending with "/", and its last component.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}
std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (it need not exist yet); the
// path itself when it is no link. Empty with ELOOP for a loop.
std::string LinkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return path;
        const std::string link(buffer, static_cast<size_t>(n));
        path = link[0] == '/' ? link : FolderOf(path) + link;
    }
    errno = ELOOP;
    return {};
}

// Temporary files of a save are NAME.~XXXXXX beside the file, NAME cut (on a
// character boundary) so that the whole fits the file system's limit of a
// name: a legal schedule name must not fail for want of room for the suffix.
constexpr size_t TempSuffixLength = 8;  // ".~" and six characters
std::string TempStem(const std::string& folder, const std::string& name) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    size_t keep = std::min(name.size(), static_cast<size_t>(limit) - TempSuffixLength);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + ".~";
}

// Removes the temporary files a killed save of this stem left behind. A save
// in progress holds a lock on its temporary file, so it is left alone.
void RemoveStaleTempFiles(const std::string& folder, const std::string& stem) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int saved = errno;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != stem.size() + TempSuffixLength - 2 || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
    errno = saved;
}

// Creates a temporary file for stem and locks it; -1 on failure.
int CreateTempFile(const std::string& folder, const std::string& stem, std::string& temp) {
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + stem;
        for (size_t i = 0; i < TempSuffixLength - 2; ++i) temp += Letters[random() % (sizeof Letters - 1)];
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Locked from here on, so another save does not take it for a stale one;
        // if one did in the moment before, make another.
        struct stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

char16_t PathDelimiter() { return u'/'; }

bool FileReadAll(const std::u16string& path, std::string& content, size_t readAtMost) {
    content.clear();
    const int fd = OpenRegularForReading(path);
    if (fd < 0) return false;
    char buffer[65536];
    while (content.size() < readAtMost) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, readAtMost - content.size()));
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

intptr_t FileOpenRead(const std::u16string& path) { return OpenRegularForReading(path); }

bool FileRead(intptr_t file, char* buffer, size_t size, size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file), buffer, size);
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return true;
        }
        if (errno != EINTR) return false;
    }
}

void FileClose(intptr_t file) {
    if (file >= 0) ::close(static_cast<int>(file));
}

namespace {

// What a save finds where it is to put the schedule: nothing yet (exists
// false), or a regular file (its node in old). Anything else (a device, a FIFO,
// a socket, a folder, also at the end of a link) is never replaced: false with
// what it is, and nothing is touched.
bool ReplaceableTarget(const std::string& target, struct stat& old, bool& exists) {
    exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists) return errno == ENOENT;
    if (const uint32_t code = NotAFileCode(old.st_mode)) {
        errno = static_cast<int>(code);
        return false;
    }
    return true;
}

// The new file's owner, group and mode: those of the file it replaces (root
// saving another user's schedule must not take it from them; the owner first,
// as a change of owner clears the set-id bits; not ours to give away as an
// ordinary user: the file becomes the saver's), else what a create would give.
void TakeOwnerAndMode(int fd, bool exists, const struct stat& old) {
    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
        ::fchmod(fd, old.st_mode & 07777);
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

// Puts temp in target's place in one step, never over what is no regular file,
// even one put there since it was checked: where nothing was, the rename must
// not replace what appeared meanwhile; where a file was, the two are exchanged
// and what came out is looked at, and exchanged back if it is no regular file.
// A file system without these renames gets the check and a plain rename.
bool PutInPlace(const std::string& temp, const std::string& target, bool exists) {
    if (!exists) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) return false;
    } else {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat out {};
            if (::lstat(temp.c_str(), &out) == 0 && S_ISREG(out.st_mode)) {
                ::unlink(temp.c_str());  // the earlier schedule
                return true;
            }
            const int code = static_cast<int>(NotAFileCode(out.st_mode));
            // Back where it was; should the exchange fail, a move gives it its name again.
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
                ::rename(temp.c_str(), target.c_str());
            errno = code;
            return false;
        }
        if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return false;
    }
    struct stat now {};
    bool present = false;
    if (!ReplaceableTarget(target, now, present)) return false;
    return ::rename(temp.c_str(), target.c_str()) == 0;
}

// Removes the temporary file after a failure, keeping the failure's errno.
void DropTemp(int fd, const std::string& temp) {
    const int saved = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    errno = saved;
}

}  // namespace

bool FileReplaceAll(const std::u16string& path, const std::string& content) {
    if (!IsUsablePath(path)) return false;
    // Through a symbolic link to its target: the link stays, and whoever else
    // reads the target gets the new schedule (a dangling link gets its target
    // made). A hard-linked file is replaced under this name only; its other
    // names keep the earlier content.
    const std::string target = LinkTarget(NativePath(path));
    if (target.empty()) return false;
    struct stat old {};
    bool exists = false;
    if (!ReplaceableTarget(target, old, exists)) return false;
    // Replacing by rename needs only the folder's permission; a schedule file
    // its owner made read-only must still refuse the save, as writing it would.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    // The temporary file lives beside the target so that rename() is one step on one file system.
    const std::string folder = FolderOf(target);
    const std::string stem = TempStem(folder, NameOf(target));
    RemoveStaleTempFiles(folder, stem);
    std::string temp;
    const int fd = CreateTempFile(folder, stem, temp);
    if (fd < 0) return false;
    TakeOwnerAndMode(fd, exists, old);
    // Put in place while still locked, so no other save takes it for a stale one.
    if (!WriteAll(fd, content) || ::fsync(fd) != 0 || !PutInPlace(temp, target, exists)) {
        DropTemp(fd, temp);
        return false;
    }
    ::close(fd);
    // Make the rename itself durable; a failure here leaves the new file in place.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

namespace {

// The send log's open for appending: without waiting for a FIFO's reader
// (ENXIO when there is none), refusing what holds no appended text.
int OpenForAppending(const std::u16string& path, int create) {
    if (!IsUsablePath(path)) return -1;
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | create, 0666);
    if (fd < 0) {
        ExplainNoSuchDevice(path);  // no program reads the FIFO
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        CloseKeepingError(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISBLK(st.st_mode)) {
        ::close(fd);
        errno = static_cast<int>(NotAFileCode(st.st_mode));
        return -1;
    }
    // A pipe that is read is written as any file: waiting when it is full.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool FileAppendBegin(const std::u16string& path, TFileAppend& held, bool* busy) {
    held = TFileAppend{};
    if (busy) *busy = false;
    const int fd = OpenForAppending(path, O_CREAT);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        CloseKeepingError(fd);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        // Other writers hold it for one append at a time.
        while (::flock(fd, busy ? LOCK_EX | LOCK_NB : LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            if (busy && errno == EWOULDBLOCK) *busy = true;
            CloseKeepingError(fd);
            return false;
        }
        // The length under the lock: nobody appends after this until it is released.
        if (::fstat(fd, &st) != 0) {
            CloseKeepingError(fd);
            return false;
        }
        held.Before = st.st_size;
    }
    held.File = fd;
    return true;
}

bool FileAppendWrite(TFileAppend& held, const std::string& content) {
    const int fd = static_cast<int>(held.File);
    struct stat st {};
    const off_t before = held.Before >= 0 && ::fstat(fd, &st) == 0 ? st.st_size : -1;
    size_t done = 0;
    if (WriteAll(fd, content, done)) return true;
    // Half a line would glue the next line onto it: cut the file back, but
    // only when the file still ends with this piece's bytes.
    const int saved = errno;
    if (before >= 0 && ::fstat(fd, &st) == 0 && st.st_size == before + static_cast<off_t>(done))
        ::ftruncate(fd, before);
    errno = saved;
    return false;
}

bool FileAppendRoom(const TFileAppend& held, size_t bytes) {
    const int fd = static_cast<int>(held.File);
    struct stat st {};
    if (held.Before < 0 || ::fstat(fd, &st) != 0) return true;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(st.st_size) + bytes > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) return true;
    // What the file system still gives, and what the file's last block has spare.
    const uint64_t free = static_cast<uint64_t>(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
    const uint64_t allocated = static_cast<uint64_t>(st.st_blocks) * 512;
    const uint64_t spare = allocated > static_cast<uint64_t>(st.st_size) ? allocated - st.st_size : 0;
    if (bytes <= free + spare) return true;
    errno = ENOSPC;
    return false;
}

bool FileAppendEnd(TFileAppend& held) {
    const int fd = static_cast<int>(held.File);
    held = TFileAppend{};
    return fd < 0 || ::close(fd) == 0;  // closing releases the lock
}

bool FileAppend(const std::u16string& path, const std::string& content) {
    TFileAppend held;
    if (!FileAppendBegin(path, held)) return false;
    if (!FileAppendWrite(held, content)) {
        const int saved = errno;
        FileAppendEnd(held);
        errno = saved;
        return false;
    }
    return FileAppendEnd(held);
}

bool FileAppendCheck(const std::u16string& path) {
    const int fd = OpenForAppending(path, 0);
    if (fd < 0) return errno == ENOENT;
    ::close(fd);
    return true;
}

std::u16string ExecutablePath() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return std::u16string();
    return Utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(n)));
}

}  // namespace platform
