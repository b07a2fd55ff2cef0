// Hostile `.x` files on the way every user of meshes takes (the scene-manager extension): the
// engine's loader is the only one that reads them, so a file it refuses never reaches the
// library's own `.x` loader (which crashes on some of these and accepts others), and a name
// that is not a regular file fails at once instead of blocking.
#include <gtest/gtest.h>

#include <irrlicht/irrlicht.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/KePtr.h"
#include "engine/IKeSceneManager.h"
#include "support/log_capture.h"
#include "support/scratch_dir.h"

using namespace irr;
using kolm::KePtr;

namespace {

struct LibraryLog : IEventReceiver {
    std::string text;
    bool OnEvent(const SEvent& event) override {
        if (event.EventType != EET_LOG_TEXT_EVENT) return false;
        text += std::string(event.LogEvent.Text) + "\n";
        return true;
    }
};

std::string dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string word(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }

const std::string kText = "xof 0303txt 0032\n";
const std::string kTriangle = "3; 0;0;0;,1;0;0;,0;1;0;;";

class XHostileScene : public ::testing::Test {
protected:
    void SetUp() override {
        device = createDevice(video::EDT_NULL, core::dimension2du(64, 64), 16, false, false, false, &log);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(dir.create("/tmp/kolm-xhostile-"));
        extension = KePtr<kolm::IKeSceneManager>::adopt(kolm::keCreateSceneManager(device, nullptr));
    }
    void TearDown() override {
        extension = {};
        device->drop();
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    LibraryLog log;
    IrrlichtDevice* device = nullptr;
    ScratchDir dir;
    KePtr<kolm::IKeSceneManager> extension;
};

TEST_F(XHostileScene, ARefusedFileIsNeverReadAgainByTheLibrarysLoader) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"vertex count -1", kText + "Mesh { -1; 0;0;0;; 1; 3;0,0,0;; }"},
        {"vertex count 2^31", kText + "Mesh { 2147483648; 0;0;0;; 1; 3;0,0,0;; }"},
        {"vertex count 2^32-1", kText + "Mesh { 4294967295; 0;0;0;; 1; 3;0,0,0;; }"},
        {"face of 2^32-1 corners", kText + "Mesh { " + kTriangle + " 1; 4294967295;0,1,2;; }"},
        {"binary name length 0xFFFFFFFF", "xof 0303bin 0032" + word(1) + dword(0xFFFFFFFFu) + "ab"},
        // The library's loader takes this one: what ours refused would be shown after all.
        {"vertex index out of range", kText + "Mesh { " + kTriangle + " 1; 3;0,1,3;; }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("hostile.x", c.bytes);
        log.text.clear();
        EXPECT_EQ(extension->addMeshNode(path.c_str(), nullptr, -1), nullptr) << log.text;
        EXPECT_EQ(extension->loadMesh(path.c_str()), nullptr);
        EXPECT_NE(log.text.find("Could not load x file"), std::string::npos) << log.text;
        EXPECT_EQ(device->getSceneManager()->getMeshCache()->getMeshCount(), 0u);
    }
    // The same name in capitals is still ours, and a sound file still loads.
    const std::string upper = write("HOSTILE.X", cases[5].bytes);
    EXPECT_EQ(extension->addMeshNode(upper.c_str(), nullptr, -1), nullptr);
    const std::string good = write("good.x", kText + "Mesh { " + kTriangle + " 1; 3;0,1,2;; }");
    EXPECT_NE(extension->addMeshNode(good.c_str(), nullptr, -1), nullptr) << log.text;
}

TEST_F(XHostileScene, AFifoOrAFolderNamedLikeAMeshFailsWithoutBlocking) {
    const std::string fifo = dir.path + "/pipe.x";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.path + "/folder.x";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {fifo, folder}) {
        SCOPED_TRACE(path);
        kolmtest::LogCapture capture;
        EXPECT_EQ(extension->addMeshNode(path.c_str(), nullptr, -1), nullptr);
        EXPECT_TRUE(capture.contains("it is not a regular file")) << capture.text;
    }
}

}  // namespace
