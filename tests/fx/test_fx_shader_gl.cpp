// Shader materials drawn on OpenGL (Xvfb + llvmpipe): the conventions effect files are written
// for, checked on pixels read back from the frame.
#include "support/gl_fixture.h"

#include "core/KeError.h"
#include "fx/CKeGPUProgrammingServices.h"
#include "core/KePtr.h"
#include "fx/CKeShaderMaterialRenderer.h"
#include "fx/KeShaderCacheName.h"
#include "gl/KeGlTexture.h"
#include "gl/KeScreenGrab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace irr;
using namespace kolm;
namespace fs = std::filesystem;

namespace {

// The tests below use its entries vs_main, vs_transform, ps_color, ps_tex0, ps_vpos and ps_tex1.
const std::string kShader = std::string(KOLM_TEST_DATA_DIR) + "/fx/gl/passthrough.hlsl";

// Sets the two constants of the test shader by name.
class Constants : public video::IShaderConstantSetCallBack {
public:
    core::matrix4 transform;
    // Tests overwrite this before drawing; otherwise this value is sent as it stands.
    float color[4] = {1, 0, 1, 1};
    void OnSetConstants(video::IMaterialRendererServices* s, s32) override {
        // Counts are in floats: 16 for the 4x4 matrix, 4 for the float4.
        s->setVertexShaderConstant("mTransform", transform.pointer(), 16);
        s->setPixelShaderConstant("color", color, 4);
    }
};

// Plain ints so gtest compares with int literals and prints numbers rather than characters.
struct Pixel {
    int r, g, b;
};

class ShaderGl : public ::testing::Test {
protected:
    // One window for the whole suite: opening and closing X windows back to back is slow and
    // has failed now and then on busy servers.
    static void SetUpTestSuite() { sGl = std::make_unique<gltest::GlDevice>(); }
    static void TearDownTestSuite() { sGl.reset(); }

    // Each test gets fresh services and callback; both are reference counted and dropped in
    // TearDown, whose null checks cover an ASSERT that returned before they were made.
    void SetUp() override {
        keResetErrorReporter();
        setLogThreshold(KE_WARN);
        gl = sGl.get();
        ASSERT_NE(gl->driver, nullptr) << "no OpenGL device (is DISPLAY set?)";
        services = new CKeGPUProgrammingServices(gl->device);
        callback = new Constants();
    }
    void TearDown() override {
        if (callback) callback->drop();
        if (services) services->drop();
        keResetErrorReporter();
    }

    // EXPECT rather than ASSERT, so a failure returns -1 with the compiler text printed and the
    // caller decides whether to stop.
    s32 material(const char* vs, const char* ps, const std::string& file = kShader) {
        core::stringc error;
        s32 type = services->getShaderMaterial(file.c_str(), vs, video::EVST_VS_3_0, file.c_str(), ps,
                                               video::EPST_PS_3_0, callback, video::EMT_SOLID, 0, nullptr, &error);
        EXPECT_GE(type, 0) << error.c_str();
        return type;
    }

    // Draws with the material into the back buffer and reads the frame back (rows top first).
    std::vector<uint8_t> drawAndRead(const video::SMaterial& m, float x0 = -1, float y0 = -1, float x1 = 1,
                                     float y1 = 1) {
        // The frame is read before endScene, so the back buffer is read as drawn, before it is
        // presented.
        gl->driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        gltest::drawQuad(gl->driver, m, x0, y0, x1, y1);
        std::vector<uint8_t> rgb(gl->width * gl->height * 3);
        EXPECT_TRUE(keReadBackBufferRGB(gl->width, gl->height, rgb.data()));
        gl->driver->endScene();
        return rgb;
    }
    Pixel at(const std::vector<uint8_t>& rgb, int x, int y) const {
        // Three bytes per pixel, rows of width pixels, so (x, y) is at (y * width + x) * 3.
        const uint8_t* p = &rgb[(y * gl->width + x) * 3];
        return {p[0], p[1], p[2]};
    }

