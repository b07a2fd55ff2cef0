// Packages: the scramble, building scene, demo and shader packages into a copy of a small
// program (entry order, contents byte for byte, what a failure leaves), the package report, and
// extraction, hostile archives included.
#include "package/KePackage.h"
#include "package/KeZipReader.h"
#include "platform/KeExeResources.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/scratch_dir.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kolm {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first so fixtures can name nested paths directly. The temporary
// stream is flushed and closed at the end of the statement, so the file is complete before
// anything reads it.
void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string instead of
// an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Returns every file and folder below path, relative to it and sorted, so comparisons do not
// depend on directory iteration order. The error_code overload makes a missing folder give an
// empty list instead of throwing.
std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // Folders are listed as entries of their own: a tree holding Images/t.png yields both "Images"
    // and "Images/t.png".
    for (const auto& e : fs::recursive_directory_iterator(path, ec))
        names.push_back(fs::relative(e.path(), path).string());
    std::sort(names.begin(), names.end());
    return names;
}

// keScrambleWords must XOR only the whole 4-byte words with a repeating key, leave the trailing 0
// to 3 bytes as they are, and undo itself when applied twice.
TEST(PackageScramble, WholeWordsOnlyAndItsOwnInverse) {
    // The sizes cover empty input, input shorter than one word, exact multiples of four, and tails
    // of 1 and 3 bytes.
    for (size_t size : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 13u}) {
        SCOPED_TRACE(size);
        std::string bytes;
        // A varying byte pattern, so a key byte applied at the wrong position changes the result
        // and is caught.
        for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 37 + 1));
        std::string s = bytes;
        keScrambleWords(s.data(), s.size());
        for (size_t i = 0; i < size; ++i) {
            // The key byte for position i is byte i%4 of the constant, lowest byte first. Position
            // 5 therefore takes the same key byte as position 1.
            const unsigned key = (0x6B3D91A7u >> (8 * (i % 4))) & 0xFF;
            // size/4*4 is the length covered by whole words. For size 13 it is 12, so only byte 12
            // stays unchanged. For size 3 it is 0, so no byte changes.
            const unsigned expected = i < size / 4 * 4 ? (static_cast<unsigned char>(bytes[i]) ^ key)
                                                       : static_cast<unsigned char>(bytes[i]);
            EXPECT_EQ(static_cast<unsigned char>(s[i]), expected) << "byte " << i;
        }
        // XOR with the same key is its own inverse, so the second call must restore the original
        // bytes.
        keScrambleWords(s.data(), s.size());
        EXPECT_EQ(s, bytes);
    }
}

// A project folder: a small "program", an engine folder and a scene and demo beside it.
class PackageTest : public ::testing::Test {
protected:
    // Builds a fake engine and a scene beside it. The program is the ELF magic plus 300 filler
    // bytes, 304 in all. The engine also gets shader cache files, shader sources and textures. The
    // scene folder holds files that must be packed and files that must be left out.
    void SetUp() override {
        ASSERT_TRUE(dir.enter("/tmp/kolm-pkg-"));
        writeFile(dir / "engine/kolm", std::string("\x7f" "ELF", 4) + std::string(300, '\x02'));
        // The program is made executable so the scene test can check that the packaged copy keeps
        // mode 0755.
        ASSERT_EQ(chmod((dir / "engine/kolm").c_str(), 0755), 0);
        writeFile(dir / "engine/shadersCache/a.vso", "vso");
        writeFile(dir / "engine/shadersCache/a.vso.inf", "inf");
        writeFile(dir / "engine/shadersCache/a.pso", "pso");
        writeFile(dir / "engine/shaders/b.hlsl", std::string(5000, 'h'));
        writeFile(dir / "engine/shaders/b.h", "h");
        writeFile(dir / "engine/shadersHV/include/c.h", "hv");
        writeFile(dir / "engine/textures/n.dds", "dds");
        // readme.txt appears in no expected archive, while n.dds does: texture files are chosen by
        // their kind, not taken wholesale.
        writeFile(dir / "engine/textures/readme.txt", "not an image");

        writeFile(dir / "scene/my.kscn", "scene");
        writeFile(dir / "scene/b.x", "object b");
        writeFile(dir / "scene/a.x", "object a");
        writeFile(dir / "scene/a.kmorph", "morph");
        writeFile(dir / "scene/t.PNG", std::string(3001, 't'));  // odd size, capital extension
        // notes.txt and sub/deep.x are absent from every expected entry list. Only scene files of
        // packed kinds and the scene_backup folder go in; other subfolders do not.
        writeFile(dir / "scene/notes.txt", "left out");
        writeFile(dir / "scene/scene_backup/o.lwo", "lwo");
        writeFile(dir / "scene/scene_backup/s.lws", "lws");
        writeFile(dir / "scene/sub/deep.x", "not packed");

        // sources tells the builder which program to copy, where the engine folders are, and how
        // to read a demo description. readDemo is a plain function pointer, so tests swap in
        // capture-less lambdas.
        sources.executable = dir / "engine/kolm";
        sources.engineDir = dir / "engine";
        sources.readDemo = &PackageTest::readDemo;
    }

