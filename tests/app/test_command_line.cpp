/*
 * Checks the command-line parser on tables of argument lists. keParseCommandLine turns each list
 * into a KeCommandLine whose tool mode, file, option flags, screen, capture and error fields are
 * compared with the row. keEffectiveCaptureFps gives the capture rate the player uses, and
 * keUsageText is checked against the parser in both directions. keCaptureVideoContainer,
 * keIsExtractCommand and keRunModeFromFileName are checked on sample names. Table loops wrap each
 * row in SCOPED_TRACE so a failure names its row.
 */
#include "app/KeCommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace kolm;

namespace {

// One parse row: the arguments and every field expected back. A -1 screen value means that option
// was not given. unknown and help have defaults so most rows can leave them out.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    KeToolMode tool;
    std::string file;
    uint32_t flags;
    int frameStart;
    int width, height, windowed, windowX, windowY;
    std::string capture;
    float captureFps;  // as the demo player uses it
    std::string unknown = "";  // the argument named as no option
    bool help = false;
};

// Every row checks every field, so a row also shows that options it does not name left their
// fields at their defaults.
TEST(CommandLine, ArgumentsChooseToolModeOptionsAndScreen) {
    // The flags value when no option changes it, as the "plain file" row shows. The rows show that
    // -binary as the first argument adds 0x02 (0x23), and a -framestart whose value does not parse
    // still adds 0x08. The viewer-options row expects 0xDD, without def's 0x20 bit.
    const uint32_t def = 0x21;
    const ParseCase cases[] = {
        {"plain file", {"a.kscn"}, KeToolMode::None, "a.kscn", def, 0, -1, -1, -1, -1, -1, "", 30},
        {"binary first", {"-binary", "s.kscn"}, KeToolMode::Binary, "s.kscn", 0x23, 0, -1, -1, -1, -1, -1, "", 30},
        {"binary alone", {"-binary"}, KeToolMode::Binary, "", 0x23, 0, -1, -1, -1, -1, -1, "", 30},
        {"binary not first is no option", {"s.kscn", "-binary"}, KeToolMode::None, "s.kscn", def, 0, -1, -1, -1, -1, -1, "",
         30, "-binary"},
        {"demoexe with four args is not packing", {"-demoexe", "out", "a.demo.ini", "b"}, KeToolMode::None, "out", def, 0,
         -1, -1, -1, -1, -1, "", 30, "-demoexe"},
        {"two file names: first wins", {"one.x", "two.x"}, KeToolMode::None, "one.x", def, 0, -1, -1, -1, -1, -1, "", 30},
        {"viewer options", {"-paused", "-ride", "-nomusic", "-framestart", "120", "-syncupdate", "-noidleinactive", "s.kscn"},
         KeToolMode::None, "s.kscn", 0x01 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80, 120, -1, -1, -1, -1, -1, "", 30},
        {"framestart as last argument is skipped", {"s.kscn", "-framestart"}, KeToolMode::None, "s.kscn", def, 0, -1, -1, -1,
         -1, -1, "", 30},
        {"value taken even when it does not parse", {"-framestart", "abc", "s.kscn"}, KeToolMode::None, "s.kscn", def | 0x08,
         0, -1, -1, -1, -1, -1, "", 30},
        {"display and window", {"-display", "800x600", "-windowed", "1", "-windowpos", "10,20", "d.demo.ini"},
         KeToolMode::None, "d.demo.ini", def, 0, 800, 600, 1, 10, 20, "", 30},
        {"display without x", {"-display", "800,600", "d.demo.ini"}, KeToolMode::None, "d.demo.ini", def, 0, -1, -1, -1, -1,
         -1, "", 30},
        {"windowed 0", {"-windowed", "0", "d.demo.ini"}, KeToolMode::None, "d.demo.ini", def, 0, -1, -1, 0, -1, -1, "", 30},
        {"capture", {"-cap", "shot", "-capfps", "60", "d.demo.ini"}, KeToolMode::None, "d.demo.ini", def, 0, -1, -1, -1, -1,
         -1, "shot", 60},
        {"capfps 0 means 30", {"-cap", "shot", "-capfps", "0", "d.demo.ini"}, KeToolMode::None, "d.demo.ini", def, 0, -1, -1,
         -1, -1, -1, "shot", 30},
        {"-console is taken, a mistyped option is named", {"-console", "-capfsp", "60", "-whatever", "d.demo.ini"},
         KeToolMode::None, "60", def, 0, -1, -1, -1, -1, -1, "", 30, "-capfsp"},
        {"help anywhere", {"d.demo.ini", "--help"}, KeToolMode::None, "d.demo.ini", def, 0, -1, -1, -1, -1, -1, "", 30, "",
         true},
        {"h", {"-h"}, KeToolMode::None, "", def, 0, -1, -1, -1, -1, -1, "", 30, "", true},
    };
    // Rows where a value is missing or the mode is refused still expect def flags and -1 screen
    // fields, so a failed option leaves no partial effect.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KeCommandLine cl = keParseCommandLine(c.args);
        EXPECT_EQ(cl.tool, c.tool);
        EXPECT_EQ(cl.file, c.file);
        EXPECT_EQ(cl.options.flags, c.flags);
        EXPECT_EQ(cl.options.frameStart, c.frameStart);
        EXPECT_EQ(cl.screen.width, c.width);
        EXPECT_EQ(cl.screen.height, c.height);
        EXPECT_EQ(cl.screen.windowed, c.windowed);
        EXPECT_EQ(cl.screen.windowX, c.windowX);
        EXPECT_EQ(cl.screen.windowY, c.windowY);
        // No row passes -vsync, so it stays -1 throughout.
        EXPECT_EQ(cl.screen.vsync, -1);
        EXPECT_EQ(cl.captureBase, c.capture);
        // The effective rate is compared rather than the stored one: "-capfps 0" stores 0 but
        // captures at 30.
        EXPECT_FLOAT_EQ(keEffectiveCaptureFps(cl.captureFps), c.captureFps);
        EXPECT_EQ(cl.unknownOption, c.unknown);
        EXPECT_EQ(cl.help, c.help);
    }
}

