// kolm-kf: checks, converts and inspects KF scene documents for people who author scenes.
//
//   kolm-kf check [--scene] FILE
//   kolm-kf convert IN OUT          (OUT ending in ".bin": binary form, else text form)
//   kolm-kf get FILE PATH
//   kolm-kf sample FILE PATH FRAME [--hpb]
//
// Exit status: 0 done, 1 the document or the request failed, 2 wrong command line.
#include "core/KeError.h"
#include "kf/KF_Channel.h"
#include "kf/KF_Document.h"
#include "kf/KF_SceneCheck.h"
#include "kf/KF_Writer.h"
#include "kf/kfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Printed to standard output for --help or -h (exit 0) and to standard error after a command-line
// mistake (exit 2).
const char kUsage[] =
    "usage: kolm-kf COMMAND ...\n"
    "\n"
    "  check [--scene] FILE        load FILE (text or binary form); exit 0 when it loads, 1 when\n"
    "                              it does not, printing the loader's own messages (warnings\n"
    "                              too: a group left open at the end, a word that is not a\n"
    "                              number); with --scene also the scene loader's checks (a\n"
    "                              \"Scene\" group, SceneInfo framesPerSecond of 1 or more,\n"
    "                              frameStep of 1 or more)\n"
    "  convert IN OUT              write IN to OUT, in the binary form when OUT ends in \".bin\",\n"
    "                              else in the text form (strings always quoted); OUT is\n"
    "                              replaced only once it is written whole (OUT may be IN)\n"
    "  get FILE PATH               print the node at PATH: type, count, then the values on one\n"
    "                              line (integers in decimal, floats with %.9g, a string as it is,\n"
    "                              a channel as its decoded samples); one line per array element;\n"
    "                              a group prints NODE, its number of children and their names\n"
    "  sample FILE PATH FRAME [--hpb]\n"
    "                              print the value at a fractional FRAME: one float for an FP\n"
    "                              value or a channel, two or three for a channel array of two or\n"
    "                              three elements; with --hpb the XYZ Euler angles (radians) of a\n"
    "                              heading, pitch, bank rotation\n"
    "\n"
    "PATH is the names of groups and values below the root joined by \"/\", the first match at\n"
    "each step (\"Scene/Object/Position\").\n"
    "Exit status: 0 done, 1 the document or the request failed, 2 wrong command line.\n";

// Returns 2 so that callers can pass it straight back as the exit status.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The word the command line did not understand, then the usage text.
int badWord(const char* what, const char* word) {
    std::fprintf(stderr, "kolm-kf: %s '%s'\n", what, word);
    return usage();
}

// Why a file gave no document, or would give none: missing, a folder, a fifo, empty.
std::string unreadableReason(const char* path);

// A file the loader can read: a regular file with something in it. Otherwise says why.
bool readable(const char* path) {
    struct stat st {};
    // stat follows links. A regular file of size 0 is refused here, before the loader runs;
    // anything else gets its reason from unreadableReason.
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) return true;
    std::printf("kolm-kf: cannot load %s: %s\n", path, unreadableReason(path).c_str());
    return false;
}


