// The demo player end to end: kolm plays the one-second test demo in real time and captures it
// and the showcase frame by frame under the test display. Captures are checked for their frame
// count, the fade-in's black first frame, camera shader windows, and determinism (two captures,
// and a capture split in two ranges, give the same bytes).
#include <gtest/gtest.h>

#include "support/scratch_dir.h"

#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kKolm = std::string(KOLM_BIN_DIR) + "/kolm";
const std::string kSecond = std::string(KOLM_TEST_DATA_DIR) + "/demo/second.demo.ini";
const std::string kShowcase = std::string(KOLM_SOURCE_DIR) + "/examples/showcase/showcase.demo.ini";
const std::string kTwoMusics = std::string(KOLM_TEST_DATA_DIR) + "/demo/two_musics.demo.ini";
const std::string kBrokenShader = std::string(KOLM_TEST_DATA_DIR) + "/demo/broken_shader.demo.ini";

// Runs kolm with `args` in `dir`; its exit status, or -1.
int runKolm(const std::string& dir, const std::string& args) {
    const std::string command = "cd '" + dir + "' && CI=true SDL_AUDIODRIVER=dummy ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" '" +
                                kKolm + "' -windowed 1 -display 320x180 " + args + " </dev/null >kolm.log 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command line in `dir` (kolm is "$KOLM"); its exit status, or -1.
int runShell(const std::string& dir, const std::string& script) {
    const std::string command = "cd '" + dir + "' && export KOLM='" + kKolm +
                                "' CI=true SDL_AUDIODRIVER=dummy ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" && " +
                                script;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string frame(const std::string& dir, const std::string& base, int k) {
    char name[64];
    std::snprintf(name, sizeof name, "_%06d.bmp", k);
    return readAll(dir + "/" + base + name);
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

int countFrames(const std::string& dir, const std::string& base) {
    int n = 0;
    while (!frame(dir, base, n).empty()) ++n;
    return n;
}

// Mean of all colour bytes of a 24-bit BMP's pixels (0 to 255).
double meanLevel(const std::string& bmp) {
    if (bmp.size() < 54) return -1;
    const size_t offset = static_cast<unsigned char>(bmp[10]) | (static_cast<unsigned char>(bmp[11]) << 8);
    double sum = 0;
    for (size_t i = offset; i < bmp.size(); ++i) sum += static_cast<unsigned char>(bmp[i]);
    return sum / static_cast<double>(bmp.size() - offset);
}

class DemoCapture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.create("/tmp/kolm-demo-gl-")); }
    std::string log() { return readAll(dir.path + "/kolm.log"); }
    ScratchDir dir;
};

TEST_F(DemoCapture, PlaysInRealTimeToItsEnd) {
    EXPECT_EQ(runKolm(dir.path, "'" + kSecond + "'"), 0) << log();
}

TEST_F(DemoCapture, OneSecondAtTenFramesASecond) {
    ASSERT_EQ(runKolm(dir.path, "-cap f -capfps 10 '" + kSecond + "'"), 0) << log();
    ASSERT_EQ(countFrames(dir.path, "f"), 10) << log();
    EXPECT_LT(meanLevel(frame(dir.path, "f", 0)), 4.0);  // the fade-in starts from black
    EXPECT_GT(meanLevel(frame(dir.path, "f", 4)), 10.0);
    // A still scene: after the fade and before the shader two frames are the same; the frame
    // inside the shader's window is not.
    EXPECT_EQ(frame(dir.path, "f", 3), frame(dir.path, "f", 4));
    EXPECT_NE(frame(dir.path, "f", 4), frame(dir.path, "f", 5));
    EXPECT_EQ(frame(dir.path, "f", 5), frame(dir.path, "f", 9));

    // The same capture again, and in two ranges, gives the same bytes.
    ASSERT_EQ(runKolm(dir.path, "-cap again -capfps 10 '" + kSecond + "'"), 0) << log();
    ASSERT_EQ(runKolm(dir.path, "-cap split -capfps 10 -capto 4 '" + kSecond + "'"), 0) << log();
    EXPECT_EQ(countFrames(dir.path, "split"), 4);
    ASSERT_EQ(runKolm(dir.path, "-cap split -capfps 10 -capfrom 4 '" + kSecond + "'"), 0) << log();
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(frame(dir.path, "f", k), frame(dir.path, "again", k));
        EXPECT_EQ(frame(dir.path, "f", k), frame(dir.path, "split", k));
    }
    EXPECT_TRUE(frame(dir.path, "split", 10).empty());
}