    // Static because readDemo cannot capture state. Each demo test assigns it before building, and
    // the value persists across tests in the same process.
    static KeDemoPackList s_demo;
    // Ignores the path: the list always comes from s_demo, and the read always succeeds.
    static bool readDemo(const char*, KeDemoPackList* list) {
        *list = s_demo;
        return true;
    }

    // The unscrambled archive of a package and its entry names.
    std::string archiveOf(const std::string& exe) {
        // keLoadPackage hands back the archive already unscrambled. A failure is a non-fatal
        // expectation, so the caller continues with an empty archive.
        std::string archive;
        EXPECT_EQ(keLoadPackage(exe.c_str(), &archive), 0);
        return archive;
    }
    // Entry names in archive order as KeZipReader reports them. That order is what several tests
    // compare against.
    static std::vector<std::string> names(const std::string& archive) {
        KeZipReader zip;
        std::string error;
        EXPECT_TRUE(zip.open(archive.data(), archive.size(), &error)) << error;
        std::vector<std::string> out;
        for (const KeZipEntry& e : zip.entries()) out.push_back(e.name);
        return out;
    }

    ScratchDir dir;
    KePackageSources sources;
    // log.text gathers what the package code logged since the last clear(). Tests search it for
    // expected messages.
    kolmtest::LogCapture log;
};
// Out-of-class definition of the static demo list shared by every PackageTest.
KeDemoPackList PackageTest::s_demo;

TEST_F(PackageTest, SceneRoundTripByteForByte) {
    const std::string out = dir / "dist/scene";
    fs::create_directories(dir / "dist");
    // false selects the embedded form: the archive becomes a resource appended to the program
    // copy. true, in the next test, writes a separate .dat file instead.
    ASSERT_EQ(keBuildPackage(out.c_str(), (dir / "scene/my.kscn").c_str(), false, sources), 0) << log.text;

    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // The copy keeps the program's permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The first 304 bytes are the original program unchanged; the package resource follows them.
    EXPECT_EQ(readFile(out).substr(0, 304), readFile(dir / "engine/kolm"));
    // The output folder holds only the package, so any temporary used while building has been
    // removed.
    EXPECT_EQ(listFolder(dir / "dist"), std::vector<std::string>{"scene"}) << "no temporary file is left";

    const std::string archive = archiveOf(out);
    // The expected order is fixed. It runs scene objects, then morphs, then images, then the scene
    // renamed to kolm.kscn, then scene_backup, then the engine folders. a.x precedes b.x although
    // b.x was written first. The shader cache goes .vso, .pso, then .vso.inf, grouped by extension
    // rather than name.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a.x", "scene/a.x"},
        {"b.x", "scene/b.x"},
        {"a.kmorph", "scene/a.kmorph"},
        {"t.PNG", "scene/t.PNG"},
        {"kolm.kscn", "scene/my.kscn"},
        {"scene_backup/o.lwo", "scene/scene_backup/o.lwo"},
        {"scene_backup/s.lws", "scene/scene_backup/s.lws"},
        {"shadersCache/a.vso", "engine/shadersCache/a.vso"},
        {"shadersCache/a.pso", "engine/shadersCache/a.pso"},
        {"shadersCache/a.vso.inf", "engine/shadersCache/a.vso.inf"},
        {"shaders/b.hlsl", "engine/shaders/b.hlsl"},
        {"shaders/b.h", "engine/shaders/b.h"},
        {"shadersHV/include/c.h", "engine/shadersHV/include/c.h"},
        {"textures/n.dds", "engine/textures/n.dds"},
    };
    KeZipReader zip;
    std::string error;
    ASSERT_TRUE(zip.open(archive.data(), archive.size(), &error)) << error;
    // The count is checked before indexing, so a missing entry fails with the full name list
    // instead of reading past the end.
    ASSERT_EQ(zip.entries().size(), expected.size()) << ::testing::PrintToString(names(archive));
    zip_t* raw = nullptr;
    // The same bytes are opened again with libzip itself to read each entry's compression method.
    // Flags 0 mean libzip only borrows the buffer, and archive outlives raw until zip_discard.
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, nullptr);
    raw = zip_open_from_source(src, ZIP_RDONLY, nullptr);
    ASSERT_NE(raw, nullptr);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(zip.entries()[i].name, expected[i].first);
        std::string bytes;
        // KE_PACKAGE_MAX_ENTRY is passed as the largest entry size the reader will accept.
        ASSERT_TRUE(zip.read(i, &bytes, KE_PACKAGE_MAX_ENTRY, &error)) << error;
        EXPECT_EQ(bytes, readFile(dir / expected[i].second));
        zip_stat_t zs;
        ASSERT_EQ(zip_stat_index(raw, i, 0, &zs), 0);
        // Every entry must be deflated, the odd-sized image included.
        EXPECT_EQ(zs.comp_method, ZIP_CM_DEFLATE);
    }
    // zip_discard closes the archive without writing anything back into the buffer.
    zip_discard(raw);

    // The resource is the archive scrambled: its odd tail stays as it is.
    std::string stored;
    // The raw resource 500 is read here, still scrambled, to compare it with the unscrambled
    // archive.
    ASSERT_EQ(keReadExeResource(out.c_str(), KE_RESOURCE_PACKAGE, &stored, nullptr), KeResourceStatus::Ok);
    ASSERT_EQ(stored.size(), archive.size());
    // The first whole word differs, which shows the stored bytes are scrambled.
    EXPECT_NE(stored.substr(0, 4), archive.substr(0, 4));
    // Only the tail past the last whole word matches. For an archive of 1001 bytes that is byte
    // 1000 alone.
    EXPECT_EQ(stored.substr(stored.size() / 4 * 4), archive.substr(archive.size() / 4 * 4));
    EXPECT_TRUE(keIsPackagedExecutable(out.c_str()));
    // The plain program carries no package, so it is not reported as packaged.
    EXPECT_FALSE(keIsPackagedExecutable(sources.executable.c_str()));

    log.clear();
    EXPECT_EQ(kePackageInfo(out.c_str()), 0) << log.text;
    // The report names the resource number and its exact size, lists entries by name, and ends
    // with a success line.
    EXPECT_TRUE(log.contains("Resource 500: " + std::to_string(archive.size()) + " bytes")) << log.text;
    EXPECT_TRUE(log.contains("shaders/b.hlsl")) << log.text;
    EXPECT_TRUE(log.contains("Package OK")) << log.text;
}

