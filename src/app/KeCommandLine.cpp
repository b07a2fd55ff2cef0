/*
 * Turns the program's arguments into one KeCommandLine value and decides from the file name how
 * the file is run. keParseCommandLine first tries the tool modes, each recognised only by an exact
 * first argument and argument count. If none matches, it reads options from left to right, and a
 * later value replaces an earlier one. After the loop, captureUsageError checks the raw arguments
 * and the final values once more, so faulty capture options become an error message instead of
 * quietly taking a default. keRunModeFromFileName and keCaptureVideoContainer look only at name
 * suffixes and never open a file.
 */
#include "app/KeCommandLine.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace kolm {
namespace {

// "N": a decimal integer as atoi reads it (a value that does not parse reads 0).
int32_t parseInt(const std::string& s) { return static_cast<int32_t>(std::atoi(s.c_str())); }

// strtof: a value beyond the float range reads as infinite, not as an undefined conversion.
float parseFloat(const std::string& s) { return std::strtof(s.c_str(), nullptr); }

bool startsWithDash(const std::string& s) { return !s.empty() && s[0] == '-'; }

// A whole decimal integer that fits (and is not negative); false for anything else.
bool parseFrame(const std::string& s, int32_t* out) {
    // A sign is refused before strtol, which would otherwise accept "-0" or "+5".
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // "007" gives 7, while "12x" (trailing text), an empty string and values above INT32_MAX are
    // refused; errno catches values even beyond long's range.
    if (errno != 0 || !end || *end != '\0' || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The capture options' values that cannot be used: the first reason, or empty.
std::string captureUsageError(const KeCommandLine& cl, const std::vector<std::string>& args) {
    // Reads the raw arguments because parsing has already turned "abc" into 0. Like the parser, it
    // looks only at options that have a following value.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string& v = args[i + 1];
        if (a == "-capfps") {
            char* end = nullptr;
            const float fps = std::strtof(v.c_str(), &end);
            // "30fps", "inf" and "nan" are refused, but a finite negative rate passes here and
            // keEffectiveCaptureFps later turns it into 30.
            if (v.empty() || !end || *end != '\0' || !std::isfinite(fps))
                return "-capfps needs a number of frames per second, not '" + v + "'";
        } else if (a == "-capfrom" || a == "-capto") {
            int32_t frame = 0;
            if (!parseFrame(v, &frame)) return a + " needs a frame number (0 or more), not '" + v + "'";
        } else if (a == "-capformat") {
            if (v != "png" && v != "bmp") return "-capformat is png or bmp, not '" + v + "'";
        }
        // Skips the value of each capture option so it is not read as an option in turn; "-cap
        // -capfps" names a file, for example.
        if (a == "-capfps" || a == "-capfrom" || a == "-capto" || a == "-capformat" || a == "-cap") ++i;
    }
    // "-capfrom 100 -capto 100" holds no frame; "-capto 101" captures exactly frame 100. A
    // captureTo of -1 (to the end) is never checked against the start.
    if (cl.captureTo >= 0 && cl.captureTo <= cl.captureFrom) {
        return "-capto " + std::to_string(cl.captureTo) + " is not after -capfrom " + std::to_string(cl.captureFrom) +
               ": the range holds no frame";
    }
    // Any start above 0, or any explicit end, counts as a range.
    if (keCaptureVideoContainer(cl.captureBase) && (cl.captureFrom > 0 || cl.captureTo >= 0)) {
        return "a range (-capfrom, -capto) cannot be captured into a video: capture the range as frames "
               "(-capformat png) and join them";
    }
    return std::string();
}

}  // namespace

KeCommandLine keParseCommandLine(const std::vector<std::string>& args) {
    KeCommandLine cl;
    const size_t n = args.size();

    // -binary takes any number of arguments: the second one is the file and the rest are ignored.
    // The flags are assigned outright, not combined with the defaults.
    if (n >= 1 && args[0] == "-binary") {
        cl.tool = KeToolMode::Binary;
        cl.options.flags = KE_RUN_STARTED | KE_RUN_CONVERT_BINARY | KE_RUN_MUSIC;  // 0x23
        if (n >= 2) cl.file = args[1];
        return cl;
    }
    // The counts must match exactly: "-demoexe OUT" with no source skips the tool modes, and the
    // option loop then keeps "-demoexe" as the unknown option.
    if (n == 3 && (args[0] == "-demoexe" || args[0] == "-demodat")) {
        cl.tool = args[0] == "-demoexe" ? KeToolMode::DemoExe : KeToolMode::DemoDat;
        cl.toolOutput = args[1];
        cl.toolSource = args[2];
        return cl;
    }
    if (n == 2 && args[0] == "--package-info") {
        cl.tool = KeToolMode::PackageInfo;
        cl.toolSource = args[1];
        return cl;
    }
    if (n == 2 && args[0] == "-exersc") {
        cl.tool = KeToolMode::ExeRsc;
        cl.toolOutput = args[1];
        return cl;
    }

    for (size_t i = 0; i < n; ++i) {
        const std::string& a = args[i];
        // Only the first plain argument becomes the file and any later ones are dropped. A value
        // like "-5" starts with a dash, so it is treated as an option.
        if (!startsWithDash(a)) {
            if (cl.file.empty()) cl.file = a;
            continue;
        }
        const bool hasValue = i + 1 < n;
        // Options with a value take the next argument whether or not it parses; as the last
        // argument they are skipped.
        if (a == "-framestart") {
            if (!hasValue) continue;
            cl.options.flags |= KE_RUN_FRAME_START;
            cl.options.frameStart = parseInt(args[++i]);
        } else if (a == "-paused") {
            cl.options.flags |= KE_RUN_PAUSED;
        } else if (a == "-ride") {
            cl.options.flags |= KE_RUN_RIDE;
        } else if (a == "-rideopts") {
            if (!hasValue) continue;
            cl.options.rideOpts = parseInt(args[++i]);
        } else if (a == "-ridespeed") {
            if (!hasValue) continue;
            cl.options.rideSpeed = parseInt(args[++i]);
        } else if (a == "-nomusic") {
            // Clears the music bit whatever its value was, so this works wherever it appears among
            // the options.
            cl.options.flags &= ~static_cast<uint32_t>(KE_RUN_MUSIC);
        } else if (a == "-syncupdate") {
            cl.options.flags |= KE_RUN_SYNC_UPDATE;
        } else if (a == "-noidleinactive") {
            cl.options.flags |= KE_RUN_NO_IDLE_INACTIVE;
        } else if (a == "-display") {
            if (!hasValue) continue;
            int w = 0, h = 0;
            // Only a full "WxH" such as "800x600" changes the size; a malformed value is still
            // consumed and the previous size stays.
            if (std::sscanf(args[++i].c_str(), "%dx%d", &w, &h) == 2) {
                cl.screen.width = w;
                cl.screen.height = h;
            }
        } else if (a == "-windowed") {
            if (!hasValue) continue;
            cl.screen.windowed = parseInt(args[++i]);
        } else if (a == "-windowpos") {
            if (!hasValue) continue;
            int x = 0, y = 0;
            if (std::sscanf(args[++i].c_str(), "%d,%d", &x, &y) == 2) {
                cl.screen.windowX = x;
                cl.screen.windowY = y;
            }
        } else if (a == "-stereo") {
            if (!hasValue) continue;
            cl.screen.stereo = parseInt(args[++i]);
        } else if (a == "-vsync") {
            if (!hasValue) continue;
            cl.screen.vsync = parseInt(args[++i]);
        } else if (a == "-userlog") {
            cl.userLog = true;
        } else if (a == "-cap") {
            if (!hasValue) continue;
            cl.captureBase = args[++i];
        } else if (a == "-capfps") {
            if (!hasValue) continue;
            cl.captureFps = parseFloat(args[++i]);
        } else if (a == "-capfrom") {
            if (!hasValue) continue;
            cl.captureFrom = parseInt(args[++i]);
        } else if (a == "-capto") {
            if (!hasValue) continue;
            cl.captureTo = parseInt(args[++i]);
        } else if (a == "-capwav") {
            cl.captureWav = true;
        } else if (a == "-capformat") {
            if (!hasValue) continue;
            cl.captureFormat = args[++i];
        } else if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "-console") {
            // Taken by start-up: the terminal is standard input and output already.
        } else if (cl.unknownOption.empty()) {
            // A mistyped option would otherwise change nothing silently ("-capfsp 60").
            cl.unknownOption = a;
        }
    }
    // Runs after the loop, so it sees the last of any repeated options: "-capto 5 -capto 10" is
    // checked as 10.
    cl.captureError = captureUsageError(cl, args);
    return cl;
}

