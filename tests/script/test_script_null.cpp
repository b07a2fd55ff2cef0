// Script commands on a running engine (the library's null driver: no display needed): Setup's
// defaults, errors raised with the object API's messages and argument indices, objects, lights
// (with their extensions), the camera and its collision, and camera effects read back from the
// engine.
#include "api/KeCameraApi.h"
#include "api/KeCameraEffectApi.h"
#include "api/KeLightApi.h"
#include "api/KeObjectApi.h"
#include "core/KeError.h"
#include "fx/CKeLightSceneNodeExt.h"
#include "runtime/KeEngine.h"
#include "script/KeCommandTable.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kolm;

namespace {

// The path is joined at compile time from the KOLM_SOURCE_DIR macro and the literal, so the tests
// find the example cube wherever the build runs.
const std::string kCube = KOLM_SOURCE_DIR "/examples/scripts/cube.x";
// This effect file is shared by the camera-effect tests, and the broken-effect test copies it and
// injects a bad line after its "[KOLM_END]" marker.
const std::string kEffect = KOLM_SOURCE_DIR "/tests/data/api/constants.hlsl";

// Each test gets a fresh Lua state with the ke command table opened, with the engine set to the
// null driver so no window is needed.
class ScriptNull : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver type is set before any script calls ke.Setup; TearDown puts OpenGL back so
        // later suites in the same process see the usual driver.
        keSetEngineDriverType(irr::video::EDT_NULL);
        L = luaL_newstate();
        luaL_openlibs(L);
        keScriptOpenCommands(L);
    }
    void TearDown() override {
        // Term runs even when a test stopped midway, so the next test starts from a stopped
        // engine; any error it raises is returned by run and ignored here.
        run("ke.Term()");
        lua_close(L);
        keSetEngineDriverType(irr::video::EDT_OPENGL);
    }
    // Runs a chunk and returns the Lua error message, or an empty string on success, so tests can
    // compare exact messages; the chunk name "=t" makes each message begin "t:1:".
    std::string run(const std::string& code) {
        if (luaL_loadbuffer(L, code.data(), code.size(), "=t") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
            // lua_tostring gives null when the error value is neither a string nor a number, for
            // example a table passed to error, hence the fallback text.
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
            // Popping the error value keeps the stack balanced across the many run calls a test
            // makes.
            lua_pop(L, 1);
            return message;
        }
        return "";
    }
    lua_State* L = nullptr;
    kolmtest::LogCapture log;
};

TEST_F(ScriptNull, SetupOpensTheScreenWithTheScriptDefaults) {
    // An assert inside the chunk raises a Lua error, so a false IsSetup shows up as a non-empty
    // message rather than passing silently.
    ASSERT_EQ(run("ke.Setup(800, 600); assert(ke.IsSetup())"), "");
    const EngineContext& c = keEngineContext();
    EXPECT_EQ(c.screenWidth, 800);
    EXPECT_EQ(c.screenHeight, 600);
    EXPECT_EQ(c.bpp, 32);
    ASSERT_NE(c.camera, nullptr);
    EXPECT_FLOAT_EQ(c.camera->getNearValue(), 0.1f);
    EXPECT_FLOAT_EQ(c.camera->getFarValue(), 1000.0f);
    // The position is read only after the camera is animated once at the device's current time,
    // and (0, 0, -5) is expected then.
    c.camera->OnAnimate(c.device->getTimer()->getTime());
    EXPECT_EQ(c.camera->getPosition(), irr::core::vector3df(0, 0, -5));
    irr::scene::ILightSceneNode* light = keLightGet(0);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getLightType(), irr::video::ELT_DIRECTIONAL);
    EXPECT_EQ(light->getRotation(), irr::core::vector3df(0, 0, 0));
    const irr::video::SColorf ambient = c.sceneManager->getAmbientLight();
    // Each ambient channel is a byte value of 5 turned into a float, 5/255 ≈ 0.0196, with alpha 1.
    EXPECT_FLOAT_EQ(ambient.r, 5 / 255.0f);
    EXPECT_FLOAT_EQ(ambient.g, 5 / 255.0f);
    EXPECT_FLOAT_EQ(ambient.b, 5 / 255.0f);
    EXPECT_FLOAT_EQ(ambient.a, 1.0f);
    EXPECT_EQ(keGetBackdropColor(), 0x001122u);

    // Setup again starts anew: light 0 is made again, not "already exist".
    EXPECT_EQ(run("ke.Setup(); assert(ke.LightExist(0))"), "");
    // Setup with no arguments is expected to give a width of 640, unlike the 800 used above, which
    // shows the second Setup really set the screen up again.
    EXPECT_EQ(keEngineContext().screenWidth, 640);
    EXPECT_EQ(run("ke.Term(); assert(not ke.IsSetup())"), "");
}