TEST_F(PackageTest, SideFileIsAPlainZipThatZipToolsOpen) {
    const std::string out = dir / "dist/scene.bin";
    fs::create_directories(dir / "dist");
    // With the side-file flag the archive goes to a file named after the output with ".dat" in
    // place of its extension. The scene.bin output therefore gets scene.dat.
    ASSERT_EQ(keBuildPackage(out.c_str(), (dir / "scene/my.kscn").c_str(), true, sources), 0) << log.text;
    EXPECT_EQ(listFolder(dir / "dist"), (std::vector<std::string>{"scene.bin", "scene.dat"}));
    // The program copy stays byte-identical to the original, yet it is still detected as packaged.
    EXPECT_EQ(readFile(out), readFile(dir / "engine/kolm")) << "the side-file form adds no resource";
    EXPECT_TRUE(keIsPackagedExecutable(out.c_str()));
    const std::string archive = readFile(dir / "dist/scene.dat");
    // The side file is not scrambled: it starts with the zip local-header signature.
    EXPECT_EQ(archive.substr(0, 4), std::string("PK\x03\x04", 4));
    // Index 4 is the renamed scene file, matching the order of the embedded form.
    EXPECT_EQ(names(archive).at(4), "kolm.kscn");
    EXPECT_EQ(kePackageInfo((dir / "dist/scene.dat").c_str()), 0) << log.text;

    // An external zip tool confirms the file is an ordinary archive. The check is skipped when the
    // tool is absent; "cat 4" prints entry 4.
    if (std::system("command -v ziptool >/dev/null 2>&1") != 0) GTEST_SKIP() << "ziptool is not installed";
    const std::string cmd = "ziptool " + dir / "dist/scene.dat" + " cat 4 > " + dir / "cat.out";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readFile(dir / "cat.out"), "scene");
}

TEST_F(PackageTest, DemoEntriesComeInTheirOrderAndSharedFoldersOnce) {
    writeFile(dir / "demo/show.demo.ini", "[setup]\n");
    writeFile(dir / "demo/part1/p.x", "p");
    writeFile(dir / "demo/part1/p.lws.ini.bin", "bin");
    writeFile(dir / "demo/part1/cam.fx", "fx");
    writeFile(dir / "demo/part1/inc.h", "inc");
    writeFile(dir / "demo/part2/q.kolm", "q");
    writeFile(dir / "demo/fx/post.hlsl", "post");
    writeFile(dir / "demo/music/song.mp3", "mp3");
    writeFile(dir / "demo/loading.png", "png");
    writeFile(dir / "loading.png", "found here");  // the file layer looks in the current folder
    writeFile(dir / "demo/r.x", "root");
    // Folders repeat in other spellings; the shader folder is also a part's folder.
    s_demo = KeDemoPackList{{"part1", "PART1", "part2", "part1\\", ".", "", "./", "fx"}, "fx", "music"};

    const std::string out = dir / "demo.run";
    ASSERT_EQ(keBuildPackage(out.c_str(), (dir / "demo/show.demo.ini").c_str(), false, sources), 0) << log.text;
    EXPECT_FALSE(log.contains("ERROR")) << log.text;
    // The description file is packed under the fixed name kolm.demo.ini. It comes after the shader
    // folder and before the music folder.
    const std::vector<std::string> got = names(archiveOf(out));
    const std::vector<std::string> head = {"part1/p.x",     "part1/p.lws.ini.bin", "part1/cam.fx", "part1/inc.h",
                                           "part2/q.kolm",  "r.x",
                                           "loading.png",  // an image of the root folder: packed once
                                           "fx/post.hlsl",  "kolm.demo.ini",       "music/song.mp3",
                                           "shadersCache/a.vso"};
    // Only the leading demo entries are compared. The engine entries after them are checked by the
    // scene test.
    ASSERT_GE(got.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + head.size()), head);
}