// The usage text names every option the parser takes, and the parser takes every option the
// text names.
// Whether `text` names `word` as a whole word (not as the start of a longer one).
bool names(const std::string& text, const std::string& word) {
    // Each match is tried in turn, moving on by one character, so a later whole-word use still
    // counts after an earlier prefix match. Only the character after the match is tested, not the
    // one before.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        // A match that ends the text is treated as followed by a space, so it counts as a whole
        // word.
        const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
        // For example "-cap" inside "-capfps" is followed by 'f' and does not count, while "-cap "
        // does.
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '_' && next != '-') return true;
    }
    return false;
}

TEST(CommandLine, UsageTextAndParserAgree) {
    const std::string usage = keUsageText();
    for (const char* option : {"-framestart", "-paused", "-ride", "-rideopts", "-ridespeed", "-nomusic", "-syncupdate",
                               "-noidleinactive", "-display", "-windowed", "-windowpos", "-stereo", "-vsync", "-userlog",
                               "-cap", "-capfps", "-capfrom", "-capto", "-capwav", "-capformat", "-console", "--help", "-binary",
                               "-demoexe", "-demodat", "-exersc", "--package-info", "-extract", "KOLM_VIEWER_FRAMES",
                               "KOLM_VIEWER_MS", "KOLM_VIEWER_SCREENSHOT", "KOLM_FRAMES", "KOLM_SCREENSHOT", "CI"})
        EXPECT_TRUE(names(usage, option)) << option;
    // Every "-word" at the start of an option line is an option of the parser.
    size_t at = 0;
    // Option lines in the usage text start with a newline and two spaces before the dash. Moving
    // on by 3 leaves `at` on the dash, so the same line is not found again.
    while ((at = usage.find("\n  -", at)) != std::string::npos) {
        at += 3;
        // The option name ends at a space, comma or newline. If none follows, find_first_of gives
        // npos and substr runs to the end of the text.
        const std::string option = usage.substr(at, usage.find_first_of(" ,\n", at) - at);
        // "1" serves as the value for options that take one, and a file name is added. Only
        // unknownOption is checked, so the parser's handling of a stray "1" does not matter.
        const KeCommandLine cl = keParseCommandLine({option, "1", "x.kscn"});
        EXPECT_TRUE(cl.unknownOption.empty()) << option;
    }
}

