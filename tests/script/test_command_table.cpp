// The command table and the binding conventions without an engine: names, signatures, shared
// bindings, the set-up check for every command, argument readers and their errors.
#include "core/KeError.h"
#include "script/KeCommandTable.h"
#include "script/KeScriptArgs.h"
#include "script/KeScriptHost.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace kolm;

namespace {

// Every command name scripts know, in the order of their families.
const char* const kExpectedNames[] = {
    "Setup", "Term", "IsSetup", "Run", "Sync", "RenderDummy", "RenderSetDebug", "ScreenShot", "Timer",
    "Sleep", "HideWindow", "ShowWindow", "MaximizeWindow", "MinimizeWindow", "RestoreWindow",
    "IsWindowActive", "WindowMode", "ScreenWidth", "ScreenHeight", "ScreenDepth", "ScreenModeDialog",
    "ScreenModeOption", "MessageBox", "FileRequester", "EscapeKey", "EscapeKeyEverPressed", "ReturnKey",
    "SpaceKey", "ShiftKey", "RightKey", "LeftKey", "UpKey", "DownKey", "MinusKey", "PlusKey", "KeyState",
    "MouseClick", "MouseX", "MouseY", "MouseZ", "ShowMouse", "HideMouse", "EnableJoystick", "DisableJoystick",
    "JoystickIsPresent", "JoystickUp", "JoystickDown", "JoystickLeft", "JoystickRight", "JoystickX",
    "JoystickY", "JoystickZ", "JoystickR", "JoystickU", "JoystickV", "JoystickFireA", "JoystickFireB",
    "JoystickFireC", "JoystickFireD", "JoystickFireX", "SetDir", "GetDir", "FileExist", "PathFilename",
    "PathPath", "PathFull", "Ink", "InkAlpha", "Box", "BoxWithEffect", "Line", "RGB", "RGBf", "Text",
    "TextWidth", "TextHeight", "SetTextFont", "SetTextColor", "SetTextAlpha", "TextFont", "TextColor",
    "TextAlpha", "FadeIn", "FadeOut", "StopFade", "LoadImage", "MakeImage", "RenderToImage", "SetImageColor",
    "SetImageAlpha", "PasteImage", "PasteImageStretch", "PasteImageWithEffect", "ImageExist", "DeleteImage",
    "ImageWidth", "ImageHeight", "SetCameraRange", "SetCameraRotationXYZ", "SetCameraRotationZYX",
    "SetCameraFOV", "SetCameraDOF", "SetCameraAdvancedDOF", "SetCameraStereo", "PositionCamera",
    "RotateCamera", "SetCameraMode", "SetCameraMoveSpeed", "SetCameraJumpSpeed", "SetObjectCollisionOn",
    "SetObjectCollisionOff", "AutomaticCameraCollisionOn", "AutomaticCameraCollisionOff", "MakeCameraEffect",
    "MakeCameraEffectFromFile", "CameraEffectExist", "DeleteCameraEffect", "ShowCameraEffect",
    "HideCameraEffect", "SetCameraEffectPriority", "SetCameraEffectParameters", "LoadEffect",
    "LoadEffectForObjectSurface", "LoadEffectForFxEmitter", "EffectExist", "DeleteEffect",
    "SetEffectConstantBoolean", "SetEffectConstantInteger", "SetEffectConstantFloat",
    "SetEffectConstantFloatN", "SetEffectTexture", "SetEffectTextureImage", "MakeFxEmitterBox",
    "MakeFxEmitterSphere", "MakeFxEmitterMeshStatic", "MakeFxEmitterMeshVertices", "MakeFxEmitterMeshNormal",
    "FxEmitterExist", "ShowFxEmitter", "HideFxEmitter", "DeleteFxEmitter", "LockFxEmitterOn",
    "LockFxEmitterOff", "PositionFxEmitter", "RotateFxEmitter", "SetFxEmitterVelocity", "SetFxEmitterGravity",
    "SetFxEmitterParticleSize", "SetFxEmitterParentMotion", "SetFxEmitterBirthRate", "SetFxEmitterExplosion",
    "SetFxEmitterWeight", "SetFxEmitterResistance", "SetFxEmitterVibration", "SetFxEmitterRotation",
    "SetFxEmitterLifeTime", "SetFxEmitterParticleLimit", "SetFxEmitterBlendMode", "SetFxEmitterColor",
    "SetFxEmitterUseImageColor", "SetFxEmitterEffect", "SetFxEmitterEffectFromFile",
    "SetFxEmitterDefaultEffect", "SetFxEmitterEffectTechnique", "FxResetEmitter",
    "FxResetEmitterEmittedCount", "SetFxEmitterSizeGradient", "SetFxEmitterColorGradient",
    "SetFxEmitterEffectParameters", "MakeLight", "SetDirectionalLight", "SetSpotLight", "SetPointLight",
    "LightExist", "LightVisible", "SetLightRotationXYZ", "SetLightRotationZYX", "SetLightRange", "ColorLight",
    "SetLightRawColor", "SetLightIntensity", "ShowLight", "HideLight", "DeleteLight", "PositionLight",
    "RotateLight", "ColorAmbientLight", "ColorBackdrop", "SetLightShadow", "ColorLightShadow",
    "SetShadowMapSize", "SetShadowMapFuzz", "LoadMusic", "MusicExist", "DeleteMusic", "StopMusic",
    "PlayMusic", "PauseMusic", "ResumeMusic", "SetMusicPosition", "GetMusicPosition", "SetMusicVolume",
    "MusicVolume", "LoadObject", "InstanceObject", "CloneObject", "ObjectExist", "ObjectVisible",
    "SetObjectRotationXYZ", "SetObjectRotationZYX", "GhostObjectOn", "SetAlphaMappingOn", "ShowObject",
    "HideObject", "DeleteObject", "LockObjectOn", "LockObjectOff", "PositionObject", "RotateObject",
    "ScaleObject", "TotalObjectFrames", "SetObjectFrame", "GetObjectRadius", "SetObjectMorph",
    "GetObjectMorphCount", "SetObjectSurfaceParamTex", "SetObjectSurfaceParamTexImg",
    "SetObjectSurfaceParamInt", "SetObjectSurfaceParamFloat", "SetObjectSurfaceParamFloat3",
    "SetObjectSurfaceEffect", "SetObjectSurfaceEffectTechnique", "UpdateObjectFromSurfaces",
    "SetObjectSurfaces",
};

// A Lua state with the standard libraries and `ke`.
class Lua : public ::testing::Test {
protected:
    // Each test gets a fresh state, so globals a test replaces, such as `tostring` in the
    // MessageBox test, do not leak into the next one. The standard libraries are opened first
    // because the module test below relies on `require` and `package.loaded`, which
    // `luaL_openlibs` provides.
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        keScriptOpenCommands(L);
    }
    // Closing the state frees everything the test created in Lua, including the functions
    // registered with `lua_register`.
    void TearDown() override { lua_close(L); }

