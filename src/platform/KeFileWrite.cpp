/*
 * Small POSIX file helpers that do not follow a symbolic link at the final name: making a folder,
 * writing a file over or afresh, writing a whole buffer through short writes, and reading free
 * space. Most return 0 or -1.
 */
#include "platform/KeFileWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kolm {

int keMakeFolderNoFollow(const char* path) {
    if (::mkdir(path, 0777) == 0) return 0;
    // EEXIST may be a file or a link; only a real folder counts as success.
    if (errno != EEXIST) return -1;
    struct stat st {};
    // lstat: a link named like the folder is refused, even when it points to a folder.
    return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int keWriteFileNoFollow(const char* path, const void* data, size_t size) {
    // O_NONBLOCK: a fifo of that name must not hang the open; only regular files are written.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    bool ok = keWriteAll(fd, data, size);
    // close's result counts too, since a write error may only show at close.
    return ::close(fd) == 0 && ok ? 0 : -1;
}

int keWriteNewFile(const char* path, const void* data, size_t size) {
    struct stat st {};
    if (::lstat(path, &st) == 0) {
        // unlink removes a link itself, not its target; O_EXCL then fails if anything reappeared
        // at path.
        if (S_ISDIR(st.st_mode) || ::unlink(path) != 0) return -1;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return -1;
    bool ok = keWriteAll(fd, data, size);
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path);
    return ok ? 0 : -1;
}

bool keWriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked; the loop resumes after them, retrying on EINTR.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long long keFreeSpace(const char* path) {
    struct statvfs vfs {};
    if (::statvfs(path, &vfs) != 0) return -1;
    // Blocks available to unprivileged users times fragment size: 1000 blocks of 4096 give 4096000
    // bytes.
    return static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
}

}  // namespace kolm
