// kolm-commands [--markdown]: prints every script command with its arguments and result, from
// the command table itself.
#include "script/KeCommandTable.h"

#include <cstdio>
#include <cstring>

namespace {

// Usage text, written to stdout when help is asked for and to stderr after an unknown argument.
const char kUsage[] = "usage: kolm-commands [--markdown]\n"
                      "  Prints every script command of the table `ke` with its arguments and result.\n"
                      "  --markdown   as the Markdown reference (docs/script-commands.md)\n"
                      "  -h, --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
    bool markdown = false;
    // Arguments are checked left to right, and help returns at once, so "--help --bogus" still
    // exits 0 without reaching the bad argument.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--markdown") == 0) {
            markdown = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "kolm-commands: unknown argument '%s'\n", argv[i]);
            std::fputs(kUsage, stderr);
            // Exit status 2 marks a usage error, apart from 0 for success.
            return 2;
        }
    }
    // Without --markdown the reference is built with false, its plain form.
    const std::string text = kolm::keCommandReference(markdown);
    // Written by size rather than with fputs, so the whole text is emitted even if it holds null
    // characters.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