    static std::unique_ptr<gltest::GlDevice> sGl;
    gltest::GlDevice* gl = nullptr;
    CKeGPUProgrammingServices* services = nullptr;
    Constants* callback = nullptr;
};

std::unique_ptr<gltest::GlDevice> ShaderGl::sGl;

// Lighting is off and depth compare is always-pass, so the quad draws whatever the depth buffer
// holds.
video::SMaterial shaderMaterial(s32 type) {
    video::SMaterial m;
    m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
    m.Lighting = false;
    m.ZBuffer = video::ECFN_ALWAYS;
    return m;
}

// A 2x2 texture: top row red | green, bottom row blue | white (as an image is read, row 0 first).
video::ITexture* cornerTexture(video::IVideoDriver* driver, const char* name) {
    video::IImage* img = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(2, 2));
    img->setPixel(0, 0, video::SColor(255, 255, 0, 0));
    img->setPixel(1, 0, video::SColor(255, 0, 255, 0));
    img->setPixel(0, 1, video::SColor(255, 0, 0, 255));
    img->setPixel(1, 1, video::SColor(255, 255, 255, 255));
    // With no mip maps only the base level exists, so each screen corner samples its own texel;
    // the flag is driver-wide and stays set afterwards.
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    video::ITexture* t = driver->addTexture(name, img);
    img->drop();
    return t;
}

// Each channel becomes one bit, red 4, green 2, blue 1, so (255, 0, 0) gives 4 and white gives 7.
void expectCorners(const std::vector<uint8_t>& rgb, int w, int h, const char* what) {
    auto px = [&](int x, int y) {
        const uint8_t* p = &rgb[(y * w + x) * 3];
        return (p[0] > 128) * 4 + (p[1] > 128) * 2 + (p[2] > 128);
    };
    // Samples sit two pixels in from each corner, away from the quad's edge rows and columns.
    EXPECT_EQ(px(2, 2), 4) << what << ": top-left should be red";
    EXPECT_EQ(px(w - 3, 2), 2) << what << ": top-right should be green";
    EXPECT_EQ(px(2, h - 3), 1) << what << ": bottom-left should be blue";
    EXPECT_EQ(px(w - 3, h - 3), 7) << what << ": bottom-right should be white";
}

}  // namespace

TEST_F(ShaderGl, ConstantColourFillsTheQuad) {
    const s32 type = material("vs_main", "ps_color");
    // Green 0.5 lands at 127.5 of 255, so either rounding is accepted.
    callback->color[0] = 1; callback->color[1] = 0.5f; callback->color[2] = 0; callback->color[3] = 1;
    auto rgb = drawAndRead(shaderMaterial(type));
    const Pixel p = at(rgb, 32, 32);
    EXPECT_EQ(p.r, 255);
    EXPECT_NEAR(p.g, 128, 1);
    EXPECT_EQ(p.b, 0);
}

TEST_F(ShaderGl, MatrixByNameTransformsAsRowVectorTimesMatrix) {
    // mul(v, M) with the library's matrix4 holding a translation by +1 in x: the quad covering
    // the left half of the screen moves to the right half.
    const s32 type = material("vs_transform", "ps_color");
    callback->transform.setTranslation(core::vector3df(1.0f, 0.0f, 0.0f));
    // The quad covers x in [-1, 0]; shifted by +1 it covers [0, 1], screen columns 32 to 63 of 64,
    // so column 8 is empty and 56 is covered.
    auto rgb = drawAndRead(shaderMaterial(type), -1, -1, 0, 1);
    EXPECT_EQ(at(rgb, 8, 32).r, 0) << "left half must be empty";
    EXPECT_EQ(at(rgb, 56, 32).r, 255) << "right half must be covered";
    // A scale that is not symmetric tells rows from columns: x' = 0.5 x (row 0), y' = y.
    callback->transform.makeIdentity();
    callback->transform[0] = 0.5f;
    callback->transform[1] = 0.5f;  // row 0, column 1: y' += 0.5 x
    rgb = drawAndRead(shaderMaterial(type), 0.5f, -0.25f, 1.0f, 0.25f);
    // The quad x in [0.5, 1] lands at x' in [0.25, 0.5], y' = y + [0.25, 0.5] -> rows above centre.
    int coveredY = -1;
    // At column 44 x' is about 0.39, so x is about 0.78 and y' runs from about 0.14 to 0.64, rows
    // 11 to 27 counted from the top, which the bounds below accept.
    for (int y = 0; y < 64 && coveredY < 0; ++y)
        if (at(rgb, 44, y).r == 255) coveredY = y;
    EXPECT_GE(coveredY, 8);
    EXPECT_LT(coveredY, 32) << "the shear must move the quad up (y' = y + 0.5 x)";
    // Column 52 is x' about 0.64, beyond the halved quad's right edge at 0.5.
    EXPECT_EQ(at(rgb, 52, 32).r, 0) << "x must be halved";
}

