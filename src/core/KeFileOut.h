// Writing a file whole or not at all: a frame of a capture on a disk that fills up must not be
// left behind cut short under its final name.
#pragma once

#include <cstddef>

namespace kolm {

// Writes `size` bytes to `path`: into a temporary of a unique name in the same folder, which
// replaces `path` (rename) once every byte is written and closed. On failure the temporary is
// removed, `path` is as it was, errno tells why and the result is false. Allocates nothing.
bool keWriteFileWhole(const char* path, const void* data, size_t size);

}  // namespace kolm
