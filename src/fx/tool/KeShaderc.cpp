// kolm-shaderc: compiles one HLSL effect file through the engine's shader compilation
// services, exactly as the engine does, and prints the macro text, the cache file names, the
// constant tables and the generated GLSL. Needs no display (null video driver).
//
//   kolm-shaderc [-D NAME[=VALUE]]... [--cache DIR] FILE [VS_ENTRY PS_ENTRY]
//
// Exit status: 0 compiled, 1 compile error (messages with file and line on stderr), 2 usage.
#include "core/KeError.h"
#include "fx/CKeGPUProgrammingServices.h"
#include "fx/KeShaderCacheName.h"

#include <irrlicht/irrlicht.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

using namespace irr;
using namespace kolm;

namespace {

// Prints the usage text to `out` and returns `status`, so a caller can end with `return
// usage(...)`: help goes to stdout with status 0, and every command-line error goes to stderr with
// status 2.
int usage(FILE* out = stderr, int status = 2) {
    std::fprintf(out,
                 "usage: kolm-shaderc [-D NAME[=VALUE]]... [--cache DIR] FILE [VS_ENTRY PS_ENTRY]\n"
                 "  Compiles FILE as the engine does (entries default to vs_main and ps_main) and prints\n"
                 "  the macro text, the cache file names, the constant tables and the generated GLSL.\n"
                 "  -D NAME[=VALUE]  define a macro\n"
                 "  --cache DIR      read and write compiled shaders in DIR (cache mode 7)\n"
                 "  -h, --help       this text\n"
                 "Exit status: 0 compiled, 1 compile error (messages on stderr), 2 usage.\n");
    return status;
}

// The word the command line did not understand, then the usage text.
int badWord(const char* what, const std::string& word) {
    std::fprintf(stderr, "kolm-shaderc: %s '%s'\n", what, word.c_str());
    return usage();
}

// Log sink given to keSetLogSink. The context pointer is ignored and each line is written exactly
// as received, with no newline added.
void toStderr(const char* line, void*) { std::fputs(line, stderr); }

// Gives the word printed in the type column of a constant table; any value outside the five listed
// kinds prints as "?".
const char* kindName(KeConstantKind k) {
    switch (k) {
        case KeConstantKind::Float: return "float";
        case KeConstantKind::Int: return "int";
        case KeConstantKind::UInt: return "uint";
        case KeConstantKind::Bool: return "bool";
        case KeConstantKind::Sampler: return "sampler";
    }
    return "?";
}

void printTable(const char* title, const KeGlslShader& s) {
    std::printf("%s\n", title);
    for (const KeShaderConstant& c : s.constants) {
        // Samplers show their sampler index and texture unit. Every other constant shows its
        // register, and the component it starts at comes from its byte offset: offset 40 gives 40
        // % 16 = 8 bytes into the register, 8 / 4 = 2, so 'z'. An "[N]" suffix is printed only for
        // arrays of more than one element.
        if (c.kind == KeConstantKind::Sampler)
            std::printf("  %-24s sampler  s%d unit %d\n", c.name.c_str(), c.samplerIndex, c.unit);
        else
            std::printf("  %-24s %-7s  c%d.%c (%d register%s)%s\n", c.name.c_str(), kindName(c.kind), c.registerIndex,
                        "xyzw"[(c.offset % 16) / 4], c.registerCount, c.registerCount == 1 ? "" : "s",
                        c.arraySize > 1 ? (" [" + std::to_string(c.arraySize) + "]").c_str() : "");
    }
}

// Compiler messages name the main source "memory": print the file's name instead.
std::string withFileName(std::string text, const std::string& file) {
    // Only the six letters "memory" are replaced and the "(" is kept, so "memory(12,3)" becomes
    // "fx.hlsl(12,3)". The search resumes just past the inserted name, so a file name that itself
    // contains "memory(" is not replaced again.
    for (size_t at = text.find("memory("); at != std::string::npos; at = text.find("memory(", at + file.size()))
        text.replace(at, 6, file);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Parallel vectors with one entry per -D. hasValue tells "-D X" (no value, passed as null)
    // apart from "-D X=" (an empty value).
    std::vector<std::string> names, values;
    std::vector<bool> hasValue;
    std::string cacheDir, file, vsEntry = "vs_main", psEntry = "ps_main";
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") return usage(stdout, 0);
        // Accepts both "-D NAME" (the name is the next argument) and the joined form "-DNAME".
        if (a == "-D" || (a.size() > 2 && a.compare(0, 2, "-D") == 0)) {
            // A trailing "-D" with no argument after it gives an empty definition, which the next
            // line rejects.
            std::string def = a.size() > 2 ? a.substr(2) : (i + 1 < argc ? argv[++i] : "");
            // The message repeats what was typed, so "-D =1" is quoted as it appeared rather than
            // as "=1".
            if (def.empty() || def[0] == '=') return badWord("no macro name in", a == "-D" ? "-D " + def : a);
            const size_t eq = def.find('=');
            names.push_back(def.substr(0, eq));
            values.push_back(eq == std::string::npos ? "" : def.substr(eq + 1));
            hasValue.push_back(eq != std::string::npos);
        } else if (a == "--cache") {
            if (i + 1 >= argc) return badWord("no directory after", a);
            cacheDir = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return badWord("unknown option", a);
        } else {
            positional.push_back(a);
        }
    }
    // One positional word (the file) or three (file, vertex entry, pixel entry) are accepted. Two
    // words means the pixel entry is missing, and four or more means the extra word is reported.
    if (positional.empty()) return badWord("no file", "");
    if (positional.size() == 2) return badWord("a pixel entry must follow the vertex entry", positional[1]);
    if (positional.size() > 3) return badWord("one word too many:", positional[3]);
    file = positional[0];
    // A file that is not there is said once, before anything is compiled or named.
    std::error_code fileError;
    // The error_code overloads report problems instead of throwing. exists() then separates a
    // missing path from a directory or other non-regular file.
    if (!std::filesystem::is_regular_file(file, fileError)) {
        std::fprintf(stderr, "kolm-shaderc: %s: %s\n", file.c_str(),
                     std::filesystem::exists(file, fileError) ? "not a file" : "no such file");
        return 1;
    }
    if (positional.size() == 3) {
        vsEntry = positional[1];
        psEntry = positional[2];
    }