// A string literal with static storage, so the pointer stays valid and must not be freed.
const char* keUsageText() {
    return "Usage: kolm [options] [FILE]\n"
           "       kolm -binary [SCENE]\n"
           "       kolm -demoexe OUT SOURCE | -demodat OUT SOURCE | -exersc OUT | --package-info FILE\n"
           "       PACKAGE -extract\n"
           "\n"
           "The file chooses the mode:\n"
           "  *.demo.ini                    play a demo (timeline of scenes with music)\n"
           "  *.kscn, *.kolm, *.lws.ini     view a scene document (KF text or binary)\n"
           "  *.x, *.obj, *.lwo             view an object\n"
           "  *.lua, *.klua                 run a script (the table `ke`; kolm-commands lists it)\n"
           "Without a file, an open-file dialog asks (never in an automated run).\n"
           "\n"
           "Scene viewer:\n"
           "  -framestart N        start at frame N\n"
           "  -paused              start paused\n"
           "  -ride                start riding (free flight)\n"
           "  -rideopts N          ride options: 1 collisions, 2 walking, 4 mouse look\n"
           "  -ridespeed N         ride speed\n"
           "  -nomusic             no music\n"
           "  -syncupdate          follow the frame that kolm-sync posts\n"
           "  -noidleinactive      keep rendering at full rate in an inactive window\n"
           "Screen (over kolm-setup.ini):\n"
           "  -display WxH         window or screen size\n"
           "  -windowed N          1 windowed, 0 full screen\n"
           "  -windowpos X,Y       window position\n"
           "  -stereo N            stereo mode\n"
           "  -vsync N             1 waits for vertical sync\n"
           "Demo capture:\n"
           "  -cap NAME            capture frame by frame to NAME_000000.bmp ... (.mp4, .mkv or\n"
           "                       .webm: a video)\n"
           "  -capfps F            frames per second (default 30)\n"
           "  -capformat png|bmp   picture format of the frames\n"
           "  -capfrom N           first frame written\n"
           "  -capto N             the frame the capture stops before\n"
           "  -capwav              the captured range's music as NAME.wav\n"
           "Messages:\n"
           "  -userlog             log warnings and errors only, no message boxes\n"
           "  -console             accepted; the terminal is standard input and output\n"
           "  -h, --help           this text\n"
           "\n"
           "Environment for automated runs:\n"
           "  CI                   set (not \"false\" or \"0\"): no dialog or message box waits;\n"
           "                       their text goes to standard error\n"
           "  KOLM_VIEWER_FRAMES   scene and object viewer: end after N frames\n"
           "  KOLM_VIEWER_MS       scene and object viewer: end after N ms\n"
           "  KOLM_VIEWER_SCREENSHOT  scene and object viewer: write the last frame to this file\n"
           "  KOLM_FRAMES, KOLM_SCREENSHOT  the example scripts: frames to render, last frame's file\n"
           "  SDL_AUDIODRIVER=dummy  music without a sound card\n"
           "  KOLM_PASS_TIMES=1    log each render pass's GPU time once a second\n"
           "\n"
           "Exit status: 0 done, 1 the mode failed, 2 a command-line error, 255 no file, an\n"
           "unsupported file type or a failed start-up; 130 or 143 ended by Ctrl+C or kill.\n";
}