    // Runs a chunk named "t": "" when it succeeds, otherwise the error message.
    std::string run(const std::string& code) {
        // The chunk name "=t" starts with '=', so Lua uses "t" as it stands, and every expected
        // message begins "t:1:". A load failure and a runtime failure both leave their error on
        // the stack top, and the `||` runs the chunk only if loading succeeded.
        if (luaL_loadbuffer(L, code.data(), code.size(), "=t") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
            // An error object that is neither a string nor a number, as from error({}), gives NULL
            // from `lua_tostring`, so a fixed text stands in for it.
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
            // Popping the error keeps the stack balanced, since one test calls `run` many times on
            // the same state.
            lua_pop(L, 1);
            return message;
        }
        // Success is the empty string, so EXPECT_EQ(run(...), "") reads as "no error", and a
        // failure prints the Lua message in the test output.
        return "";
    }
    lua_State* L = nullptr;
    // Captures what the code under test reports: the MessageBox test reads its `boxes` to see each
    // text that was shown.
    kolmtest::LogCapture log;
};

// A linear search of the command table by name that returns nullptr when the name is absent. Its
// caller dereferences the result without a check, so only names the table holds may be passed.
const KeCommand* find(const char* name) {
    for (int i = 0; i < KE_SCRIPT_COMMAND_COUNT; ++i)
        if (std::string(keScriptCommands()[i].name) == name) return &keScriptCommands()[i];
    return nullptr;
}