TEST_F(DemoCapture, Showcase) {
    ASSERT_EQ(runKolm(dir.path, "-cap s -capfps 10 -capwav '" + kShowcase + "'"), 0) << log();
    EXPECT_EQ(countFrames(dir.path, "s"), 180);
    EXPECT_LT(meanLevel(frame(dir.path, "s", 0)), 4.0);
    // 6.3 s and 6.4 s: the main part holds still; from 6.5 s the vignette is on.
    EXPECT_EQ(frame(dir.path, "s", 63), frame(dir.path, "s", 64));
    EXPECT_NE(frame(dir.path, "s", 64), frame(dir.path, "s", 65));
    const std::string wav = readAll(dir.path + "/s.wav");
    EXPECT_EQ(wav.size(), 44u + 180u * 4410u * 4u);
    ASSERT_GT(wav.size(), 44u);
    bool sound = false;
    for (size_t i = 44 + 4 * 44100; i < wav.size() && !sound; ++i) sound = wav[i] != 0;
    EXPECT_TRUE(sound);
    const std::string lines = log();
    EXPECT_NE(lines.find("Start capturing: basename='" + dir.path + "/s' fps=10.000000"), std::string::npos);
    EXPECT_EQ(lines.find("ERROR"), std::string::npos) << lines;

    // Split in two ranges (as machines of a render farm would), pictures and sound join into
    // the whole capture.
    ASSERT_EQ(runKolm(dir.path, "-cap a -capfps 10 -capto 77 -capwav '" + kShowcase + "'"), 0) << log();
    ASSERT_EQ(runKolm(dir.path, "-cap b -capfps 10 -capfrom 77 -capwav '" + kShowcase + "'"), 0) << log();
    EXPECT_EQ(wav.substr(44), readAll(dir.path + "/a.wav").substr(44) + readAll(dir.path + "/b.wav").substr(44));
    for (int k : {0, 76, 77, 120, 179}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(frame(dir.path, "s", k), frame(dir.path, k < 77 ? "a" : "b", k));
    }
    EXPECT_TRUE(frame(dir.path, "a", 77).empty());
    EXPECT_TRUE(frame(dir.path, "b", 76).empty());
}

// Without a sound card (SDL's dummy driver opens one device) a demo with a music in each part
// plays in real time and captures; the capture opens no audio device at all.
TEST_F(DemoCapture, TwoMusicsWithoutASoundCard) {
    EXPECT_EQ(runKolm(dir.path, "'" + kTwoMusics + "'"), 0) << log();
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
    ASSERT_EQ(runKolm(dir.path, "-cap f -capfps 10 -capwav '" + kTwoMusics + "'"), 0) << log();
    EXPECT_EQ(countFrames(dir.path, "f"), 10);
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
}

// What a render farm relies on: a failure is a status, never an empty or silent success.
TEST_F(DemoCapture, FailuresAreStatuses) {
    // A camera shader that does not compile: every frame is written, the status is 1, and the
    // compiler's lines name the file.
    EXPECT_EQ(runKolm(dir.path, "-cap f -capfps 10 '" + kBrokenShader + "'"), 1) << log();
    EXPECT_EQ(countFrames(dir.path, "f"), 3);
    EXPECT_NE(log().find("broken.hlsl(25): error"), std::string::npos) << log();
    EXPECT_EQ(log().find("memory("), std::string::npos) << log();
    EXPECT_NE(log().find("errors were logged during the capture: its frames are written, but it ends with status 1"),
              std::string::npos)
        << log();

    // A range past the demo's end, and a rate that is not a number: status 2, nothing written.
    EXPECT_EQ(runKolm(dir.path, "-cap late -capfps 10 -capfrom 10 '" + kSecond + "'"), 2) << log();
    EXPECT_NE(log().find("-capfrom 10 lies past the demo's end: at 10 frames per second it has 10 frames (0 to 9)"),
              std::string::npos)
        << log();
    EXPECT_EQ(runKolm(dir.path, "-cap x -capfps ten '" + kSecond + "'"), 2) << log();
    EXPECT_NE(log().find("ERROR : -capfps needs a number of frames per second, not 'ten'"), std::string::npos);
    EXPECT_EQ(countFrames(dir.path, "late") + countFrames(dir.path, "x"), 0);

    // The capture's folder is made; a disk that fills up (here a file-size limit) leaves no cut
    // frame behind and says why.
    ASSERT_EQ(runKolm(dir.path, "-cap new/deeper/f -capfps 10 -capto 2 '" + kSecond + "'"), 0) << log();
    EXPECT_EQ(countFrames(dir.path + "/new/deeper", "f"), 2);
    EXPECT_EQ(runShell(dir.path, "mkdir full && (ulimit -f 64; trap '' XFSZ; \"$KOLM\" -windowed 1 -display 320x180 "
                                 "-cap full/f -capfps 10 '" + kSecond + "' </dev/null >kolm.log 2>&1)"),
              1) << log();
    EXPECT_NE(log().find("cannot write '" + dir.path + "/full/f_000000.bmp': File too large"), std::string::npos)
        << log();
    int left = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path + "/full")) left += !e.path().empty();
    EXPECT_EQ(left, 0);
}