TEST_F(PackageTest, AFailedBuildLeavesNothingAndKeepsAnExistingOutput) {
    fs::create_directories(dir / "dist");
    const std::string out = dir / "dist/demo";
    writeFile(out, "previous build");
    writeFile(dir / "demo/show.demo.ini", "[setup]\n");

    s_demo = KeDemoPackList{};
    // 256 distinct folders is one past what the builder accepts.
    for (int i = 0; i < 256; ++i) s_demo.directories.push_back("f" + std::to_string(i));
    EXPECT_EQ(keBuildPackage(out.c_str(), (dir / "demo/show.demo.ini").c_str(), false, sources), -1);
    EXPECT_TRUE(log.contains("Reached max directories\n")) << log.text;
    // 255 distinct folders is accepted. "F0" differs from "f0" only in case, so it counts as a
    // repeat, not a 256th folder.
    s_demo.directories.pop_back();  // 255 distinct folders (and a repeat) are fine
    s_demo.directories.push_back("F0");
    // This build goes to dir/ok, outside dist, so the final listing of dist still shows only the
    // old output.
    EXPECT_EQ(keBuildPackage((dir / "ok").c_str(), (dir / "demo/show.demo.ini").c_str(), true, sources), 0)
        << log.text;

    // A demo reader that fails must abort the build with an ini error.
    sources.readDemo = [](const char*, KeDemoPackList*) { return false; };
    EXPECT_EQ(keBuildPackage(out.c_str(), (dir / "demo/show.demo.ini").c_str(), true, sources), -1);
    EXPECT_TRUE(log.contains("Failed to load ini file")) << log.text;

    // A missing program makes the copy step fail.
    sources.executable = dir / "missing";
    EXPECT_EQ(keBuildPackage(out.c_str(), (dir / "scene/my.kscn").c_str(), false, sources), -1);
    EXPECT_TRUE(log.contains("Failed to copy")) << log.text;

    // After three failed builds, dist still holds only the earlier output, with its old contents.
    EXPECT_EQ(listFolder(dir / "dist"), std::vector<std::string>{"demo"});
    EXPECT_EQ(readFile(out), "previous build");
}

TEST_F(PackageTest, MissingOutputFoldersAreMadeAndTakenAwayAgainWhenTheBuildFails) {
    // Neither fresh nor fresh/dist exists yet; the build creates both.
    const std::string out = dir / "fresh/dist/scene";
    ASSERT_EQ(keBuildPackage(out.c_str(), (dir / "scene/my.kscn").c_str(), false, sources), 0) << log.text;
    EXPECT_EQ(listFolder(dir / "fresh/dist"), std::vector<std::string>{"scene"});
    EXPECT_TRUE(keIsPackagedExecutable(out.c_str()));

    fs::create_directories(dir / "kept");
    sources.executable = dir / "missing";
    // kept exists, but new and new/deeper do not. The failing build must remove the two it made
    // and leave kept empty.
    EXPECT_EQ(keBuildPackage((dir / "kept/new/deeper/scene").c_str(), (dir / "scene/my.kscn").c_str(), false, sources),
              -1);
    EXPECT_TRUE(log.contains("Failed to copy")) << log.text;
    EXPECT_TRUE(listFolder(dir / "kept").empty()) << "only the folders this build made go";
}

TEST_F(PackageTest, ShaderPackageCarriesShadersAndTexturesAsResource501) {
    const std::string out = dir / "rsc";
    // The shader package goes to a file with no program attached, as resource 501.
    ASSERT_EQ(keBuildShaderPackage(out.c_str(), sources), 0) << log.text;
    std::string archive;
    ASSERT_EQ(keReadExeResource(out.c_str(), KE_RESOURCE_SHADERS, &archive, nullptr), KeResourceStatus::Ok);
    // Resource 501 is scrambled the same way as the package resource, so the same call unscrambles
    // it.
    keScrambleWords(archive.data(), archive.size());
    // Only shader sources, the shadersHV tree and images are included. The shader cache and
    // readme.txt are not.
    EXPECT_EQ(names(archive), (std::vector<std::string>{"shaders/b.hlsl", "shaders/b.h", "shadersHV/include/c.h",
                                                        "textures/n.dds"}));
    // A shader resource alone does not mark a file as a packaged program.
    EXPECT_FALSE(keIsPackagedExecutable(out.c_str()));
}

