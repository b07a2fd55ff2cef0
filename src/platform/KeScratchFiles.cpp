#include "platform/KeScratchFiles.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kolm {
namespace {

constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;

// Read by the handler: each slot is complete before it is marked used, and cleared by the
// flag first.
char g_paths[kSlots][kPathMax];
volatile sig_atomic_t g_used[kSlots];
bool g_installed = false;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void onSignal(int sig) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) ::unlink(g_paths[i]);
    // End as the signal would have ended the process.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void install() {
    if (g_installed) return;
    g_installed = true;
    for (int sig : kSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        // A signal that the caller ignores (nohup) stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = &onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

bool keRegisterScratchFile(const char* path) {
    if (!path || std::strlen(path) >= kPathMax) return false;
    install();
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i]) continue;
        std::memcpy(g_paths[i], path, std::strlen(path) + 1);
        g_used[i] = 1;
        return true;
    }
    return false;
}

void keForgetScratchFile(const char* path) {
    if (!path) return;
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i] && std::strcmp(g_paths[i], path) == 0) g_used[i] = 0;
    }
}

}  // namespace kolm