TEST_F(ScriptNull, ErrorsCarryTheObjectApisMessageAndIndex) {
    ASSERT_EQ(run("ke.Setup()"), "");
    // Each case pairs one script line with the exact error it must raise; the argument index names
    // the blamed parameter, for example #2 for the ID in LoadObject and CloneObject.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"ke.PositionObject(7, 1, 2, 3)", "t:1: bad argument #1 to 'PositionObject' (Object ID 7 does not exist. )"},
        {"ke.ShowLight(1000)",
         "t:1: bad argument #1 to 'ShowLight' (Light ID 1000 does not exist. invalid ID 1000 greater or equals than "
         "1000)"},
        {"ke.MakeLight(0)", "t:1: bad argument #1 to 'MakeLight' (invalid Light ID 0 : id 0 already exist)"},
        {"ke.LoadObject('no-such-file.x', -1)",
         "t:1: bad argument #2 to 'LoadObject' (invalid Object ID -1 : invalid negative ID -1)"},
        {"ke.CloneObject(2, 9)", "t:1: bad argument #2 to 'CloneObject' (Object ID 9 does not exist)"},
        {"ke.SetFxEmitterSizeGradient(1)",
         "t:1: SetFxEmitterSizeGradient: the function is not implemented"},
        {"ke.PasteImage(1000, 0, 0)",
         "t:1: bad argument #1 to 'PasteImage' (Image ID 1000 does not exist. invalid ID 1000 greater or equals than "
         "1000)"},
        {"ke.SetLightRotationXYZ('x')", "t:1: bad argument #1 to 'SetLightRotationXYZ' (number expected, got string)"},
        {"ke.SetObjectMorph(1, {1, 2}, {0.5})",
         "t:1: bad argument #3 to 'SetObjectMorph' (the number of morphs(2) is not equals to the number of weights(1))"},
        {"ke.SetObjectMorph(1, 5, {})", "t:1: bad argument #2 to 'SetObjectMorph' (table expected, got number)"},
    };
    // After every failing command the engine's last-error slot must be empty, so an error from one
    // command can never be reported by the next one.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.code), c.message) << c.code;
        EXPECT_EQ(takeLastError(nullptr), nullptr) << c.code << ": the next command must start clean";
    }
    // pcall catches; the next command runs clean.
    EXPECT_EQ(run("local ok, e = pcall(ke.PositionObject, 7, 0, 0, 0); assert(not ok and e:find('Object ID 7', 1, true));"
                  "ke.PositionCamera(1, 2, 3); ke.SetCameraRotationXYZ('any', {}, 3)"),
              "");
    // CloneObject(2, 9) failed earlier in the loop because source 9 is missing, so ID 2 must still
    // be free.
    EXPECT_FALSE(keObjectExist(2));  // a failed clone leaves its ID free
}

// A file that is not there is said so, not called a failed setup or compilation; an effect that
// does not compile shows the compiler's lines.
TEST_F(ScriptNull, MissingFilesAndBrokenEffectsSayWhy) {
    ASSERT_EQ(run("ke.Setup()"), "");
    // A missing image is reported against argument #2, the file name, and not as a failure to
    // build the emitter.
    EXPECT_EQ(run("ke.MakeFxEmitterBox(1, 'no-such.png', 1, 1, 1)"),
              "t:1: bad argument #2 to 'MakeFxEmitterBox' (image 'no-such.png' not found)");
    EXPECT_EQ(run("ke.MakeCameraEffectFromFile(1, 'no-such.hlsl')"),
              "t:1: bad argument #2 to 'MakeCameraEffectFromFile' (Camera Effect ID 1 : effect file 'no-such.hlsl' not "
              "found)");
    // The effect file of the tests with a line that does not compile.
    std::ifstream in(kEffect);
    // rdbuf reads the whole effect file into the string; if the file cannot be opened the text is
    // empty and the marker check below stops the test.
    std::stringstream text;
    text << in.rdbuf();
    std::string broken = text.str();
    const size_t body = broken.find("[KOLM_END]");
    ASSERT_NE(body, std::string::npos);
    // The bad function goes at the start of the line after the marker, so the undeclared
    // missingValue lands in the code that is compiled.
    broken.insert(broken.find('\n', body) + 1, "float4 notDeclaredHere() { return missingValue; }\n");
    // The process ID in the name keeps test runs in parallel from writing the same temporary file.
    const std::string path = "/tmp/kolm-broken-" + std::to_string(::getpid()) + ".hlsl";
    // The temporary ofstream is flushed and closed at the end of this statement, before the script
    // reads the file.
    std::ofstream(path) << broken;
    const std::string error = run("ke.MakeCameraEffectFromFile(2, '" + path + "')");
    // The file is removed before the checks, so a failed expectation does not leave it behind.
    std::remove(path.c_str());
    // The message must name the effect ID and the path and then, after a newline, carry the
    // compiler's own output, which mentions missingValue.
    EXPECT_NE(error.find("Camera Effect ID 2 : Failed to compile effect " + path + "\n"), std::string::npos) << error;
    EXPECT_NE(error.find("missingValue"), std::string::npos) << error;
}