// An archive made in memory from (name, bytes) pairs; a name ending in "@" is stored as a link.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty memory source receives the archive. zip_source_keep keeps it alive after zip_close,
    // which writes the finished archive into it.
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_source_keep(mem);
    zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &ze);
    for (const auto& [name, bytes] : entries) {
        const bool link = !name.empty() && name.back() == '@';
        const std::string n = link ? name.substr(0, name.size() - 1) : name;
        // The buffer is only borrowed (freep 0), so entries must outlive zip_close. It does, since
        // zip_close runs before returning.
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        // Names beyond ASCII are flagged as UTF-8, as other tools write them.
        const bool utf8 = std::any_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        const zip_int64_t i = zip_file_add(z, n.c_str(), s, utf8 ? ZIP_FL_ENC_UTF_8 : 0);
        // Each entry is stored uncompressed so tests can find its bytes with find() and damage
        // them.
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);  // bytes stay findable
        // The upper 16 bits of the external attributes hold a Unix mode. 0120777 marks a symbolic
        // link with all permissions, and the entry's bytes are the link target.
        if (link) zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    zip_close(z);
    // The source is reopened after zip_close to read the finished archive back into a string.
    zip_source_open(mem);
    zip_source_seek(mem, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(mem);
    zip_source_seek(mem, 0, SEEK_SET);
    std::string out(static_cast<size_t>(size), '\0');
    zip_source_read(mem, out.data(), size);
    zip_source_close(mem);
    zip_source_free(mem);
    zip_error_fini(&ze);
    return out;
}

TEST_F(PackageTest, ExtractionSortsAPackagedSceneIntoItsFolders) {
    const std::string zip = makeZip({{"a.x", "x"},
                                     {"t.png", "png"},
                                     {"kolm.kscn", "scene"},
                                     {"noext", "n"},
                                     {"shaders/b.hlsl", "h"},
                                     {"scene_backup/o.lwo", "lwo"},
                                     {"scene_backup/s.lws", "lws"},
                                     {"scene_backup/x.txt", "skipped"}});
    // Extraction writes into dir/ExeExtract. Images go to Images, and the scene_backup .lwo and
    // .lws files go to Objects and Scenes. a.x, noext, kolm.kscn, shaders/b.hlsl and
    // scene_backup/x.txt are not written.
    ASSERT_EQ(keExtractPackage(zip.data(), zip.size(), dir.path.c_str()), 0) << log.text;
    EXPECT_EQ(listFolder(dir / "ExeExtract"),
              (std::vector<std::string>{"Images", "Images/t.png", "Objects", "Objects/o.lwo", "Scenes",
                                        "Scenes/s.lws"}));
    EXPECT_EQ(readFile(dir / "ExeExtract/Objects/o.lwo"), "lwo");
    // Each extracted file is logged with its full target path.
    EXPECT_TRUE(log.contains("Extract File '" + dir / "ExeExtract/Images/t.png" + "'\n")) << log.text;
}

