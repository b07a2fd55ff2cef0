// kolm-kf, run as users run it: exit codes and exact output on hand-written documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// status is the exit code, or -1 when popen fails or the tool did not exit normally; out holds
// standard output and error together.
struct ToolRun {
    int status;
    std::string out;
};

ToolRun tool(const std::string& args) {
    // The shell parses the line, and 2>&1 sends error messages into out, so tests compare the
    // exact combined text.
    const std::string cmd = std::string(KOLM_KF_TOOL) + " " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    // A tool killed by a signal reports -1, which matches no expected code.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Ends in a slash, so fixture names are appended directly.
const std::string kData = std::string(KOLM_TEST_DATA_DIR) + "/kf/";

// get prints the type, the item count and the values; FP prints 29.9699993, so floats come out
// with nine significant digits. An FP_C channel prints one value per sample, and an array prints
// one line per element. A missing path, or one that runs through a value, exits 1.
TEST(KfToolTest, GetPrintsTypeCountAndValues) {
    const std::string scene = kData + "scene.lws.ini";
    struct {
        const char* path;
        int status;
        const char* out;
    } cases[] = {
        {"Scene/FirstFrame", 0, "I4 1 0\n"},
        {"Scene/FramesPerSecond", 0, "FP 1 29.9699993\n"},
        {"Scene/Name", 0, "STR 11 Hello world\n"},
        {"Scene/Flags", 0, "U4 3 1 4294967295 7\n"},
        {"Scene/Object/Visibility", 0, "FP_C 5 1.5 1.5 1.5 4 5\n"},
        {"Scene/Object/Position", 0, "FP_C 3 0 1 2\nFP_C 3 5 5 5\nFP_C 2 -1 1\n"},
        {"Scene/Missing", 1, "kolm-kf: no value at Scene/Missing\n"},
        {"Scene/Name/Deeper", 1, "kolm-kf: no value at Scene/Name/Deeper\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolRun r = tool("get " + scene + " " + c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

// sample interpolates between neighbouring samples: Visibility at 2.5 lies halfway between 1.5 and
// 4, giving 2.75. Each Position element gives one component: at 1.5 element 0 gives 1.5, element 1
// gives 5 and element 2 stays at its last value, 1. A plain FP ignores the time.
TEST(KfToolTest, SampleInterpolates) {
    const std::string scene = kData + "scene.lws.ini";
    struct {
        const char* args;
        const char* out;
    } cases[] = {
        {"Scene/Object/Visibility 2.5", "2.75\n"},
        {"Scene/FramesPerSecond 9", "29.9699993\n"},
        {"Scene/Object/Position 1.5", "1.5 5 1\n"},
        {"Scene/Object/Size 0.5", "0.5 1\n"},
        {"Scene/Object/Heading 0 --hpb", "0 0.5 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = tool("sample " + scene + " " + c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

// A good document checks silently with exit 0, a fault prints its line and exits 1, and an unknown
// command exits 2.
TEST(KfToolTest, CheckAndConvertRoundTrip) {
    const std::string scene = kData + "scene.lws.ini";
    EXPECT_EQ(tool("check " + scene).status, 0);
    EXPECT_EQ(tool("check " + scene).out, "");
    const ToolRun bad = tool("check " + kData + "too_many_braces.kscn");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "line 4: too many }\n");

    // mkdtemp fills in the Xs in place, so the template must be a writable array.
    char dir[] = "/tmp/kolmkfXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string bin = std::string(dir) + "/scene.lws.ini.bin";
    const std::string txt = std::string(dir) + "/back.lws.ini";
    EXPECT_EQ(tool("convert " + scene + " " + bin).status, 0);
    EXPECT_EQ(tool("convert " + bin + " " + txt).status, 0);
    // Text to binary and back again: both files must answer get exactly as the source does.
    for (const std::string& f : {bin, txt}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(tool("get " + f + " Scene/Object/Position").out, "FP_C 3 0 1 2\nFP_C 3 5 5 5\nFP_C 2 -1 1\n");
        EXPECT_EQ(tool("get " + f + " Scene/Name").out, "STR 11 Hello world\n");
    }
    // A name with a blank (possible only in binary) cannot become text: clear message, exit 1.
    const ToolRun refused = tool("convert " + kData + "blank_name.kf.bin " + txt);
    EXPECT_EQ(refused.status, 1);
    // The message must name the offending name.
    EXPECT_NE(refused.out.find("a b"), std::string::npos) << refused.out;
    std::remove(bin.c_str());
    std::remove(txt.c_str());
    // rmdir removes only an empty folder, so the files are removed first.
    rmdir(dir);

    EXPECT_EQ(tool("--help").status, 0);
    EXPECT_EQ(tool("frobnicate").status, 2);
}

// Words the tool does not take are named; --help answers on standard output.
TEST(KfToolTest, CommandLineWordsItDoesNotTakeAreNamed) {
    const ToolRun help = tool("-h 2>/dev/null");
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 only checks that out starts with the usage line.
    EXPECT_EQ(help.out.rfind("usage: kolm-kf COMMAND", 0), 0u) << help.out;
    const struct {
        const char* args;
        const char* first;
    } cases[] = {
        {"frobnicate x", "kolm-kf: unknown command 'frobnicate'\n"},
        {"check --sceen x.kscn", "kolm-kf: unknown option '--sceen'\n"},
        {"get x.kscn", "kolm-kf: get needs more words after 'x.kscn'\n"},
        {"check a b", "kolm-kf: one word too many: 'b'\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        // Only the first line, newline included, is compared, so text after it may vary; with no
        // newline, npos + 1 wraps to 0 and the comparison gets an empty string.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.first) << c.args;
    }
}

// check --scene refuses what the scene loader refuses, with the loader's words; a document read
// only with a guess loads, with a warning; a missing or empty file says so.
TEST(KfToolTest, CheckSceneAgreesWithTheLoader) {
    char dir[] = "/tmp/kolmkfXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/s.kscn";
    // A minimal scene the loader takes; the cases below vary it.
    const std::string good = "{ Scene\n { SceneInfo\n  frameStep I4 1\n  framesPerSecond FP 25\n }\n}\n";
    const struct {
        std::string text;
        int status;
        std::string out;  // with FILE for the path
    } cases[] = {
        {good, 0, ""},
        {"{ Scene\n { SceneInfo\n  frameStep I4 1\n  framesPerSecond FP 0.5\n }\n}\n", 1,
         "ERROR : The scene 'FILE' cannot be loaded: framesPerSecond 0.5 is below 1\n"},
        {"{ Scene\n { SceneInfo\n  frameStep I4 1\n }\n}\n", 1,
         "ERROR : The scene 'FILE' cannot be loaded: SceneInfo has no framesPerSecond\n"},
        {"{ Scene\n { SceneInfo\n  frameStep I4 1\n  FramesPerSecond FP 25\n }\n}\n", 1,
         "ERROR : The scene 'FILE' cannot be loaded: SceneInfo has no framesPerSecond\n"},
        {"{ Other\n  x I4 1\n}\n", 1, "ERROR : The scene 'FILE' cannot be loaded: it has no group \"Scene\"\n"},
        {"{ Scene\n { SceneInfo\n  frameStep I4 1\n  framesPerSecond FP 25\n", 0,
         "WARN : line 4: 2 groups are still open at the end of the text; taken as closed\n"},
        {"{ Scene\n { SceneInfo\n  frameStep I4 zero\n  framesPerSecond FP 25\n }\n}\n", 1,
         "WARN : line 3: 'zero' is not a number; read as 0\n"
         "ERROR : The scene 'FILE' cannot be loaded: frameStep 0 is below 1\n"},
        {"", 1, "kolm-kf: cannot load FILE: it is empty\n"},
    };
    for (const auto& c : cases) {
        // Rewritten for each case; wb truncates whatever the last case left.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::fclose(f);
        std::string want = c.out;
        // Every FILE placeholder in the expectation becomes the real path.
        for (size_t at = want.find("FILE"); at != std::string::npos; at = want.find("FILE"))
            want.replace(at, 4, path);
        const ToolRun r = tool("check --scene " + path);
        EXPECT_EQ(r.status, c.status) << c.text;
        // The zero case shows the order: the document's warning comes first, then the scene
        // loader's error.
        EXPECT_EQ(r.out, want) << c.text;
    }
    // Without --scene only the document is checked.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("{ Other\n  x I4 1\n}\n", f);
    std::fclose(f);
    // The Other document has no Scene group but passes without --scene.
    EXPECT_EQ(tool("check " + path).status, 0);
    std::remove(path.c_str());
    const ToolRun missing = tool("check " + path);
    EXPECT_EQ(missing.status, 1);
    // A file that no longer exists gives the system's error text.
    EXPECT_EQ(missing.out, "kolm-kf: cannot load " + path + ": No such file or directory\n");
    rmdir(dir);
}

// What a user can name instead of a document, and outputs that must survive a conversion:
// a clear message and exit 1, never a hang, and nothing deleted that the tool did not make.
TEST(KfToolTest, HostileFilesAndOutputs) {
    const std::string scene = kData + "scene.lws.ini";
    char dir[] = "/tmp/kolmkfXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    // A fifo with no writer: check must answer at once that it is not a regular file rather than
    // block on it.
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    std::fclose(std::fopen((d + "/empty").c_str(), "wb"));
    ASSERT_EQ(mkdir((d + "/folder").c_str(), 0700), 0);
    struct {
        const char* file;
        const char* reason;
    } checks[] = {
        {"/fifo", "it is not a regular file"},
        {"/empty", "it is empty"},
        {"/folder", "it is a folder"},
        {"/missing", "No such file or directory"},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.file);
        const ToolRun r = tool("check " + d + c.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "kolm-kf: cannot load " + d + c.file + ": " + c.reason + "\n");
    }

    // IN = OUT: converted in place, whole.
    const std::string copy = d + "/copy.lws.ini";
    ASSERT_EQ(tool("convert " + scene + " " + copy).status, 0);
    ASSERT_EQ(chmod(copy.c_str(), 0640), 0);
    // IN and OUT name the same file; the result must be whole and keep mode 0640.
    EXPECT_EQ(tool("convert " + copy + " " + copy).status, 0);
    EXPECT_EQ(tool("get " + copy + " Scene/Name").out, "STR 11 Hello world\n");
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
    // A fifo without a reader and a folder as OUT: refused, and still there.
    EXPECT_EQ(tool("convert " + scene + " " + d + "/fifo").status, 1);
    EXPECT_EQ(tool("convert " + scene + " " + d + "/folder").status, 1);
    ASSERT_EQ(stat((d + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(stat((d + "/folder").c_str(), &st), 0);
    // No temporary is left behind.
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(d)) names += e.path().filename().string() + " ";
    // No entry containing '.copy' may remain after the in-place convert.
    EXPECT_EQ(names.find(".copy"), std::string::npos) << names;
    // Removes the fifo, the folder and the copy together with the temporary folder.
    std::filesystem::remove_all(d);
}

}  // namespace
