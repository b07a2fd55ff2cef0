#include "app/KeMain.h"

#include "app/KeCommandLine.h"
#include "app/KeRunModes.h"
#include "app/KeShell.h"
#include "app/KeSysInit.h"
#include "core/KeError.h"
#include "demo/KeDemoPlayer.h"
#include "package/KePackage.h"
#include "platform/KeFileDialog.h"
#include "platform/KeMessageBox.h"
#include "platform/KeProcess.h"
#include "platform/KeStopSignals.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace kolm {
namespace {

const KeFileFilter kOpenFilters[] = {
    {"All supported", "*.kscn;*.x;*.demo.ini;*.lua;*.klua"},
    {"Kolm Scene (.kscn)", "*.kscn"},
    {"Kolm Demo (demo.ini)", "*.demo.ini"},
    {"DirectX Object(.x)", "*.x"},
    {"Lua script(.lua)", "*.lua;*.klua"},
    {"All", "*.*"},
};

// A dispatched mode that failed exits with 1 so that scripts and CI can see it; the
// entry's own failures (no file, unsupported type, setup) exit with -1 (255); a capture whose
// range the demo does not reach exits with 2, as a command line that cannot be carried out.
int modeResult(int result) {
    if (result == KE_DEMO_CAPTURE_OUT_OF_RANGE) return KE_EXIT_USAGE;
    return result == 0 ? 0 : 1;
}

// Capture options that cannot work are refused before anything starts: 0 to go on, or the
// exit status.
int checkCapture(const KeCommandLine& cl) {
    if (!cl.captureError.empty()) {
        printMessage(KE_ERROR, "%s", cl.captureError.c_str());
        return KE_EXIT_USAGE;
    }
    if (keCaptureVideoContainer(cl.captureBase) && !keHaveProgram("ffmpeg")) {
        printMessage(KE_ERROR, "a capture to '%s' needs ffmpeg, which is not installed (Debian: apt-get install "
                               "ffmpeg); without a video extension the capture writes frames",
                     cl.captureBase.c_str());
        return KE_EXIT_USAGE;
    }
    return 0;
}

int runMain(int argc, char** argv);

int runPackagedMode() {
    KeShellHooks& h = keShellHooks();
    return modeResult(h.runPackaged());
}

}  // namespace

namespace {
int runMain(int argc, char** argv);
}  // namespace

int keMain(int argc, char** argv) {
    int status = 1;
    // Whatever a file claims, running out of memory on it is a message, never an abort.
    try {
        status = runMain(argc, argv);
    } catch (const std::bad_alloc&) {
        reportError("Out of memory: a file asks for more than this machine can give");
        status = 1;
    }
    // Stopped by SIGINT or SIGTERM: the work ended cleanly, and the status says why it ended.
    if (const int signal = keStopSignal()) return 128 + signal;
    return status;
}

namespace {

int runMain(int argc, char** argv) {
    if (keSysInit(argc, argv) != 0) {
        std::fputs("keSysInit Failed\n", stdout);
        std::fflush(stdout);
        return -1;
    }
    keInstallMessageBox();
    keInstallRunModes();
    KeShellHooks& hooks = keShellHooks();

    const std::vector<std::string> args(argv + 1, argv + argc);
    const KeCommandLine cl = keParseCommandLine(args);

    switch (cl.tool) {
    case KeToolMode::Binary:
        // The viewer asks with its own dialog when no file was given.
        return modeResult(hooks.runSceneViewer(cl.file.c_str(), cl.options));
    case KeToolMode::DemoExe:
    case KeToolMode::DemoDat:
        return modeResult(hooks.packDemo(cl.toolOutput.c_str(), cl.toolSource.c_str(),
                                         cl.tool == KeToolMode::DemoDat));
    case KeToolMode::ExeRsc:
        return modeResult(hooks.packEngineResources(cl.toolOutput.c_str()));
    case KeToolMode::PackageInfo:
        return modeResult(kePackageInfo(cl.toolSource.c_str()));
    case KeToolMode::None:
        break;
    }

    // A package that was cut short or changed must not pass for the plain program.
    std::string damage;
    if (keIsDamagedPackage(keGetExePath(), &damage)) {
        reportError("this package is damaged: %s", damage.c_str());
        return 1;
    }

    // From here on Ctrl+C and kill end the loops, and the program, cleanly.
    keInstallStopSignals();
    if (const int status = checkCapture(cl)) return status;

    if (hooks.isPackaged()) {
        if (keIsExtractCommand(args)) return modeResult(hooks.extractPackage());
        return runPackagedMode();
    }

    // Before any window or dialog: asking for the usage text works without a display.
    if (cl.help) {
        std::fputs(keUsageText(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (!cl.unknownOption.empty()) {
        std::fprintf(stderr, "kolm: unknown option '%s' (kolm --help lists the options)\n", cl.unknownOption.c_str());
        return KE_EXIT_USAGE;
    }

    if (cl.userLog) {
        setLogThreshold(KE_WARN);
        disableMessageBoxes();
    }

    std::string file = cl.file;
    if (file.empty()) {
        if (!keChooseFile("Open Kolm file", kOpenFilters, static_cast<int>(std::size(kOpenFilters)), &file)) {
            return -1;
        }
    }

    const KeRunMode mode = keRunModeFromFileName(file);
    if (mode == KeRunMode::Unsupported) {
        reportError("File format of '%s' is not supported", file.c_str());
        return -1;
    }

    if (mode != KeRunMode::Script) {
        if (hooks.setup("kolm-setup.ini", keGetExeDirectory(), cl.screen, mode == KeRunMode::Demo) != 0) {
            return -1;
        }
        hooks.showRenderWindow();
    }

    int result = 0;
    switch (mode) {
    case KeRunMode::Demo:
        if (!cl.captureBase.empty()) {
            result = hooks.runDemoCapture(file.c_str(), cl.captureBase.c_str(), keEffectiveCaptureFps(cl.captureFps));
        } else {
            result = hooks.runDemo(file.c_str());
        }
        break;
    case KeRunMode::SceneViewer:
        result = hooks.runSceneViewer(file.c_str(), cl.options);
        break;
    case KeRunMode::ObjectViewer:
        result = hooks.runObjectViewer(file.c_str());
        break;
    case KeRunMode::Script:
        // The script starts the engine with its Setup command and the host stops it.
        return modeResult(hooks.runScript(file.c_str()));
    case KeRunMode::Unsupported:
        break;
    }
    hooks.shutdownEngine();
    return modeResult(result);
}

}  // namespace

}  // namespace kolm