// Library messages go to standard output exactly as the library words them.
void printLogLine(const char* line, void*) {
    std::fputs(line, stdout);
    const size_t n = std::strlen(line);
    // Adds a line feed only when the library's message has none, so an empty message still gives
    // one blank line.
    if (n == 0 || line[n - 1] != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Frees the loaded document on every return path of run.
struct DocGuard {
    KF_Document* doc;
    ~DocGuard() { KF_Free(doc); }
};

// Looks up each "/"-separated name below the previous node with KF_Find, starting at the root. For
// "Scene/Object/Position" that is Scene under the root, Object under Scene, then Position. An
// empty path gives null, and a doubled or trailing slash asks KF_Find for an empty name.
KF_Node* resolve(KF_Document* doc, const char* path) {
    KF_Node* node = KF_Root(doc);
    std::string rest = path;
    if (rest.empty()) return nullptr;
    size_t start = 0;
    for (;;) {
        const size_t slash = rest.find('/', start);
        const std::string name = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        node = KF_Find(node, name.c_str());
        if (!node) return nullptr;
        if (slash == std::string::npos) return node;
        start = slash + 1;
    }
}

void printFloat(float f) { std::printf("%.9g", static_cast<double>(f)); }

// Strings are written as count raw bytes, with no terminator needed. Channels are decoded sample
// by sample. Every other type is read as 4-byte words: I4 signed, U4 unsigned, anything else as a
// float. An I4 pair of 1 and 0xFFFFFFFF ends in "1 -1".
void printData(int32_t type, int32_t count, const void* data) {
    std::printf("%s %d", KF_TypeName(type), count);
    if (type == KF_STR) {
        std::fputc(' ', stdout);
        std::fwrite(data, 1, size_t(count), stdout);
    } else if (type == KF_FP_C) {
        // One cursor serves all samples, which are asked for in rising index order.
        KF_Cursor cursor = {static_cast<const uint32_t*>(data), 0};
        for (int32_t i = 0; i < count; ++i) {
            std::fputc(' ', stdout);
            printFloat(KF_ChannelSample(data, uint32_t(i), &cursor));
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            uint32_t w;
            // memcpy reads each word without assuming the data is aligned.
            std::memcpy(&w, static_cast<const char*>(data) + 4 * size_t(i), 4);
            std::fputc(' ', stdout);
            if (type == KF_I4) {
                std::printf("%d", static_cast<int32_t>(w));
            } else if (type == KF_U4) {
                std::printf("%u", w);
            } else {
                float f;
                std::memcpy(&f, &w, 4);
                printFloat(f);
            }
        }
    }
    std::fputc('\n', stdout);
}

int cmdGet(KF_Document* doc, const char* path) {
    const KF_Node* node = resolve(doc, path);
    if (!node) {
        std::printf("kolm-kf: no value at %s\n", path);
        return 1;
    }
    // A group keeps its child count in a. A value keeps its type in a and its count in b. Any
    // other kind is an array of b elements, printed one per line.
    if (node->kind == KF_NODE) {
        std::printf("NODE %d", node->a);
        for (int32_t i = 0; i < node->a; ++i) std::printf(" %s", node->children[i]->name);
        std::fputc('\n', stdout);
    } else if (node->kind == KF_VALUE) {
        printData(node->a, node->b, node->data);
    } else {
        for (int32_t i = 0; i < node->b; ++i) printData(node->a, node->elements[i].count, node->elements[i].data);
    }
    return 0;
}

int cmdSample(KF_Document* doc, const char* path, const char* frameText, bool hpb) {
    char* end = nullptr;
    errno = 0;
    const float frame = std::strtof(frameText, &end);
    // The whole argument must be a number: "1.5" and "-2" pass, while "" and "1.5x" are refused.
    if (end == frameText || *end != '\0') {
        std::printf("kolm-kf: not a frame number: %s\n", frameText);
        return 1;
    }
    const KF_Node* node = resolve(doc, path);
    if (!node) {
        std::printf("kolm-kf: no value at %s\n", path);
        return 1;
    }
    // value is a single FP or FP_C value. channels is an array of two or three FP_C channels; only
    // these shapes can be sampled.
    const bool value = node->kind == KF_VALUE && (node->a == KF_FP || node->a == KF_FP_C);
    const bool channels = node->kind == KF_ARRAY && node->a == KF_FP_C && (node->b == 2 || node->b == 3);
    if (hpb) {
        // --hpb takes an FP value or exactly three channels; two channels are refused even though
        // they can be sampled without it.
        if (!(node->kind == KF_VALUE && node->a == KF_FP) && !(channels && node->b == 3)) {
            std::printf("kolm-kf: %s is not a rotation (an FP triple or three FP_C channels)\n", path);
            return 1;
        }
        const KF_FP3 r = KF_FP3_Slerp_HPB_To_XYZ(node, frame);
        std::printf("%.9g %.9g %.9g\n", double(r.x), double(r.y), double(r.z));
    } else if (value) {
        printFloat(KF_FP_Lerp(node, frame));
        std::fputc('\n', stdout);
    } else if (channels && node->b == 2) {
        const KF_FP2 v = KF_FP2_Lerp(node, frame);
        std::printf("%.9g %.9g\n", double(v.x), double(v.y));
    } else if (channels) {
        const KF_FP3 v = KF_FP3_Lerp(node, frame);
        std::printf("%.9g %.9g %.9g\n", double(v.x), double(v.y), double(v.z));
    } else {
        std::printf("kolm-kf: %s cannot be sampled (an FP or FP_C value, or two or three FP_C channels)\n", path);
        return 1;
    }
    return 0;
}

// "out.bin" matches ".bin"; "bin" does not, because it is shorter than the tail.
bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Writes all of `bytes` to `fd`; false on a failed write (errno says why).
bool writeAll(int fd, const std::string& bytes) {
    // Partial writes advance done and the loop goes on. An interrupted write is retried. A return
    // of 0 counts as failure, so the loop cannot spin forever; on the non-blocking descriptor a
    // full pipe also fails here.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// OUT is written whole or not at all: a regular file (new or existing, the input itself
// included) is replaced by renaming a finished temporary beside it; something else that exists
// (a device, a fifo with a reader) is written in place. Nothing but the temporary is ever
// removed.
int cmdConvert(KF_Document* doc, const char* outPath) {
    std::string bytes, error;
    const bool binary = endsWith(outPath, ".bin");
    // The document is serialised before OUT is touched, so a serialisation error leaves OUT as it
    // was.
    const bool ok = binary ? KF_WriteBinary(KF_Root(doc), &bytes, &error) : KF_WriteText(KF_Root(doc), &bytes, &error);
    if (!ok) {
        std::printf("kolm-kf: cannot write %s in the %s form: %s\n", outPath, binary ? "binary" : "text", error.c_str());
        return 1;
    }
    // A symbolic link stays a link: its target is what gets replaced.
    std::string target = outPath;
    // realpath fails for a file that does not exist yet; target then stays as given.
    if (char* real = ::realpath(outPath, nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            std::printf("kolm-kf: cannot write %s: it is a folder\n", outPath);
            return 1;
        }
        // O_NONBLOCK makes opening a fifo with no reader fail at once instead of waiting for a
        // reader.
        const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::printf("kolm-kf: cannot open %s for writing: %s\n", outPath, std::strerror(errno));
            return 1;
        }
        const bool written = writeAll(fd, bytes);
        // Saved before close, which may change errno.
        const int why = errno;
        ::close(fd);
        if (!written) {
            std::printf("kolm-kf: cannot write %s: %s\n", outPath, std::strerror(why));
            return 1;
        }
        return 0;
    }
    const size_t slash = target.rfind('/');
    // The temporary sits beside the target so the final rename stays on one file system: "/d/a.kf"
    // gives "/d/.a.kf.XXXXXX", and a bare "a.bin" gives "./.a.bin.XXXXXX".
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + (folder.back() == '/' ? "" : "/") + "." + name + ".XXXXXX";
    // mkostemp creates the file readable and writable by the owner only, hence the fchmod below.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        std::printf("kolm-kf: cannot open %s for writing: %s\n", outPath, std::strerror(errno));
        return 1;
    }
    // An existing file keeps its permission bits; a new one gets what the umask allows.
    mode_t mode = 0666;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    // Stops at the first failing step. fsync puts the content on disk before the rename makes the
    // target name point to it.
    bool written = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int why = errno;
    // A failed close also means the content may not be whole.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temp.c_str(), target.c_str()) != 0) {
        written = false;
        why = errno;
    }
    if (!written) {
        ::unlink(temp.c_str());
        std::printf("kolm-kf: cannot write %s: %s\n", outPath, std::strerror(why));
        return 1;
    }
    return 0;
}