// Ctrl+C (or kill) ends a capture cleanly: status 130 (143), every frame written is whole, and
// the WAV's header counts the samples it holds.
TEST_F(DemoCapture, StoppedBySignals) {
    for (const char* signal : {"INT", "TERM"}) {
        SCOPED_TRACE(signal);
        const std::string base = std::string("s") + signal;
        const int status = runShell(
            dir.path, "(\"$KOLM\" -windowed 1 -display 320x180 -cap " + base + " -capfps 10 -capwav '" + kShowcase +
                          "' </dev/null >kolm.log 2>&1 & pid=$!; for i in $(seq 1200); do [ -e " + base +
                          "_000003.bmp ] && break; sleep 0.1; done; kill -" + signal + " $pid; wait $pid)");
        EXPECT_EQ(status, std::string(signal) == "INT" ? 130 : 143) << log();
        const int frames = countFrames(dir.path, base);
        EXPECT_GE(frames, 4);
        EXPECT_LT(frames, 180);
        for (int k = 0; k < frames; ++k) EXPECT_EQ(frame(dir.path, base, k).size(), 54u + 320u * 180u * 3u) << k;
        const std::string wav = readAll(dir.path + "/" + base + ".wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 40), wav.size() - 44);
        EXPECT_EQ(le32(wav, 4), wav.size() - 8);
        EXPECT_GT(wav.size(), 44u);
    }
}

// The frames as PNG are the BMP frames' pixels; a capture named ".mkv" is a video (lossless
// picture, FLAC sound) whose first and last frames are the BMP frames within the rounding of
// the colour conversion. Decoded with ffmpeg, which the video needs anyway.
TEST_F(DemoCapture, PngFramesAndVideo) {
    if (runShell(dir.path, "command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed: PNG frames and the video are not checked";
    ASSERT_EQ(runKolm(dir.path, "-cap f -capfps 10 '" + kSecond + "'"), 0) << log();
    ASSERT_EQ(runKolm(dir.path, "-cap p -capformat png -capfps 10 -capfrom 4 -capto 6 '" + kSecond + "'"), 0) << log();
    ASSERT_EQ(runKolm(dir.path, "-cap out/v.mkv -capfps 10 '" + kSecond + "'"), 0) << log();
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
    auto raw = [&](const std::string& input, const std::string& select, const std::string& out) {
        const std::string vf = select.empty() ? "" : " -vf 'select=eq(n\\," + select + ")' -frames:v 1";
        EXPECT_EQ(runShell(dir.path, "ffmpeg -v error -y -i " + input + vf + " -f rawvideo -pix_fmt rgb24 " + out), 0)
            << input;
        return readAll(dir.path + "/" + out);
    };
    for (int k : {4, 5}) {
        char name[32];
        std::snprintf(name, sizeof name, "_%06d", k);
        const std::string bmp = raw(std::string("f") + name + ".bmp", "", "b.raw");
        ASSERT_EQ(bmp.size(), 320u * 180u * 3u);
        EXPECT_TRUE(bmp == raw(std::string("p") + name + ".png", "", "p.raw")) << k;
    }
    EXPECT_EQ(countFrames(dir.path, "p"), 0);  // the PNG range starts at 4

    std::string probe;
    ASSERT_EQ(runShell(dir.path, "ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,nb_read_frames "
                                 "-of csv=p=0 out/v.mkv >probe.txt"),
              0);
    probe = readAll(dir.path + "/probe.txt");
    EXPECT_NE(probe.find("h264,video,10"), std::string::npos) << probe;
    EXPECT_NE(probe.find("flac,audio"), std::string::npos) << probe;
    for (int k : {0, 9}) {
        SCOPED_TRACE(k);
        char name[32];
        std::snprintf(name, sizeof name, "f_%06d.bmp", k);
        const std::string want = raw(name, "", "b.raw");
        const std::string got = raw("out/v.mkv", std::to_string(k), "v.raw");
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<unsigned char>(want[i]) - static_cast<unsigned char>(got[i])));
        EXPECT_LE(worst, 3);
    }
    // Nothing of the making is left beside the video.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path + "/out")) files += !e.path().empty();
    EXPECT_EQ(files, 1);
}

// On a terminal a capture shows one progress line rewritten in place instead of a log line per
// frame, and a real-time run without a sound card shows none of ALSA's own complaints.
TEST_F(DemoCapture, OnATerminal) {
    if (runShell(dir.path, "command -v script >/dev/null") != 0) GTEST_SKIP() << "no 'script' to make a terminal";
    ASSERT_EQ(runShell(dir.path, "script -qec \"'$KOLM' -windowed 1 -display 320x180 -cap t -capfps 10 '" + kSecond +
                                     "'\" /dev/null </dev/null >term.txt 2>&1"),
              0);
    const std::string term = readAll(dir.path + "/term.txt");
    EXPECT_NE(term.find("\r\033[Kcapture: frame 9 of 9, demo time 0.90 s"), std::string::npos) << term;
    EXPECT_EQ(term.find("Frame "), std::string::npos) << term;
    EXPECT_EQ(countFrames(dir.path, "t"), 10);

    ASSERT_EQ(runShell(dir.path, "unset SDL_AUDIODRIVER; script -qec \"'$KOLM' -windowed 1 -display 320x180 '" +
                                     kTwoMusics + "'\" /dev/null </dev/null >term.txt 2>&1"),
              0);
    EXPECT_EQ(readAll(dir.path + "/term.txt").find("ALSA lib"), std::string::npos) << readAll(dir.path + "/term.txt");
}

}  // namespace
