// SIGINT and SIGTERM as requests to stop: the handler only notes the signal, the main loops
// (keRun) see it and end cleanly, and the program then exits with 128 + the signal's number
// (130 for Ctrl+C, 143 for kill). A second signal of either kind ends the program at once, as
// it would without the handler.
#pragma once

namespace kolm {

// Installs the handlers (again: nothing changes).
void keInstallStopSignals();
// The signal that asked the program to stop (SIGINT or SIGTERM), or 0.
int keStopSignal();
// Forgets the signal and puts the handlers back (tests).
void keResetStopSignals();

}  // namespace kolm