TEST_F(PackageTest, ExtractionRefusesDemosAndHostileArchivesWritingNothing) {
    const std::pair<std::string, std::string> scene = {"kolm.kscn", "s"}, backup = {"scene_backup/o.lwo", "o"};
    struct Case {
        const char* name;
        std::string archive;
        const char* message;  // nullptr: refused without a message
    };
    // The bomb archive is otherwise valid; only the declared size of big.png is then rewritten.
    std::string bomb = makeZip({scene, backup, {"big.png", std::string(4096, 'z')}});
    // The uncompressed size of "big.png" claims 4 GiB - 1 in its local and central headers.
    for (size_t at = 0; (at = bomb.find("big.png", at)) != std::string::npos; at += 7) {
        // A central header has 46 fixed bytes before the name, so its signature sits 46 bytes
        // before it.
        const bool central = bomb.compare(at - 46, 4, "PK\x01\x02", 4) == 0;
        // The uncompressed-size field is at offset 24 of a central header and offset 22 of a local
        // header, which has 30 fixed bytes.
        const size_t field = central ? at - 46 + 24 : at - 30 + 22;
        std::memset(&bomb[field], 0xFF, 4);
    }
    std::string crc = makeZip({scene, backup, {"t.png", "image bytes"}});
    // Flipping one bit of the stored bytes leaves the archive readable but breaks the entry's CRC.
    crc[crc.find("image bytes")] ^= 1;
    const Case cases[] = {
        {"a packaged demo", makeZip({scene, backup, {"kolm.demo.ini", "d"}}), "only packaged scenes can be extracted"},
        {"no scene_backup folder", makeZip({scene, {"t.png", "p"}}), "this package holds no scene"},
        {"two entries, one file", makeZip({scene, backup, {"scene_backup/old/o.lwo", "o2"}}),
         "'scene_backup/o.lwo' is extracted to the same file"},
        {"a later entry fails", makeZip({scene, backup, {"a.png", "a"}, {"../z.png", "z"}}), "Refused to extract '../z.png'"},
        {"not a zip", "PK\x03\x04 this is not an archive", "Failed to open archive"},
        {"climbing name", makeZip({scene, backup, {"../evil.png", "e"}}), "Refused to extract '../evil.png'"},
        {"hidden climb", makeZip({scene, {"scene_backup/../../evil.lwo", "e"}}), "Refused to extract"},
        {"absolute name", makeZip({scene, backup, {"/tmp/evil.png", "e"}}), "Refused to extract '/tmp/evil.png'"},
        {"link entry", makeZip({scene, backup, {"link.png@", "/etc/passwd"}}), "it is a link"},
        {"size bomb", bomb, "Failed to "},
        {"bad crc", crc, "Failed to extract file t.png"},
    };
    const std::string target = dir / "target";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::error_code ec;
        fs::remove_all(target, ec);
        fs::create_directories(target);
        // Every case must fail, and the target is emptied before each one so cases do not affect
        // each other.
        EXPECT_EQ(keExtractPackage(c.archive.data(), c.archive.size(), target.c_str()), -1);
        if (c.message) {
            EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
        }
        // Folders may remain after a refusal, but no file of any kind may.
        for (const std::string& f : listFolder(target)) EXPECT_TRUE(fs::is_directory(target + "/" + f)) << f;
    }

    // A link named like a target folder or file is never followed.
    fs::remove_all(target);
    fs::create_directories(target);
    fs::create_directories(dir / "elsewhere");
    // ExeExtract is a link to a folder outside the target. Extraction must refuse to create its
    // folders through it rather than write into elsewhere.
    fs::create_directory_symlink(dir / "elsewhere", target + "/ExeExtract");
    const std::string ok = makeZip({scene, backup});
    EXPECT_EQ(keExtractPackage(ok.data(), ok.size(), target.c_str()), -1);
    EXPECT_TRUE(log.contains("Failed to create directory")) << log.text;
    // fs::remove deletes the link itself; the folder it pointed to stays.
    fs::remove(target + "/ExeExtract");
    // A link or a hard link where a file goes is replaced by a new file: what it pointed at
    // stays as it was.
    fs::create_directories(target + "/ExeExtract/Objects");
    // A dangling link to a file that does not exist yet. If extraction followed it, victim would
    // be created.
    fs::create_symlink(dir / "elsewhere/victim", target + "/ExeExtract/Objects/o.lwo");
    writeFile(dir / "elsewhere/precious.lws", "keep me");
    fs::create_directories(target + "/ExeExtract/Scenes");
    // A hard link shares its contents with precious.lws. Writing s.lws in place would change that
    // file, so the entry must replace the link.
    fs::create_hard_link(dir / "elsewhere/precious.lws", target + "/ExeExtract/Scenes/s.lws");
    // The second scene_backup/s.lws entry carries "new", which must end up in Scenes/s.lws.
    const std::string both = makeZip({scene, backup, {"scene_backup/s.lws", "new"}});
    EXPECT_EQ(keExtractPackage(both.data(), both.size(), target.c_str()), 0) << log.text;
    EXPECT_FALSE(fs::exists(dir / "elsewhere/victim"));
    EXPECT_EQ(readFile(dir / "elsewhere/precious.lws"), "keep me");
    EXPECT_EQ(readFile(target + "/ExeExtract/Objects/o.lwo"), "o");
    EXPECT_EQ(readFile(target + "/ExeExtract/Scenes/s.lws"), "new");
    EXPECT_FALSE(fs::is_symlink(target + "/ExeExtract/Objects/o.lwo"));
}

