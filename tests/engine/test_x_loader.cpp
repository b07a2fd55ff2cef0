// The engine's `.x` loader on the null device: the shipped files against the library's own
// loader (vertex, index and joint counts, bounding boxes, an animated frame), the three
// encodings of one cube, original vertex indices and "MeshMaterialsUVs", vertices split
// between materials, animated frames that keep their own transform, and hostile files.
#include <gtest/gtest.h>

#include <irrlicht/irrlicht.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/KePtr.h"
#include "engine/CKeXMeshLoader.h"
#include "engine/IKeMeshBufferExt.h"
#include "engine/IKeSceneManager.h"
#include "support/scratch_dir.h"

using namespace irr;
using kolm::KePtr;

namespace {

const std::string kAssets = KOLM_SOURCE_DIR "/../shared/assets/x/";

// The library's log lines (the loader reports through the library's logger).
struct LibraryLog : IEventReceiver {
    std::vector<std::string> lines;
    // Only log-text events are recorded; returning true marks them handled, and returning false
    // for every other event leaves those to the device.
    bool OnEvent(const SEvent& event) override {
        if (event.EventType != EET_LOG_TEXT_EVENT) return false;
        lines.push_back(event.LogEvent.Text);
        return true;
    }
    // Substring search over each recorded line, so a message is found even when the loader adds
    // the file name, a line number or other text around it.
    bool mentions(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Joins the lines with newlines; the tests stream this into failing assertions so the failure
    // shows everything the loader said.
    std::string all() const {
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
};

// Binary `.x` tokens, for fixtures in that encoding.
struct BinaryX {
    // The bytes start with the 16-byte binary header (version 0303, format "bin", 32-bit floats),
    // so a fixture built on this needs only its tokens appended.
    std::string bytes = "xof 0303bin 0032";
    // Both helpers copy the host's bytes for the value, so the fixtures come out in the
    // little-endian order of the binary encoding only on a little-endian host.
    BinaryX& word(uint16_t w) { return raw(&w, 2); }
    BinaryX& dword(uint32_t d) { return raw(&d, 4); }
    BinaryX& raw(const void* p, size_t n) {
        bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    // A name token is word 1, the length as a dword, then the characters with no terminator;
    // name("Mesh") appends 2 + 4 + 4 = 10 bytes.
    BinaryX& name(const std::string& s) { return word(1).dword(uint32_t(s.size())).raw(s.data(), s.size()); }
    // A string token is word 2, the length, the characters, then the terminating token 0x14.
    BinaryX& string(const std::string& s) { return word(2).dword(uint32_t(s.size())).raw(s.data(), s.size()).word(0x14); }
    // An integer list is token 6, the count, then one dword per value; ints({1, 3, 0, 1, 2}) as a
    // Mesh's face list reads as one face of three corners 0, 1 and 2.
    BinaryX& ints(const std::vector<uint32_t>& v) {
        word(6).dword(uint32_t(v.size()));
        for (uint32_t x : v) dword(x);
        return *this;
    }
    // A float list is token 7, the count, then each float's 4 raw bytes, matching the 32-bit float
    // size declared in the header.
    BinaryX& floats(const std::vector<float>& v) {
        word(7).dword(uint32_t(v.size()));
        for (float f : v) raw(&f, 4);
        return *this;
    }
    // Brace tokens: name(...).open() starts a data object and close() ends it; every open needs
    // its own close.
    BinaryX& open() { return word(0x0a); }
    BinaryX& close() { return word(0x0b); }
};

// One quad of two triangles in two materials sharing the edge (1, 2); vertex 4 is unused.
// `extra` goes inside the Mesh.
std::string twoMaterialQuad(const std::string& extra) {
    // File vertices 0 to 3 form the quad; face 0 (material 0) uses 0, 1, 2 and face 1 (material 1)
    // uses 2, 1, 3, so vertices 1 and 2 belong to both materials.
    return "xof 0303txt 0032\n"
           "Frame Root {\n"
           " Mesh quad {\n"
           "  5; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 9;9;9;;\n"
           "  2; 3;0,1,2;, 3;2,1,3;;\n"
           "  MeshMaterialList { 2; 2; 0, 1;;\n"
           "   Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
           "   Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
           "  }\n" +
           extra +
           " }\n"
           "}\n";
}

// Each test gets a fresh null device logging into `log`, the engine loader `ours` built directly,
// and `stock`, the loader the library registered for ".x", so the same bytes can be loaded by
// both.
class XLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Null driver, 64x64, 16 bits, no fullscreen, stencil or vsync; passing &log as receiver
        // routes every log line from device creation onwards into `log`.
        device = createDevice(video::EDT_NULL, core::dimension2du(64, 64), 16, false, false, false, &log);
        ASSERT_NE(device, nullptr);
        smgr = device->getSceneManager();
        fs = device->getFileSystem();
        // Built on the device's scene manager, file system and logger, so its messages reach `log`
        // and texture lookups go through the same file system.
        ours = KePtr<kolm::CKeXMeshLoader>::adopt(new kolm::CKeXMeshLoader(smgr, fs, device->getLogger()));
        // Scans every registered mesh loader and keeps the last one claiming "a.x"; this runs
        // before any test registers the engine's loader.
        for (u32 i = 0; i < smgr->getMeshLoaderCount(); ++i)
            if (smgr->getMeshLoader(i)->isALoadableFileExtension("a.x")) stock = smgr->getMeshLoader(i);
        ASSERT_NE(stock, nullptr);
    }
    // The meshes and files the tests hold are released before this, since they are locals of the
    // test body.
    void TearDown() override { device->drop(); }

    // One file stands as the marker for the whole asset folder; tests that need assets skip when
    // it is absent.
    static bool haveAssets() { return std::filesystem::exists(kAssets + "dxsdk-tiny/tiny.x"); }

    // Returns an empty pointer when the path cannot be opened, otherwise whatever the loader's
    // createMesh gives, which is null when the load fails.
    KePtr<scene::IAnimatedMesh> loadFile(scene::IMeshLoader* loader, const std::string& path) {
        KePtr<io::IReadFile> file = KePtr<io::IReadFile>::adopt(fs->createAndOpenFile(path.c_str()));
        if (!file) return {};
        return KePtr<scene::IAnimatedMesh>::adopt(loader->createMesh(file.get()));
    }
    // The memory file reads the string's bytes in place and is told not to delete them, so `text`
    // must outlive the load; `name` is the file name the loader puts into its messages.
    KePtr<scene::IAnimatedMesh> loadText(const std::string& text, const char* name = "fixture.x") {
        KePtr<io::IReadFile> file =
            KePtr<io::IReadFile>::adopt(fs->createMemoryReadFile(const_cast<char*>(text.data()), s32(text.size()), name, false));
        return KePtr<scene::IAnimatedMesh>::adopt(ours->createMesh(file.get()));
    }

    // dynamic_cast yields null for a mesh that is not skinned; only the shipped-files test asserts
    // the mesh type before calling this.
    static scene::ISkinnedMesh* skinned(const KePtr<scene::IAnimatedMesh>& mesh) {
        return dynamic_cast<scene::ISkinnedMesh*>(mesh.get());
    }
    // Copies the file vertex indices the engine attaches to a buffer; a buffer without them gives
    // an empty vector, so a comparison with expected indices fails instead of crashing.
    static std::vector<u32> originals(scene::IMeshBuffer* buffer) {
        const core::array<u32>* indices = kolm::keGetOriginalVerticesIndices(buffer);
        if (!indices) return {};
        return std::vector<u32>(indices->const_pointer(), indices->const_pointer() + indices->size());
    }

    // The device keeps a pointer to `log` as its receiver; as a member it lives until the fixture
    // is destroyed, after TearDown has dropped the device.
    LibraryLog log;
    IrrlichtDevice* device = nullptr;
    scene::ISceneManager* smgr = nullptr;
    io::IFileSystem* fs = nullptr;
    KePtr<kolm::CKeXMeshLoader> ours;
    // Belongs to the scene manager's loader list and is never dropped here.
    scene::IMeshLoader* stock = nullptr;
};

// Within `tolerance` relative to the size of the value (the two loaders round decimals apart).
void expectNear(const core::vector3df& a, const core::vector3df& b, f32 tolerance, const std::string& what) {
    EXPECT_NEAR(a.X, b.X, tolerance * (1 + std::fabs(b.X))) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance * (1 + std::fabs(b.Y))) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance * (1 + std::fabs(b.Z))) << what;
}

