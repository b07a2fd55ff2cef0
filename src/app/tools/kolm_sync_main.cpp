// kolm-sync FRAME: makes a running scene viewer follow the given frame.
#include "platform/KeSyncMessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kUsage[] = "usage: kolm-sync FRAME\n"
                      "Posts the frame to the window titled \"Kolm\" on $DISPLAY; the scene viewer jumps to it.\n";

}  // namespace

// Exit status is 0 for help or a delivered frame, 2 for a bad command line and 1 when no "Kolm"
// window answers.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        if (argc > 2) std::fprintf(stderr, "kolm-sync: one frame only; '%s' is one word too many\n", argv[2]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    char* end = nullptr;
    // The whole argument must be a base-10 number. For example, "12x" leaves end at 'x' and an
    // empty argument leaves end at its start, so both are refused.
    const long frame = std::strtol(argv[1], &end, 10);
    if (!end || *end != '\0' || end == argv[1]) {
        std::fprintf(stderr, "kolm-sync: '%s' is not a frame number\n", argv[1]);
        return 2;
    }
    if (kolm::keSendSyncFrame("Kolm", static_cast<int>(frame)) != 0) {
        std::fprintf(stderr, "kolm-sync: no window titled \"Kolm\" on this display\n");
        return 1;
    }
    return 0;
}