bool keIsExtractCommand(const std::vector<std::string>& args) {
    return args.size() == 1 && args[0] == "-extract";
}

KeRunMode keRunModeFromFileName(const std::string& name) {
    // The two-part suffixes are searched anywhere in the name before the last dot is taken,
    // because that dot alone would give ".ini"; this search is case-sensitive.
    if (name.find(".demo.ini") != std::string::npos) return KeRunMode::Demo;
    if (name.find(".lws.ini") != std::string::npos) return KeRunMode::SceneViewer;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return KeRunMode::Unsupported;
    const char* ext = name.c_str() + dot;
    // The single-suffix comparisons ignore case, so "model.X" opens in the object viewer.
    auto is = [ext](const char* e) { return strcasecmp(ext, e) == 0; };
    if (is(".kolm") || is(".kscn")) return KeRunMode::SceneViewer;
    if (is(".x") || is(".lwo") || is(".obj")) return KeRunMode::ObjectViewer;
    if (is(".lua") || is(".klua")) return KeRunMode::Script;
    return KeRunMode::Unsupported;
}

const char* keCaptureVideoContainer(const std::string& captureBase) {
    const size_t dot = captureBase.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "out.mp4/frame" names
    // frames, not a video.
    if (dot == std::string::npos || captureBase.find('/', dot) != std::string::npos) return nullptr;
    const char* ext = captureBase.c_str() + dot;
    for (const char* container : {".mp4", ".mkv", ".webm"})
        if (strcasecmp(ext, container) == 0) return container;
    return nullptr;
}

float keEffectiveCaptureFps(float fps) {
    // Negative, NaN and infinite rates have no frame interval: they capture at 30 like 0.
    return std::isfinite(fps) && fps > 0.0f ? fps : KE_DEFAULT_CAPTURE_FPS;
}

}  // namespace kolm