TEST(CommandTable, HoldsEveryNameOnceAndListsWhatIsNotAvailable) {
    std::set<std::string> expected(std::begin(kExpectedNames), std::end(kExpectedNames));
    // Guards the expected list itself: a name typed twice would shrink the set below 234 and be
    // caught here, not hidden in the comparison.
    ASSERT_EQ(expected.size(), 234u);
    std::set<std::string> seen;
    std::string unavailable;
    int unavailableCount = 0;
    for (int i = 0; i < KE_SCRIPT_COMMAND_COUNT; ++i) {
        const KeCommand& c = keScriptCommands()[i];
        // `insert().second` is false when the name was already seen, so each duplicate row reports
        // once.
        EXPECT_TRUE(seen.insert(c.name).second) << c.name << " twice";
        EXPECT_TRUE(expected.count(c.name)) << c.name << " is not a script command";
        // ASSERT ends the test at the first command with no binding, rather than going on to the
        // remaining rows.
        ASSERT_NE(c.binding, nullptr) << c.name;
        if (c.state == KeCommandState::Unavailable) {
            unavailable += std::string(" ") + c.name;
            ++unavailableCount;
        }
    }
    // The loop only catches names the table has that scripts do not know; this set equality also
    // catches expected names missing from the table.
    EXPECT_EQ(seen, expected);
    // Only informational: the list of unavailable commands is printed and never makes the test
    // fail.
    std::printf("%d commands not available in this build:%s\n", unavailableCount, unavailable.c_str());
}

TEST(CommandTable, SignaturesAgreeWithWhatTheBindingsRead) {
    for (int i = 0; i < KE_SCRIPT_COMMAND_COUNT; ++i) {
        const KeCommand& c = keScriptCommands()[i];
        const std::string kinds = keSignatureKinds(c.signature);
        // An empty signature means a command with no parameters, for which empty kinds is correct.
        // A non-empty signature that yields "" is one the parser could not read.
        if (*c.signature) {
            EXPECT_FALSE(kinds.empty()) << c.name << ": cannot read \"" << c.signature << "\"";
        }
        // A null `kinds` means the row declares nothing to compare, so only the parse check above
        // applies.
        if (c.kinds) {
            EXPECT_EQ(kinds, c.kinds) << c.name;
        }
        const std::string result = c.result;
        EXPECT_TRUE(result == "none" || result == "boolean" || result == "integer" || result == "number" ||
                    result == "string")
            << c.name;
    }
    // The parser itself.
    EXPECT_EQ(keSignatureKinds("a: integer, [b: boolean = true], c: {number}, d: any..."), "ib?uv");
    // An unknown type name or a parameter without a type also yields "". That is the same result
    // as an unreadable signature, which is why the loop treats empty kinds from a non-empty
    // signature as an error.
    EXPECT_EQ(keSignatureKinds("a: float"), "");
    EXPECT_EQ(keSignatureKinds("a"), "");
}