TEST_F(PackageTest, ExtractionChecksTheWholeSizeFirstAndPrintsNamesEscaped) {
    const std::pair<std::string, std::string> scene = {"kolm.kscn", "s"}, backup = {"scene_backup/o.lwo", "o"};
    // Each entry is small; together they pass the cap: nothing is written.
    const std::string many = makeZip({scene, backup, {"a.png", std::string(1000, 'a')}, {"b.png", std::string(1000, 'b')},
                                      {"c.png", std::string(1000, 'c')}});
    const std::string target = dir / "target";
    fs::create_directories(target);
    // The fourth argument is the byte limit for the whole extraction.
    EXPECT_EQ(keExtractPackage(many.data(), many.size(), target.c_str(), 2500), -1);
    EXPECT_TRUE(log.contains("Refused to extract: the package unpacks to 3001 bytes (at most 2500)")) << log.text;
    EXPECT_FALSE(fs::exists(target + "/ExeExtract"));
    // 3001 against a limit of 3001 is accepted, so the limit is inclusive.
    EXPECT_EQ(keExtractPackage(many.data(), many.size(), target.c_str(), 3001), 0) << log.text;

    // A terminal control sequence in an entry name (CSI as UTF-8; libzip itself turns C0
    // controls into CP437 glyphs) or in a file name reaches the log as text.
    log.clear();
    const std::string esc = makeZip({scene, backup, {"\xc2\x9b" "31mred.png", "e"}});
    EXPECT_EQ(keExtractPackage(esc.data(), esc.size(), target.c_str()), 0) << log.text;
    // The raw bytes of the entry name appear in the log as \x escapes.
    EXPECT_TRUE(log.contains("\\xc2\\x9b31mred.png'")) << log.text;
    EXPECT_EQ(log.text.find("\xc2\x9b"), std::string::npos);
    // A file name carrying ESC and BEL bytes. The report must print the path escaped.
    const std::string named = dir / "esc\x1b]0;owned\x07.dat";
    writeFile(named, esc);
    log.clear();
    EXPECT_EQ(kePackageInfo(named.c_str()), 0) << log.text;
    // A bare zip carries no resource trailer, so the report says it has none and then lists the
    // archive's entries.
    EXPECT_TRUE(log.contains("esc\\x1b]0;owned\\x07.dat: no resources")) << log.text;
    EXPECT_TRUE(log.contains(" \\xc2\\x9b31mred.png")) << log.text;
    EXPECT_EQ(log.text.find('\x1b'), std::string::npos) << log.text;
}