// Buffers, vertices (positions, normals, texture coordinates), indices and the box of two meshes;
// `moved` is added to b's positions (the library's loader drops a static mesh's frame offset).
void expectSameMesh(scene::IMesh* a, scene::IMesh* b, f32 tolerance, const std::string& what, bool normals = true,
                    const core::vector3df& moved = core::vector3df()) {
    // An ASSERT in a void helper returns only from the helper; the calling test carries on with
    // its next case or check.
    ASSERT_EQ(a->getMeshBufferCount(), b->getMeshBufferCount()) << what;
    for (u32 i = 0; i < a->getMeshBufferCount(); ++i) {
        scene::IMeshBuffer* x = a->getMeshBuffer(i);
        scene::IMeshBuffer* y = b->getMeshBuffer(i);
        const std::string where = what + " buffer " + std::to_string(i);
        ASSERT_EQ(x->getVertexCount(), y->getVertexCount()) << where;
        ASSERT_EQ(x->getIndexCount(), y->getIndexCount()) << where;
        // Compares the index arrays byte for byte at 2 bytes per index, that is as 16-bit indices.
        EXPECT_EQ(0, std::memcmp(x->getIndices(), y->getIndices(), x->getIndexCount() * 2)) << where;
        for (u32 v = 0; v < x->getVertexCount(); ++v) {
            // Only b's positions are shifted by `moved`; normals and texture coordinates are
            // compared unshifted.
            expectNear(x->getPosition(v), y->getPosition(v) + moved, tolerance, where + " position " + std::to_string(v));
            if (normals) expectNear(x->getNormal(v), y->getNormal(v), tolerance, where + " normal " + std::to_string(v));
            EXPECT_NEAR(x->getTCoords(v).X, y->getTCoords(v).X, tolerance) << where;
            EXPECT_NEAR(x->getTCoords(v).Y, y->getTCoords(v).Y, tolerance) << where;
            // HasFailure counts every failure of the current test so far, so once anything has
            // failed, even in an earlier case, only vertex 0 of each further buffer is checked.
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The library's box already holds the frame offset that its vertices lack.
    expectNear(a->getBoundingBox().MinEdge, b->getBoundingBox().MinEdge, tolerance, what + " box min");
    expectNear(a->getBoundingBox().MaxEdge, b->getBoundingBox().MaxEdge, tolerance, what + " box max");
}

// ---------------------------------------------------------------------------------------------
// Shipped files against the library's own loader

TEST_F(XLoaderTest, ShippedFilesMatchTheLibrarysLoader) {
    // Skips the whole test, every case included, when the marker file is missing.
    if (!haveAssets()) GTEST_SKIP() << "no shared assets at " << kAssets;
    struct Case {
        const char* file;
        u32 joints;
        bool normals = true;  // the library leaves missing normals uninitialised; ours computes them
        f32 frameY = 0.f;     // the static mesh's frame offset, which the library's loader drops
    };
    // The frame offset is given only for the file whose static mesh sits under a moved frame; the
    // rest keep the default 0.
    const Case cases[] = {
        {"assimp-cube/test_cube_text.x", 2},
        {"assimp-cube/test_cube_binary.x", 2},
        {"assimp-kwxport/kwxport_test_cubewithvcolors.x", 1, true, -0.492126f},
        {"assimp-maya-cube/test.x", 1},
        {"assimp-bcn-epileptic/BCN_Epileptic.X", 57},  // separate rotation, scale and position keys
        {"dxsdk-cell/cell.x", 0},
        {"dxsdk-tiger/tiger.x", 0, false},  // no normals
        {"dxsdk-tiny/tiny.x", 48},  // 35 bones, matrix keys
        {"dxsdk-sphere0-bin/sphere0.x", 0},
    };
    // For each file: load with both loaders, compare joint and frame counts, check the
    // original-index lists, then compare frame 0 and one animated frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kAssets + c.file;
        KePtr<scene::IAnimatedMesh> mine = loadFile(ours.get(), path);
        KePtr<scene::IAnimatedMesh> theirs = loadFile(stock, path);
        ASSERT_TRUE(mine) << log.all();
        ASSERT_TRUE(theirs);
        // Asserted for our mesh only; skinned(theirs) is used unchecked in the next lines.
        ASSERT_EQ(mine->getMeshType(), scene::EAMT_SKINNED);
        EXPECT_EQ(skinned(mine)->getJointCount(), skinned(theirs)->getJointCount());
        EXPECT_EQ(skinned(mine)->getJointCount(), c.joints);
        EXPECT_EQ(mine->getFrameCount(), theirs->getFrameCount());
        for (u32 i = 0; i < mine->getMeshBufferCount(); ++i) {
            const std::vector<u32> indices = originals(mine->getMeshBuffer(i));
            // One original index per vertex, so the list can be read by vertex number.
            ASSERT_EQ(indices.size(), mine->getMeshBuffer(i)->getVertexCount());
            // No file here shares a vertex between materials: every buffer's list ascends.
            for (size_t k = 1; k < indices.size(); ++k) ASSERT_LT(indices[k - 1], indices[k]);
        }
        // Frame 0 adds the frame offset to the library's positions; the animated frame below
        // passes no offset.
        expectSameMesh(mine->getMesh(0), theirs->getMesh(0), 1e-4f, "frame 0", c.normals, core::vector3df(0, c.frameY, 0));
        if (theirs->getFrameCount() > 1) {
            // A third of the way through; with 100 frames this is frame 33 (integer division).
            const s32 frame = s32(theirs->getFrameCount() / 3);
            // Looser tolerance than frame 0, since these positions come from interpolated keys.
            expectSameMesh(mine->getMesh(frame), theirs->getMesh(frame), 1e-3f, "frame " + std::to_string(frame),
                           c.normals);
        }
    }
}

// The same cube in the text, binary and compressed encodings must give equal buffers, equal joints
// and equal original vertex indices.
TEST_F(XLoaderTest, TheCubeInTextBinaryAndCompressedFormIsOneMesh) {
    if (!haveAssets()) GTEST_SKIP() << "no shared assets at " << kAssets;
    KePtr<scene::IAnimatedMesh> text = loadFile(ours.get(), kAssets + "assimp-cube/test_cube_text.x");
    KePtr<scene::IAnimatedMesh> binary = loadFile(ours.get(), kAssets + "assimp-cube/test_cube_binary.x");
    KePtr<scene::IAnimatedMesh> compressed = loadFile(ours.get(), kAssets + "assimp-cube/test_cube_compressed.x");
    ASSERT_TRUE(text && binary && compressed) << log.all();
    expectSameMesh(text.get(), binary.get(), 1e-5f, "binary");
    expectSameMesh(text.get(), compressed.get(), 1e-5f, "compressed");
    // Compares each of the other two encodings against the text one.
    for (scene::IAnimatedMesh* other : {binary.get(), compressed.get()}) {
        ASSERT_EQ(skinned(text)->getJointCount(), dynamic_cast<scene::ISkinnedMesh*>(other)->getJointCount());
        for (u32 j = 0; j < skinned(text)->getJointCount(); ++j) {
            const auto* a = skinned(text)->getAllJoints()[j];
            const auto* b = dynamic_cast<scene::ISkinnedMesh*>(other)->getAllJoints()[j];
            EXPECT_EQ(a->Name, b->Name);
            EXPECT_EQ(a->Weights.size(), b->Weights.size());
            // Joints are paired by position in getAllJoints, so the three loads must also list
            // them in the same order.
            EXPECT_TRUE(a->LocalMatrix.equals(b->LocalMatrix, 1e-5f));
        }
        // Only buffer 0's original indices are compared.
        EXPECT_EQ(originals(text->getMeshBuffer(0)), originals(other->getMeshBuffer(0)));
    }
}

TEST_F(XLoaderTest, FourBlockCompressedFileInflatesWhole) {
    if (!haveAssets()) GTEST_SKIP() << "no shared assets at " << kAssets;
    // The test expects this compressed file to inflate in full: two buffers, every original index
    // below 598, and 1073 × 3 = 3219 indices between them.
    KePtr<scene::IAnimatedMesh> mesh = loadFile(ours.get(), kAssets + "dxsdk-cube_on_plane-bzip/cube_on_plane.x");
    ASSERT_TRUE(mesh) << log.all();
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    u32 indices = 0;
    for (u32 i = 0; i < 2; ++i) {
        indices += mesh->getMeshBuffer(i)->getIndexCount();
        // An original index at or above the bound would mean vertices were read from data that was
        // not inflated correctly.
        for (u32 v : originals(mesh->getMeshBuffer(i))) ASSERT_LT(v, 598u);
    }
    EXPECT_EQ(indices, 1073u * 3);
}

// The expected texture path must contain the mesh's own folder followed by the bare texture name,
// however the file wrote the path.
TEST_F(XLoaderTest, TextureNamesWrittenOnWindowsFindTheFileBesideTheMesh) {
    if (!haveAssets()) GTEST_SKIP() << "no shared assets at " << kAssets;
    struct Case {
        const char* file;
        u32 buffer;
        const char* texture;
    };
    const Case cases[] = {
        {"assimp-kwxport/kwxport_test_cubewithvcolors.x", 0, "bottom.tga"},  // "C:\\code\\...\\bottom.tga"
        {"assimp-maya-cube/test.x", 0, "test.png"},                          // ".\\test.png"
        {"dxsdk-cell/cell.x", 0, "cellfloor.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        KePtr<scene::IAnimatedMesh> mesh = loadFile(ours.get(), kAssets + c.file);
        ASSERT_TRUE(mesh);
        // Texture slot 0 of the given buffer's material.
        video::ITexture* texture = mesh->getMeshBuffer(c.buffer)->getMaterial().getTexture(0);
        ASSERT_NE(texture, nullptr);
        const std::string name = texture->getName().getPath().c_str();
        // The first path component of the case's file; for "a/b.x" this is "a".
        const std::string folder = std::string(c.file).substr(0, std::string(c.file).find('/'));
        EXPECT_NE(name.find(folder + "/" + c.texture), std::string::npos) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(XLoaderTest, TheSceneManagerExtensionMakesTheEngineLoaderWin) {
    // Creating the extension on the device is what puts the engine's loader in front; it is kept
    // alive in `extension` for the rest of the test.
    KePtr<kolm::IKeSceneManager> extension = KePtr<kolm::IKeSceneManager>::adopt(kolm::keCreateSceneManager(device, nullptr));
    const std::string text = twoMaterialQuad("");
    KePtr<io::IReadFile> file =
        KePtr<io::IReadFile>::adopt(fs->createMemoryReadFile(const_cast<char*>(text.data()), s32(text.size()), "registered.x", false));
    // getMesh goes through the scene manager's mesh cache, which keeps the mesh, so it is not
    // adopted or dropped here.
    scene::IAnimatedMesh* mesh = smgr->getMesh(file.get());
    ASSERT_NE(mesh, nullptr);
    // Original vertex indices on the buffer show that the engine's loader, not the library's, read
    // the file.
    EXPECT_NE(kolm::keGetOriginalVerticesIndices(mesh->getMeshBuffer(0)), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Original vertex indices and "MeshMaterialsUVs"

TEST_F(XLoaderTest, BuffersKeepFileVertexIndicesAndMaterialPairs) {
    // Three materials, two pairs: the third buffer reads (0, 0). Vertices 0, 2 and 5 are unused.
    const std::string text =
        "xof 0303txt 0032\n"
        "Mesh {\n"
        " 10; 0;0;0;,1;0;0;,2;0;0;,3;0;0;,4;0;0;,5;0;0;,6;0;0;,7;0;0;,8;0;0;,9;0;0;;\n"
        " 3; 3;4,5,9;, 3;1,3,6;, 3;7,8,1;;\n"
        " MeshMaterialList { 3; 3; 0, 1, 2;;\n"
        "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
        "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
        "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
        " }\n"
        " MeshMaterialsUVs { 2; 7, 1; 3, 5;; }\n"
        "}\n";
    // The text is a top-level Mesh without a frame; each face has its own material.
    KePtr<scene::IAnimatedMesh> mesh = loadText(text);
    ASSERT_TRUE(mesh) << log.all();
    // One buffer per material, in material order.
    ASSERT_EQ(mesh->getMeshBufferCount(), 3u);
    EXPECT_EQ(originals(mesh->getMeshBuffer(0)), (std::vector<u32>{4, 5, 9}));
    EXPECT_EQ(originals(mesh->getMeshBuffer(1)), (std::vector<u32>{1, 3, 6}));
    EXPECT_EQ(originals(mesh->getMeshBuffer(2)), (std::vector<u32>{7, 8, 1}));  // 1 again, split off
    // The third row is the value for a buffer without a pair in the file.
    const s32 expected[3][2] = {{7, 1}, {3, 5}, {0, 0}};
    for (u32 i = 0; i < 3; ++i) {
        // Starting at -1 tells an output the call never wrote apart from the expected 0.
        s32 first = -1, second = -1;
        kolm::keGetBufferProperties(mesh->getMeshBuffer(i), first, second);
        EXPECT_EQ(first, expected[i][0]) << i;
        EXPECT_EQ(second, expected[i][1]) << i;
    }
}

// Each variant of the object sits inside the quad of twoMaterialQuad; a malformed brace fails the
// load, while a missing final ";;" is only reported and the pairs are still used.
TEST_F(XLoaderTest, MeshMaterialsUVsMessages) {
    struct Case {
        const char* object;
        bool loads;
        const char* message;
    };
    const Case cases[] = {
        {"MeshMaterialsUVs { 2; 1, 2; 3, 4;; }\n", true, nullptr},
        {"MeshMaterialsUVs 2; 1, 2; 3, 4;; }\n", false, "No starting brace in MeshMaterialsUVs found."},
        {"MeshMaterialsUVs { 2; 1, 2; 3, 4; 5;; }\n", false, "No closing brace in MeshMaterialsUVs found in x file"},
        {"MeshMaterialsUVs { 2; 1, 2; 3, 4;; MeshNormals { 0;; 0;; } }\n", false,
         "No closing brace in MeshMaterialsUVs found in x file"},
        {"MeshMaterialsUVs { 2; 1, 2; 3, 4 }\n", true, "No finishing semicolon in MeshMaterialsUVs found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // Cleared per case so a message from an earlier case cannot satisfy this one.
        log.lines.clear();
        KePtr<scene::IAnimatedMesh> mesh = loadText(twoMaterialQuad(c.object));
        EXPECT_EQ(bool(mesh), c.loads) << log.all();
        if (c.message) {
            EXPECT_TRUE(log.mentions(c.message)) << log.all();
            // Every reported problem must also carry the line it was found on.
            EXPECT_TRUE(log.mentions("Line: ")) << log.all();
        } else {
            // A well-formed object produces no message naming it.
            EXPECT_FALSE(log.mentions("MeshMaterialsUVs")) << log.all();
        }
        if (mesh) {
            s32 first = 0, second = 0;
            // Buffer 1 (material 1) takes the second pair (3, 4) in each case that loads, the
            // warned one included.
            kolm::keGetBufferProperties(mesh->getMeshBuffer(1), first, second);
            EXPECT_EQ(first, 3);
            EXPECT_EQ(second, 4);
        }
    }
}

TEST_F(XLoaderTest, MeshMaterialsUVsInTheBinaryEncoding) {
    // One Mesh of three vertices and one face, with no material list, so everything lands in
    // buffer 0.
    BinaryX x;
    x.name("Mesh").open().ints({3}).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({1, 3, 0, 1, 2});
    // -5u is stored as the dword 0xFFFFFFFB; the test expects the loader to read it back as the
    // signed -5, and 0x41 as 65.
    x.name("MeshMaterialsUVs").open().ints({1, -5u, 0x41}).close();
    // This close ends the Mesh opened above.
    x.close();
    KePtr<io::IReadFile> file = KePtr<io::IReadFile>::adopt(
        fs->createMemoryReadFile(const_cast<char*>(x.bytes.data()), s32(x.bytes.size()), "binary.x", false));
    KePtr<scene::IAnimatedMesh> mesh = KePtr<scene::IAnimatedMesh>::adopt(ours->createMesh(file.get()));
    ASSERT_TRUE(mesh) << log.all();
    s32 first = 0, second = 0;
    kolm::keGetBufferProperties(mesh->getMeshBuffer(0), first, second);
    EXPECT_EQ(first, -5);
    EXPECT_EQ(second, 0x41);
}

// ---------------------------------------------------------------------------------------------
// A vertex shared by faces of two materials

TEST_F(XLoaderTest, ASplitVertexKeepsItsFileIndexAndItsSkinWeights) {
    // Vertices 1 and 2 are used by both materials; the joint moves every vertex by +10 in X at
    // frame 1.
    const std::string text = twoMaterialQuad(
        "  SkinWeights { \"Bone\"; 4; 0, 1, 2, 3; 1.0, 1.0, 1.0, 1.0;\n"
        "   1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n");
    // Appends a frame for "Bone" and a position key (type 2) of two keys: tick 0 at the origin and
    // tick 1 at (10, 0, 0).
    const std::string animated = text +
                                 "Frame Bone { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }\n"
                                 "AnimationSet { Animation { { Bone }\n"
                                 "  AnimationKey { 2; 2; 0; 3; 0, 0, 0;;, 1; 3; 10, 0, 0;;; } } }\n";
    KePtr<scene::IAnimatedMesh> mesh = loadText(animated);
    ASSERT_TRUE(mesh) << log.all();
    // One buffer per material.
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    // Buffer 1 holds file vertex 3 and the copies of 1 and 2, which keep their file indices.
    EXPECT_EQ(originals(mesh->getMeshBuffer(0)), (std::vector<u32>{0, 1, 2}));
    EXPECT_EQ(originals(mesh->getMeshBuffer(1)), (std::vector<u32>{3, 2, 1}));
    // Every vertex, copies included, follows the bone.
    scene::IMesh* frame = mesh->getMesh(1);
    for (u32 b = 0; b < 2; ++b) {
        scene::IMeshBuffer* buffer = frame->getMeshBuffer(b);
        const std::vector<u32> files = originals(buffer);
        for (u32 v = 0; v < buffer->getVertexCount(); ++v) {
            // File vertices 1 and 3 rest at x = 1, vertices 0 and 2 at x = 0; file vertex 3 should
            // therefore be at 11 and vertex 2 at 10.
            const f32 restX = (files[v] == 1 || files[v] == 3) ? 1.f : 0.f;
            EXPECT_NEAR(buffer->getPosition(v).X, restX + 10.f, 1e-4f) << "buffer " << b << " vertex " << v;
        }
    }
    // The library's own loader leaves its copies without weights: they stay behind.
    KePtr<io::IReadFile> file =
        KePtr<io::IReadFile>::adopt(fs->createMemoryReadFile(const_cast<char*>(animated.data()), s32(animated.size()), "stock.x", false));
    // The same animated text loaded by the library's loader, for comparison.
    KePtr<scene::IAnimatedMesh> theirs = KePtr<scene::IAnimatedMesh>::adopt(stock->createMesh(file.get()));
    ASSERT_TRUE(theirs);
    scene::IMeshBuffer* copies = theirs->getMesh(1)->getMeshBuffer(1);
    bool behind = false;
    // Moved vertices are at 10 or 11 and unmoved ones at 0 or 1, so any x below 5 marks a vertex
    // that did not follow the bone.
    for (u32 v = 0; v < copies->getVertexCount(); ++v) behind |= copies->getPosition(v).X < 5.f;
    EXPECT_TRUE(behind) << "the library's loader no longer loses the weights of split vertices";
}

// Key types used: 0 rotation, 1 scale, 2 position; each frame's animated matrix at tick 10 must
// take the keyed part from the keys and every other part from its FrameTransformMatrix.
TEST_F(XLoaderTest, AnimatedFramesKeepTheirOwnTransformWhereTheyHaveNoKeys) {
    // Frames, each animated by one kind of key only: the kinds they lack come from their
    // FrameTransformMatrix (rows of rotation x scale, then the translation).
    const std::string text =
        "xof 0303txt 0032\n"
        "Frame Turned { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; } }\n"
        "Frame Moved { FrameTransformMatrix { 0,2,0,0, -2,0,0,0, 0,0,2,0, 1,1,1,1;; } }\n"
        "Frame Scaled { FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 0,3,0,1;; } }\n"
        "Frame Mirrored { FrameTransformMatrix { 0,0,3,0, 0,1,0,0, 1,0,0,0, 0,0,0,1;; } }\n"
        "AnimationSet {\n"
        " Animation { {Turned} AnimationKey { 0; 2; 0; 4; 1,0,0,0;;, 10; 4; 0,0,0,1;;; } }\n"
        " Animation { {Moved} AnimationKey { 2; 2; 0; 3; 0,0,0;;, 10; 3; 0,0,4;;; } }\n"
        " Animation { {Scaled} AnimationKey { 1; 2; 0; 3; 1,1,1;;, 10; 3; 3,3,3;;; } }\n"
        " Animation { {Mirrored} AnimationKey { 2; 2; 0; 3; 0,0,0;;, 10; 3; 0,2,0;;; } }\n"
        "}\n";
    // `local` is written in the file's own order: three rows of rotation times scale, then the
    // translation.
    struct Case {
        const char* joint;
        f32 local[16];  // at frame 10
    };
    const Case cases[] = {
        // Turned half round about z by its keys, still 5 along x.
        {"Turned", {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}},
        // Moved to (0, 0, 4) by its keys, still turned a quarter about z and twice as large.
        {"Moved", {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 1}},
        // Three times as large by its keys, still turned and 3 along y.
        {"Scaled", {0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 3, 0, 0, 3, 0, 1}},
        // A mirroring frame (turned, three times as long along x, mirrored) moved by its keys.
        {"Mirrored", {0, 0, 3, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 2, 0, 1}},
    };
    KePtr<scene::IAnimatedMesh> mesh = loadText(text);
    ASSERT_TRUE(mesh) << log.all();
    scene::ISkinnedMesh* ours = skinned(mesh);
    // Tick 10 is the last key of every animation, so each keyed part has its final value.
    ours->animateMesh(10.f, 1.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joint);
        const s32 index = ours->getJointNumber(c.joint);
        ASSERT_GE(index, 0);
        // matrix4's operator[] indexes the 16 elements flatly, elements 12 to 14 being the
        // translation.
        const core::matrix4& local = ours->getAllJoints()[u32(index)]->LocalAnimatedMatrix;
        for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(local[i], c.local[i], 1e-5f) << "element " << i;
    }
    // The library's own loader puts the turned frame at its parent's origin.
    KePtr<io::IReadFile> file =
        KePtr<io::IReadFile>::adopt(fs->createMemoryReadFile(const_cast<char*>(text.data()), s32(text.size()), "stock.x", false));
    // The library's loader reads the same text, to show the difference for the turned frame.
    KePtr<scene::IAnimatedMesh> theirs = KePtr<scene::IAnimatedMesh>::adopt(stock->createMesh(file.get()));
    ASSERT_TRUE(theirs);
    skinned(theirs)->animateMesh(10.f, 1.f);
    const s32 turned = skinned(theirs)->getJointNumber("Turned");
    ASSERT_GE(turned, 0);
    // With no position keys, the turned frame keeps (5, 0, 0) in ours but stands at the origin in
    // the library's.
    EXPECT_EQ(skinned(theirs)->getAllJoints()[u32(turned)]->LocalAnimatedMatrix.getTranslation(), core::vector3df(0.f))
        << "the library's loader now keeps the frame's translation";
}

// ---------------------------------------------------------------------------------------------
// Content from other tools: frames of static meshes, missing normals, several animation sets,
// effects named by materials, textures in sub-folders, load errors that say why

// A unit quad facing -z (its front towards a camera at -z) under a frame of `matrix`.
std::string quadUnderFrame(const std::string& matrix, bool normals = true) {
    // Faces 0, 2, 1 and 1, 2, 3; for the first, a = (0,0,0), b = (0,1,0), c = (1,0,0) give (b - a)
    // × (c - a) = (0, 0, -1), the direction of the one normal every face corner uses.
    return "xof 0303txt 0032\n"
           "Frame Root {\n"
           " FrameTransformMatrix { " + matrix + ";; }\n"
           " Frame Part {\n"
           "  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
           "  Mesh quad {\n"
           "   4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;;\n"
           "   2; 3;0,2,1;, 3;1,2,3;;\n" +
           std::string(normals ? "   MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n" : "") +
           "  }\n"
           " }\n"
           "}\n";
}

// Every triangle's front side (the library's (b - a) x (c - a)) points where its vertices'
// normals point: what the file made a front face is drawn as one, lit from the front.
void expectFrontFacesAgreeWithNormals(scene::IMeshBuffer* buffer) {
    // Reads the buffer as a list of triangles with 16-bit indices; a trailing partial triangle is
    // skipped by the loop bound.
    const u16* idx = buffer->getIndices();
    for (u32 t = 0; t + 2 < buffer->getIndexCount(); t += 3) {
        const core::vector3df a = buffer->getPosition(idx[t]), b = buffer->getPosition(idx[t + 1]),
                              c = buffer->getPosition(idx[t + 2]);
        // Not normalised: only the sign of its dot product with each corner normal matters.
        const core::vector3df front = (b - a).crossProduct(c - a);
        for (u32 k = 0; k < 3; ++k)
            EXPECT_GT(front.dotProduct(buffer->getNormal(idx[t + k])), 0.f) << "triangle " << t / 3;
    }
}

// The root frame's matrix is applied to the file's row vectors: position times matrix, translation
// last.
TEST_F(XLoaderTest, StaticMeshesStandWhereTheirFramesPutThem) {
    struct Case {
        const char* what;
        const char* matrix;  // the root frame's, as the file writes it (rows, translation last)
        core::vector3df corner3;  // where the quad's corner (1, 1, 0) ends up
        core::vector3df normal;   // and where its front faces
    };
    // Turned a quarter about y: the corner (1,1,0) gives 1·(0,0,-1) + 1·(0,1,0) = (0,1,-1), and
    // the normal (0,0,-1) becomes -(1,0,0).
    const Case cases[] = {
        {"moved", "1,0,0,0, 0,1,0,0, 0,0,1,0, 2,-0.5,3,1", {3, 0.5f, 3}, {0, 0, -1}},
        {"turned a quarter about y", "0,0,-1,0, 0,1,0,0, 1,0,0,0, 0,0,0,1", {0, 1, -1}, {-1, 0, 0}},
        {"mirrored in z", "1,0,0,0, 0,1,0,0, 0,0,-1,0, 0,0,0,1", {1, 1, 0}, {0, 0, 1}},
        {"mirrored in x and moved", "-1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1", {-1, 1, 5}, {0, 0, -1}},
        {"scaled twice", "2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1", {2, 2, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KePtr<scene::IAnimatedMesh> mesh = loadText(quadUnderFrame(c.matrix));
        ASSERT_TRUE(mesh) << log.all();
        // Frame 0 of the animated mesh is the mesh as drawn.
        scene::IMesh* drawn = mesh->getMesh(0);
        scene::IMeshBuffer* buffer = drawn->getMeshBuffer(0);
        ASSERT_EQ(buffer->getVertexCount(), 4u);
        expectNear(buffer->getPosition(3), c.corner3, 1e-5f, "corner 3");
        // The scaled case expects unit normals, so they are normalised after the frame's scale.
        for (u32 v = 0; v < 4; ++v) expectNear(buffer->getNormal(v), c.normal, 1e-5f, "normal");
        // In "mirrored in z" the positions stay at z = 0 while the normals turn to +z, so this
        // passes only if each triangle's corner order is reversed.
        expectFrontFacesAgreeWithNormals(buffer);
        // Nothing applies the frame a second time where the mesh is drawn.
        EXPECT_TRUE(static_cast<scene::SSkinMeshBuffer*>(buffer)->Transformation.isIdentity());
        // The box is the placed one.
        core::aabbox3df box(buffer->getPosition(0));
        // The box of the four placed positions is built here and compared against the mesh's box.
        for (u32 v = 1; v < 4; ++v) box.addInternalPoint(buffer->getPosition(v));
        expectNear(drawn->getBoundingBox().MinEdge, box.MinEdge, 1e-5f, "box min");
        expectNear(drawn->getBoundingBox().MaxEdge, box.MaxEdge, 1e-5f, "box max");
    }
}

// A quad with no MeshNormals must get (0,0,-1) on all four vertices and exactly one log line
// naming both the computation and the file.
TEST_F(XLoaderTest, AMeshWithoutNormalsGetsSmoothOnesAndSaysSo) {
    KePtr<scene::IAnimatedMesh> mesh = loadText(quadUnderFrame("1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1", false), "flat.x");
    ASSERT_TRUE(mesh) << log.all();
    scene::IMeshBuffer* buffer = mesh->getMesh(0)->getMeshBuffer(0);
    for (u32 v = 0; v < 4; ++v) expectNear(buffer->getNormal(v), core::vector3df(0, 0, -1), 1e-5f, "normal");
    int said = 0;
    // Counts lines holding both texts, so the same message twice, or once without the file name,
    // fails.
    for (const auto& l : log.lines) said += l.find("smooth normals computed") != std::string::npos && l.find("flat.x") != std::string::npos;
    EXPECT_EQ(said, 1) << log.all();
    // A file with normals is left as it is, and silent.
    log.lines.clear();
    // The pointer is a temporary, released when this statement ends.
    ASSERT_TRUE(loadText(quadUnderFrame("1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1")));
    EXPECT_FALSE(log.mentions("normals")) << log.all();
}

// Only the first set is loaded: 100 frames at 50 ticks a second, with the first set's two position
// keys on Part.
TEST_F(XLoaderTest, TheFirstAnimationSetIsTheObjectsAnimation) {
    // The quad's frame walks 10 along x in 100 ticks in the first set; a second set runs the
    // other way for 300 ticks, and a one-key bind pose comes last.
    const std::string text = quadUnderFrame("1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1") +
                             "AnimTicksPerSecond { 50; }\n"
                             "AnimationSet walk {\n"
                             " Animation { {Part} AnimationKey { 2; 2; 0; 3; 0,0,0;;, 100; 3; 10,0,0;;; } }\n"
                             "}\n"
                             "AnimationSet run {\n"
                             " Animation { {Part} AnimationKey { 2; 2; 0; 3; 0,0,0;;, 300; 3; -10,0,0;;; } }\n"
                             "}\n"
                             "AnimationSet bind {\n"
                             " Animation { {Part} AnimationKey { 2; 1; 0; 3; 0,0,0;;; } }\n"
                             "}\n";
    KePtr<scene::IAnimatedMesh> mesh = loadText(text, "sets.x");
    ASSERT_TRUE(mesh) << log.all();
    EXPECT_EQ(mesh->getFrameCount(), 100u);
    EXPECT_FLOAT_EQ(mesh->getAnimationSpeed(), 50.f);
    scene::ISkinnedMesh* s = skinned(mesh);
    const s32 part = s->getJointNumber("Part");
    ASSERT_GE(part, 0);
    EXPECT_EQ(s->getAllJoints()[u32(part)]->PositionKeys.size(), 2u);
    // The rigid quad follows its frame: halfway through the walk it stands 5 along x.
    scene::IMeshBuffer* buffer = mesh->getMesh(50)->getMeshBuffer(0);
    // At frame 50 Part is at x = 5, so the corner (1,1,0) stands at (6,1,0).
    expectNear(buffer->getPosition(3), core::vector3df(6, 1, 0), 1e-4f, "corner 3 at frame 50");
    // The other sets are listed once each, with their length in frames.
    for (const char* line : {"AnimationSet 'run' (300 frames) is not used", "AnimationSet 'bind' (0 frames) is not used"}) {
        int said = 0;
        for (const auto& l : log.lines) said += l.find(line) != std::string::npos;
        EXPECT_EQ(said, 1) << line << "\n" << log.all();
    }
    // The set in use is never reported.
    EXPECT_FALSE(log.mentions("'walk'")) << log.all();
}

// Without AnimTicksPerSecond, a key at tick 4800 must give 4800 frames played at 4800 per second,
// that is one second.
TEST_F(XLoaderTest, AFileWithoutTicksPerSecondCounts4800ASecond) {
    const std::string text = quadUnderFrame("1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1") +
                             "AnimationSet { Animation { {Part} AnimationKey { 2; 2; 0; 3; 0,0,0;;, 4800; 3; 1,0,0;;; } } }\n";
    KePtr<scene::IAnimatedMesh> mesh = loadText(text);
    ASSERT_TRUE(mesh) << log.all();
    EXPECT_EQ(mesh->getFrameCount(), 4800u);
    EXPECT_FLOAT_EQ(mesh->getAnimationSpeed(), 4800.f);
}

// A top-level material named Shiny carries an effect; mesh a lists a reference to Shiny and an
// inline copy, mesh b lists only the reference.
TEST_F(XLoaderTest, AnEffectThatAMaterialNamesIsSaidOnce) {
    const std::string material = "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; EffectInstance { \"reflect.fx\"; "
                                 "EffectParamFloats { \"Reflectivity\"; 1; 0.5;; } } }\n";
    // substr(0, 9) is "Material " with its space, so this writes "Material Shiny { ... }" at file
    // level.
    const std::string text = "xof 0303txt 0032\n" + material.substr(0, 9) + "Shiny " + material.substr(9) +
                             "Mesh a { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;;\n"
                             " MeshMaterialList { 2; 1; 1;; { Shiny } " + material + " } }\n"
                             "Mesh b { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;;\n"
                             " MeshMaterialList { 1; 1; 0;; { Shiny } } }\n";
    KePtr<scene::IAnimatedMesh> mesh = loadText(text, "effects.x");
    ASSERT_TRUE(mesh) << log.all();
    // Each material's effect is reported exactly once with the file name, although Shiny is
    // referenced from both meshes.
    for (const char* line : {"EffectInstance 'reflect.fx' of material 0 is not used", "EffectInstance 'reflect.fx' of material 1 is not used"}) {
        int said = 0;
        for (const auto& l : log.lines) said += l.find(line) != std::string::npos && l.find("effects.x") != std::string::npos;
        EXPECT_EQ(said, 1) << line << "\n" << log.all();
    }
}

TEST_F(XLoaderTest, ATextureInASubFolderIsFoundFromAnyFolder) {
    // The test expects `elsewhere` to be the current folder while it loads files that lie in
    // `dir`.
    ScratchDir dir, elsewhere;
    ASSERT_TRUE(dir.create("/tmp/kolm-xtex-"));
    ASSERT_TRUE(elsewhere.enter("/tmp/kolm-xcwd-"));
    // The file names the texture in lower case after a doubled backslash, while the disk holds
    // "Earth/EARTH.png".
    std::filesystem::create_directories(dir.path + "/Earth");
    {
        // A 1x1 white PNG.
        static const unsigned char png[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
            0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
            0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0xdc,
            0xcc, 0x59, 0xe7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        // Written inside its own block so the stream is closed before anything loads the texture.
        std::ofstream(dir.path + "/Earth/EARTH.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    }
    // Each call writes a one-triangle mesh whose single material names `texture`; the temporary
    // stream is closed at the end of the statement.
    auto write = [&](const std::string& name, const std::string& texture) {
        std::ofstream(dir.path + "/" + name)
            << "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;;\n"
               " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \""
            << texture << "\"; } } } }\n";
    };
    write("found.x", "earth\\\\earth.png");
    write("missing.x", "moon\\\\moon.png");
    KePtr<scene::IAnimatedMesh> found = loadFile(ours.get(), dir.path + "/found.x");
    ASSERT_TRUE(found) << log.all();
    video::ITexture* texture = found->getMeshBuffer(0)->getMaterial().getTexture(0);
    ASSERT_NE(texture, nullptr) << log.all();
    // The expected name is the exact path on disk, so the lookup must match the folder and file
    // regardless of case and separator.
    EXPECT_EQ(std::string(texture->getName().getPath().c_str()), dir.path + "/Earth/EARTH.png");

    log.lines.clear();
    KePtr<scene::IAnimatedMesh> missing = loadFile(ours.get(), dir.path + "/missing.x");
    ASSERT_TRUE(missing) << log.all();  // drawn without the texture
    EXPECT_EQ(missing->getMeshBuffer(0)->getMaterial().getTexture(0), nullptr);
    // The name appears as written in the file, with its doubled backslash, followed by the mesh's
    // folder.
    EXPECT_TRUE(log.mentions("Texture 'moon\\\\moon.png' not found in the mesh's folder '" + dir.path + "'")) << log.all();
    EXPECT_TRUE(log.mentions("current folder '" + elsewhere.path)) << log.all();
}

// addMeshNode returns null on a failed load with the reason in getLastLoadError, and a later
// successful load clears the reason to "".
TEST_F(XLoaderTest, TheSceneManagerExtensionSaysWhyAMeshDidNotLoad) {
    KePtr<kolm::IKeSceneManager> extension = KePtr<kolm::IKeSceneManager>::adopt(kolm::keCreateSceneManager(device, nullptr));
    ScratchDir dir;
    ASSERT_TRUE(dir.create("/tmp/kolm-xwhy-"));
    // A header whose format field is neither txt, bin nor bzip.
    std::ofstream(dir.path + "/zip.x") << "xof 0303zip 0032\n";
    std::ofstream(dir.path + "/good.x") << quadUnderFrame("1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1");
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"none.x", "File not found"},
        {"zip.x", "Unknown x file format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(extension->addMeshNode((dir.path + "/" + c.file).c_str(), nullptr, -1), nullptr);
        EXPECT_NE(std::string(extension->getLastLoadError()).find(c.reason), std::string::npos)
            << extension->getLastLoadError();
    }
    EXPECT_NE(extension->addMeshNode((dir.path + "/good.x").c_str(), nullptr, -1), nullptr);
    EXPECT_STREQ(extension->getLastLoadError(), "");
    // The loader's reason comes with its line.
    EXPECT_FALSE(loadText("xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,7;;\n}\n"));
    EXPECT_STREQ(kolm::keXMeshLoadError(), "Vertex index out of range in Mesh in x file (line 2)");
    // A successful load empties the error again.
    ASSERT_TRUE(loadText(quadUnderFrame("1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1")));
    EXPECT_STREQ(kolm::keXMeshLoadError(), "");
}

// ---------------------------------------------------------------------------------------------
// Hostile files

TEST_F(XLoaderTest, HostileTextFilesAreLoadErrorsNamingTheFile) {
    // Every case must fail to load and log a line naming the file; the counts of 4000000000 fit a
    // 32-bit value but describe far more data than the text holds.
    const std::string head = "xof 0303txt 0032\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"not an x file", "xyz 0303txt 0032\nMesh {}"},
        {"short header", "xof 03"},
        {"unknown format", "xof 0303abc 0032\n"},
        {"huge vertex count", head + "Mesh { 4000000000; 0;0;0;; 0;; }"},
        {"huge face count", head + "Mesh { 1; 0;0;0;; 4000000000; 3;0,0,0;; }"},
        {"face index out of range", head + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,3;; }"},
        {"face of two corners", head + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 2;0,1;; }"},
        {"normal index out of range",
         head + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,7;; } }"},
        {"more face normals than faces",
         head + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }"},
        {"more texture coordinates than vertices",
         head + "Mesh { 1; 0;0;0;; 1; 3;0,0,0;; MeshTextureCoords { 2; 0;0;, 1;1;; } }"},
        {"vertex colour index out of range",
         head + "Mesh { 1; 0;0;0;; 1; 3;0,0,0;; MeshVertexColors { 1; 5; 1;1;1;1;;; } }"},
        {"material index out of range",
         head + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 4;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }"},
        {"skin weight index out of range",
         head + "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; SkinWeights { \"B\"; 1; 3; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }"},
        {"huge skin weight count",
         head + "Mesh { 1; 0;0;0;; 1; 3;0,0,0;; SkinWeights { \"B\"; 4000000000; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }"},
        {"huge DeclData", head + "Mesh { 1; 0;0;0;; 1; 3;0,0,0;; DeclData { 1; 2;0;3;0;; 4000000000; 1; } }"},
        {"short DeclData", head + "Mesh { 2; 0;0;0;,1;1;1;; 1; 3;0,1,1;; DeclData { 1; 2;0;3;0;; 3; 1,2,3; } }"},
        {"unknown key type", head + "AnimationSet { Animation { {B} AnimationKey { 7; 1; 0; 3; 0,0,0;;; } } }"},
        {"huge key count", head + "AnimationSet { Animation { {B} AnimationKey { 2; 4000000000; 0; 3; 0,0,0;;; } } }"},
        {"truncated key", head + "AnimationSet { Animation { {B} AnimationKey { 4; 1; 0; 16; 1,0,0,0;;; } } }"},
        {"truncated mesh", head + "Frame A { Mesh { 3; 0;0;0;,1;0;"},
        {"truncated template", head + "template T { <3D82AB43-62DA-11cf-AB39-0020AF71E433> DWORD a;"},
        {"unterminated string", head + "Mesh { 1; 0;0;0;; 1; 3;0,0,0;; SkinWeights { \"B; } }"},
        {"nesting without end", head + std::string(5000, '{')},
        {"frames nested too deeply", head + [] {
             // Builds 1000 nested "Frame {" openings closed by 1000 braces; the lambda is called
             // on the spot.
             std::string s;
             for (int i = 0; i < 1000; ++i) s += "Frame {";
             return s + std::string(1000, '}');
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        // Loaded under the name "hostile.x" so the failure message can be matched.
        EXPECT_FALSE(loadText(c.text, "hostile.x"));
        EXPECT_TRUE(log.mentions("Could not load x file: hostile.x")) << log.all();
    }
}

TEST_F(XLoaderTest, FramesThatReuseANameNeverFormACycle) {
    // A frame holding a frame of its own name, and a name that two frames share.
    const std::string text =
        "xof 0303txt 0032\n"
        "Frame A { Frame A { Frame B { } } }\n"
        "Frame B { Frame A { } }\n"
        "template Loop { <11111111-2222-3333-4444-555555555555> Loop self; [Loop] }\n"
        "Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; SkinWeights { \"A\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }\n"
        "AnimationSet { Animation { {A} AnimationKey { 2; 2; 0; 3; 0,0,0;;, 5; 3; 1,0,0;;; } } }\n";
    // The Loop template names itself as a member's type and in its own restriction list, and the
    // load must still finish.
    KePtr<scene::IAnimatedMesh> mesh = loadText(text);
    ASSERT_TRUE(mesh) << log.all();
    // A, the inner A (a joint of its own), B below it, the second B (with the first A below).
    EXPECT_EQ(skinned(mesh)->getJointCount(), 4u);
    ASSERT_NE(mesh->getMesh(3), nullptr);  // animating walks the hierarchy: it must end
}

// A compressed file of stored (uncompressed) deflate blocks of 16 bytes.
std::string msZip(const std::string& plain, uint32_t declared) {
    // Layout: the compressed header, the declared size, then per piece of up to 16 bytes its plain
    // size, packed size, "CK", and one stored deflate block; a 40-byte body gives pieces of 16, 16
    // and 8.
    std::string out = "xof 0303bzip0032";
    out.append(reinterpret_cast<const char*>(&declared), 4);
    for (size_t at = 0; at < plain.size(); at += 16) {
        const std::string part = plain.substr(at, 16);
        // Packed size counts "CK" (2) plus the stored block's flag byte, length and complement (5)
        // plus the data; a full piece gives 23.
        const uint16_t size = uint16_t(part.size()), packed = uint16_t(2 + 5 + part.size()), complement = uint16_t(~size);
        out.append(reinterpret_cast<const char*>(&size), 2).append(reinterpret_cast<const char*>(&packed), 2);
        out += "CK";
        // Each piece is its own complete deflate stream, so every block carries the final flag.
        out += '\x01';  // final block, stored
        out.append(reinterpret_cast<const char*>(&size), 2).append(reinterpret_cast<const char*>(&complement), 2);
        out += part;
    }
    return out;
}

TEST_F(XLoaderTest, HostileBinaryAndCompressedFilesAreLoadErrors) {
    auto load = [this](const std::string& bytes) {
        KePtr<io::IReadFile> file =
            KePtr<io::IReadFile>::adopt(fs->createMemoryReadFile(const_cast<char*>(bytes.data()), s32(bytes.size()), "hostile.x", false));
        return KePtr<scene::IAnimatedMesh>::adopt(ours->createMesh(file.get()));
    };
    auto mesh = [] {
        BinaryX x;
        x.name("Mesh").open().ints({3}).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({1, 3, 0, 1, 2});
        return x;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Claims 0x40000000 integers while only one follows.
    cases.push_back({"int list past the end", BinaryX().name("Mesh").open().word(6).dword(0x40000000).dword(1).bytes});
    cases.push_back({"float list past the end", BinaryX().name("Mesh").open().word(7).dword(0x40000000).bytes});
    // Claims a name of 0xFFFFFFF0 bytes while two follow.
    cases.push_back({"name past the end", BinaryX().word(1).dword(0xFFFFFFF0u).raw("ab", 2).bytes});
    cases.push_back({"string past the end", mesh().name("SkinWeights").open().word(2).dword(100).raw("ab", 2).bytes});
    // After the closed mesh there is one byte, short of a whole token word.
    cases.push_back({"odd byte at the end", mesh().close().raw("\x0a", 1).bytes});
    cases.push_back({"unknown token", BinaryX().word(0x99).bytes});
    // A GUID token followed by 8 bytes where a GUID needs 16.
    cases.push_back({"GUID past the end", BinaryX().name("Mesh").open().word(5).raw("12345678", 8).bytes});
    BinaryX outOfRange = mesh();
    // Drops the last face index (2) and writes 7 in its place, past the three vertices.
    outOfRange.bytes.resize(outOfRange.bytes.size() - 4);
    outOfRange.dword(7).close();
    cases.push_back({"index out of range", outOfRange.bytes});
    std::string truncated = mesh().close().bytes;
    // Cuts start at 17, one byte past the header, and step by 3 up to just before the full length.
    for (size_t cut = 17; cut < truncated.size(); cut += 3)
        cases.push_back({"truncated", truncated.substr(0, cut)});
    // Compressed: the good mesh in stored deflate blocks of 16 bytes, then broken variants.
    const std::string body = mesh().close().bytes.substr(16);
    // The declared size counts the 16 header bytes as well as the body.
    const std::string good = msZip(body, uint32_t(body.size() + 16));
    // The unbroken file must load, so each failure below comes from the one change its case makes.
    ASSERT_TRUE(load(good)) << log.all();
    cases.push_back({"compressed, short of its size", msZip(body, uint32_t(body.size() + 17))});
    cases.push_back({"compressed, beyond its size", msZip(body, uint32_t(body.size() + 15))});
    cases.push_back({"compressed, huge size", msZip(body, 0xFFFFFFFFu)});
    std::string badSignature = good;
    // Offset 24 is past the 16-byte header, the 4-byte declared size and the piece's two sizes:
    // the 'C' of the first "CK".
    badSignature[24] = 'X';
    cases.push_back({"compressed, bad signature", badSignature});
    // "CK" ends at 26 and the flag byte is 26, so 27 and 28 hold the first block's length, 28 its
    // high byte.
    std::string badDeflate = good;
    badDeflate[28] ^= 0x40;  // the stored block's length no longer matches its complement
    cases.push_back({"compressed, bad deflate", badDeflate});
    // Five bytes short falls inside the last stored block's data.
    cases.push_back({"compressed, cut in a block", good.substr(0, good.size() - 5)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        EXPECT_FALSE(load(c.bytes)) << log.all();
        EXPECT_TRUE(log.mentions("Could not load x file: hostile.x")) << log.all();
    }
}

// Every cut every 7 bytes, from the empty file up, must either load or fail with the file-naming
// message, never crash.
TEST_F(XLoaderTest, TruncatedShippedFilesNeverCrash) {
    if (!haveAssets()) GTEST_SKIP() << "no shared assets at " << kAssets;
    for (const char* name : {"assimp-cube/test_cube_text.x", "assimp-cube/test_cube_binary.x",
                             "assimp-cube/test_cube_compressed.x", "dxsdk-sphere0-bin/sphere0.x"}) {
        std::string bytes;
        {
            KePtr<io::IReadFile> file = KePtr<io::IReadFile>::adopt(fs->createAndOpenFile((kAssets + name).c_str()));
            ASSERT_TRUE(file);
            // The whole file is read into memory once, then cut by substr.
            bytes.resize(size_t(file->getSize()));
            file->read(&bytes[0], u32(bytes.size()));
        }
        for (size_t cut = 0; cut < bytes.size(); cut += 7) {
            std::string part = bytes.substr(0, cut);
            KePtr<io::IReadFile> file =
                KePtr<io::IReadFile>::adopt(fs->createMemoryReadFile(const_cast<char*>(part.data()), s32(part.size()), "cut.x", false));
            KePtr<scene::IAnimatedMesh> mesh = KePtr<scene::IAnimatedMesh>::adopt(ours->createMesh(file.get()));
            // A cut that still loads is accepted; only a failed load must have been reported.
            if (!mesh) {
                ASSERT_TRUE(log.mentions("Could not load x file: cut.x")) << name << " cut at " << cut;
            }
        }
    }
}

}  // namespace
