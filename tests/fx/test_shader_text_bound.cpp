// Shader text that would grow without end in the preprocessor (includes that multiply,
// macros that double) is a compile error naming the file and line, found before anything is
// expanded; sound uses of includes and macros still compile.
#include <gtest/gtest.h>

#include "fx/KeHlslCompiler.h"
#include "fx/KeShaderTextBound.h"

#include <map>
#include <string>
#include <vector>

namespace {

using kolm::keCompileHlsl;

struct Files : kolm::IIncludeCallback {
    std::map<std::string, std::string> files;
    int opened = 0;
    bool open(const char* name, const char** data, size_t* size) override {
        auto it = files.find(name);
        if (it == files.end()) return false;
        ++opened;
        *data = it->second.data();
        *size = it->second.size();
        return true;
    }
    void close(const char*) override {}
};

const std::string kMain = "float4 ps_main() : COLOR0 { return float4(1, 0, 0, 1); }\n";

// "#define A0 x" then A1 .. An each using the one before twice: 2^n tokens.
std::string doublingChain(int n, const char* use) {
    std::string s = "#define A0 1.0\n";
    for (int i = 1; i <= n; ++i)
        s += "#define A" + std::to_string(i) + " (A" + std::to_string(i - 1) + " + A" + std::to_string(i - 1) + ")\n";
    return s + use;
}

TEST(ShaderTextBound, GrowthWithoutEndIsAnErrorNamingTheFile) {
    struct Case {
        const char* what;
        std::string main;
        std::map<std::string, std::string> includes;
        std::string message;  // the start of the one error line
        const char* says;
    };
    std::string nested = "x";
    for (int i = 0; i < 40; ++i) nested = "D(" + nested + ")";
    const Case cases[] = {
        {"a file that includes itself twice", "#include \"self.h\"\n" + kMain,
         {{"self.h", "#include \"self.h\"\n#include \"self.h\"\n"}},
         "self.h(", "more than 1000 #include directives in all (\"self.h\")"},
        {"a macro chain doubling 39 times", doublingChain(39, "static const float k = A39;\n") + kMain, {},
         "memory(41): error: preprocessed text too large: more than 1048576 tokens", "tokens"},
        {"function-like macros nested 40 deep", "#define D(a) a a\nstatic const float k = " + nested + ";\n" + kMain,
         {}, "memory(2): error: preprocessed text too large", "tokens"},
        {"a doubling chain inside an include", "#include \"grow.h\"\n" + kMain,
         {{"grow.h", doublingChain(30, "static const float k = A30;\n")}}, "grow.h(32): error: preprocessed text too large", "tokens"},
        {"a doubling macro called through another name", "#define D(a) a a\n#define F D\nstatic const float k = " +
                                                             [&] {
                                                                 std::string n = "x";
                                                                 for (int i = 0; i < 40; ++i) n = "F(" + n + ")";
                                                                 return n;
                                                             }() + ";\n" + kMain,
         {}, "memory(3): error: preprocessed text too large", "tokens"},
        {"a body that calls a doubling macro", "#define D(a) a a\n#define E(a) D(D(a))\n#define F(a) E(E(a))\n"
                                               "#define G(a) F(F(F(F(F(F(a))))))\nstatic const float k = G(1);\n" + kMain,
         {}, "memory(5): error: preprocessed text too large", "tokens"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        files.files = c.includes;
        std::vector<uint8_t> code;
        std::string messages;
        EXPECT_FALSE(keCompileHlsl(c.main, "ps_main", false, {}, &files, code, messages));
        EXPECT_EQ(messages.rfind(c.message, 0), 0u) << messages;
        EXPECT_NE(messages.find(c.says), std::string::npos) << messages;
        EXPECT_LE(files.opened, 1001);
    }
}

TEST(ShaderTextBound, SoundIncludesAndMacrosStillCompile) {
    Files files;
    // A guarded header that includes itself, included many times; a modest macro chain.
    files.files["common.h"] = "#ifndef COMMON_H\n#define COMMON_H\n#include \"common.h\"\n"
                              "float4 tint(float4 c) { return c * 0.5; }\n#endif\n";
    std::string main;
    for (int i = 0; i < 50; ++i) main += "#include \"common.h\"\n";
    main += doublingChain(8, "static const float k = A8;\n");
    main += "float4 ps_main() : COLOR0 { return tint(float4(k, 0, 0, 1)); }\n";
    std::vector<uint8_t> code;
    std::string messages;
    EXPECT_TRUE(keCompileHlsl(main, "ps_main", false, {}, &files, code, messages)) << messages;
}

TEST(ShaderTextBound, TheCountFollowsDefinitionsConditionsAndCompileMacros) {
    // What is not compiled does not count: a skipped #ifdef branch, an #undef'd name.
    const std::string skipped = doublingChain(39, "") + "#ifdef NEVER\nstatic const float k = A39;\n#endif\n";
    EXPECT_EQ(kolm::keCheckShaderTextBounds("", skipped, nullptr), "");
    const std::string undone = doublingChain(39, "") + "#undef A39\nstatic const float k = A39;\n";
    EXPECT_EQ(kolm::keCheckShaderTextBounds("", undone, nullptr), "");
    // What may be compiled counts: every branch of an #if, whose expression is not worked out.
    for (const char* use : {"#if 0\n#else\nstatic const float k = A39;\n#endif\n",
                            "#if 1\n#elif 0\nstatic const float k = A39;\n#endif\n",
                            "#ifdef NEVER\n#elif 1\nstatic const float k = A39;\n#endif\n",
                            "#ifndef NEVER\n#if 0\n#else\nstatic const float k = A39;\n#endif\n#endif\n"}) {
        SCOPED_TRACE(use);
        EXPECT_NE(kolm::keCheckShaderTextBounds("", doublingChain(39, use), nullptr), "");
    }
    // A compile macro is a definition like any other.
    EXPECT_NE(kolm::keCheckShaderTextBounds(doublingChain(39, ""), "static const float k = A39;\n", nullptr), "");
    // Tight limits name what was passed.
    kolm::KeShaderTextLimits tight;
    tight.maxIncludeBytes = 10;
    Files files;
    files.files["big.h"] = std::string(100, ' ');
    EXPECT_EQ(kolm::keCheckShaderTextBounds("", "#include \"big.h\"\n", &files, tight),
              "memory(1): error: included files too large: more than 10 bytes in all (\"big.h\")\n");
}

}  // namespace