TEST(CommandTable, CommittedReferenceIsWhatTheTablePrints) {
    // Binary mode keeps line endings as they are, so the comparison below is byte for byte. A
    // missing file stops the test with the command that regenerates it.
    std::ifstream in(KOLM_SOURCE_DIR "/docs/script-commands.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/script-commands.md is missing: kolm-commands --markdown > docs/script-commands.md";
    std::stringstream committed;
    committed << in.rdbuf();
    EXPECT_TRUE(committed.str() == keCommandReference(true))
        << "docs/script-commands.md differs from the table: kolm-commands --markdown > docs/script-commands.md";
}

// `rawequal` compares function identity without metamethods. It proves that commands sharing a
// binding are one Lua function, not two wrappers around the same C code.
TEST_F(Lua, KeIsAModuleAndSharedBindingsAreOneFunction) {
    EXPECT_EQ(run("assert(package.loaded.ke == ke); assert(require('ke') == ke)"), "");
    for (const char* pair : {"SetCameraRotationXYZ,SetCameraRotationZYX", "SetLightRotationXYZ,SetLightRotationZYX",
                             "SetLightRotationXYZ,SetObjectRotationXYZ", "SetLightRotationXYZ,SetObjectRotationZYX",
                             "CloneObject,InstanceObject"}) {
        std::string p = pair;
        // Splits "A,B" at the comma; every pair literal here holds exactly one comma.
        const std::string a = p.substr(0, p.find(',')), b = p.substr(p.find(',') + 1);
        // Commands not available yet are closures of their own names until their family lands.
        if (find(a.c_str())->state == KeCommandState::Unavailable) continue;
        // Only the first name's state is checked, so each pair is listed with an available command
        // in front.
        EXPECT_EQ(run("assert(rawequal(ke." + a + ", ke." + b + "))"), "") << pair;
    }
    // These pairs must stay distinct functions even though they are related by name.
    for (const char* pair : {"PositionObject,RotateObject", "SetObjectCollisionOn,SetObjectCollisionOff"})
        EXPECT_EQ(run(std::string("assert(not rawequal(ke.") + pair + "))"), "") << pair;
    // The file requester needs no engine; an automated run's is cancelled at once (nil).
    setenv("CI", "true", 1);
    // `pcall` turns a raised error into ok=false, and `assert` then reports the message it got
    // back in `e`.
    EXPECT_EQ(run("local ok, e = pcall(ke.FileRequester, 'Pick'); assert(ok and e == nil, e)"), "");
}

TEST_F(Lua, EveryEngineCommandNeedsSetupFirst) {
    for (int i = 0; i < KE_SCRIPT_COMMAND_COUNT; ++i) {
        const KeCommand& c = keScriptCommands()[i];
        if (!c.needsSetup) continue;
        // The calls pass no arguments, yet the expected message is the Setup one, not an argument
        // error. So for every such command, the Setup check must come before any argument is read.
        EXPECT_EQ(run(std::string("ke.") + c.name + "()"), std::string("t:1: calling '") + c.name + "' without Setup first");
    }
    // Called under another name, the message names what Lua calls it.
    EXPECT_EQ(run("local load = ke.LoadObject; load('a.x', 1)"), "t:1: calling 'load' without Setup first");
    // `Term` without a prior `Setup` must not raise, and must leave the state not set up.
    EXPECT_EQ(run("assert(ke.IsSetup() == false); ke.Term(); assert(ke.IsSetup() == false)"), "");
}

// A table of scripts and exact messages. 4294967297 is 2^32+1, which truncated to 32 bits would be
// 1, and -2147483649 is one below the smallest 32-bit integer. Both must be rejected, not wrapped;
// 0/0 is NaN and is rejected the same way.
TEST_F(Lua, ArgumentErrors) {
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"ke.Setup(800, 600, 32, 1)", "t:1: bad argument #4 to 'Setup' (boolean expected, got number)"},
        {"ke.Setup('wide')", "t:1: bad argument #1 to 'Setup' (number expected, got string)"},
        // 64-bit integers never wrap to a valid ID.
        {"ke.Setup(4294967297)", "t:1: bad argument #1 to 'Setup' (integer out of range)"},
        {"ke.Setup(-2147483649)", "t:1: bad argument #1 to 'Setup' (integer out of range)"},
        {"ke.Setup(0/0)", "t:1: bad argument #1 to 'Setup' (integer out of range)"},
        // Method syntax hands the table as the first argument: an ordinary argument error.
        {"ke:Setup(800)", "t:1: calling 'Setup' on bad self (number expected, got table)"},
        {"ke.ScreenModeOption({})", "t:1: bad argument #1 to 'ScreenModeOption' (string expected, got table)"},
        // Without the application, the dialog commands are not there.
        {"ke.ScreenModeDialog()", "t:1: bad argument #-1 to 'ScreenModeDialog' ('ScreenModeDialog' is not available in this build)"},
        {"ke.FileRequester({})", "t:1: bad argument #1 to 'FileRequester' (string expected, got table)"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.code), c.message) << c.code;
    // A `Setup` that fails on its fourth argument must leave nothing set up behind it.
    EXPECT_EQ(run("assert(not pcall(ke.Setup, 1, 2, 3, 1)); assert(ke.IsSetup() == false)"), "");
}

TEST_F(Lua, MessageBoxJoinsItsArguments) {
    // Arguments are joined with single spaces after conversion, so 'a', 1, true gives "a 1 true";
    // nil shows as "nil".
    EXPECT_EQ(run("ke.MessageBox('a', 1, true)"), "");
    EXPECT_EQ(run("ke.MessageBox()"), "");
    EXPECT_EQ(run("ke.MessageBox(nil, 2.5)"), "");
    // The first argument alone fills the 1023 characters, so the 'tail' argument is lost entirely.
    EXPECT_EQ(run("ke.MessageBox(string.rep('x', 2000), 'tail')"), "");
    ASSERT_EQ(log.boxes.size(), 4u);
    EXPECT_EQ(log.boxes[0], "a 1 true");
    EXPECT_EQ(log.boxes[1], "");
    EXPECT_EQ(log.boxes[2], "nil 2.5");
    EXPECT_EQ(log.boxes[3], std::string(1023, 'x'));  // cut at the buffer, nothing written past it
    // Replacing the global `tostring` shows that the join calls it, and that a non-string result
    // raises an error.
    EXPECT_EQ(run("tostring = function() return {} end; ke.MessageBox('a')"),
              "t:1: 'tostring' must return a string to 'Text'");
    // The failed call showed no box, so the count is still the four from before.
    EXPECT_EQ(log.boxes.size(), 4u);
}

