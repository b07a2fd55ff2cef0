#include "app/KeDemoMode.h"

#include "app/KeCommandLine.h"
#include "app/KeShell.h"
#include "app/KeSysInit.h"
#include "core/KeError.h"
#include "demo/KeDemoPlayer.h"
#include "platform/KePrivateXvfb.h"
#include "files/KeFileSystem.h"
#include "kf/kfile.h"
#include "music/KeMusicSystem.h"
#include "package/KePackage.h"
#include "package/KeZipReader.h"
#include "files/KeReadFile.h"
#include "platform/KeProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kolm {
namespace {

using SetupHook = int (*)(const char*, const char*, const ScreenSetup&, bool);
SetupHook g_setup = nullptr;

KeCommandLine commandLine() {
    std::vector<std::string> args;
    char** argv = keGetArgv();
    for (int i = 1; argv && i < keGetArgc(); ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return keParseCommandLine(args);
}

// A capture needs a window to render into, not a screen to show it on: without a display
// the engine starts on a private X server when Xvfb is installed.
int setupWithDisplay(const char* setupFile, const char* baseDir, const ScreenSetup& cmdline, bool allowDialog) {
    const KeCommandLine cl = commandLine();
    const bool demo = keRunModeFromFileName(cl.file) == KeRunMode::Demo || keShellHooks().isPackaged();
    // A capture takes its time from the frame index: its musics need no audio device.
    keSetMusicOutput(!cl.captureBase.empty() && demo ? KeAudioBackend::Null : KeAudioBackend::Sdl);
    if (!cl.captureBase.empty() && demo && !keHasDisplay()) {
        std::string display;
        if (keStartPrivateXvfb(cmdline.width > 0 ? cmdline.width : 1280, cmdline.height > 0 ? cmdline.height : 1024,
                               &display)) {
            printMessage(KE_INFO, "No display: capturing on a private X server (Xvfb %s)", display.c_str());
        } else {
            printMessage(KE_WARN, "No display, and no X server could be started (is Xvfb installed?)");
        }
    }
    return g_setup ? g_setup(setupFile, baseDir, cmdline, allowDialog) : -1;
}

int runDemo(const char* file) { return kePlayDemo(file); }

int runDemoCapture(const char* file, const char* captureBase, float fps) {
    const KeCommandLine cl = commandLine();
    DemoCaptureOptions o;
    o.base = captureBase;
    o.fps = fps;
    o.from = cl.captureFrom;
    o.to = cl.captureTo;
    const std::string wav = std::string(captureBase) + ".wav";
    if (cl.captureWav) o.wavPath = wav.c_str();
    o.progress = true;
    o.format = cl.captureFormat.c_str();
    o.video = keCaptureVideoContainer(captureBase) != nullptr;
    return keCaptureDemo(file, o);
}

// The archive of a packaged run: the file system reads it in place while the engine runs.
std::string g_archive;

// The package's own "kolm-setup.ini" (the one beside the demo when it was packed), written to
// a temporary file, when the setup step would find none on disk and no dialog can ask (an
// automated run, or no display): the author's screen rather than the defaults. Empty when the
// setup step goes as usual; the caller removes the file.
std::string packagedSetupFile(const std::string& archive) {
    if (!keIsAutomatedRun() && keHasDisplay()) return std::string();
    keSetBaseDir("/");
    if (::access(keFindFile("kolm-setup.ini"), R_OK) == 0) return std::string();
    KeZipReader zip;
    std::string error, text;
    if (!zip.open(archive.data(), archive.size(), &error)) return std::string();
    for (size_t i = 0; i < zip.entries().size(); ++i) {
        if (zip.entries()[i].name != "kolm-setup.ini") continue;
        if (!zip.read(i, &text, 1 << 20, &error)) return std::string();
        char path[] = "/tmp/kolm-setup-XXXXXX.ini";
        const int fd = ::mkstemps(path, 4);
        if (fd < 0) return std::string();
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!ok) {
            ::unlink(path);
            return std::string();
        }
        printMessage(KE_INFO, "No kolm-setup.ini here and no dialog to ask: the package's own sets the screen");
        return path;
    }
    return std::string();
}

// A packaged executable: its archive (resource 500, else the side ".dat" file) becomes the
// file system, and "kolm.demo.ini" plays, or else "kolm.kscn" is viewed. Beyond the plain
// packaged run, "-cap BASE" (with "-capfps", "-capfrom", "-capto", "-capwav") captures the
// packaged demo as it would the unpacked one.
int runPackaged() {
    const std::string exe = keGetExePath();
    if (!keIsPackagedExecutable(exe.c_str())) {
        reportError("Resources don't exist");
        return -1;
    }
    const std::string side = keSideFilePath(exe);
    struct stat st;
    const bool hasSide = ::stat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    g_archive.clear();
    if (keLoadPackage(exe.c_str(), &g_archive) == 0) {
        if (keUseArchiveMemory(g_archive.data(), g_archive.size()) != 0) return -1;
    } else if (hasSide) {
        if (keUseArchiveFile(side.c_str()) != 0) return -1;
    } else {
        reportError("Failed to load resources from executable");
        return -1;
    }
    KeShellHooks& h = keShellHooks();
    const KeCommandLine cl = commandLine();
    int result = 0;
    // As the unpacked demo: the setup dialog may be asked (it answers its default in automated
    // runs), so that a capture of the package has the unpacked capture's screen.
    std::string setupFile;
    if (hasSide && g_archive.empty()) {
        std::string sideBytes;
        if (keReadWholeFile(side.c_str(), sideBytes)) setupFile = packagedSetupFile(sideBytes);
    } else {
        setupFile = packagedSetupFile(g_archive);
    }
    const int setup = h.setup(setupFile.empty() ? "kolm-setup.ini" : setupFile.c_str(), "/", ScreenSetup(), true);
    if (!setupFile.empty()) ::unlink(setupFile.c_str());
    if (setup != 0) {
        result = -1;
    } else {
        h.showRenderWindow();
        if (kfile_exists("kolm.demo.ini")) {
            result = cl.captureBase.empty() ? h.runDemo("kolm.demo.ini")
                                            : h.runDemoCapture("kolm.demo.ini", cl.captureBase.c_str(),
                                                               keEffectiveCaptureFps(cl.captureFps));
        } else if (kfile_exists("kolm.kscn")) {
            RunOptions none;
            none.flags = 0;
            result = h.runSceneViewer("kolm.kscn", none);
        }
        h.shutdownEngine();
    }
    g_archive.clear();
    g_archive.shrink_to_fit();
    return result;
}

}  // namespace

void keInstallDemoMode() {
    KeShellHooks& h = keShellHooks();
    if (h.setup != &setupWithDisplay) {
        g_setup = h.setup;
        h.setup = &setupWithDisplay;
    }
    h.runDemo = &runDemo;
    h.runDemoCapture = &runDemoCapture;
    h.runPackaged = &runPackaged;
}

}  // namespace kolm
