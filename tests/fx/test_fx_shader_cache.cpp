// Shader compilation services on the null driver: cache naming, the three caches, the disk
// cache's invalidation rules and the messages.
#include "core/KeError.h"
#include "fx/CKeGPUProgrammingServices.h"
#include "fx/KeShaderCacheName.h"

#include <irrlicht/irrlicht.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace irr;
using namespace kolm;
namespace fs = std::filesystem;

namespace {

// Vectors computed with a separate implementation of the hash (160 bits, five lanes, base 32).
TEST(ShaderCacheName, MacroTextAndHashVectors) {
    // Each case pairs a macro list with its text and the hash of that text; the text is "name
    // value~" per macro, so a macro with an empty value still adds "B ~" and no macros give "".
    const struct {
        std::vector<SShaderMacro> macros;
        const char* text;
        const char* hash;
    } cases[] = {
        {{}, "", "3ZVJB5AZ5AKM63EVB1PCZVS9VHG93B7P"},
        {{{"A", "1"}, {"B", ""}}, "A 1~B ~", "DZZ2WHRY9CB97BE5UN37R95WAS7HJCFM"},
        {{{"LIGHTS", "4"}, {"SHADOW", "1"}, {"SKIN", ""}}, "LIGHTS 4~SHADOW 1~SKIN ~",
         "FRH6B3BJMCNA778YR623TAVEG59YNKBB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keShaderMacroText(c.macros), c.text);
        // The hash input is the macro text, so two macro lists that give the same text share a
        // hash and a cache file name.
        EXPECT_EQ(keShaderMacroHash(c.text), c.hash) << c.text;
    }
    // Every tail length of the hash (0 to 3 bytes after the whole words).
    const struct { const char* text; const char* hash; } tails[] = {
        {"A", "UC5H54WW93AAME36PYXS1KBRHNAT27WE"},
        {"AB", "W6HQFJMWXM57JSD47K1C6TNRRV542T1D"},
        {"ABC", "ZR8BJGFNSKTRAJ42YA1CNHX9ZQN91PNA"},
        {"ABCD", "ASRB87M4FXJQCUH9KG8UJEQWXYMFN768"},
    };
    // The text is streamed on failure to show which tail length broke.
    for (const auto& t : tails) EXPECT_EQ(keShaderMacroHash(t.text), t.hash) << t.text;
}

// Traced from the cases: the name joins with '!' the folder just above the file (or "." when there
// is none), the file name without its last extension ("a.b" keeps its inner dot), the entry point
// and the macro hash, then adds .vso for the vertex stage or .pso for the pixel stage.
TEST(ShaderCacheName, FileNames) {
    const std::vector<SShaderMacro> ab = {{"A", "1"}, {"B", ""}};
    const struct { const char* file; const char* entry; bool vertex; const char* name; } cases[] = {
        {"shaders/fx/water.hlsl", "vs_main", true, "fx!water!vs_main!DZZ2WHRY9CB97BE5UN37R95WAS7HJCFM.vso"},
        {"water.fx", "ps_main", false, ".!water!ps_main!DZZ2WHRY9CB97BE5UN37R95WAS7HJCFM.pso"},
        {"c:\\demo\\fx\\a.b.hlsl", "main", false, "fx!a.b!main!DZZ2WHRY9CB97BE5UN37R95WAS7HJCFM.pso"},
    };
    for (const auto& c : cases) EXPECT_EQ(keShaderCacheFileName(c.file, c.entry, c.vertex, ab), c.name);
    // Macros given in either order, a missing value as "".
    const CKeMacro one[] = {{"A", "1"}, {"B", nullptr}, {nullptr, nullptr}};
    const CKeMacro two[] = {{"B", ""}, {"A", "1"}, {nullptr, nullptr}};
    EXPECT_EQ(keSortedMacros(one), keSortedMacros(two));
    // Sorted by name, the second array gives the same text as the first case above, and so the
    // same hash in the file names.
    EXPECT_EQ(keShaderMacroText(keSortedMacros(two)), "A 1~B ~");
}

// The reader counts its calls and serves three in-memory files; any other path returns false,
// which would still be counted as a read.
TEST(ShaderCacheName, SelfIncludeIsScannedABoundedNumberOfTimesAndListedOnce) {
    int reads = 0;
    KeFileReader reader = [&](const std::string& path, std::string& data) {
        ++reads;
        // Only the quoted include outside a comment is followed: neither gone.h nor sys.h may
        // reach the reader, since the expected read count of five leaves no room for them.
        if (path == "fx/self.hlsl") data = "#include \"self.hlsl\"\n// #include \"gone.h\"\n#include <sys.h>\n";
        else if (path == "fx/a.hlsl") data = "#include \"self.hlsl\"\r\n  #include \"sub\\b.h\"\n";
        else if (path == "fx/sub/b.h") data = "float b;";
        else return false;
        return true;
    };
    std::vector<std::string> out;
    // With a depth of 4 the self-include is read five times, the first read plus one per level,
    // yet it appears once in the list.
    EXPECT_TRUE(keGetShaderIncludes("fx/self.hlsl", 4, reader, out));
    EXPECT_EQ(out, std::vector<std::string>{"fx/self.hlsl"});
    EXPECT_EQ(reads, 5);
    out.clear();
    // a.hlsl adds CRLF endings, leading spaces and a backslash path; "sub\\b.h" resolves beside
    // its includer to fx/sub/b.h, and the starting file itself is listed only when something
    // includes it, as self.hlsl shows.
    EXPECT_TRUE(keGetShaderIncludes("fx/a.hlsl", 4, reader, out));
    EXPECT_EQ(out, (std::vector<std::string>{"fx/self.hlsl", "fx/sub/b.h"}));
}

// ---------------------------------------------------------------------------------------------

struct LogCapture {
    // Lines arrive from the engine's log sink in order, one entry per logged message.
    std::vector<std::string> lines;
    // A plain function with a user pointer matches the C-style sink signature; the pointer must be
    // the LogCapture that keSetLogSink was given.
    static void sink(const char* line, void* user) { static_cast<LogCapture*>(user)->lines.push_back(line); }
    // Counts lines that contain part, not occurrences: a line with the text twice counts once.
    int count(const std::string& part) const {
        int n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    // Joins every line for failure messages; lines keep their own newlines.
    std::string all() const {
        std::string s;
        for (const std::string& l : lines) s += l;
        return s;
    }
};

// common.h supplies SCALE and an empty EXTRA, RED swaps the pixel body, register(s3) pins the
// sampler unit, and tint is used only by the pixel stage; the tests below rely on each of these.
const char* kShader =
    "#include \"common.h\"\n"
    "float4 tint;\n"
    "sampler2D tex : register(s3);\n"
    "float4 vs_main(float3 p : POSITION) : POSITION { return float4(p, 1) * SCALE; }\n"
    "float4 ps_main(float2 uv : TEXCOORD0) : COLOR0 {\n"
    "#ifdef RED\n"
    "    return float4(1, 0, 0, 1);\n"
    "#else\n"
    "    return tex2D(tex, uv) * tint EXTRA;\n"
    "#endif\n"
    "}\n";

class ShaderCache : public ::testing::Test {
protected:
    // The error reporter is reset and the log is captured down to debug level, because the tests
    // count debug lines such as "compile shader" and "is up to date".
    void SetUp() override {
        keResetErrorReporter();
        setLogThreshold(KE_DEBUG);
        keSetLogSink(&LogCapture::sink, &log);
        // A per-process folder keeps parallel runs apart, and remove_all clears whatever a run
        // that stopped early left behind.
        root = fs::temp_directory_path() / ("kolm_shader_cache_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "fx");
        fs::create_directories(root / "cache");
        write("fx/water.hlsl", kShader);
        write("fx/common.h", "#define SCALE 1.0\n#define EXTRA\n");
        // The null driver needs no GPU; library logging is off so the capture holds only the
        // engine's lines.
        SIrrlichtCreationParameters p;
        p.DriverType = video::EDT_NULL;
        p.LoggingLevel = ELL_NONE;
        device = createDeviceEx(p);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device) device->drop();
        fs::remove_all(root);
        keResetErrorReporter();
    }
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string path(const std::string& rel) const { return (root / rel).string(); }
    // The services are reference counted, so the deleter calls drop instead of delete; mode is
    // passed to setShaderCache unchanged, with values 0, 1 and 7 behaving as the tests below show.
    std::unique_ptr<CKeGPUProgrammingServices, void (*)(CKeGPUProgrammingServices*)> services(u32 mode) {
        auto* s = new CKeGPUProgrammingServices(device);
        s->setShaderCache(path("cache").c_str(), mode);
        return {s, [](CKeGPUProgrammingServices* p) { p->drop(); }};
    }
    // Both stages come from the same file with entries vs_main and ps_main on a solid base; it
    // returns the material type or -1, and with no error text failures go to the log.
    s32 get(IKeGPUProgrammingServices& s, const CKeMacro* macros = nullptr, s32 userData = 0,
            const std::string& file = "", core::stringc* error = nullptr) {
        const std::string f = file.empty() ? path("fx/water.hlsl") : file;
        return s.getShaderMaterial(f.c_str(), "vs_main", video::EVST_VS_3_0, f.c_str(), "ps_main",
                                   video::EPST_PS_3_0, nullptr, video::EMT_SOLID, userData, macros, error);
    }
    // Sorted so comparisons do not depend on the order the directory is listed in.
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root / "cache")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Makes a file's modification time later than every cache file's.
    void touchAfterCache(const std::string& rel) {
        // Taking the newest cache file time and adding 1 ms makes the source strictly newer than
        // every cache file, which is what the freshness check compares.
        auto latest = fs::file_time_type::min();
        for (const auto& e : fs::directory_iterator(root / "cache")) latest = std::max(latest, fs::last_write_time(e));
        fs::last_write_time(root / rel, latest + std::chrono::milliseconds(1));
    }

    fs::path root;
    IrrlichtDevice* device = nullptr;
    LogCapture log;
};

// ab and ba differ only in order, so the second request finds the material already created and
// logs that exactly once.
TEST_F(ShaderCache, SameKeySharesAMaterialAndOtherMacrosOrUserDataDoNot) {
    auto s = services(7);
    const CKeMacro ab[] = {{"A", "1"}, {"B", nullptr}, {nullptr, nullptr}};
    const CKeMacro ba[] = {{"B", nullptr}, {"A", "1"}, {nullptr, nullptr}};
    const CKeMacro red[] = {{"RED", nullptr}, {nullptr, nullptr}};
    const s32 t1 = get(*s, ab);
    ASSERT_GE(t1, 0) << log.all();
    EXPECT_EQ(get(*s, ba), t1);
    EXPECT_EQ(log.count("KeGPU: Found already created shader"), 1);
    const s32 t2 = get(*s, red);
    EXPECT_GE(t2, 0);
    EXPECT_NE(t2, t1);
    // The new material reuses ab's two compiled shaders, hence two "already compiled" lines, one
    // per stage.
    const s32 t3 = get(*s, ab, 7);  // user data is part of the material key, not the shader key
    EXPECT_NE(t3, t1);
    EXPECT_EQ(log.count("KeGPU: Found already compiled shader"), 2);
    // Two macro sets: two vertex and two pixel cache files, each with its info file.
    EXPECT_EQ(cacheFiles().size(), 8u);
}

// Mode 1 compiles and serves but leaves the cache folder empty; only the mode 7 session writes
// files.
TEST_F(ShaderCache, ModeOneReadsButNeverWritesModeSevenWritesWithInfoFiles) {
    const CKeMacro ab[] = {{"A", "1"}, {"B", nullptr}, {nullptr, nullptr}};
    {
        auto s = services(1);
        EXPECT_GE(get(*s, ab), 0);
        EXPECT_TRUE(cacheFiles().empty());
    }
    {
        auto s = services(7);
        EXPECT_GE(get(*s, ab), 0);
    }
    const std::string h = "DZZ2WHRY9CB97BE5UN37R95WAS7HJCFM";
    EXPECT_EQ(cacheFiles(), (std::vector<std::string>{"fx!water!ps_main!" + h + ".pso", "fx!water!ps_main!" + h + ".pso.inf",
                                                      "fx!water!vs_main!" + h + ".vso", "fx!water!vs_main!" + h + ".vso.inf"}));
    const std::string info = read(root / "cache" / ("fx!water!vs_main!" + h + ".vso.inf"));
    // The first line of an info file is the macro text the shader was compiled with.
    EXPECT_EQ(info.substr(0, info.find('\n')), "A 1~B ~");
    // A fresh start in mode 1 is served from the cache without compiling.
    log.lines.clear();
    auto s = services(1);
    EXPECT_GE(get(*s, ab), 0);
    EXPECT_EQ(log.count("KeGPU: compile shader"), 0) << log.all();
}

// The first mode 7 session compiles and writes; the second finds both stages up to date, two
// lines, one per stage.
TEST_F(ShaderCache, TouchingAnIncludeMakesTheNextStartRecompile) {
    { auto s = services(7); ASSERT_GE(get(*s), 0); }
    log.lines.clear();
    { auto s = services(7); ASSERT_GE(get(*s), 0); }
    EXPECT_EQ(log.count("KeGPU: compile shader"), 0) << log.all();
    EXPECT_EQ(log.count("is up to date"), 2);
    // Both stages are compiled from water.hlsl, which includes common.h, so a newer common.h
    // recompiles both and each logs which include is more recent.
    touchAfterCache("fx/common.h");
    log.lines.clear();
    { auto s = services(7); ASSERT_GE(get(*s), 0); }
    EXPECT_EQ(log.count("KeGPU: compile shader"), 2);
    EXPECT_EQ(log.count("common.h' more recent"), 2);
    // Mode 1 does not look at times: served from the cache even when a source is newer.
    touchAfterCache("fx/water.hlsl");
    log.lines.clear();
    { auto s = services(1); ASSERT_GE(get(*s), 0); }
    EXPECT_EQ(log.count("KeGPU: compile shader"), 0);
}

// The includes nest two levels, and deeper.h is found in fx/sub beside deep.h rather than in fx
// beside water.hlsl.
TEST_F(ShaderCache, NestedIncludesAreFoundBesideTheirIncluderAndTracked) {
    fs::create_directories(root / "fx" / "sub");
    write("fx/common.h", "#define SCALE 1.0\n#include \"sub/deep.h\"\n");
    write("fx/sub/deep.h", "#include \"deeper.h\"\n");
    write("fx/sub/deeper.h", "#define EXTRA\n");
    { auto s = services(7); ASSERT_GE(get(*s), 0) << log.all(); }
    const SShaderCompiledEntry* e = nullptr;
    {
        // Mode 0 is enough here; only the compiled entry's list of included files is read.
        auto s = services(0);
        s32 vs = 0, ps = 0;
        const std::string f = path("fx/water.hlsl");
        // createShaderMaterial also returns each stage's shader id through vs and ps;
        // compiledEntry is looked up with the pixel id.
        ASSERT_GE(s->createShaderMaterial(f.c_str(), "vs_main", video::EVST_VS_3_0, f.c_str(), "ps_main",
                                          video::EPST_PS_3_0, nullptr, video::EMT_SOLID, 0, nullptr, nullptr, &vs, &ps), 0);
        // e points into these services' tables, so it is read only inside this block, before the
        // services are dropped.
        e = s->compiledEntry(ps);
        ASSERT_NE(e, nullptr);
        // The list holds the main file and every nested include, full paths, in sorted order.
        EXPECT_EQ(e->includedFiles, (std::vector<std::string>{path("fx/common.h"), path("fx/sub/deep.h"),
                                                               path("fx/sub/deeper.h"), path("fx/water.hlsl")}));
    }
    // Touching only the deepest include still recompiles both stages, so the tracking reaches
    // every level.
    touchAfterCache("fx/sub/deeper.h");
    log.lines.clear();
    { auto s = services(7); ASSERT_GE(get(*s), 0); }
    EXPECT_EQ(log.count("KeGPU: compile shader"), 2) << log.all();
}

// Every .inf now holds another macro text while the shader files still match by name, so each
// stage logs one conflict and is compiled again.
TEST_F(ShaderCache, InfoFileWithOtherMacrosIsAConflictAndNotUsed) {
    { auto s = services(7); ASSERT_GE(get(*s), 0); }
    for (const auto& e : fs::directory_iterator(root / "cache"))
        if (e.path().extension() == ".inf") std::ofstream(e.path()) << "OTHER 1~";
    log.lines.clear();
    auto s = services(7);
    ASSERT_GE(get(*s), 0);
    EXPECT_EQ(log.count("WARN : KeGPU: WARNING ! Conflict in Shader Cache on '"), 2) << log.all();
    // The new macros are printed as '' because this request has no macros and so an empty macro
    // text.
    EXPECT_EQ(log.count("Cached Macros : 'OTHER 1~' ; New Macros ''"), 2);
    EXPECT_EQ(log.count("KeGPU: compile shader"), 2);
}

// Both files sit in a folder named fx with the same stem, entries and macros, so they share cache
// file names; the info file records which file was cached, and each stage logs that mismatch once.
TEST_F(ShaderCache, SameFileNameInAnotherFolderIsNotServedTheOtherFilesCode) {
    // Both files are ".../fx/water.hlsl": same cache names. The second must get its own code.
    fs::create_directories(root / "other" / "fx");
    write("other/fx/water.hlsl", "float4 vs_main(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
                                 "float4 other; float4 ps_main() : COLOR0 { return other; }\n");
    { auto s = services(7); ASSERT_GE(get(*s), 0); }
    log.lines.clear();
    auto s = services(7);
    const s32 type = get(*s, nullptr, 0, path("other/fx/water.hlsl"));
    ASSERT_GE(type, 0) << log.all();
    EXPECT_EQ(log.count("Cached File : '"), 2) << log.all();
    // The pixel constant table of the new material shows which source was compiled: other.hlsl
    // declares "other", water.hlsl declares "tint".
    const KeGlslShader* ps = s->shaderDriver().pixelTable(type);
    ASSERT_NE(ps, nullptr);
    EXPECT_NE(keFindConstant(*ps, "other"), nullptr);
    EXPECT_EQ(keFindConstant(*ps, "tint"), nullptr);
}

TEST_F(ShaderCache, CacheFileThatIsNotByteCodeIsAMiss) {
    { auto s = services(7); ASSERT_GE(get(*s), 0); }
    // cacheFiles is sorted, so entry 0 is the first .pso name.
    std::string truncated = read(root / "cache" / cacheFiles()[0]);  // a .pso: SPIR-V cut short
    std::string flipped = truncated;  // one byte changed in the middle: valid header, damaged body
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
    // Division binds tighter than &, so this is (size / 2) rounded down to whole 4-byte words:
    // 1002 bytes become 501, then 500.
    truncated.resize(truncated.size() / 2 & ~size_t(3));
    // Found by fuzzing: crashed the GLSL converter when handed over unchecked.
    std::string crash = read(fs::path(KOLM_TEST_DATA_DIR) / "fx" / "cache" / "converter-crash.bin");
    // Also trimmed to whole 4-byte words, so the checks see a word-aligned body.
    crash.resize(crash.size() & ~size_t(3));
    std::string crashMagic = crash;
    // The crash body keeps the same four leading bytes as the six-byte entry below, so both a
    // short and a long body after that start are covered.
    crashMagic.replace(0, 4, std::string("\x03\x02\x23\x07", 4));
    const std::vector<std::string> garbage = {crash, crashMagic, "", "hello", std::string("\x03\x02\x23\x07\0\0", 6), std::string(64, 'x'),
                                              truncated, flipped};
    // Only the .pso files are replaced, so the vertex stage is still served from the cache and
    // exactly one stage, the pixel one, must be compiled.
    for (const std::string& g : garbage) {
        for (const auto& e : fs::directory_iterator(root / "cache"))
            if (e.path().extension() == ".pso") std::ofstream(e.path(), std::ios::binary) << g;
        log.lines.clear();
        auto s = services(1);  // no time check: the bad file would be used if it were accepted
        EXPECT_GE(get(*s), 0) << log.all();
        EXPECT_EQ(log.count("KeGPU: compile shader"), 1) << g.size();
    }
}

// Passing an error text sends the report there and keeps it out of the log; passing none logs it.
TEST_F(ShaderCache, ErrorsGoToTheCallersTextOrToTheLogNeverBoth) {
    // The whole file is compiled for each stage, so the vertex stage reports the fault first.
    write("fx/bad.hlsl", "float4 vs_main(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
                         "float4 ps_main() : COLOR0 {\n  return undefinedThing;\n}\n");
    auto s = services(0);
    core::stringc error;
    const CKeMacro macros[] = {{"LIGHTS", "3"}, {"FOG", nullptr}, {nullptr, nullptr}};
    EXPECT_EQ(get(*s, macros, 0, path("fx/bad.hlsl"), &error), -1);
    std::string e = error.c_str();
    // The compiler's lines name the file, not the memory it compiled from.
    EXPECT_EQ(e.rfind("Failed to Compile Vertex shader " + path("fx/bad.hlsl") + "\n" + path("fx/bad.hlsl") + "(3): error: ", 0), 0u) << e;
    EXPECT_NE(e.find("undefinedThing"), std::string::npos);
    // The macros the shader was compiled with end the report.
    EXPECT_EQ(e.substr(e.size() - 24), "\nmacros: FOG ~LIGHTS 3~\n") << e;
    // A second failure without macros also goes only to the text, so across both calls the log
    // still has no ERROR lines.
    EXPECT_EQ(get(*s, nullptr, 0, path("fx/bad.hlsl"), &error), -1);
    e = error.c_str();
    EXPECT_EQ(log.count("ERROR :"), 0) << log.all();

    // Without an error text the same fault is logged, followed by a "Failed to get shader" line.
    EXPECT_EQ(get(*s, nullptr, 0, path("fx/bad.hlsl")), -1);
    EXPECT_EQ(log.count("ERROR : KeGPU: Failed to Compile Vertex shader " + path("fx/bad.hlsl") + "\n" + path("fx/bad.hlsl") + "(3)"), 1) << log.all();
    EXPECT_EQ(log.count("ERROR : KeGPU: Failed to get shader"), 1);

    // For a missing file the text lists the vertex and pixel file paths separated by a space; the
    // logged form below has no colon.
    EXPECT_EQ(get(*s, nullptr, 0, path("fx/none.hlsl"), &error), -1);
    EXPECT_EQ(std::string(error.c_str()), "Shader files not found : " + path("fx/none.hlsl") + " " + path("fx/none.hlsl"));
    log.lines.clear();
    EXPECT_EQ(get(*s, nullptr, 0, path("fx/none.hlsl")), -1);
    EXPECT_EQ(log.count("ERROR : KeGPU: Shader files not found " + path("fx/none.hlsl")), 1) << log.all();
}

// A file that includes itself must return -1 with a compile report rather than loop.
TEST_F(ShaderCache, SelfIncludingShaderFailsCleanly) {
    write("fx/loop.hlsl", "#include \"loop.hlsl\"\nfloat4 vs_main() : POSITION { return 0; }\n");
    auto s = services(7);
    core::stringc error;
    EXPECT_EQ(get(*s, nullptr, 0, path("fx/loop.hlsl"), &error), -1);
    EXPECT_NE(std::string(error.c_str()).find("Failed to Compile Vertex shader"), std::string::npos) << error.c_str();
}

// The outputs start at 5 so the test sees that each call overwrites them.
TEST_F(ShaderCache, ConstantsAreSetByNameSamplersAnswerTheirUnit) {
    auto s = services(0);
    const s32 type = get(*s);
    ASSERT_GE(type, 0);
    s32 reg = 5, count = 5, unit = 5;
    // Constants are set by name, so a known constant answers register -1 and count 0, even in the
    // vertex stage where tint is unused.
    EXPECT_TRUE(s->getVertexConstantRegisters(type, "tint", reg, count));
    EXPECT_EQ(reg, -1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(s->getPixelConstantRegisters(type, "tint", reg, count));
    EXPECT_EQ(reg, -1);
    // The unit comes from register(s3) in the source.
    EXPECT_TRUE(s->getPixelSamplerIndex(type, "tex", unit));
    EXPECT_EQ(unit, 3);
    // A constant that is not a sampler is still found but answers unit -1; only an unknown name
    // returns false.
    EXPECT_TRUE(s->getPixelSamplerIndex(type, "tint", unit));
    EXPECT_EQ(unit, -1);
    EXPECT_FALSE(s->getPixelSamplerIndex(type, "nothing", unit));
    log.lines.clear();
    s->printConstants(type);
    EXPECT_EQ(log.count("Pixel Shader Constants\n"), 1);
    EXPECT_EQ(log.count("Name='tex' RegisterIndex=3 RegisterCount=1\n"), 1) << log.all();
    EXPECT_EQ(log.count("Name='tint' RegisterIndex=0 RegisterCount=1\n"), 1);  // the pixel stage's
    log.lines.clear();
    // A type that these services did not create is reported as unsupported.
    s->printConstants(9999);
    EXPECT_EQ(log.count("ERROR : printConstants not supported for this DriverType"), 1) << log.all();
}

// The changed list names an include, not the shader: the material is found through its tracked
// includes and both stages are recompiled.
TEST_F(ShaderCache, RecompileFollowsIncludesAndWarnsWhenConstantsChange) {
    auto s = services(7);
    const s32 type = get(*s);
    ASSERT_GE(type, 0);
    core::array<core::stringc> changed;
    changed.push_back(path("fx/common.h").c_str());
    core::array<s32> updated;
    // Same constants: rebuilt without a warning.
    EXPECT_TRUE(s->recompileShaders(changed, updated));
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0], type);
    EXPECT_EQ(log.count("KeGPU: recompile "), 2);
    EXPECT_EQ(log.count("contant buffer"), 0);
    // A new constant in the include: the pixel table grows.
    write("fx/common.h", "#define SCALE 1.0\nfloat4 extra;\n#define EXTRA + extra\n");
    updated.clear();
    EXPECT_TRUE(s->recompileShaders(changed, updated));
    // Pixel constants grow from one float4 (tint, 16 bytes) to two (tint and extra, 32 bytes); the
    // message is matched as the engine spells it.
    EXPECT_EQ(log.count("KeGPU: you may restart the engine: " + path("fx/water.hlsl") + ": pixel contant buffer sizes are different prev=16 new=32"), 1) << log.all();
    // A file nobody read changes nothing.
    changed[0] = path("fx/unrelated.h").c_str();
    updated.clear();
    EXPECT_TRUE(s->recompileShaders(changed, updated));
    EXPECT_EQ(updated.size(), 0u);
}

TEST_F(ShaderCache, CacheBuiltInOneFolderMatchesWhenTheFolderMoves) {
    { auto s = services(7); ASSERT_GE(get(*s), 0); }
    // The hash of the empty macro text, since get passes no macros here.
    const std::string h = "3ZVJB5AZ5AKM63EVB1PCZVS9VHG93B7P";
    const std::string info = read(root / "cache" / ("fx!water!vs_main!" + h + ".vso.inf"));
    // The shader's path relative to the folder holding the cache folder.
    EXPECT_EQ(info.substr(0, info.rfind('\n')), "\nfx/water.hlsl");

    // The whole folder moves (a packaged run, another machine): the cache still matches.
    const fs::path moved = root.string() + "_moved";
    fs::remove_all(moved);
    fs::copy(root, moved, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(moved / "cache"))
        fs::last_write_time(e.path(), fs::last_write_time(moved / "fx" / "water.hlsl") + std::chrono::seconds(1));
    log.lines.clear();
    // Built directly because the fixture's services() always points at the cache under root.
    auto* s = new CKeGPUProgrammingServices(device);
    s->setShaderCache((moved / "cache").string().c_str(), 7);
    const std::string f = (moved / "fx" / "water.hlsl").string();
    EXPECT_GE(s->getShaderMaterial(f.c_str(), "vs_main", video::EVST_VS_3_0, f.c_str(), "ps_main", video::EPST_PS_3_0,
                                   nullptr, video::EMT_SOLID, 0, nullptr, nullptr), 0);
    s->drop();
    fs::remove_all(moved);
    // The log is checked after the moved folder is removed; the lines were captured during the
    // call above.
    EXPECT_EQ(log.count("KeGPU: compile shader"), 0) << log.all();
    EXPECT_EQ(log.count("Conflict in Shader Cache"), 0) << log.all();
}

// The working directory moves to root so the shader can be registered by the relative path
// "fx/water.hlsl".
TEST_F(ShaderCache, RecompileMatchesPathsWhateverTheirSpelling) {
    // Registered by a relative path; the watcher reports absolute ones.
    io::IFileSystem* files = device->getFileSystem();
    const io::path before = files->getWorkingDirectory();
    ASSERT_TRUE(files->changeWorkingDirectoryTo(root.string().c_str()));
    auto s = services(0);
    const s32 type = get(*s, nullptr, 0, "fx/water.hlsl");
    ASSERT_GE(type, 0) << log.all();
    // Absolute, include, dotted and relative spellings must all match; a truncated extension and
    // the right name in the wrong folder must not.
    const struct { std::string changed; bool rebuilt; } cases[] = {
        {path("fx/water.hlsl"), true},
        {path("fx/common.h"), true},
        {path("cache/../fx/./common.h"), true},
        {"fx/common.h", true},
        {path("fx/water.hls"), false},
        {path("common.h"), false},
    };
    for (const auto& c : cases) {
        core::array<core::stringc> changed;
        changed.push_back(c.changed.c_str());
        core::array<s32> updated;
        EXPECT_TRUE(s->recompileShaders(changed, updated));
        EXPECT_EQ(updated.size(), c.rebuilt ? 1u : 0u) << c.changed;
    }
    // Restored so later tests in this process resolve paths as before.
    files->changeWorkingDirectoryTo(before);
}

}  // namespace
