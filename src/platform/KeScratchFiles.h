// Temporary files that must not outlive the process: while one is registered, Ctrl+C, a hang-up
// or a termination request removes it before the process ends as that signal would end it.
#pragma once

namespace kolm {

// Registers `path` (at most 8 at a time, each shorter than 4096 bytes; false otherwise). The
// first registration installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT.
bool keRegisterScratchFile(const char* path);
// Forgets `path` (it was moved into place or removed).
void keForgetScratchFile(const char* path);

}  // namespace kolm