// Test commands over the array and number-list readers.
int floatList(lua_State* L) {
    float values[KE_SCRIPT_FLOAT_LIST_CAPACITY];
    // Values are read from argument 3 on; the first two arguments, 1 and 'c', are skipped. The
    // cases show that 16 values are accepted and 17 raise an error. Non-numbers such as 'x' or {}
    // still count, and a table read as the last entry gives 0.
    const int n = keScriptFloatList(L, 3, values);
    lua_pushinteger(L, n);
    // -1 stands for "no value" when nothing was read, which the empty case never inspects.
    lua_pushnumber(L, n > 0 ? values[n - 1] : -1);
    return 2;
}
int arrays(lua_State* L) {
    int indices[KE_SCRIPT_ARRAY_CAPACITY];
    float weights[KE_SCRIPT_ARRAY_CAPACITY];
    // Each reader returns its entry count. The cases show that 60 entries fit and 61 raise "Exceed
    // buffer capacity 61>60".
    const int n = keScriptIntArray(L, 1, indices, KE_SCRIPT_ARRAY_CAPACITY);
    const int m = keScriptNumberArray(L, 2, weights, KE_SCRIPT_ARRAY_CAPACITY);
    lua_pushinteger(L, n);
    lua_pushinteger(L, m);
    // Returning the last index read lets the script confirm that values arrive in array order: {4,
    // 5} gives 5.
    lua_pushinteger(L, n > 0 ? indices[n - 1] : -1);
    return 3;
}

TEST_F(Lua, NumberListsAndArrays) {
    // `lua_register` makes the two helpers plain globals, so their error messages name them as
    // 'FloatN' and 'Arrays'.
    lua_register(L, "FloatN", &floatList);
    lua_register(L, "Arrays", &arrays);
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"local n, last = FloatN(1, 'c', 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16); assert(n == 16 and last == 16)", ""},
        {"local n, last = FloatN(1, 'c', 'x', {}); assert(n == 2 and last == 0)", ""},
        {"local n = FloatN(1, 'c'); assert(n == 0)", ""},
        {"FloatN(1, 'c', 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)",
         "t:1: bad argument #-1 to 'FloatN' (too much floats parameters)"},
        {"local n, m, last = Arrays({4, 5}, {0.5, 1}); assert(n == 2 and m == 2 and last == 5)", ""},
        {"local n, m = Arrays({}, {}); assert(n == 0 and m == 0)", ""},
        {"Arrays(3, {})", "t:1: bad argument #1 to 'Arrays' (table expected, got number)"},
        {"local t = {} for i = 1, 61 do t[i] = i end Arrays(t, {})", "t:1: Exceed buffer capacity 61>60"},
        {"local t = {} for i = 1, 60 do t[i] = i end local n = Arrays(t, {}) assert(n == 60)", ""},
        {"Arrays({1, 'two'}, {})",
         "t:1: invalid entry #2 in array argument #1 (expected number, got string)"},
        {"Arrays({1}, {0.5, true})", "t:1: invalid entry #2 in array argument #2 (expected number, got boolean)"},
        {"Arrays({4294967297}, {})", "t:1: invalid entry #1 in array argument #1 (integer out of range)"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.code), c.message) << c.code;
}

TEST(ScriptHost, MissingScriptPrintsLuasMessageAndFails) {
    kolmtest::LogCapture log;
    // Capture must start before the call, and `GetCapturedStdout` ends it, so the second call
    // below starts a new capture.
    testing::internal::CaptureStdout();
    const int status = keRunScript("/nonexistent-folder/missing.lua", false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(status, 0);
    // With false, the message names only the file, not its folder. With true, the call returns -1
    // and prints the full path.
    EXPECT_EQ(out, "cannot open missing.lua: No such file or directory\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(keRunScript("/nonexistent-folder/missing.lua", true), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot load /nonexistent-folder/missing.lua\n");
    // Neither failure reached the log; both messages went to standard output only.
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
