/*
 * Builds absolute paths for the capture, draws a progress line on standard error and writes the
 * capture's sound as a 16-bit stereo 44.1 kHz WAV file. The writer's open writes a header of
 * length zero, frame appends the samples of each video frame from `from` on, asking the backend
 * for the music, and close rewrites the header with the real length. The progress line redraws at
 * most every 100 ms, clearLine wipes it before a log line and finish ends it with a newline.
 */
#include "demo/KeDemoCapture.h"

#include "core/KeError.h"
#include "demo/KeDemoPlayer.h"

#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace kolm {
namespace {

// A steady clock, so changes of the wall clock do not disturb the rate or the time left.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Little-endian, as WAV headers and samples require.
void put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The 44-byte header of a PCM WAV file of `frames` 16-bit stereo frames.
void wavHeader(unsigned char* h, int64_t frames) {
    // Clamped so that the RIFF size, 36 plus the data, still fits in 32 bits.
    const uint32_t data = static_cast<uint32_t>(std::min<int64_t>(frames * 4, 0xFFFFFFFFll - 36));
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);
    put32(h + 24, KeDemoWavWriter::RATE);
    put32(h + 28, KeDemoWavWriter::RATE * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
}

}  // namespace

// A relative path is made absolute from the current directory; if that fails it is kept as given.
// A null path becomes empty, and the result is cut to `capacity`.
void keDemoAbsolutePath(const char* path, char* out, int capacity) {
    std::error_code ec;
    std::filesystem::path p(path ? path : "");
    if (!p.empty() && p.is_relative()) {
        const std::filesystem::path abs = std::filesystem::absolute(p, ec);
        if (!ec) p = abs;
    }
    std::snprintf(out, static_cast<size_t>(capacity), "%s", p.string().c_str());
}

// --- progress ---------------------------------------------------------------------------------

KeDemoCaptureProgress::KeDemoCaptureProgress(bool show, int64_t first, int64_t total, double fps)
    : m_show(show && ::isatty(2)), m_logOnTerminal(::isatty(1) != 0), m_first(first), m_total(total), m_fps(fps),
      m_startNs(nowNs()) {}

void KeDemoCaptureProgress::frame(int64_t k, int32_t demoTimeMs) {
    ++m_written;
    if (!m_show) return;
    const int64_t now = nowNs();
    // A few times a second is enough for a person to read (and the line that was taken away
    // for a log line comes back at once).
    if (m_drawn && now - m_lastDrawNs < 100000000 && (m_total <= 0 || k + 1 < m_total)) return;
    m_lastDrawNs = now;
    const double seconds = static_cast<double>(now - m_startNs) / 1e9;
    const double rate = seconds > 0 ? static_cast<double>(m_written) / seconds : 0.0;
    char left[32] = "?";
    if (m_total > 0 && rate > 0) {
        // Frames k + 1 .. total - 1 at the rate so far: total 1000, k 499 and 50 frames/s leave 10
        // s.
        const double remaining = static_cast<double>(m_total - 1 - k) / rate;
        std::snprintf(left, sizeof left, "%.0f s", remaining > 0 ? remaining : 0.0);
    }
    // "\r\033[K" returns to the line's start and erases it, so each draw replaces the last.
    if (m_total > 0)
        std::fprintf(stderr, "\r\033[Kcapture: frame %lld of %lld, demo time %.2f s, %.1f frames/s, %s left",
                     static_cast<long long>(k), static_cast<long long>(m_total - 1), demoTimeMs / 1000.0, rate, left);
    else
        std::fprintf(stderr, "\r\033[Kcapture: frame %lld, demo time %.2f s, %.1f frames/s", static_cast<long long>(k),
                     demoTimeMs / 1000.0, rate);
    std::fflush(stderr);
    m_drawn = true;
}

void KeDemoCaptureProgress::clearLine() {
    // Log lines share the line only when they go to the terminal too.
    if (!m_drawn || !m_logOnTerminal) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_drawn = false;
}

void KeDemoCaptureProgress::finish() {
    if (m_drawn) std::fprintf(stderr, "\n");
    m_drawn = false;
    (void)m_first;
    (void)m_fps;
}

// --- WAV --------------------------------------------------------------------------------------

KeDemoWavWriter::~KeDemoWavWriter() {
    if (m_file) close();
}

// At 24 fps frame 1 starts at 1837 (1837.5 rounded down) and frame 2 at 3675, so frames alternate
// between 1837 and 1838 samples and never drift.
int64_t KeDemoWavWriter::sampleAt(int64_t k) const {
    return static_cast<int64_t>(std::floor(static_cast<double>(k) * RATE / m_fps));
}

int KeDemoWavWriter::open(const char* path, double fps, int64_t from) {
    std::snprintf(m_path, sizeof m_path, "%s", path);
    m_fps = fps;
    m_from = from;
    m_frames = 0;
    m_failed = false;
    // Two values per sample; a frame spans at most ceil(RATE / fps) samples, with a margin of two.
    m_buffer.assign(static_cast<size_t>(2 * (std::ceil(RATE / fps) + 2)), 0);
    m_file = std::fopen(path, "wb");
    unsigned char header[44];
    // The header is written first with no length; close writes the real one.
    wavHeader(header, 0);
    if (!m_file || std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        reportError("failed to write the capture sound to '%s': %s", path, std::strerror(errno));
        return -1;
    }
    return 0;
}

void KeDemoWavWriter::frame(int64_t k, const DemoPlayState& st, IKeDemoBackend& be) {
    // Frames before `from` write nothing, so the file starts with the capture's range.
    if (!m_file || k < m_from) return;
    const int64_t s0 = sampleAt(k);
    const int frames = static_cast<int>(sampleAt(k + 1) - s0);
    if (frames <= 0) return;
    int16_t* out = m_buffer.data();
    bool sound = false;
    if (st.musicId != -1) {
        // Position 0 of the music lies at clock time origin + musicRef.
        const int64_t baseMs = static_cast<int64_t>(st.origin) + st.musicRef;
        // The offset into the music at 44.1 kHz: s0 = 44100 (1 s) with baseMs 500 gives 22050. It
        // is negative while the music has not started, which the backend fills with silence.
        const int64_t first = s0 - baseMs * RATE / 1000;
        sound = be.musicSound(st.musicId, first, frames, out) == 0;
    }
    // With no music or a failed decode the frame still gets its samples, as silence, so later
    // frames stay in step.
    if (!sound) std::memset(out, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
    unsigned char bytes[4];
    for (int i = 0; i < 2 * frames; ++i) {
        put16(bytes, static_cast<uint16_t>(out[i]));
        // Only the first error's errno is kept; close reports it.
        if (std::fwrite(bytes, 1, 2, m_file) != 2 && !m_failed) {
            m_failed = true;
            m_error = errno;
        }
    }
    m_frames += frames;
}

// Returns -1 when the file is not open. Any failure, here or in earlier frames, is reported once.
int KeDemoWavWriter::close() {
    if (!m_file) return -1;
    unsigned char header[44];
    wavHeader(header, m_frames);
    if ((std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0 ||
         std::fwrite(header, 1, sizeof header, m_file) != sizeof header) &&
        !m_failed) {
        m_failed = true;
        m_error = errno;
    }
    if (std::fclose(m_file) != 0 && !m_failed) {
        m_failed = true;
        m_error = errno;
    }
    m_file = nullptr;
    if (m_failed) {
        reportError("failed to write the capture sound to '%s': %s", m_path, std::strerror(m_error));
        return -1;
    }
    return 0;
}

}  // namespace kolm
