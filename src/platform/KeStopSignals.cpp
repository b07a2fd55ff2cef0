#include "platform/KeStopSignals.h"

#include <csignal>

namespace kolm {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void setAction(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Once: the next signal of either kind finds the default action and ends the program.
void onStopSignal(int signal) {
    if (g_stopSignal == 0) g_stopSignal = signal;
    setAction(SIGINT, SIG_DFL);
    setAction(SIGTERM, SIG_DFL);
}

void install(int signal) { setAction(signal, &onStopSignal); }

}  // namespace

void keInstallStopSignals() {
    if (g_stopSignal != 0) return;
    install(SIGINT);
    install(SIGTERM);
}

int keStopSignal() { return g_stopSignal; }

void keResetStopSignals() {
    g_stopSignal = 0;
    install(SIGINT);
    install(SIGTERM);
}

}  // namespace kolm