std::string unreadableReason(const char* path) {
    struct stat st {};
    // A failed stat reports the system's own text, such as for a missing file.
    if (::stat(path, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (st.st_size == 0) return "it is empty";
    return "it cannot be read";
}

int run(int argc, char** argv) {
    // --help is recognised only as the first word.
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return usage();
    const std::string cmd = argv[1];
    if (cmd != "check" && cmd != "convert" && cmd != "get" && cmd != "sample")
        return badWord("unknown command", argv[1]);
    // check [--scene] FILE: the option on either side of the file.
    bool scene = false;
    std::vector<const char*> words;
    // --scene may stand anywhere after check. --hpb counts only at argv position 5, after FILE,
    // PATH and FRAME. Position 4 is FRAME, so "-2.5" is kept there; any other word starting with
    // "-" is refused, except "-" alone.
    for (int i = 2; i < argc; ++i) {
        if (cmd == "check" && !std::strcmp(argv[i], "--scene"))
            scene = true;
        else if (cmd == "sample" && i == 5 && !std::strcmp(argv[i], "--hpb"))
            words.push_back(argv[i]);
        else if (argv[i][0] == '-' && argv[i][1] != '\0' && !(cmd == "sample" && i == 4))
            return badWord("unknown option", argv[i]);  // a frame may be negative
        else
            words.push_back(argv[i]);
    }
    // Words needed: FILE for check; FILE, PATH and FRAME for sample; two for convert and get.
    const size_t want = cmd == "check" ? 1 : cmd == "sample" ? 3 : 2;
    // hpb holds only when --hpb is the fourth word, which the loop can only have put there from
    // position 5.
    const bool hpb = cmd == "sample" && words.size() == 4 && !std::strcmp(words[3], "--hpb");
    // "sample f.kf Scene/X" has two words of three, and the message names the last command-line
    // word.
    if (words.size() < want) return badWord((cmd + " needs more words after").c_str(), argv[argc - 1]);
    // "get f.kf A B" names "B", the first word past the ones wanted.
    if (words.size() > want + (hpb ? 1 : 0)) return badWord("one word too many:", words[want]);
    const char* file = words[0];

    // The sink is set before loading so that the loader's warnings and errors reach standard
    // output.
    kolm::keSetLogSink(printLogLine, nullptr);
    kfile_use_std();
    // The check comes before KF_Load so that a missing, empty or non-regular file gets a specific
    // reason.
    if (!readable(file)) return 1;
    DocGuard guard{KF_Load(file)};
    if (!guard.doc) {
        // check prints nothing more, because the loader's messages already said why.
        if (cmd != "check") std::printf("kolm-kf: cannot load %s\n", file);
        return 1;  // check: the loader's messages said why
    }
    if (cmd == "check") {
        if (!scene) return 0;
        std::string reason;
        if (KF_SceneCheck(KF_Root(guard.doc), &reason)) return 0;
        // Reported as the scene loader reports it (no message box here).
        kolm::disableMessageBoxes();
        kolm::reportError("The scene '%s' cannot be loaded: %s", file, reason.c_str());
        return 1;
    }
    if (cmd == "convert") return cmdConvert(guard.doc, words[1]);
    if (cmd == "get") return cmdGet(guard.doc, words[1]);
    return cmdSample(guard.doc, words[1], words[2], hpb);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Names argv[2], the first word after the command, which is the file for most command
        // lines.
        std::printf("kolm-kf: out of memory reading %s\n", argc > 2 ? argv[2] : "");
        return 1;
    }
}
