#include "core/KeFileOut.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolm {

bool keWriteFileWhole(const char* path, const void* data, size_t size) {
    if (!path || !*path || (!data && size > 0)) {
        errno = EINVAL;
        return false;
    }
    // "<folder>/.<name>.XXXXXX": hidden, in the same folder (so the rename stays on one file
    // system), and never the name of a file someone else made.
    char temp[4096];
    const char* slash = std::strrchr(path, '/');
    const int folderLength = slash ? static_cast<int>(slash - path + 1) : 0;
    const char* name = slash ? slash + 1 : path;
    if (std::snprintf(temp, sizeof temp, "%.*s.%s.XXXXXX", folderLength, path, name) >= static_cast<int>(sizeof temp)) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int fd = ::mkstemp(temp);
    if (fd < 0) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    size_t left = size;
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno != EINTR) error = errno;
        } else if (n == 0) {
            error = ENOSPC;
        } else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // The file gets the mode a plain create would have given (mkstemp makes it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (error == 0 && ::fchmod(fd, 0666 & ~mask) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp, path) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp);
        errno = error;
        return false;
    }
    return true;
}

}  // namespace kolm
