// A file handed to the package readers the way a user hands it: "--package-info" (the
// trailer, then each archive, or the whole file as a side file read in place), the damage
// check of the packaged start, and extraction of resource 500 (else of the file as a side
// file) into a scratch folder, emptied after each run.
#include "core/KeError.h"
#include "package/KePackage.h"
#include "platform/KeExeResources.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Scratch {
    std::string folder;
    std::string file;
    Scratch() {
        char tmpl[] = "/tmp/kolm-fuzz-package-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        folder = tmpl;
        file = folder + "/package";
        kolm::keSetLogSink([](const char*, void*) {}, nullptr);
        kolm::keSetMessageBoxHandler([](const char*, void*) {}, nullptr);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    FILE* f = std::fopen(scratch.file.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    kolm::kePackageInfo(scratch.file.c_str());
    std::string why;
    kolm::keIsDamagedPackage(scratch.file.c_str(), &why);
    const std::string out = scratch.folder + "/out";
    std::filesystem::create_directory(out);
    std::string archive;
    if (kolm::keLoadPackage(scratch.file.c_str(), &archive) == 0) {
        kolm::keExtractPackage(archive.data(), archive.size(), out.c_str(), 1 << 16);
    } else {
        kolm::keExtractPackageFile(scratch.file.c_str(), out.c_str());
    }
    // Nothing is ever written outside the extraction folder.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(scratch.folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name != "package" && name != "out") __builtin_trap();
    }
    std::filesystem::remove_all(out, ec);
    return 0;
}