TEST_F(ScriptNull, ObjectsLightsAndCamera) {
    ASSERT_EQ(run("ke.Setup(800, 600)"), "");
    ASSERT_EQ(run("ke.LoadObject('" + kCube + "', 1); assert(ke.ObjectExist(1) and ke.ObjectVisible(1))"), "");
    irr::scene::ISceneNode* first = keObjectGet(1);
    ASSERT_NE(first, nullptr);
    // ScaleObject takes percentages: 200, 100 and 50 become scale factors 2, 1 and 0.5.
    EXPECT_EQ(run("ke.ScaleObject(1, 200, 100, 50); ke.PositionObject(1, 1, 2, 3); ke.RotateObject(1, 0, 90, 0)"), "");
    EXPECT_EQ(first->getScale(), irr::core::vector3df(2, 1, 0.5f));
    EXPECT_EQ(first->getPosition(), irr::core::vector3df(1, 2, 3));
    // The expected radius is sqrt(3) ≈ 1.732, compared within 1e-5 because the value passes
    // through float.
    EXPECT_EQ(run("assert(math.abs(ke.GetObjectRadius(1) - math.sqrt(3)) < 1e-5)"), "");
    EXPECT_EQ(run("assert(ke.TotalObjectFrames(1) == 1 and ke.GetObjectMorphCount(1) == 0)"), "");
    EXPECT_EQ(run("ke.HideObject(1); assert(not ke.ObjectVisible(1)); ke.ShowObject(1)"), "");
    // Loading onto a registered ID replaces the object: the old node leaves the scene.
    first->grab();
    EXPECT_EQ(run("ke.LoadObject('" + kCube + "', 1)"), "");
    EXPECT_NE(keObjectGet(1), nullptr);
    // A null parent shows that the reload took the old node out of the scene.
    EXPECT_EQ(first->getParent(), nullptr);
    first->drop();
    // A clone of an object locked off out of the scene graph, then both deleted (clean under ASan).
    EXPECT_EQ(run("ke.LockObjectOff(1); ke.CloneObject(2, 1); ke.LockObjectOn(2); ke.DeleteObject(1);"
                  "ke.DeleteObject(2); ke.DeleteObject(2); ke.DeleteObject(5000);"
                  "assert(not ke.ObjectExist(1) and not ke.ObjectExist(-3) and not ke.ObjectExist(1000))"),
              "");
    // Only the prefix and the tail are checked, so the exact text of the path between them does
    // not matter.
    const std::string missing = "t:1: bad argument #1 to 'LoadObject' (Failed to load mesh '";
    const std::string said = run("ke.LoadObject('no-such-file.x', 3)");
    EXPECT_EQ(said.compare(0, missing.size(), missing), 0);
    EXPECT_NE(said.find("no-such-file.x' : File not found)"), std::string::npos) << said;
    // A failed load leaves ID 3 free.
    EXPECT_FALSE(keObjectExist(3));
    // Scripts log nothing, but what a mesh's load could not use reaches the user: a texture
    // that is nowhere, named as the file writes it.
    {
        // This is a minimal text .x mesh of one triangle with one material, whose TextureFilename
        // names a file that does not exist.
        const std::string mesh = testing::TempDir() + "untextured.x";
        std::ofstream(mesh) << "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;;\n"
                               " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;"
                               " TextureFilename { \"maps\\\\nowhere.png\"; } } } }\n";
        // The texture warning is expected on standard output, so stdout is captured around this
        // one load only.
        testing::internal::CaptureStdout();
        EXPECT_EQ(run("ke.LoadObject('" + mesh + "', 3)"), "");
        const std::string out = testing::internal::GetCapturedStdout();
        // The name must appear as the file writes it, with its doubled backslash, not turned into
        // a resolved path.
        EXPECT_NE(out.find("Texture 'maps\\\\nowhere.png' not found"), std::string::npos) << out;
        // A missing texture does not fail the load; the object exists and is deleted directly
        // through the C++ API.
        EXPECT_TRUE(keObjectExist(3));
        keDeleteObject(3);
    }

    // Lights.
    EXPECT_EQ(run("ke.MakeLight(4); ke.SetSpotLight(4, 10, 30); ke.SetLightRange(4, 50); ke.ColorLight(4, 0x80804020);"
                  "ke.HideLight(4); assert(ke.LightExist(4) and not ke.LightVisible(4)); ke.SetLightShadow(4, true)"),
              "");
    irr::scene::ILightSceneNode* spot = keLightGet(4);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->getLightType(), irr::video::ELT_SPOT);
    EXPECT_FLOAT_EQ(spot->getLightData().InnerCone, 10);
    EXPECT_FLOAT_EQ(spot->getLightData().OuterCone, 30);
    EXPECT_FLOAT_EQ(spot->getRadius(), 50);
    // ColorLight splits 0x80804020 as ARGB: alpha 0x80 and red 0x80 give 128/255, and blue 0x20
    // gives 32/255.
    EXPECT_FLOAT_EQ(spot->getLightData().DiffuseColor.r, 128 / 255.0f);
    EXPECT_FLOAT_EQ(spot->getLightData().DiffuseColor.b, 32 / 255.0f);
    EXPECT_FLOAT_EQ(spot->getLightData().DiffuseColor.a, 128 / 255.0f);
    EXPECT_TRUE(spot->getCastShadow());
    // DeleteLight is called twice, and the second call on an ID already gone must not raise.
    EXPECT_EQ(run("ke.SetPointLight(4, 1, 2, 3); ke.DeleteLight(4); ke.DeleteLight(4); assert(not ke.LightExist(4))"), "");

    // Camera.
    irr::scene::ICameraSceneNode* camera = keEngineContext().camera;
    EXPECT_EQ(run("ke.SetCameraFOV(90)"), "");
    // A horizontal FOV of 90 degrees at 800x600 (aspect 4:3) gives a vertical FOV of
    // 2*atan(tan(45°)*600/800) = 2*atan(0.75) ≈ 1.287 rad.
    EXPECT_NEAR(camera->getFOV(), 2 * std::atan(0.75), 1e-6);
    // With near equal to far, the range is expected to stay at Setup's 0.1 and 1000.
    EXPECT_EQ(run("ke.SetCameraRange(5, 5)"), "");
    EXPECT_FLOAT_EQ(camera->getNearValue(), 0.1f);
    EXPECT_FLOAT_EQ(camera->getFarValue(), 1000.0f);
    EXPECT_EQ(run("ke.SetCameraMoveSpeed(0.5); ke.SetCameraJumpSpeed(2); ke.SetCameraMode(0); ke.RotateCamera(0, 90, 0)"),
              "");
    // The alpha byte is dropped, so 0xFF123456 reads back as 0x123456.
    EXPECT_EQ(run("ke.ColorBackdrop(0xFF123456)"), "");
    EXPECT_EQ(keGetBackdropColor(), 0x123456u);
    // On the null driver these calls need only succeed, and Run must return true while the engine
    // is up.
    EXPECT_EQ(run("assert(ke.Timer() >= 0); ke.Sleep(1); ke.Sync(); assert(ke.Run())"), "");
}

