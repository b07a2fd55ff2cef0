/*
 * Reads, checks and writes the resource trailer kept after an executable's ELF image. Every reader
 * goes through keParseExeResources, which walks footers backwards from the file's end through a
 * KeReadAt callback, so one walk serves bytes in memory (readMemory) and open files (readFd). The
 * file functions first call openForReading, which lets only regular files through, and then parse.
 * keCheckExeTrailer also compares where the trailer begins with where elfImageEnd finds the image
 * ends. The writers append a payload and its footer, or copy an image without its trailer, and Fd
 * closes each descriptor on every return path.
 */
#include "platform/KeExeResources.h"

#include "platform/KeFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolm {
namespace {

const char kMagic[8] = {'K', 'O', 'L', 'M', 'R', 'S', 'C', '1'};

// Little-endian: byte 7 is shifted in first and ends up highest, so bytes {0x01, 0x02, 0, 0, 0, 0,
// 0, 0} give 0x0201 = 513.
uint64_t readU64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
// The inverse of readU64 and readU32, low byte first, so a footer reads back the same on any host.
void putU64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string systemError(const char* what, const char* path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

struct Memory {
    const unsigned char* data;
    size_t size;
};
// The bound is checked without computing offset + size, which cannot overflow: with 100 bytes,
// offset 90 and 20 asked, 20 > 100 - 90 fails.
bool readMemory(void* user, uint64_t offset, void* out, size_t size) {
    const Memory* m = static_cast<const Memory*>(user);
    if (offset > m->size || size > m->size - offset) return false;
    std::memcpy(out, m->data + offset, size);
    return true;
}

// pread may return fewer bytes than asked, so it loops; EINTR retries, while end of file (0) or an
// error counts as a short read. Explicit offsets leave the descriptor's file position untouched.
bool readFd(void* user, uint64_t offset, void* out, size_t size) {
    const int fd = *static_cast<int*>(user);
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

// An open file, closed when it goes.
struct Fd {
    // -1 means nothing to close; callers store the descriptor straight into fd.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// On Ok, *size is the length fstat reported at open; on failure the caller's Fd still closes
// whatever did open.
KeResourceStatus openForReading(const char* path, Fd* f, uint64_t* size, std::string* error) {
    // Without blocking: a fifo would wait for a writer for ever. Only regular files are read.
    f->fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (f->fd < 0 || ::fstat(f->fd, &st) != 0) {
        if (error) *error = systemError("Cannot read", path);
        return KeResourceStatus::Unreadable;
    }
    // Only once the file is known to be regular is O_NONBLOCK cleared, so later preads are
    // ordinary blocking reads.
    if (!S_ISREG(st.st_mode)) {
        if (error) {
            *error = std::string("Cannot read ") + path + ": " +
                     (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
        }
        return KeResourceStatus::Unreadable;
    }
    ::fcntl(f->fd, F_SETFL, ::fcntl(f->fd, F_GETFL) & ~O_NONBLOCK);
    *size = static_cast<uint64_t>(st.st_size);
    return KeResourceStatus::Ok;
}

}  // namespace

// Worked: in a 1000-byte file whose last footer claims 100 bytes, room is 976, the payload sits at
// 876, and the next footer is looked for ending at 876.
KeResourceStatus keParseExeResources(KeReadAt readAt, void* user, uint64_t fileSize,
                                     std::vector<KeExeResource>* list, std::string* error) {
    std::vector<KeExeResource> found;
    uint64_t end = fileSize;
    // Each step consumes at least one footer, so the walk ends.
    while (end >= KE_RESOURCE_FOOTER_SIZE) {
        unsigned char footer[KE_RESOURCE_FOOTER_SIZE];
        if (!readAt(user, end - KE_RESOURCE_FOOTER_SIZE, footer, sizeof footer)) {
            if (error) *error = "Resource trailer cannot be read";
            return KeResourceStatus::Unreadable;
        }
        // Bytes 16 to 23 hold the magic; anything else ends the trailer, and the bytes before it
        // count as the image.
        if (std::memcmp(footer + 16, kMagic, sizeof kMagic) != 0) break;
        const uint64_t size = readU64(footer);
        // room is what lies before this footer; a size larger than that would put the payload
        // before the file's start.
        const uint64_t room = end - KE_RESOURCE_FOOTER_SIZE;
        if (size > room) {
            if (error) {
                *error = "Resource trailer is damaged: resource " + std::to_string(readU32(footer + 8)) +
                         " claims " + std::to_string(size) + " bytes, the file has " + std::to_string(room);
            }
            return KeResourceStatus::Damaged;
        }
        // Once the magic matched, a nonzero reserved field is Damaged rather than the end of the
        // list.
        if (readU32(footer + 12) != 0) {
            if (error) *error = "Resource trailer is damaged: unknown footer version";
            return KeResourceStatus::Damaged;
        }
        KeExeResource r;
        r.id = readU32(footer + 8);
        r.size = size;
        r.offset = room - size;
        found.push_back(r);
        end = r.offset;
    }
    // found is newest first; reversing gives file order. The list is written only here, so on
    // Damaged or Unreadable the caller's list stays as it was.
    if (list) list->assign(found.rbegin(), found.rend());
    // Missing when the first footer lacks the magic, which includes files shorter than one footer.
    return found.empty() ? KeResourceStatus::Missing : KeResourceStatus::Ok;
}

KeResourceStatus keParseExeResources(const void* data, size_t size, std::vector<KeExeResource>* list,
                                     std::string* error) {
    Memory m{static_cast<const unsigned char*>(data), size};
    return keParseExeResources(&readMemory, &m, size, list, error);
}

KeResourceStatus keListExeResources(const char* path, std::vector<KeExeResource>* list, std::string* error) {
    Fd f;
    uint64_t size = 0;
    const KeResourceStatus s = openForReading(path, &f, &size, error);
    if (s != KeResourceStatus::Ok) return s;
    // Fd closes the descriptor when this returns, after the parse has used it.
    return keParseExeResources(&readFd, &f.fd, size, list, error);
}

namespace {

// The end of the ELF image in a file (its headers, segments and sections), or 0 when the file
// is no 64-bit ELF image or its headers do not fit the file.
uint64_t elfImageEnd(int fd, uint64_t fileSize) {
    // Only 64-bit ELF is read; a 32-bit or non-ELF file gives 0, which keCheckExeTrailer takes as
    // no image to compare.
    Elf64_Ehdr eh {};
    if (fileSize < sizeof eh || !readFd(&fd, 0, &eh, sizeof eh)) return 0;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return 0;
    uint64_t end = sizeof eh;
    // The division keeps count * entry from overflowing: with fileSize 4096, offset 64 and entry
    // 56, at most 72 entries fit. A header table that leaves the file makes the whole result 0.
    auto tableEnd = [&](uint64_t offset, uint64_t count, uint64_t entry) {
        if (count == 0) return true;
        if (offset > fileSize || entry == 0 || count > (fileSize - offset) / entry) return false;
        end = std::max(end, offset + count * entry);
        return true;
    };
    if (!tableEnd(eh.e_phoff, eh.e_phnum, eh.e_phentsize) || !tableEnd(eh.e_shoff, eh.e_shnum, eh.e_shentsize))
        return 0;
    // An entry size smaller than the struct stops the walk. Segments whose range leaves the file
    // are skipped rather than failing.
    for (uint64_t i = 0; i < eh.e_phnum && eh.e_phentsize >= sizeof(Elf64_Phdr); ++i) {
        Elf64_Phdr ph {};
        if (!readFd(&fd, eh.e_phoff + i * eh.e_phentsize, &ph, sizeof ph)) return 0;
        if (ph.p_offset <= fileSize && ph.p_filesz <= fileSize - ph.p_offset)
            end = std::max<uint64_t>(end, ph.p_offset + ph.p_filesz);
    }
    for (uint64_t i = 0; i < eh.e_shnum && eh.e_shentsize >= sizeof(Elf64_Shdr); ++i) {
        Elf64_Shdr sh {};
        if (!readFd(&fd, eh.e_shoff + i * eh.e_shentsize, &sh, sizeof sh)) return 0;
        // SHT_NOBITS sections take no bytes in the file, so their offset plus size would overstate
        // the image's end.
        if (sh.sh_type == SHT_NOBITS) continue;
        if (sh.sh_offset <= fileSize && sh.sh_size <= fileSize - sh.sh_offset)
            end = std::max<uint64_t>(end, sh.sh_offset + sh.sh_size);
    }
    return end;
}

}  // namespace

KeResourceStatus keCheckExeTrailer(const char* path, std::string* error) {
    Fd f;
    uint64_t size = 0;
    KeResourceStatus s = openForReading(path, &f, &size, error);
    if (s != KeResourceStatus::Ok) return s;
    std::vector<KeExeResource> list;
    s = keParseExeResources(&readFd, &f.fd, size, &list, error);
    // Missing goes on: a file with no resources can still have stray bytes after its image.
    if (s == KeResourceStatus::Damaged || s == KeResourceStatus::Unreadable) return s;
    const uint64_t image = elfImageEnd(f.fd, size);
    // The first entry is the earliest appended, so its offset is where the trailer starts. Worked:
    // image ending at 8000 in an 8100-byte file with no footer gives trailer 8100 and "100 bytes
    // after the program".
    const uint64_t trailer = list.empty() ? size : list.front().offset;
    if (image != 0 && trailer > image) {
        if (error) {
            *error = std::to_string(trailer - image) + " bytes after the program are no resource trailer"
                     " (the file was cut short or changed)";
        }
        return KeResourceStatus::Damaged;
    }
    // An image that ends past the trailer's start is not judged; the parse status stands.
    return s;
}

KeResourceStatus keReadExeResource(const char* path, uint32_t id, std::string* payload, std::string* error) {
    Fd f;
    uint64_t size = 0;
    KeResourceStatus s = openForReading(path, &f, &size, error);
    if (s != KeResourceStatus::Ok) return s;
    std::vector<KeExeResource> list;
    s = keParseExeResources(&readFd, &f.fd, size, &list, error);
    if (s != KeResourceStatus::Ok) return s;
    // Walks from the last appended, so the newest resource with that id is the one read.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->id != id) continue;
        // The size was checked against the file, so the block is no larger than the file.
        std::string bytes(static_cast<size_t>(it->size), '\0');
        if (!readFd(&f.fd, it->offset, bytes.data(), bytes.size())) {
            if (error) *error = systemError("Cannot read", path);
            return KeResourceStatus::Unreadable;
        }
        // Swapped in only on success, so payload is unchanged on every failure.
        if (payload) payload->swap(bytes);
        return KeResourceStatus::Ok;
    }
    return KeResourceStatus::Missing;
}

KeResourceStatus keReadOwnResource(uint32_t id, std::string* payload, std::string* error) {
    // On Linux, /proc/self/exe names the running executable's file even after it is renamed.
    return keReadExeResource("/proc/self/exe", id, payload, error);
}

bool keIsOwnExecutable(const char* path) {
    struct stat a {}, b {};
    // Same device and inode means the same file under any name; stat follows links, and both calls
    // must succeed.
    return ::stat(path, &a) == 0 && ::stat("/proc/self/exe", &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int keAppendExeResource(const char* path, uint32_t id, const void* data, size_t size, std::string* error) {
    Fd f;
    // O_APPEND puts every write at the end; O_NOFOLLOW refuses a link at path.
    f.fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (f.fd < 0) {
        if (error) *error = systemError("Cannot open", path);
        return -1;
    }
    // Footer bytes 0 to 7 hold the size, 8 to 11 the id, 12 to 15 zero, 16 to 23 the magic,
    // matching what keParseExeResources reads.
    unsigned char footer[KE_RESOURCE_FOOTER_SIZE];
    putU64(footer, size);
    putU32(footer + 8, id);
    putU32(footer + 12, 0);
    std::memcpy(footer + 16, kMagic, sizeof kMagic);
    // Payload before footer, as the backwards walk expects; fsync makes the append durable before
    // 0 is returned.
    if (!keWriteAll(f.fd, data, size) || !keWriteAll(f.fd, footer, sizeof footer) || ::fsync(f.fd) != 0) {
        if (error) *error = systemError("Cannot write", path);
        return -1;
    }
    return 0;
}

int keCopyExecutableImage(const char* from, const char* to, std::string* error) {
    Fd in;
    uint64_t size = 0;
    if (openForReading(from, &in, &size, error) != KeResourceStatus::Ok) return -1;
    struct stat st {};
    ::fstat(in.fd, &st);
    // A source that is itself a package passes on its program, not its resources.
    std::vector<KeExeResource> list;
    // With resources, only the bytes before the first one are copied; on Missing or any other
    // status the whole file is.
    if (keParseExeResources(&readFd, &in.fd, size, &list, nullptr) == KeResourceStatus::Ok) size = list.front().offset;

    Fd out;
    // 0600 keeps the copy owner-only until fchmod gives it the source's bits.
    out.fd = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out.fd < 0) {
        if (error) *error = systemError("Cannot create", to);
        return -1;
    }
    std::vector<unsigned char> buffer(1 << 16);
    uint64_t done = 0;
    bool ok = true;
    // The loop ends on the first failed read or write; done still advances, but ok is already
    // false.
    while (ok && done < size) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
        ok = readFd(&in.fd, done, buffer.data(), n) && keWriteAll(out.fd, buffer.data(), n);
        done += n;
    }
    // The permission bits of the source (an executable stays executable), set after the
    // file is made so that the process's umask does not narrow them.
    ok = ok && ::fchmod(out.fd, st.st_mode & 07777) == 0 && ::fsync(out.fd) == 0;
    if (!ok) {
        if (error) *error = systemError("Cannot copy to", to);
        ::unlink(to);
        return -1;
    }
    return 0;
}

}  // namespace kolm