TEST_F(ShaderGl, TextureRowZeroIsTheTopOfTheBackBufferAndOfARenderTarget) {
    const s32 tex = material("vs_main", "ps_tex0");
    video::SMaterial m = shaderMaterial(tex);
    m.setTexture(0, cornerTexture(gl->driver, "corners"));
    m.TextureLayer[0].BilinearFilter = false;
    expectCorners(drawAndRead(m), gl->width, gl->height, "image texture");

    // Through a render target: draw the picture into it, then draw the target on screen.
    video::ITexture* rt = gl->driver->addRenderTargetTexture(core::dimension2du(64, 64), "rt");
    ASSERT_NE(rt, nullptr);
    gl->driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    // The target is cleared to black when bound; binding 0 returns to the frame buffer before rt
    // is sampled.
    gl->driver->setRenderTarget(rt, true, true, video::SColor(255, 0, 0, 0));
    gltest::drawQuad(gl->driver, m);
    gl->driver->setRenderTarget(0, false, false);
    video::SMaterial fromRt = shaderMaterial(tex);
    fromRt.setTexture(0, rt);
    fromRt.TextureLayer[0].BilinearFilter = false;
    gltest::drawQuad(gl->driver, fromRt);
    std::vector<uint8_t> rgb(64 * 64 * 3);
    // The read assumes a 64x64 frame, the same size as the target.
    ASSERT_TRUE(keReadBackBufferRGB(64, 64, rgb.data()));
    gl->driver->endScene();
    expectCorners(rgb, 64, 64, "render target");
}

TEST_F(ShaderGl, VposCountsWholePixelsFromTheTopLeft) {
    const s32 type = material("vs_main", "ps_vpos");
    auto rgb = drawAndRead(shaderMaterial(type));
    // The expected colour equals the pixel coordinate, so each channel must hold the whole-pixel x
    // or y exactly.
    const struct { int x, y; } cases[] = {{0, 0}, {5, 0}, {0, 7}, {63, 63}, {17, 40}};
    for (const auto& c : cases) {
        const Pixel p = at(rgb, c.x, c.y);
        EXPECT_EQ(p.r, c.x) << c.x << "," << c.y;
        EXPECT_EQ(p.g, c.y) << c.x << "," << c.y;
    }
    // With a viewport on the lower-left quarter VPOS still counts from the target's corner.
    gl->driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    // Rows count from the top, so (0, 32)-(32, 64) is the lower-left quarter of the 64x64 frame;
    // (5, 40) is inside and (40, 5) is outside.
    gl->driver->setViewPort(core::rect<s32>(0, 32, 32, 64));
    gltest::drawQuad(gl->driver, shaderMaterial(type));
    ASSERT_TRUE(keReadBackBufferRGB(gl->width, gl->height, rgb.data()));
    // Restored before endScene so later draws on the shared window cover the whole frame.
    gl->driver->setViewPort(core::rect<s32>(0, 0, gl->width, gl->height));
    gl->driver->endScene();
    EXPECT_EQ(at(rgb, 5, 40).r, 5);
    EXPECT_EQ(at(rgb, 5, 40).g, 40);
    EXPECT_EQ(at(rgb, 40, 5).g, 0) << "outside the viewport nothing is drawn";
}