    // Engine log lines go to stderr, warnings and above only, so that stdout carries nothing but
    // the report.
    keSetLogSink(&toStderr, nullptr);
    setLogThreshold(KE_WARN);
    disableMessageBoxes();

    SIrrlichtCreationParameters p;
    // The null driver needs no window or GL context; the GLSL is generated and printed, not run.
    p.DriverType = video::EDT_NULL;
    p.LoggingLevel = ELL_NONE;
    IrrlichtDevice* device = createDeviceEx(p);
    if (!device) {
        std::fprintf(stderr, "kolm-shaderc: cannot start the null video driver\n");
        return 1;
    }
    if (!cacheDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(cacheDir, ec);
        // A failure to create the cache directory is only reported; compilation still goes ahead.
        if (ec) std::fprintf(stderr, "kolm-shaderc: cannot create cache directory %s: %s\n", cacheDir.c_str(), ec.message().c_str());
    }
    auto* services = new CKeGPUProgrammingServices(device);
    // Cache mode 7 is used when a directory is given, as the usage text states; mode 0 is used
    // when there is none.
    services->setShaderCache(cacheDir.c_str(), cacheDir.empty() ? 0 : 7);

    std::vector<CKeMacro> macros;
    // The entries point into `names` and `values`, which are not changed after this point, so the
    // pointers stay valid until the end of main. A macro written without '=' is passed with a null
    // value.
    for (size_t i = 0; i < names.size(); ++i)
        macros.push_back(CKeMacro{names[i].c_str(), hasValue[i] ? values[i].c_str() : nullptr});
    // The {nullptr, nullptr} entry ends the list for both keSortedMacros and getShaderMaterial.
    macros.push_back(CKeMacro{nullptr, nullptr});
    // The sorted list is used here only to print the macro text and the cache file names below.
    const std::vector<SShaderMacro> sorted = keSortedMacros(macros.data());

    core::stringc error;
    // Both stages are compiled from the same file as vertex shader 3.0 and pixel shader 3.0, on
    // the EMT_SOLID base material, with no callback. A negative result means failure, and the
    // messages are then in `error`.
    const s32 type = services->getShaderMaterial(file.c_str(), vsEntry.c_str(), video::EVST_VS_3_0, file.c_str(),
                                                 psEntry.c_str(), video::EPST_PS_3_0, nullptr, video::EMT_SOLID, 0,
                                                 macros.data(), &error);
    int status = 0;
    // The macro text and cache names are printed even when compilation fails.
    std::printf("macros: %s\n", keShaderMacroText(sorted).c_str());
    std::printf("cache: %s %s\n", keShaderCacheFileName(file, vsEntry, true, sorted).c_str(),
                keShaderCacheFileName(file, psEntry, false, sorted).c_str());
    if (type < 0) {
        std::fprintf(stderr, "%s\n", withFileName(error.c_str(), file).c_str());
        status = 1;
    } else {
        // The constant tables and the GLSL are looked up by the material type that was just
        // returned.
        const KeGlslShader* vs = services->shaderDriver().vertexTable(type);
        const KeGlslShader* ps = services->shaderDriver().pixelTable(type);
        printTable("Vertex Shader Constants", *vs);
        printTable("Pixel Shader Constants", *ps);
        std::printf("---- vertex GLSL (%s)\n%s", vsEntry.c_str(), vs->glsl.c_str());
        std::printf("---- pixel GLSL (%s)\n%s", psEntry.c_str(), ps->glsl.c_str());
    }
    std::fflush(stdout);
    // The services are dropped before the device that was passed to them.
    services->drop();
    device->drop();
    return status;
}
