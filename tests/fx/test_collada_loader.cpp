// COLLADA FX documents read into effect definitions: the mapping of the CG profile onto the
// model, unknown elements skipped with their lines (empty ones included), references that name
// nothing and documents that are not well-formed refused with the file, line and element, the
// effect manager's use of the loader, and the public COLLADA files.
#include "fx/CKeEffectDefLoaderCollada.h"
#include "fx/IKeEffectManager.h"
#include "support/log_capture.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

using namespace kolm;
using irr::core::stringc;

namespace {

// kData holds the loader's own test documents under the source tree, while kShared points beside
// it at the public COLLADA files, whose absence makes the last test skip instead of fail.
const std::string kData = KOLM_SOURCE_DIR "/tests/fx/data/collada/";
const std::string kShared = KOLM_SOURCE_DIR "/../shared/assets/collada/";

// Opening an ifstream and asking good() is true only when the file can be opened for reading; it
// is used only to decide whether the public files are there.
bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

// Holds one reference and drops it when the scope ends, so an ASSERT that returns early from the
// test still releases the definition.
struct DefHolder {
    CKeEffectDefCollada* def = nullptr;
    ~DefHolder() {
        if (def) def->drop();
    }
};

// Passing the size along with the data lets the "zero byte" row carry text past its zero byte. The
// fixed name "/fx/test.dae" is the prefix every expected message in the refusal table starts with.
CKeEffectDefCollada* loadText(const std::string& text, stringc& error) {
    return CKeEffectDefLoaderCollada::createFromText(text.data(), text.size(), "/fx/test.dae", false, error);
}

TEST(ColladaLoader, ReadsTheCgProfileOfADocumentWithBothProfiles) {
    kolmtest::LogCapture log;
    CKeEffectDefLoaderCollada loader;
    stringc error;
    const std::string path = kData + "both_profiles.dae";
    // The loader hands back the generic interface; the cast below relies on the COLLADA loader
    // creating a CKeEffectDefCollada.
    IKeEffectDef* def = loader.createEffectDef(nullptr, path.c_str(), nullptr, true, error);
    // Streaming the error means a refusal shows the loader's own message instead of only a null
    // pointer.
    ASSERT_NE(def, nullptr) << error.c_str();
    EXPECT_TRUE(error.empty());
    DefHolder hold{static_cast<CKeEffectDefCollada*>(def)};
    const SEffectRecord& r = hold.def->record();

    EXPECT_STREQ(r.id.c_str(), "glowFx");
    EXPECT_STREQ(r.name.c_str(), "Glow");
    EXPECT_STREQ(r.title.c_str(), "Glow");
    EXPECT_STREQ(r.subject.c_str(), "tests");  // texts are trimmed of tabs and spaces
    EXPECT_STREQ(r.comments.c_str(), "Made for the loader's tests");
    ASSERT_EQ(r.annotations.size(), 1u);
    EXPECT_STREQ(r.annotations[0].text.c_str(), "kolm");

    // Parameters: types, texts, semantics, sampler texts, annotations.
    ASSERT_EQ(r.parameters.size(), 4u);
    // The matrix parameter: m starts all zero, so a 1 in its last element can only come from
    // getMatrix reading the document's values.
    EXPECT_EQ(r.parameters[0].type, KE_FXP_FLOAT4X4);
    EXPECT_STREQ(r.parameters[0].semantic.c_str(), "WORLDVIEWPROJECTION");
    irr::f32 m[16] = {};
    EXPECT_TRUE(def->getMatrix(&r.parameters[0], m));
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(r.parameters[1].type, KE_FXP_FLOAT);
    EXPECT_STREQ(r.parameters[1].text.c_str(), "0.75");
    // getAnnotationByName returns a pointer that is dereferenced at once, so this line needs the
    // UIName annotation to be present on the second parameter.
    EXPECT_STREQ(def->getAnnotationByName(&r.parameters[1], "UIName")->text.c_str(), "Strength");
    const SParameter& sampler = r.parameters[2];
    EXPECT_EQ(sampler.type, KE_FXP_SAMPLER2D);
    // The image reference is kept as written, with its '#', unlike the 1.4.1 case below, where a
    // surface leads to the image's file name.
    EXPECT_STREQ(sampler.imageUrl.c_str(), "#glowImage");
    EXPECT_STREQ(sampler.wrapS.c_str(), "WRAP");
    EXPECT_STREQ(sampler.wrapT.c_str(), "CLAMP");
    EXPECT_STREQ(sampler.mipFilter.c_str(), "NONE");
    EXPECT_EQ(r.parameters[3].type, KE_FXP_SAMPLERCUBE);  // the schema's spelling "samplerCUBE"
    EXPECT_STREQ(r.parameters[3].wrapP.c_str(), "CLAMP");

    // Only the CG technique; the include by sid.
    ASSERT_EQ(r.techniques.size(), 1u);
    // -1 means no technique has that name: the GLSL profile's technique is not read into the
    // record.
    EXPECT_EQ(def->getTechniqueIndexByName("glslOnly"), -1);
    const STechnique& t = r.techniques[0];
    EXPECT_STREQ(t.name.c_str(), "main");
    EXPECT_STREQ(t.annotations[0].name.c_str(), "order");
    ASSERT_EQ(r.includes.size(), 1u);
    // The include keeps its URL as written; shaders that name the include by sid get this URL as
    // their source file.
    EXPECT_STREQ(r.includes[0].url.c_str(), "shaders/lib.hlsl");

    // The pass after the unknown elements (an empty one among them) is still read.
    ASSERT_EQ(t.passes.size(), 2u);
    const SPass& p = t.passes[0];
    EXPECT_STREQ(t.passes[1].name.c_str(), "p1");
    ASSERT_EQ(t.passes[1].shaders.size(), 1u);
    EXPECT_STREQ(t.passes[1].shaders[0].entry.c_str(), "plain");

    // One expected state per row in document order: its name, text value, referenced parameter and
    // sampler index. Child elements such as the src and dest of blend_func become separate states
    // named "blend_func src" and "blend_func dest".
    struct StateRow {
        const char* name;
        const char* value;
        const char* param;
        int index;
    };
    const StateRow states[] = {
        {"blend_enable", "true", "", 0},
        {"blend_func src", "SRC_ALPHA", "", 0},
        {"blend_func dest", "ONE_MINUS_SRC_ALPHA", "", 0},
        {"texture2D", "", "glowSampler", 1},
        {"depth_mask", "false", "", 0},
    };
    // The size is checked first so the loop below never indexes past the end of p.states.
    ASSERT_EQ(p.states.size(), std::size(states));
    for (size_t i = 0; i < std::size(states); ++i) {
        // Each failure inside the loop is tagged with the state's name, so a wrong row can be
        // found without counting.
        SCOPED_TRACE(states[i].name);
        EXPECT_STREQ(p.states[i].name.c_str(), states[i].name);
        EXPECT_STREQ(p.states[i].value.c_str(), states[i].value);
        EXPECT_STREQ(p.states[i].paramRef.c_str(), states[i].param);
        EXPECT_EQ(p.states[i].index, states[i].index);
    }
    // Comparing addresses shows the state's paramRef resolves to the very parameter object held in
    // r.parameters, not to a copy.
    EXPECT_EQ(def->getStateParameter(&p.states[3]), &r.parameters[2]);

    // The evaluate block gives three entries: a render target that references the sampler, a clear
    // value kept as text and a draw value.
    ASSERT_EQ(p.evaluates.size(), 3u);
    EXPECT_STREQ(p.evaluates[0].name.c_str(), "color_target");
    EXPECT_STREQ(p.evaluates[0].paramRef.c_str(), "glowSampler");
    EXPECT_STREQ(p.evaluates[1].value.c_str(), "0 0 0 1");
    EXPECT_STREQ(p.evaluates[2].value.c_str(), "SCENE_GEOMETRY");

    // Shaders: stage and target values, entry, source file by include sid, inline texts, binds.
    ASSERT_EQ(p.shaders.size(), 3u);
    const SShader& vs = p.shaders[0];
    EXPECT_EQ(vs.stage, KE_STAGE_VERTEX);
    // The target comes from the compiler element of the shader; the driver does not change it.
    EXPECT_EQ(vs.target, KE_TARGET_VS_3_0);
    EXPECT_STREQ(vs.entry.c_str(), "vsMain");
    // The shader names its source by the include's sid, and the loader replaces the sid with the
    // include's URL.
    EXPECT_STREQ(vs.sourceFile.c_str(), "shaders/lib.hlsl");
    ASSERT_EQ(vs.binds.size(), 1u);
    EXPECT_STREQ(vs.binds[0].name.c_str(), "gWvp");
    // getBindParameter resolves the bind's parameter reference to the first parameter, the
    // world-view-projection matrix.
    EXPECT_EQ(def->getBindParameter(&vs.binds[0]), &r.parameters[0]);
    const SShader& ps = p.shaders[1];
    EXPECT_EQ(ps.stage, KE_STAGE_FRAGMENT);
    EXPECT_EQ(ps.target, KE_TARGET_PS_3_0);
    ASSERT_EQ(ps.inlines.size(), 2u);
    EXPECT_STREQ(ps.inlines[0].c_str(), "#define GLOW 1");
    // The '<' arrives as one character, so the text is read with XML decoding applied.
    EXPECT_STREQ(ps.inlines[1].c_str(), "#define LIMIT (1 < 2)");
    EXPECT_STREQ(ps.sourceFile.c_str(), "shaders/lib.hlsl");
    // Without a compiler element the target stays unknown, whatever the driver.
    EXPECT_EQ(p.shaders[2].stage, KE_STAGE_GEOMETRY);
    EXPECT_EQ(p.shaders[2].target, KE_TARGET_UNKNOWN);
    // The shader of the second pass has no compiler element either, so its target stays unknown
    // too.
    EXPECT_EQ(t.passes[1].shaders[0].target, KE_TARGET_UNKNOWN);

    // The log: a line per skipped element, the wrong tags under the root, nothing for the GLSL
    // profile or for what lies inside a skipped element.
    for (const char* line : {"COLLADA skipping section vendor_hint\n", "COLLADA skipping section vendor_block\n",
                             "COLLADA skipping section author\n", "COLLADA skipping section unit\n",
                             "COLLADA skipping section extra\n", "COLLADA loader warning: Wrong tag usage found library_images\n",
                             "COLLADA loader warning: Wrong tag usage found scene\n"}) {
        // Each expected line is searched for with its trailing newline, so a line must match whole
        // at its end and not only as a prefix.
        EXPECT_NE(log.text.find(line), std::string::npos) << line;
    }
    // Neither the GLSL profile, an element inside a skipped one, nor any error may reach the log.
    EXPECT_FALSE(log.contains("profile_GLSL"));
    EXPECT_FALSE(log.contains("nested"));
    EXPECT_FALSE(log.contains("ERROR"));
}

// Documents that must be refused: the message names the file, the line and what is wrong.
TEST(ColladaLoader, RefusesMissingReferencesAndMalformedDocuments) {
    const std::string head =
        "<COLLADA version=\"1.5.0\"><library_effects><effect id=\"e\">"
        "<newparam sid=\"p\"><float>1</float></newparam>\n";
    const std::string tail = "</effect></library_effects></COLLADA>";
    auto effect = [&](const std::string& profile) { return head + "<profile_CG>" + profile + "</profile_CG>" + tail; };
    auto pass = [&](const std::string& body) {
        return effect("<include sid=\"lib\" url=\"lib.hlsl\"/><technique sid=\"t\">\n<pass sid=\"p0\">" + body +
                      "</pass></technique>");
    };
    // The opening tags of program, shader and sources are left open; each row closes them after
    // its faulty element.
    const std::string shader = "<program><shader stage=\"VERTEX\"><sources entry=\"main\">";
    struct Row {
        const char* what;
        std::string text;
        const char* message;
    };
    const Row rows[] = {
        {"import by an unknown sid", pass(shader + "\n<import ref=\"nope\"/></sources></shader></program>"),
         "/fx/test.dae(4): COLLADA missing include reference for source ref 'nope' in <import>"},
        {"import without ref", pass(shader + "\n<import/></sources></shader></program>"),
         "/fx/test.dae(4): <import> without the reference \"ref\""},
        {"include without url", effect("\n<include sid=\"lib\"/><technique sid=\"t\"/>"),
         "/fx/test.dae(3): <include> without the reference \"url\""},
        {"bind to no parameter",
         pass(shader + "</sources>\n<bind_uniform symbol=\"g\"><param ref=\"ghost\"/></bind_uniform></shader></program>"),
         "/fx/test.dae(4): <bind_uniform> names the parameter 'ghost', which no <newparam> declares"},
        {"sampler state to no parameter", pass("<states>\n<texture2D index=\"0\" param=\"ghost\"/></states>"),
         "/fx/test.dae(4): <texture2D> names the parameter 'ghost'"},
        {"render target to no parameter", pass("<evaluate>\n<color_target><param ref=\"ghost\"/></color_target></evaluate>"),
         "/fx/test.dae(4): <color_target> names the parameter 'ghost'"},
        {"only a GLSL profile", head + "<profile_GLSL><technique sid=\"t\"/></profile_GLSL>" + tail,
         "/fx/test.dae(1): no profile_CG technique in library_effects"},
        {"another root", "<html><body/></html>", "/fx/test.dae(1): not a COLLADA document (root element <html>)"},
        {"unclosed pass", pass("").substr(0, pass("").find("</pass>")),
         "/fx/test.dae(3): malformed document: no element found (inside <pass>)"},
        {"crossed end tags", effect("<technique sid=\"t\">\n<pass></technique></pass>"),
         "/fx/test.dae(3): malformed document: mismatched tag (inside <pass>)"},
        {"empty file", "", "/fx/test.dae(1): malformed document: no element found"},
        {"zero byte", std::string("<COLLADA>\0</COLLADA>", 21), "/fx/test.dae(1): malformed document"},
        {"bad declaration", "<!>", "malformed document"},
        {"attribute cut off", "<a b", "malformed document"},
        {"comment cut off", "x<!-->", "malformed document"},
        {"entity loop", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", "malformed document"},
        // COLLADA 1.4: shader source inside the document, a surface or an image that is not there.
        {"1.4 shader source in a <code>",
         effect("\n<code sid=\"src\">float4 main() : COLOR { return 1; }</code><technique sid=\"t\"><pass>"
                "<shader stage=\"FRAGMENT\"><name source=\"src\">main</name></shader></pass></technique>"),
         "/fx/test.dae(3): <code sid=\"src\"> (shader source inside the document) is not supported"},
        {"1.4 shader named from nowhere",
         effect("<technique sid=\"t\"><pass>\n<shader stage=\"VERTEX\"><name source=\"gone\">main</name></shader>"
                "</pass></technique>"),
         "/fx/test.dae(3): COLLADA missing include reference for source ref 'gone'"},
        {"1.4 sampler of no surface",
         effect("<newparam sid=\"s\"><sampler2D>\n<source>nosurface</source></sampler2D></newparam><technique sid=\"t\"/>"),
         "/fx/test.dae(3): <source> names the surface 'nosurface', which no <newparam> declares"},
        {"1.4 surface of no image",
         effect("<newparam sid=\"surf\">\n<surface type=\"2D\"><init_from>img</init_from></surface></newparam>"
                "<newparam sid=\"s\"><sampler2D><source>surf</source></sampler2D></newparam><technique sid=\"t\"/>"),
         "/fx/test.dae(3): <surface> 'surf' names the image 'img', which no <image> of library_images gives a file"},
    };
    // Each row is loaded from text with its own log capture, so messages of one row cannot satisfy
    // the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kolmtest::LogCapture log;
        stringc error;
        CKeEffectDefCollada* def = loadText(row.text, error);
        // A wrongly accepted document still gets dropped on the next line before the message check
        // reports the failure.
        EXPECT_EQ(def, nullptr);
        if (def) def->drop();
        // The message is matched as a substring, so text the loader adds after it does not fail
        // the row.
        EXPECT_NE(std::string(error.c_str()).find(row.message), std::string::npos) << error.c_str();
    }
}

// A COLLADA 1.4.1 document as exporters write it: the first of two effects, its parameters in
// the profile, shaders with their binds and render states straight in the pass, a sampler that
// reaches its image file through a surface.
TEST(ColladaLoader, ReadsTheFirstEffectOfACollada141CgDocument) {
    // The whole document is one line, so no message or check here depends on line numbers.
    const std::string text =
        "<COLLADA version=\"1.4.1\"><library_images><image id=\"skin\"><init_from>skin.png</init_from></image>"
        "</library_images><library_effects>"
        "<effect id=\"lit\" name=\"Lit\"><profile_CG><include sid=\"src\" url=\"lit.hlsl\"/>"
        "<newparam sid=\"wvp\"><semantic>WORLDVIEWPROJECTION</semantic><float4x4/></newparam>"
        "<newparam sid=\"skinSurface\"><surface type=\"2D\"><init_from>skin</init_from></surface></newparam>"
        "<newparam sid=\"skinSampler\"><sampler2D><source>skinSurface</source><minfilter>LINEAR</minfilter>"
        "</sampler2D></newparam>"
        "<technique sid=\"main\"><pass sid=\"p0\"><depth_test_enable value=\"true\"/><cull_face value=\"BACK\"/>"
        "<blend_func><src value=\"ONE\"/><dest value=\"ZERO\"/></blend_func><extra/>"
        "<shader stage=\"VERTEX\"><compiler_target>vs_3_0</compiler_target><name source=\"src\">vsMain</name>"
        "<bind symbol=\"gWvp\"><param ref=\"wvp\"/></bind></shader>"
        "<shader stage=\"FRAGMENT\"><compiler_target>arbfp1</compiler_target><name source=\"src\">psMain</name>"
        "<bind symbol=\"gSkin\"><param ref=\"skinSampler\"/></bind></shader>"
        "</pass></technique></profile_CG></effect>"
        "<effect id=\"other\" name=\"Other\"><profile_CG><technique sid=\"second\"/></profile_CG></effect>"
        "</library_effects></COLLADA>";
    kolmtest::LogCapture log;
    stringc error;
    CKeEffectDefCollada* def = loadText(text, error);
    ASSERT_NE(def, nullptr) << error.c_str();
    const SEffectRecord& r = def->record();
    EXPECT_STREQ(r.id.c_str(), "lit");
    EXPECT_STREQ(r.name.c_str(), "Lit");
    ASSERT_EQ(r.techniques.size(), 1u);
    // Two parameters, wvp and skinSampler: the surface only carries the image reference and does
    // not count as a parameter.
    ASSERT_EQ(r.parameters.size(), 2u);
    // skinSampler names skinSurface, whose init_from names the image "skin", whose init_from gives
    // the file, so the sampler ends up with "skin.png".
    EXPECT_STREQ(r.parameters[1].imageUrl.c_str(), "skin.png");
    EXPECT_STREQ(r.parameters[1].minFilter.c_str(), "LINEAR");
    const SPass& pass = r.techniques[0].passes[0];
    ASSERT_EQ(pass.shaders.size(), 2u);
    EXPECT_EQ(pass.shaders[0].target, KE_TARGET_VS_3_0);
    // The fragment target text arbfp1 reads as pixel shader model 2.0.
    EXPECT_EQ(pass.shaders[1].target, KE_TARGET_PS_2_0);
    EXPECT_STREQ(pass.shaders[1].sourceFile.c_str(), "lit.hlsl");
    ASSERT_EQ(pass.shaders[0].binds.size(), 1u);
    EXPECT_STREQ(pass.shaders[0].binds[0].name.c_str(), "gWvp");
    // The bind's text holds the referenced parameter's sid.
    EXPECT_STREQ(pass.shaders[0].binds[0].text.c_str(), "wvp");
    // Four states straight in the pass: depth_test_enable, cull_face, then blend_func split into
    // src and dest; the extra element is skipped, not a state.
    ASSERT_EQ(pass.states.size(), 4u);
    EXPECT_STREQ(pass.states[1].name.c_str(), "cull_face");
    EXPECT_STREQ(pass.states[1].value.c_str(), "BACK");
    EXPECT_STREQ(pass.states[3].name.c_str(), "blend_func dest");
    EXPECT_TRUE(log.contains("COLLADA skipping section extra"));
    // Only the first effect is read; the second one is named in a skip line of the log.
    EXPECT_TRUE(log.contains("COLLADA skipping effect other"));
    def->drop();
}

// getEffectDef returns the same definition for one file whatever the macros, and a refused or
// missing file gives null with a message.
TEST(ColladaLoader, EffectManagerLoadsDocumentsOncePerFileAndLogsRefusals) {
    ScratchDir dir;
    ASSERT_TRUE(dir.create("/tmp/kolm-collada-"));
    // The upper-case extension checks that the manager picks the COLLADA loader without regard to
    // case.
    const std::string good = dir.path + "/glow.DAE";
    const std::string bad = dir.path + "/broken.dae";
    {
        std::ifstream in(kData + "both_profiles.dae");
        // The inner block closes both output streams, so the files are complete on disk before the
        // manager reads them.
        std::ofstream(good) << in.rdbuf();
        std::ofstream(bad) << "<COLLADA><library_effects>";
    }
    kolmtest::LogCapture log;
    IKeEffectManager* manager = createKeEffectManager(nullptr, true);
    // Macro lists end with a pair of null pointers; none is such a list with no macro before the
    // end marker.
    const CKeMacro none[] = {{nullptr, nullptr}};
    const CKeMacro fog[] = {{"FOG", "1"}, {nullptr, nullptr}};
    const IKeEffectDef* a = manager->getEffectDef(good.c_str(), none);
    ASSERT_NE(a, nullptr);  // an upper-case extension is taken
    EXPECT_EQ(manager->getEffectDef(good.c_str(), fog), a);  // one definition serves every macro set

    for (int attempt = 0; attempt < 2; ++attempt) {  // a refused document is not cached
        log.clear();
        EXPECT_EQ(manager->getEffectDef(bad.c_str(), none), nullptr);
        // The manager's message puts its own prefix before the loader's "path(line): text".
        EXPECT_TRUE(log.contains("CKeEffectManager: ERROR IKeEffectDef : " + bad + "(1): malformed document"))
            << log.text;
    }
    const std::string missing = dir.path + "/missing.dae";
    EXPECT_EQ(manager->getEffectDef(missing.c_str(), none), nullptr);
    // A file that does not exist is reported through getLastError as the path followed by ": File
    // Not Found".
    EXPECT_EQ(std::string(manager->getLastError()), missing + ": File Not Found");
    manager->drop();
}

// The public COLLADA files: loaded, or refused with a message that says why; never a crash.
TEST(ColladaLoader, PublicDocumentsLoadOrAreRefusedClearly) {
    // The shared files live outside this tree, so their absence skips the test instead of failing
    // it.
    if (!fileExists(kShared + "initFrom.dae")) GTEST_SKIP() << "the shared COLLADA files are not in " << kShared;
    struct Row {
        const char* file;
        const char* message;  // null: loads
    };
    const Row rows[] = {
        {"initFrom.dae", "no profile_CG technique in library_effects"},  // profile_COMMON + profile_GLSL
        {"multiple_profile.dae", "no profile_CG technique in library_effects"},  // profile_GLES + COMMON
        {"technique_hint/technique_hint.dae", nullptr},  // profile_CG of COLLADA 1.4.1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        kolmtest::LogCapture log;
        CKeEffectDefLoaderCollada loader;
        stringc error;
        const std::string path = kShared + row.file;
        IKeEffectDef* def = loader.createEffectDef(nullptr, path.c_str(), nullptr, true, error);
        if (row.message) {
            EXPECT_EQ(def, nullptr);
            EXPECT_NE(std::string(error.c_str()).find(row.message), std::string::npos) << error.c_str();
        } else {
            ASSERT_NE(def, nullptr) << error.c_str();
            // "Hint" is the second technique of the file, at index 1.
            EXPECT_EQ(def->getTechniqueIndexByName("Hint"), 1);
            const SEffectRecord& r = static_cast<CKeEffectDefCollada*>(def)->record();
            EXPECT_STREQ(r.includes[0].url.c_str(), "technique_hint.cg");
            // COLLADA 1.4.1 writes shaders, binds and states straight into the pass, parameters
            // into the profile, and reaches images through surfaces.
            EXPECT_FALSE(log.contains("COLLADA skipping section shader"));
            ASSERT_EQ(r.techniques.size(), 2u);
            const SPass& pass = r.techniques[1].passes[0];
            ASSERT_EQ(pass.shaders.size(), 2u);
            EXPECT_EQ(pass.shaders[0].stage, KE_STAGE_VERTEX);
            // The vertex target text arbvp1 reads as vertex shader model 2.0.
            EXPECT_EQ(pass.shaders[0].target, KE_TARGET_VS_2_0);  // "arbvp1"
            EXPECT_STREQ(pass.shaders[0].entry.c_str(), "MainVS");
            EXPECT_STREQ(pass.shaders[0].sourceFile.c_str(), "technique_hint.cg");
            EXPECT_STREQ(pass.shaders[1].entry.c_str(), "HintMain");
            EXPECT_EQ(pass.shaders[1].target, KE_TARGET_PS_2_0);
            ASSERT_EQ(pass.shaders[1].binds.size(), 1u);
            // The bind's text is the sampler parameter's sid, as with the inline 1.4.1 document.
            EXPECT_STREQ(pass.shaders[1].binds[0].text.c_str(), "HintSampler");
            ASSERT_EQ(pass.states.size(), 2u);
            EXPECT_STREQ(pass.states[0].name.c_str(), "depth_test_enable");
            ASSERT_EQ(r.parameters.size(), 3u);  // the two surfaces are not parameters of their own
            EXPECT_STREQ(r.parameters[1].name.c_str(), "HintSampler");
            EXPECT_STREQ(r.parameters[1].imageUrl.c_str(), "hint.png");
            EXPECT_STREQ(r.parameters[2].semantic.c_str(), "WORLDVIEWPROJECTION");
        }
        if (def) def->drop();
    }
}

}  // namespace