// Red is bound to unit 0 and blue to unit 1; a blue result shows that the sampler on register s1
// reads unit 1.
TEST_F(ShaderGl, SamplerReadsTheUnitOfItsRegister) {
    const s32 type = material("vs_main", "ps_tex1");
    video::IImage* img = gl->driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(1, 1));
    img->setPixel(0, 0, video::SColor(255, 0, 0, 255));
    video::ITexture* blue = gl->driver->addTexture("blue", img);
    img->setPixel(0, 0, video::SColor(255, 255, 0, 0));
    video::ITexture* red = gl->driver->addTexture("red", img);
    img->drop();
    video::SMaterial m = shaderMaterial(type);
    m.setTexture(0, red);
    m.setTexture(1, blue);
    const Pixel p = at(drawAndRead(m), 32, 32);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.b, 255);
    s32 unit = -2;
    EXPECT_TRUE(services->getPixelSamplerIndex(type, "tex1", unit));
    EXPECT_EQ(unit, 1);
}

// Cleared to blue, a red quad gives r = 0 * 0 + 1 and b = 1 * 1 + 0, so magenta (255, 0, 255).
TEST_F(ShaderGl, BaseMaterialBlendingIsKept) {
    // Additive base material: dst * (1 - src) + src. Red over blue gives magenta.
    core::stringc error;
    const s32 type = services->getShaderMaterial(kShader.c_str(), "vs_main", video::EVST_VS_3_0, kShader.c_str(),
                                                 "ps_color", video::EPST_PS_3_0, callback,
                                                 video::EMT_TRANSPARENT_ADD_COLOR, 0, nullptr, &error);
    ASSERT_GE(type, 0) << error.c_str();
    EXPECT_TRUE(gl->driver->getMaterialRenderer(type)->isTransparent());
    const s32 solid = material("vs_main", "ps_color");
    EXPECT_FALSE(gl->driver->getMaterialRenderer(solid)->isTransparent());
    callback->color[0] = 1; callback->color[1] = 0; callback->color[2] = 0; callback->color[3] = 1;
    gl->driver->beginScene(true, true, video::SColor(255, 0, 0, 255));
    gltest::drawQuad(gl->driver, shaderMaterial(type));
    std::vector<uint8_t> rgb(64 * 64 * 3);
    ASSERT_TRUE(keReadBackBufferRGB(64, 64, rgb.data()));
    // The next material (solid) must not blend: green replaces what is there.
    callback->color[0] = 0; callback->color[1] = 1;
    // Drawn after the additive material over the left half, so column 8 must show pure green with
    // no blend left over.
    gltest::drawQuad(gl->driver, shaderMaterial(solid), -1, -1, 0, 1);
    std::vector<uint8_t> after(64 * 64 * 3);
    ASSERT_TRUE(keReadBackBufferRGB(64, 64, after.data()));
    gl->driver->endScene();
    const Pixel p = at(rgb, 32, 32);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 255);
    const Pixel q = at(after, 8, 32);
    EXPECT_EQ(q.r, 0);
    EXPECT_EQ(q.g, 255);
    EXPECT_EQ(q.b, 0);
}

// Ints, a bool, a float array and a matrix in one buffer: a structure set member by member.
class MixedConstants : public video::IShaderConstantSetCallBack {
public:
    core::matrix4 transform;
    s32 count = 2;
    bool enabled = true;
    void OnSetConstants(video::IMaterialRendererServices* s, s32) override {
        // Three float4 rows, 12 floats, sent as one array.
        const f32 weights[12] = {0.25f, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 1, 1, 1};
        s->setVertexShaderConstant("mTransform", transform.pointer(), 16);
        // An int and a bool each go through their own overload with a count of one.
        s->setPixelShaderConstant("count", &count, 1);
        s->setPixelShaderConstant("enabled", &enabled, 1);
        s->setPixelShaderConstant("weights", weights, 12);
    }
};

