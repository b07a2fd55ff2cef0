/*
 * Turns raw RGB frames into a video file by piping them into an ffmpeg child, then runs ffmpeg a
 * second time to add the sound and replace the output. start() spawns the encoder, which writes a
 * hidden temporary video beside the output; writeFrame() streams each frame into its standard
 * input; finish() closes the pipe, waits for it, muxes in the WAV file under another temporary
 * name, renames that onto the output and removes the temporaries. abort(), also called by start()
 * and the destructor, stops a running child and removes its files. The output's extension picks
 * the codecs: .mkv, .webm, or H.264 with AAC for anything else.
 */
#include "platform/KeVideoEncoder.h"

#include "platform/KeFileWrite.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kolm {
namespace {

// The text from the last dot of the whole path, e.g. "out/clip.MP4" gives ".MP4", or "" with no
// dot; the pointer lives inside path's buffer, and callers compare it ignoring case.
const char* containerOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.c_str() + dot;
}

// Video codec options for the container.
std::vector<std::string> videoCodec(const std::string& path) {
    const char* ext = containerOf(path);
    // 4:2:0 needs an even size: a last odd row or column is repeated.
    const std::vector<std::string> even = {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"};
    std::vector<std::string> v;
    // .mkv keeps full-resolution colour (yuv444p, qp 0) and needs no padding; .webm and the
    // default use 4:2:0 with the pad filter, e.g. 641×361 becomes 642×362.
    if (strcasecmp(ext, ".mkv") == 0) {
        v = {"-c:v", "libx264", "-preset", "medium", "-qp", "0", "-pix_fmt", "yuv444p"};
    } else if (strcasecmp(ext, ".webm") == 0) {
        v = {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
             "-pix_fmt", "yuv420p"};
        v.insert(v.end(), even.begin(), even.end());
    } else {
        v = {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"};
        v.insert(v.end(), even.begin(), even.end());
    }
    return v;
}

// Sound codec for the container: lossless FLAC for .mkv, Opus for .webm, AAC for everything else.
std::vector<std::string> audioCodec(const std::string& path) {
    const char* ext = containerOf(path);
    if (strcasecmp(ext, ".mkv") == 0) return {"-c:a", "flac"};
    if (strcasecmp(ext, ".webm") == 0) return {"-c:a", "libopus", "-b:a", "160k"};
    return {"-c:a", "aac", "-b:a", "192k"};
}

// Runs ffmpeg with `args`, its standard input from `inFd` (or /dev/null), its messages into
// the file `log`, in a process group of its own (Ctrl+C on the terminal stops kolm, which
// then ends the video properly). The child's id, or -1.
pid_t spawn(const std::vector<std::string>& args, int inFd, int closeFd, const std::string& log) {
    // argv points into args, which stays alive until execvp in the child.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // The parent gets the child's id, or -1 when fork fails.
    if (pid != 0) return pid;
    ::setpgid(0, 0);
    const int in = inFd >= 0 ? inFd : ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit status 127 when the descriptors cannot be opened, as when exec fails; wait() then
    // reports 127, a failure.
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // The pipe's write end is closed in the child; SIGPIPE goes back to its default because
    // start() ignores it, and an ignored signal stays ignored across exec.
    if (closeFd >= 0) ::close(closeFd);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp("ffmpeg", argv.data());
    ::_exit(127);
}

// The child's exit status (0 = success), or -1.
int wait(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait; a child ended by a signal also gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole log with trailing line breaks removed; beyond 600 characters only the last 600 are
// kept, after "...".
std::string lastLines(const std::string& log) {
    std::ifstream f(log);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() > 600) text = "..." + text.substr(text.size() - 600);
    return text.empty() ? std::string("no message") : text;
}

// The folder with its trailing slash, or "" for a bare name, so prefixing it works either way.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

KeVideoEncoder::~KeVideoEncoder() { abort(); }

// Temporaries are hidden files beside the output named after it and the process id, e.g.
// "out/clip.mp4" in process 1234 gives "out/.clip.mp4.1234.video.mkv" and
// "out/.clip.mp4.1234.ffmpeg.log".
bool KeVideoEncoder::start(const std::string& path, int width, int height, double fps, std::string* error) {
    abort();
    m_path = path;
    m_width = width;
    m_height = height;
    m_failed = false;
    const std::string stem = folderOf(path) + "." + nameOf(path) + "." + std::to_string(::getpid());
    m_temp = stem + ".video.mkv";
    m_log = stem + ".ffmpeg.log";
    // A writer whose reader went away gets an error, not a signal that ends the program.
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    // Both ends close on exec; the child keeps only the duplicates on descriptors 0 to 2.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    char size[32], rate[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    // "%.6g" keeps fractional rates, e.g. 59.94 stays 59.94.
    std::snprintf(rate, sizeof rate, "%.6g", fps);
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "-s", size, "-framerate", rate, "-i", "pipe:0"};
    const std::vector<std::string> codec = videoCodec(path);
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(m_temp);
    // The parent closes its read end, so once ffmpeg exits, writes fail with EPIPE instead of
    // blocking.
    m_pid = spawn(args, fds[0], fds[1], m_log);
    ::close(fds[0]);
    if (m_pid < 0) {
        ::close(fds[1]);
        *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    m_pipe = fds[1];
    return true;
}

// Each frame is width × height × 3 bytes, e.g. 1920×1080 gives 6,220,800; after one failed write
// every later frame is refused and finish() reports the failure.
bool KeVideoEncoder::writeFrame(const uint8_t* rgb) {
    if (m_pipe < 0 || m_failed) return false;
    if (keWriteAll(m_pipe, rgb, static_cast<size_t>(m_width) * m_height * 3)) return true;
    m_failed = true;
    return false;
}

bool KeVideoEncoder::finish(const std::string& wavPath, std::string* error) {
    if (m_pid <= 0) {
        *error = "no video was started";
        return false;
    }
    ::close(m_pipe);
    // Closing the write end gives ffmpeg end of input, so it finishes the file and exits.
    m_pipe = -1;
    const int encoded = wait(m_pid);
    m_pid = -1;
    bool ok = encoded == 0 && !m_failed;
    if (!ok) *error = "ffmpeg failed to make the video: " + lastLines(m_log);
    if (ok) {
        // The sound joins the picture; the picture is copied as it is.
        std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", m_temp};
        if (!wavPath.empty()) args.insert(args.end(), {"-i", wavPath});
        args.insert(args.end(), {"-map", "0:v"});
        if (!wavPath.empty()) {
            args.insert(args.end(), {"-map", "1:a"});
            const std::vector<std::string> codec = audioCodec(m_path);
            args.insert(args.end(), codec.begin(), codec.end());
        }
        args.insert(args.end(), {"-c:v", "copy"});
        const char* ext = containerOf(m_path);
        if (strcasecmp(ext, ".mp4") == 0) args.insert(args.end(), {"-movflags", "+faststart"});
        // Into a temporary beside the output first: the output is whole or as it was.
        const std::string muxed = folderOf(m_path) + "." + nameOf(m_path) + "." + std::to_string(::getpid()) + ext;
        args.push_back(muxed);
        const pid_t pid = spawn(args, -1, -1, m_log);
        ok = pid > 0 && wait(pid) == 0;
        if (!ok) *error = "ffmpeg failed to add the sound: " + lastLines(m_log);
        // The rename replaces the output in one step, so it is either the new video or left as it
        // was.
        if (ok && ::rename(muxed.c_str(), m_path.c_str()) != 0) {
            *error = "cannot write '" + m_path + "': " + std::strerror(errno);
            ok = false;
        }
        // The muxed temporary goes on failure; the temporary video and the log are removed on
        // every path past the wait.
        if (!ok) ::unlink(muxed.c_str());
    }
    ::unlink(m_temp.c_str());
    ::unlink(m_log.c_str());
    return ok;
}

// Closes the pipe first, then terminates and reaps a running child and removes its temporary video
// and log; with no child it only resets the descriptors.
void KeVideoEncoder::abort() {
    if (m_pipe >= 0) ::close(m_pipe);
    m_pipe = -1;
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        wait(m_pid);
        ::unlink(m_temp.c_str());
        ::unlink(m_log.c_str());
    }
    m_pid = -1;
}

}  // namespace kolm