TEST_F(ScriptNull, LightColourIsColourTimesIntensity) {
    // 0x804020 has no alpha byte, and alpha 1 is expected here, unlike the 0x80 alpha given to
    // ColorLight later.
    ASSERT_EQ(run("ke.Setup(); ke.MakeLight(1); ke.ColorLight(1, 0x804020); ke.SetLightIntensity(1, 2)"), "");
    irr::scene::ILightSceneNode* light = keLightGet(1);
    ASSERT_NE(light, nullptr);
    // The extension holds the raw colour and intensity from which the diffuse colour is built.
    IKeLightSceneNodeExt* ext = keFindLightExt(light);
    ASSERT_NE(ext, nullptr);
    // The reference points into the light data, so later commands show through it without fetching
    // it again.
    const irr::video::SColorf& diffuse = light->getLightData().DiffuseColor;
    // Diffuse is colour times intensity: red 128/255 ≈ 0.502 times 2 gives ≈ 1.004, so values
    // above 1 are kept.
    EXPECT_NEAR(diffuse.r, 2 * 128 / 255.0, 1e-6);
    EXPECT_NEAR(diffuse.g, 2 * 64 / 255.0, 1e-6);
    EXPECT_NEAR(diffuse.b, 2 * 32 / 255.0, 1e-6);
    EXPECT_FLOAT_EQ(diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(ext->getParams().intensity, 2.0f);

    // The raw colour keeps the intensity; ColorLight goes back to intensity 1 with the alpha.
    ASSERT_EQ(run("ke.SetLightRawColor(1, 0.5, 1.5, 0)"), "");
    EXPECT_FLOAT_EQ(diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(diffuse.g, 3.0f);
    EXPECT_FLOAT_EQ(diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(ext->getParams().colour[1], 1.5f);
    // ColorLight sets intensity back to 1: 0x80FF0000 gives red 1, green 0 and alpha 128/255, in
    // both the diffuse colour and params colour[3].
    ASSERT_EQ(run("ke.ColorLight(1, 0x80FF0000)"), "");
    EXPECT_FLOAT_EQ(ext->getParams().intensity, 1.0f);
    EXPECT_FLOAT_EQ(diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(diffuse.g, 0.0f);
    EXPECT_FLOAT_EQ(diffuse.a, 128 / 255.0f);
    EXPECT_FLOAT_EQ(ext->getParams().colour[3], 128 / 255.0f);

    // The shadow colour is stored as four floats in RGBA order, taken from ARGB 0xFF336699.
    ASSERT_EQ(run("ke.ColorLightShadow(1, 0xFF336699); ke.SetShadowMapSize(1, 1024); ke.SetShadowMapFuzz(1, 0.25)"), "");
    const KeLightParams& p = ext->getParams();
    EXPECT_FLOAT_EQ(p.shadowColour[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(p.shadowColour[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(p.shadowColour[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(p.shadowColour[3], 1.0f);
    EXPECT_EQ(p.shadowMapSize, 1024);
    EXPECT_FLOAT_EQ(p.shadowMapFuzz, 0.25f);

    // Each command must reject the missing light 7 as argument #1; only substrings are matched, so
    // one check fits every command name.
    for (const char* code : {"ke.SetLightIntensity(7, 1)", "ke.SetLightRawColor(7, 1, 1, 1)", "ke.ColorLightShadow(7, 0)",
                             "ke.SetShadowMapSize(7, 256)", "ke.SetShadowMapFuzz(7, 1)"}) {
        const std::string error = run(code);
        EXPECT_NE(error.find("bad argument #1 to '"), std::string::npos) << code << ": " << error;
        EXPECT_NE(error.find("(Light ID 7 does not exist. "), std::string::npos) << code << ": " << error;
    }
}

TEST_F(ScriptNull, ObjectCollisionAndTheCameraResponse) {
    ASSERT_EQ(run("ke.Setup(); ke.LoadObject('" + kCube + "', 1); ke.LoadObject('" + kCube + "', 2)"), "");
    // Called with false, it must return null before any object's collision has been turned on.
    EXPECT_EQ(keCameraCollisionWorld(false), nullptr);  // made on first use
    // Off on an object that is not in the world does nothing; On adds an object once.
    ASSERT_EQ(run("ke.SetObjectCollisionOff(1)"), "");
    EXPECT_EQ(keCameraCollisionWorld(false), nullptr);
    // Turning object 1 on twice counts once, so the two objects give two selectors.
    ASSERT_EQ(run("ke.SetObjectCollisionOn(1); ke.SetObjectCollisionOn(1); ke.SetObjectCollisionOn(2)"), "");
    irr::scene::IMetaTriangleSelector* world = keCameraCollisionWorld(false);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->getSelectorCount(), 2u);
    // Turning collision on gives the node a triangle selector, and turning it off is expected to
    // clear it again.
    EXPECT_NE(keObjectGet(1)->getTriangleSelector(), nullptr);
    // Off takes it out; On puts it back.
    ASSERT_EQ(run("ke.SetObjectCollisionOff(2)"), "");
    EXPECT_EQ(world->getSelectorCount(), 1u);
    EXPECT_EQ(keObjectGet(2)->getTriangleSelector(), nullptr);
    ASSERT_EQ(run("ke.SetObjectCollisionOn(2)"), "");
    EXPECT_EQ(world->getSelectorCount(), 2u);
    const std::string missing = "t:1: bad argument #1 to 'SetObjectCollisionOn' (Object ID 9 does not exist. ";
    // Object 9 does not exist; only the prefix is compared because the message goes on after it.
    EXPECT_EQ(run("ke.SetObjectCollisionOn(9)").compare(0, missing.size(), missing), 0);

    irr::scene::ICameraSceneNode* camera = keEngineContext().camera;
    // Collects the camera's collision-response animators so the test can count them after each
    // command.
    auto responses = [camera]() {
        std::vector<irr::scene::ISceneNodeAnimatorCollisionResponse*> found;
        for (irr::scene::ISceneNodeAnimator* a : camera->getAnimators())
            if (a->getType() == irr::scene::ESNAT_COLLISION_RESPONSE)
                found.push_back(static_cast<irr::scene::ISceneNodeAnimatorCollisionResponse*>(a));
        return found;
    };
    // The second call replaces the first: radius 2 gives ellipsoid (2,2,2), gravity 10 gives
    // (0,-10,0), and 3 gives translation (0,3,0).
    ASSERT_EQ(run("ke.AutomaticCameraCollisionOn(5, 9, 1); ke.AutomaticCameraCollisionOn(2, 10, 3)"), "");
    ASSERT_EQ(responses().size(), 1u);  // replaced, not added
    irr::scene::ISceneNodeAnimatorCollisionResponse* response = responses()[0];
    EXPECT_EQ(response->getEllipsoidRadius(), irr::core::vector3df(2, 2, 2));
    EXPECT_EQ(response->getGravity(), irr::core::vector3df(0, -10, 0));
    EXPECT_EQ(response->getEllipsoidTranslation(), irr::core::vector3df(0, 3, 0));
    // The response must use the same meta selector as the collision world, so changes to the world
    // reach it.
    EXPECT_EQ(response->getWorld(), world);
    // Two Syncs move the camera through the collision animator and must not raise.
    EXPECT_EQ(run("ke.PositionCamera(0, 0, -5); ke.Sync(); ke.Sync()"), "");

    // Deleting an object takes it out of the world.
    ASSERT_EQ(run("ke.DeleteObject(1)"), "");
    // Deleting object 1 removes its selector, which leaves only object 2's.
    EXPECT_EQ(world->getSelectorCount(), 1u);
    // Calling Off a second time, with no animator left, must not raise.
    ASSERT_EQ(run("ke.AutomaticCameraCollisionOff(); ke.AutomaticCameraCollisionOff()"), "");
    EXPECT_TRUE(responses().empty());
}

TEST_F(ScriptNull, CameraEffectsLeaveTheShownListAndTermFreesThem) {
    // Camera effect 2 is built from effect 1 loaded just before it.
    ASSERT_EQ(run("ke.Setup(); ke.LoadEffect('" + kEffect + "', 1); ke.MakeCameraEffect(2, 1)"), "");
    // The test expects a count of 1 after showing twice and hiding once; only deleting brings the
    // count to 0.
    ASSERT_EQ(run("ke.ShowCameraEffect(2); ke.ShowCameraEffect(2); ke.HideCameraEffect(2)"), "");
    EXPECT_EQ(keShownCameraEffectCount(), 1);
    ASSERT_EQ(run("ke.DeleteCameraEffect(2)"), "");
    EXPECT_EQ(keShownCameraEffectCount(), 0);
    // A new camera effect under the same ID is not shown until it is shown.
    ASSERT_EQ(run("ke.MakeCameraEffect(2, 1); ke.Sync()"), "");
    EXPECT_EQ(keShownCameraEffectCount(), 0);
    // Camera effects built from a loaded effect and those built straight from a file both count as
    // shown.
    ASSERT_EQ(run("ke.ShowCameraEffect(2); ke.MakeCameraEffectFromFile(3, '" + kEffect + "'); ke.ShowCameraEffect(3)"),
              "");
    EXPECT_EQ(keShownCameraEffectCount(), 2);
    // Term frees camera effects and effects before the engine stops (ASan: no leak).
    ASSERT_EQ(run("ke.Term()"), "");
    EXPECT_EQ(keShownCameraEffectCount(), 0);
    EXPECT_FALSE(keCameraEffectExist(2));
}

}  // namespace