TEST_F(ShaderGl, MixedTypeConstantsAreSetByName) {
    const std::string file = std::string(KOLM_TEST_DATA_DIR) + "/fx/gl/mixed.hlsl";
    auto* mixed = new MixedConstants();
    core::stringc error;
    const s32 type = services->getShaderMaterial(file.c_str(), "vs_main", video::EVST_VS_3_0, file.c_str(), "ps_main",
                                                 video::EPST_PS_3_0, mixed, video::EMT_SOLID, 0, nullptr, &error);
    ASSERT_GE(type, 0) << error.c_str();
    mixed->transform.setTranslation(core::vector3df(1, 0, 0));
    auto rgb = drawAndRead(shaderMaterial(type), -1, -1, 0, 1);
    // Translated by +1 the quad leaves the left half, as in the matrix test.
    EXPECT_EQ(at(rgb, 8, 32).r, 0) << "left half must be empty";
    const Pixel p = at(rgb, 56, 32);
    EXPECT_NEAR(p.r, 191, 1);
    EXPECT_NEAR(p.g, 128, 1);
    EXPECT_EQ(p.b, 0);
    // The callback resends constants on each draw, so these changes reach the next frame.
    mixed->count = 3;
    mixed->enabled = false;
    EXPECT_EQ(at(drawAndRead(shaderMaterial(type), -1, -1, 0, 1), 56, 32).b, 255);
    mixed->enabled = true;
    const Pixel q = at(drawAndRead(shaderMaterial(type), -1, -1, 0, 1), 56, 32);
    EXPECT_EQ(q.r, 255);
    EXPECT_EQ(q.b, 255);
    mixed->drop();
}

