// Writing files where a path may have been prepared by someone else (extracting an archive
// into the current folder): nothing here follows a symbolic link.
#pragma once

#include <cstddef>

namespace kolm {

// Makes the folder `path`, or accepts it when it is already a folder (not a link to one).
// 0 on success; -1 when it cannot be made or something else (a file, a link) has the name.
int keMakeFolderNoFollow(const char* path);

// Writes `size` bytes to the file `path`, created or emptied; refuses a path whose last
// component is a symbolic link. 0 on success; -1 on failure.
int keWriteFileNoFollow(const char* path, const void* data, size_t size);

// Writes `size` bytes to a new file `path`: what had the name before (a file, a hard link to
// a file elsewhere, a symbolic link) is unlinked first, so no other file is ever written
// through it; a folder of that name is refused. 0 on success; -1 on failure (a partly written
// file is removed again).
int keWriteNewFile(const char* path, const void* data, size_t size);

// Bytes that an unprivileged writer can still put on the file system holding `path`; -1 when
// it cannot be told.
long long keFreeSpace(const char* path);

// All of `size` bytes into the open descriptor `fd`, resuming after interruptions; false at the
// first failure (errno says why).
bool keWriteAll(int fd, const void* data, size_t size);

}  // namespace kolm