// A capture rate must be finite and positive; anything else captures at 30 like 0 does.
TEST(CommandLine, CaptureRateFallsBackUnlessFiniteAndPositive) {
    // "1e40" is beyond float range, so it falls back to 30 along with NaN, infinities, negatives
    // and text.
    const struct {
        const char* value;
        float fps;
    } cases[] = {
        {"60", 60}, {"24.5", 24.5f}, {"0", 30},    {"-25", 30},  {"nan", 30},
        {"inf", 30}, {"-inf", 30},   {"1e40", 30}, {"abc", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const KeCommandLine cl = keParseCommandLine({"-cap", "shot", "-capfps", c.value, "d.demo.ini"});
        EXPECT_FLOAT_EQ(keEffectiveCaptureFps(cl.captureFps), c.fps);
    }
}

// Capture ranges and sound: "-capfrom N" and "-capto N" take a value, "-capwav" none; a value
// missing at the end is skipped like any option's.
TEST(CommandLine, CaptureRangeAndSound) {
    // The "-capto x" row expects 0, not -1: the value is consumed and stored even though it does
    // not parse.
    const struct {
        std::vector<std::string> args;
        int from, to;
        bool wav;
        std::string file;
    } cases[] = {
        {{"-cap", "f", "d.demo.ini"}, 0, -1, false, "d.demo.ini"},
        {{"-capfrom", "120", "-capto", "240", "-capwav", "d.demo.ini"}, 120, 240, true, "d.demo.ini"},
        {{"-capwav", "d.demo.ini", "-capfrom"}, 0, -1, true, "d.demo.ini"},
        {{"-capto", "x", "d.demo.ini"}, 0, 0, false, "d.demo.ini"},
    };
    // With no -capfrom the range starts at 0. With no -capto it is -1; the second row shows a set
    // -capto is stored as given.
    for (const auto& c : cases) {
        const KeCommandLine cl = keParseCommandLine(c.args);
        EXPECT_EQ(cl.captureFrom, c.from);
        EXPECT_EQ(cl.captureTo, c.to);
        EXPECT_EQ(cl.captureWav, c.wav);
        EXPECT_EQ(cl.file, c.file);
    }
}

// Capture options that cannot be carried out are usage errors (status 2) with a reason, never
// an empty capture; the values the player would use stay as they were read.
TEST(CommandLine, CaptureUsageErrors) {
    const struct {
        std::vector<std::string> args;
        // Only a substring of the reason is checked, so the rest of the message can be reworded
        // without breaking the test.
        const char* error;  // a piece of the reason, or null: usable
    } cases[] = {
        {{"-cap", "f", "-capfps", "24.5", "-capfrom", "10", "-capto", "20", "d.demo.ini"}, nullptr},
        {{"-cap", "f", "-capfps", "0", "-capformat", "png", "d.demo.ini"}, nullptr},
        {{"-cap", "f", "-capfps", "-25", "d.demo.ini"}, nullptr},
        {{"-cap", "out/show.mp4", "d.demo.ini"}, nullptr},
        {{"-cap", "f", "-capfps", "abc", "d.demo.ini"}, "-capfps needs a number of frames per second, not 'abc'"},
        {{"-cap", "f", "-capfps", "30fps", "d.demo.ini"}, "not '30fps'"},
        {{"-cap", "f", "-capfps", "nan", "d.demo.ini"}, "not 'nan'"},
        {{"-cap", "f", "-capfps", "1e40", "d.demo.ini"}, "not '1e40'"},
        {{"-cap", "f", "-capfrom", "x", "d.demo.ini"}, "-capfrom needs a frame number (0 or more), not 'x'"},
        {{"-cap", "f", "-capto", "-5", "d.demo.ini"}, "-capto needs a frame number"},
        {{"-cap", "f", "-capfrom", "300", "-capto", "150", "d.demo.ini"}, "-capto 150 is not after -capfrom 300"},
        {{"-cap", "f", "-capfrom", "150", "-capto", "150", "d.demo.ini"}, "the range holds no frame"},
        {{"-cap", "f", "-capformat", "jpg", "d.demo.ini"}, "-capformat is png or bmp, not 'jpg'"},
        {{"-cap", "v.MKV", "-capfrom", "30", "d.demo.ini"}, "cannot be captured into a video"},
    };
    for (const auto& c : cases) {
        std::string line;
        // The trace joins the arguments with spaces so a failing row can be read as a command
        // line.
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const KeCommandLine cl = keParseCommandLine(c.args);
        if (!c.error)
            EXPECT_EQ(cl.captureError, "");
        else
            EXPECT_NE(cl.captureError.find(c.error), std::string::npos) << cl.captureError;
    }
    // The container is the lower-cased extension of the last path component only. An extension on
    // a folder ("out.mp4/show") or no extension gives nullptr.
    EXPECT_STREQ(keCaptureVideoContainer("out/show.mp4"), ".mp4");
    EXPECT_STREQ(keCaptureVideoContainer("show.WebM"), ".webm");
    EXPECT_EQ(keCaptureVideoContainer("out.mp4/show"), nullptr);
    EXPECT_EQ(keCaptureVideoContainer("out/show"), nullptr);
}

// Tools are chosen only for an exact argument count: -demoexe and -demodat take three in all,
// -exersc two and -extract one. With one argument more, the first row table shows -demoexe is
// reported as an unknown option and the next argument becomes the file.
TEST(CommandLine, PackingToolsByArgumentCount) {
    KeCommandLine cl = keParseCommandLine({"-demoexe", "out", "a.demo.ini"});
    EXPECT_EQ(cl.tool, KeToolMode::DemoExe);
    EXPECT_EQ(cl.toolOutput, "out");
    EXPECT_EQ(cl.toolSource, "a.demo.ini");
    EXPECT_EQ(keParseCommandLine({"-demodat", "o", "s.kscn"}).tool, KeToolMode::DemoDat);
    EXPECT_EQ(keParseCommandLine({"-exersc", "o"}).tool, KeToolMode::ExeRsc);
    EXPECT_EQ(keParseCommandLine({"-exersc", "o", "x"}).tool, KeToolMode::None);
    EXPECT_TRUE(keIsExtractCommand({"-extract"}));
    EXPECT_FALSE(keIsExtractCommand({"-extract", "more"}));
}

// ".demo.ini" and ".lws.ini" are matched anywhere in the name and case-sensitively, while the
// other extensions ignore case. Only the final extension counts for those, so "archive.x.gz" is
// unsupported.
TEST(CommandLine, RunModeFromFileName) {
    const struct {
        const char* name;
        KeRunMode mode;
    } cases[] = {
        {"intro.demo.ini", KeRunMode::Demo},
        {"dir.demo.ini/x.txt", KeRunMode::Demo},  // anywhere in the name
        {"scene.lws.ini", KeRunMode::SceneViewer},
        {"scene.lws.ini.bin", KeRunMode::SceneViewer},
        {"SCENE.LWS.INI", KeRunMode::Unsupported},  // that test is case-sensitive
        {"a.KSCN", KeRunMode::SceneViewer},
        {"a.kolm", KeRunMode::SceneViewer},
        {"ship.X", KeRunMode::ObjectViewer},
        {"ship.lwo", KeRunMode::ObjectViewer},
        {"ship.Obj", KeRunMode::ObjectViewer},
        {"run.lua", KeRunMode::Script},
        {"run.KLUA", KeRunMode::Script},
        {"notes.txt", KeRunMode::Unsupported},
        {"README", KeRunMode::Unsupported},
        {"archive.x.gz", KeRunMode::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keRunModeFromFileName(c.name), c.mode);
    }
}

}  // namespace