TEST_F(ShaderGl, HotRecompileKeepsTheMaterialTypeAndShowsTheNewColour) {
    // A per-process folder keeps runs apart; the file is rewritten in place so the path the
    // services tracked stays the same.
    const fs::path dir = fs::temp_directory_path() / ("kolm_hot_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "hot.hlsl").string();
    auto write = [&](const char* colour) {
        std::ofstream(file) << "float4 vs_main(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
                               "float4 ps_main() : COLOR0 { return float4(" << colour << "); }\n";
    };
    write("1, 0, 0, 1");
    const s32 type = material("vs_main", "ps_main", file);
    EXPECT_EQ(at(drawAndRead(shaderMaterial(type)), 32, 32).r, 255);

    write("0, 1, 0, 1");
    core::array<core::stringc> changed;
    changed.push_back(file.c_str());
    core::array<s32> updated;
    core::array<core::stringc> errors;
    // The changed file is the shader itself; the same material type comes back in updated and now
    // draws green.
    EXPECT_TRUE(services->recompileShaders(changed, updated, &errors));
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0], type);
    const Pixel p = at(drawAndRead(shaderMaterial(type)), 32, 32);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);

    // A broken edit keeps the last good shader and reports the file.
    write("0, 0, 1");  // float4 from three values
    updated.clear();
    // Recompile returns false and names the file in errors, and the material keeps drawing the
    // last good green shader.
    EXPECT_FALSE(services->recompileShaders(changed, updated, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(std::string(errors[0].c_str()).find("Failed to compile " + file), std::string::npos);
    EXPECT_EQ(at(drawAndRead(shaderMaterial(type)), 32, 32).g, 255);
    fs::remove_all(dir);
}

namespace {

// Entry points used below: vs_wide, ps_narrow, ps_wide, ps_lights, vs_height and ps_sampled.
const std::string kEffects = std::string(KOLM_TEST_DATA_DIR) + "/fx/gl/effects.hlsl";

// Sets named constants of both stages from a table, whatever the shader.
class NamedConstants : public video::IShaderConstantSetCallBack {
public:
    // One constant path and its float values.
    struct Value {
        std::string name;
        std::vector<f32> floats;
    };
    std::vector<Value> values;
    // Names the setter returned false for during the last draw; cleared each call so it holds only
    // that draw's answers.
    std::vector<std::string> refused;
    void OnSetConstants(video::IMaterialRendererServices* s, s32) override {
        refused.clear();
        // Every value goes through setPixelShaderConstant.
        for (const Value& v : values)
            if (!s->setPixelShaderConstant(v.name.c_str(), v.floats.data(), static_cast<int>(v.floats.size())))
                refused.push_back(v.name);
    }
};

}  // namespace

TEST_F(ShaderGl, VaryingsOfDifferentWidthsLinkAndKeepTheirComponents) {
    // The vertex stage writes float4 TEXCOORD0 and float TEXCOORD1; one pixel stage reads two
    // and four components of them, the other all four of TEXCOORD0.
    const s32 narrow = material("vs_wide", "ps_narrow", kEffects);
    const s32 wide = material("vs_wide", "ps_wide", kEffects);
    ASSERT_GE(narrow, 0);
    ASSERT_GE(wide, 0);
    const auto a = drawAndRead(shaderMaterial(narrow));
    const auto b = drawAndRead(shaderMaterial(wide));
    for (int y = 0; y < gl->height; ++y)
        for (int x = 0; x < gl->width; ++x) {
            // Varyings are read where Direct3D 9 reads them: at the pixel's top-left corner.
            const int u = int(float(x) / gl->width * 255.0f + 0.5f);
            const int v = int(float(y) / gl->height * 255.0f + 0.5f);
            const Pixel p = at(a, x, y), q = at(b, x, y);
            ASSERT_NEAR(p.r, u, 1) << x << "," << y;
            ASSERT_NEAR(p.g, 128, 1) << "a float written, x read as x" << x << "," << y;
            ASSERT_EQ(p.b, 255) << "missing w reads 1 at " << x << "," << y;
            ASSERT_NEAR(q.r, 64, 1) << x << "," << y;
            ASSERT_NEAR(q.g, 191, 1) << x << "," << y;
            ASSERT_NEAR(q.b, v, 1) << x << "," << y;
        }
}

TEST_F(ShaderGl, StructureMembersAreSetByTheirPath) {
    // Float-only structures (one vec4 array) and structures with ints (a structure uniform).
    for (const char* variant : {"", "MIXED"}) {
        SCOPED_TRACE(*variant ? variant : "floats");
        auto* named = new NamedConstants();
        // Members are given out of index order, [2] before [1], and addressed by their full path.
        named->values = {{"LightParams[2].LightColor", {0.0f, 0.5f, 0.25f}},
                         {"LightParams[1].LightColor", {1.0f, 1.0f, 1.0f}},
                         {"LightParams[1].InvLightRadiusSqr", {0.5f}},
                         {"LightsNum.LightSpotsNum", {1.0f}}};
        CKeMacro macros[] = {{variant, "1"}, {nullptr, nullptr}};
        core::stringc error;
        const s32 type = services->getShaderMaterial(kEffects.c_str(), "vs_wide", video::EVST_VS_3_0, kEffects.c_str(),
                                                     "ps_lights", video::EPST_PS_3_0, named, video::EMT_SOLID, 0,
                                                     *variant ? macros : nullptr, &error);
        ASSERT_GE(type, 0) << error.c_str();
        const auto rgb = drawAndRead(shaderMaterial(type));
        // The streamed front() is evaluated only when the check fails, that is, when the list is
        // not empty.
        EXPECT_TRUE(named->refused.empty()) << named->refused.front();
        for (int y = 0; y < gl->height; ++y)
            for (int x = 0; x < gl->width; ++x) {
                const Pixel p = at(rgb, x, y);
                ASSERT_EQ(p.r, 255) << x << "," << y;
                ASSERT_NEAR(p.g, 128, 1) << x << "," << y;
                ASSERT_NEAR(p.b, 191, 1) << x << "," << y;
            }
        s32 index = 0;
        // A plain constant path is still found, so the call returns true, but answers unit -1.
        EXPECT_TRUE(services->getPixelSamplerIndex(type, "LightParams[0].LightColor", index));
        EXPECT_EQ(index, -1) << "a plain constant has no sampler";
        named->drop();
    }
}

TEST_F(ShaderGl, VertexAndPixelSamplersOfOneRegisterReadTheirOwnTextures) {
    const s32 type = material("vs_height", "ps_sampled", kEffects);
    ASSERT_GE(type, 0);
    s32 unit = -2;
    // Both stages use register 0, the vertex one for heights and the pixel one for colours.
    EXPECT_TRUE(services->getVertexSamplerIndex(type, "heights", unit));
    EXPECT_EQ(unit, 0);
    EXPECT_TRUE(services->getPixelSamplerIndex(type, "colours", unit));
    EXPECT_EQ(unit, 0);
    const float level = 0.75f;
    // The float level 0.75 read by the vertex stage shows up as green 191, 0.75 of 255 rounded
    // down.
    auto heights = KePtr<CKeGlTexture>::adopt(keGlCreateFloatTexture(gl->driver, "heights", 1, 1, &level));
    ASSERT_TRUE(heights);
    ASSERT_TRUE(services->shaderDriver().renderer(type)->setVertexTexture(0, heights.get()));
    video::IImage* img = gl->driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(1, 1));
    img->setPixel(0, 0, video::SColor(255, 255, 0, 0));
    video::ITexture* red = gl->driver->addTexture("red0", img);
    img->drop();
    // setVertexTexture refuses a texture made through the library, so vertex units take only the
    // engine's own textures.
    EXPECT_FALSE(services->shaderDriver().renderer(type)->setVertexTexture(1, red)) << "library textures stay in the pixel stage";
    video::SMaterial m = shaderMaterial(type);
    m.setTexture(0, red);
    const auto rgb = drawAndRead(m);
    for (int y = 0; y < gl->height; ++y)
        for (int x = 0; x < gl->width; ++x) {
            const Pixel p = at(rgb, x, y);
            ASSERT_EQ(p.r, 255) << x << "," << y;
            ASSERT_NEAR(p.g, 191, 1) << "the vertex stage reads its own unit" << x << "," << y;
            ASSERT_EQ(p.b, 0) << x << "," << y;
        }
    // Unit 0 is cleared before heights is released at the end of the test, so the renderer does
    // not keep a released texture.
    services->shaderDriver().renderer(type)->setVertexTexture(0, nullptr);
}

