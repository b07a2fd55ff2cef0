// A video made by ffmpeg run as a child process: raw RGB frames go down a pipe into a
// temporary video beside the output; at the end the sound (a WAV file) is added and the result
// replaces the output. The container decides the codecs:
//   ".mp4"  H.264 (quality 18, 4:2:0, plays everywhere) with AAC sound;
//   ".mkv"  H.264 lossless (4:4:4) with FLAC sound, a master to edit or re-encode;
//   ".webm" VP9 (4:2:0) with Opus sound.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace kolm {

class KeVideoEncoder {
public:
    ~KeVideoEncoder();
    // Starts ffmpeg for frames of width x height at `fps`. False with the reason in `error`.
    bool start(const std::string& path, int width, int height, double fps, std::string* error);
    bool isStarted() const { return m_pid > 0; }
    // One frame: width x height x 3 bytes (R, G, B), rows top to bottom. False when ffmpeg
    // took it no longer (its messages are in the reason of finish).
    bool writeFrame(const uint8_t* rgb);
    // Ends the video and adds the sound of `wavPath` (empty: none); the output then holds the
    // whole video. False with the reason in `error`; the temporary files are removed either way.
    bool finish(const std::string& wavPath, std::string* error);
    // Stops ffmpeg and removes what it wrote.
    void abort();

private:
    std::string m_path, m_temp, m_log;
    int m_width = 0, m_height = 0;
    int m_pipe = -1;
    pid_t m_pid = -1;
    bool m_failed = false;
};

}  // namespace kolm