TEST_F(PackageTest, AnOutputThatIsAnInputIsRefusedAndUserFilesAreNeverTemporaries) {
    writeFile(dir / "demo/show.demo.ini", "[setup]\n");
    writeFile(dir / "demo/x.dat", "[setup]\n");
    const std::string demo = dir / "demo/show.demo.ini";
    s_demo = KeDemoPackList{};
    struct Case {
        const char* what;
        std::string output;
        std::string source;
        bool sideFile;
        const char* message;
    };
    const Case cases[] = {
        {"-demoexe onto its demo", demo, demo, false, "it is the source"},
        {"-demodat whose side file is the source", dir / "demo/x", dir / "demo/x.dat", true, "it is the source"},
        {"-demodat onto the source", dir / "scene/my.kscn", dir / "scene/my.kscn", true, "it is the source"},
        {"onto the running program", sources.executable, demo, false, "it is the running program"},
        {"program and side file one file", dir / "out.dat", demo, true, "would be one file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // The source and the program are read before the attempt, so the refusal can be shown to
        // leave both untouched.
        const std::string before = readFile(c.source), program = readFile(sources.executable);
        EXPECT_EQ(keBuildPackage(c.output.c_str(), c.source.c_str(), c.sideFile, sources), -1);
        EXPECT_TRUE(log.contains(c.message)) << log.text;
        EXPECT_EQ(readFile(c.source), before);
        EXPECT_EQ(readFile(sources.executable), program);
    }

    // Files named like the old fixed temporaries are the user's: a build leaves them alone,
    // and leaves no temporary of its own behind, whether it succeeds or fails.
    fs::create_directories(dir / "dist");
    // Files with .tmp names beside the output belong to the user and must survive a build.
    writeFile(dir / "dist/out.tmp", "mine");
    writeFile(dir / "dist/out.dat.tmp", "mine too");
    // The embedded and side-file builds succeed, and then a failing side-file build runs against
    // the same output.
    ASSERT_EQ(keBuildPackage((dir / "dist/out").c_str(), demo.c_str(), false, sources), 0) << log.text;
    ASSERT_EQ(keBuildPackage((dir / "dist/out").c_str(), demo.c_str(), true, sources), 0) << log.text;
    sources.readDemo = [](const char*, KeDemoPackList*) { return false; };
    EXPECT_EQ(keBuildPackage((dir / "dist/out").c_str(), demo.c_str(), true, sources), -1);
    EXPECT_EQ(readFile(dir / "dist/out.tmp"), "mine");
    EXPECT_EQ(readFile(dir / "dist/out.dat.tmp"), "mine too");
    // Only out, its side file and the user's two files are left; no temporary remains.
    EXPECT_EQ(listFolder(dir / "dist"), (std::vector<std::string>{"out", "out.dat", "out.dat.tmp", "out.tmp"}));
    // The side file is readable like any new file, not private like a temporary.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "dist/out.dat").c_str(), &st), 0);
    // The side file gets the usual mode for a new file: with umask 022, 0666 & ~022 gives 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(PackageTest, ASignalDuringABuildTakesItsTemporariesAway) {
    writeFile(dir / "demo/show.demo.ini", "[setup]\n");
    fs::create_directories(dir / "dist");
    // The build runs in a child process so the signal ends only the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The demo is read once the temporaries exist: the build is killed half-way.
        sources.readDemo = [](const char*, KeDemoPackList*) {
            ::raise(SIGTERM);
            return true;
        };
        keBuildPackage((dir / "dist/out").c_str(), (dir / "demo/show.demo.ini").c_str(), false, sources);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must end by SIGTERM itself, not return normally after cleaning up.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // dist must be empty: the interrupted build leaves neither temporaries nor an output behind.
    EXPECT_TRUE(listFolder(dir / "dist").empty()) << ::testing::PrintToString(listFolder(dir / "dist"));
}

TEST_F(PackageTest, PackageReportFindsDamage) {
    std::string bad = makeZip({{"t.png", "image bytes"}});
    // One flipped bit makes the CRC check fail, and the report shows FAILED.
    bad[bad.find("image bytes")] ^= 1;
    writeFile(dir / "bad.dat", bad);
    EXPECT_EQ(kePackageInfo((dir / "bad.dat").c_str()), -1);
    EXPECT_TRUE(log.contains("FAILED")) << log.text;

    log.clear();
    // The file ends with the trailer magic, but the 16 bytes before it are all 0xFF in place of
    // size, id and version, so the report calls it damaged.
    writeFile(dir / "prog", "program" + std::string("junk") + std::string(16, '\xff') + "KOLMRSC1");
    EXPECT_EQ(kePackageInfo((dir / "prog").c_str()), -1);
    EXPECT_TRUE(log.contains("damaged")) << log.text;
    // A missing file also makes the report fail.
    EXPECT_EQ(kePackageInfo((dir / "nothing").c_str()), -1);
}

// What `--package-info` and the packaged start are handed: one row per input, the message it
// must give, and no hang or crash.
TEST_F(PackageTest, HostileFilesForThePackageReaders) {
    // A real program: its ELF headers say where the image ends.
    const std::string program = readFile(fs::exists("/usr/bin/true") ? "/usr/bin/true" : "/bin/true");
    ASSERT_FALSE(program.empty());
    const std::string zip = makeZip({{"t.png", "image"}});
    // The trailer is 24 bytes: an 8-byte size, a 4-byte resource id, a 4-byte version, and the
    // 8-byte magic. The fields are copied in host byte order.
    auto footer = [](uint64_t size, uint32_t id, uint32_t version) {
        std::string f(24, '\0');
        std::memcpy(&f[0], &size, 8);
        std::memcpy(&f[8], &id, 4);
        std::memcpy(&f[12], &version, 4);
        std::memcpy(&f[16], "KOLMRSC1", 8);
        return f;
    };
    // A fifo has no writer, so a reader that opened it blindly would block; the report must reject
    // it by type.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    struct Case {
        const char* what;
        std::string file;    // made from `bytes` unless it exists
        std::string bytes;
        const char* info;    // what the report says (it fails)
        bool damaged;        // as the program of a package
    };
    const Case cases[] = {
        {"a fifo", dir / "fifo", "", "it is not a regular file", false},
        {"a folder", dir / "folder", "", "it is a folder", false},
        {"not a zip, no trailer", dir / "plain", std::string(5000, 'p'), "is not a readable archive", false},
        {"size past the end", dir / "past", program + zip + footer(1 << 20, 500, 0), "claims 1048576 bytes", true},
        {"unknown footer", dir / "version", program + zip + footer(zip.size(), 500, 7), "unknown footer", true},
        {"cut trailer", dir / "cut", (program + zip + footer(zip.size(), 500, 0)).substr(0, program.size() + zip.size() + 10),
         "bytes after the program are no resource trailer", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!fs::exists(c.file)) writeFile(c.file, c.bytes);
        log.clear();
        EXPECT_EQ(kePackageInfo(c.file.c_str()), -1);
        EXPECT_TRUE(log.contains(c.info)) << log.text;
        std::string why;
        // A fifo, a folder or a plain non-archive is not a damaged package, just not a package.
        // Every file with a bad trailer after a real program is damaged.
        EXPECT_EQ(keIsDamagedPackage(c.file.c_str(), &why), c.damaged) << why;
    }
    std::string why;
    // A real program, a valid archive and a correct version-0 trailer make a sound package.
    writeFile(dir / "whole", program + zip + footer(zip.size(), 500, 0));
    EXPECT_FALSE(keIsDamagedPackage((dir / "whole").c_str(), &why)) << why;
    // The fake engine program carries no trailer at all and is not damaged.
    EXPECT_FALSE(keIsDamagedPackage(sources.executable.c_str(), &why)) << why;
}

}  // namespace
}  // namespace kolm