// Each example is compiled and linked with no callback and no cache; the compiler text goes into
// the failure message.
TEST_F(ShaderGl, ShippedExampleEffectsLink) {
    const std::string dir = std::string(KOLM_SOURCE_DIR) + "/examples/shaders/";
    for (const char* file : {"textured.hlsl", "lit.hlsl", "copy_texture.hlsl", "lights_cube.hlsl"}) {
        const std::string path = dir + file;
        core::stringc error;
        const s32 type = services->getShaderMaterial(path.c_str(), "vs_main", video::EVST_VS_3_0, path.c_str(), "ps_main",
                                                     video::EPST_PS_3_0, nullptr, video::EMT_SOLID, 0, nullptr, &error);
        EXPECT_GE(type, 0) << file << ": " << error.c_str();
    }
}

// No cache folder is set, so the rejected GLSL must go to a temporary file with six random
// characters in its name.
TEST_F(ShaderGl, WithoutACacheRefusedGlslGoesToAnUnguessableTemporaryFile) {
    const fs::path dir = fs::temp_directory_path() / ("kolm_glfail_tmp_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "mismatch.hlsl").string();
    std::ofstream(file) << "struct V { float4 p : POSITION; float4 t : TEXCOORD0; };\n"
                           "V vs_main(float3 p : POSITION) { V o; o.p = float4(p, 1); o.t = 1; return o; }\n"
                           "float4 ps_main(int4 t : TEXCOORD0) : COLOR0 { return float4(t); }\n";
    // A link planted where a predictable name would be is never written through.
    const std::string name = keShaderCacheFileName(file, "ps_main", false, {});
    const fs::path planted = fs::temp_directory_path() / (name + ".glsl");
    fs::remove(planted);
    fs::create_symlink(dir / "victim", planted);
    core::stringc error;
    EXPECT_EQ(services->getShaderMaterial(file.c_str(), "vs_main", video::EVST_VS_3_0, file.c_str(), "ps_main",
                                          video::EPST_PS_3_0, nullptr, video::EMT_SOLID, 0, nullptr, &error), -1);
    const std::string text = error.c_str();
    const std::string prefix = "\npixel GLSL: " + (fs::temp_directory_path() / ("kolm-" + name + "-")).string();
    const size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    // 13 is the length of "\npixel GLSL: ", so this takes the path up to the end of its line.
    const std::string written = text.substr(at + 13, text.find('\n', at + 1) - at - 13);
    // The written path is the prefix's path part plus six random characters plus ".glsl", five
    // more.
    EXPECT_EQ(written.size(), prefix.size() - 13 + 6 + 5) << written;  // six random characters, ".glsl"
    std::ifstream in(written);
    const std::string glsl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pixel stage's int4 input appears as an ivec4, the type the vertex stage's float4
    // disagrees with.
    EXPECT_NE(glsl.find("in ivec4 kev_TEXCOORD0;"), std::string::npos) << glsl;
    EXPECT_FALSE(fs::exists(dir / "victim"));
    // Each path reported in the text is removed, skipping a stage whose GLSL was not reported.
    for (const char* stage : {"\nvertex GLSL: ", "\npixel GLSL: "}) {
        const size_t from = text.find(stage);
        if (from == std::string::npos) continue;
        const size_t start = from + std::strlen(stage);
        fs::remove(text.substr(start, text.find('\n', start) - start));
    }
    fs::remove(planted);
    fs::remove_all(dir);
}

TEST_F(ShaderGl, AShaderGlRefusesIsReportedWithItsMacrosAndItsGeneratedCode) {
    // Legal for the compiler, refused by the GL linker: the stages disagree on a varying's type.
    const fs::path dir = fs::temp_directory_path() / ("kolm_glfail_" + std::to_string(::getpid()));
    fs::create_directories(dir / "cache");
    const std::string file = (dir / "mismatch.hlsl").string();
    std::ofstream(file) << "struct V { float4 p : POSITION; float4 t : TEXCOORD0; };\n"
                           "V vs_main(float3 p : POSITION) { V o; o.p = float4(p, 1); o.t = 1; return o; }\n"
                           "float4 ps_main(int4 t : TEXCOORD0) : COLOR0 { return float4(t); }\n";
    // With a cache folder the generated GLSL is kept beside the cache files, under the pixel
    // stage's cache name with ".glsl".
    services->setShaderCache((dir / "cache").string().c_str(), 7);
    const CKeMacro macros[] = {{"QUALITY", "2"}, {nullptr, nullptr}};
    core::stringc error;
    EXPECT_EQ(services->getShaderMaterial(file.c_str(), "vs_main", video::EVST_VS_3_0, file.c_str(), "ps_main",
                                          video::EPST_PS_3_0, nullptr, video::EMT_SOLID, 0, macros, &error), -1);
    const std::string text = error.c_str();
    // The report starts with the material failure and the GL link log, and carries the macro text
    // the shaders were built with.
    EXPECT_EQ(text.rfind("KeGPU: addHighLevelShaderMaterial failed\nGLSL link: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nmacros: QUALITY 2~\n"), std::string::npos) << text;
    const std::string name = keShaderCacheFileName(file, "ps_main", false, keSortedMacros(macros));
    // The name uses the sorted macros, as the cache does, so it matches the path in the report.
    const std::string written = (dir / "cache" / (name + ".glsl")).string();
    EXPECT_NE(text.find("\npixel GLSL: " + written), std::string::npos) << text;
    std::ifstream in(written);
    const std::string glsl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(glsl.find("in ivec4 kev_TEXCOORD0;"), std::string::npos) << glsl;
    fs::remove_all(dir);
}
