// A `.x` file loaded the way the object API loads one: through the scene-manager extension
// (mesh cache, the engine's loader, the mesh node), so that whatever the library would do with
// a file our loader refuses is reached too. A mesh that comes back without the engine loader's
// original vertex indices was made by another loader: that must never happen. The first byte
// chooses a header (text, binary, compressed, or none: the bytes carry their own).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <irrlicht/irrlicht.h>

#include "core/KeError.h"
#include "core/KePtr.h"
#include "engine/IKeMeshBufferExt.h"
#include "engine/IKeSceneManager.h"

namespace {

struct Context {
    irr::IrrlichtDevice* device = nullptr;
    kolm::IKeSceneManager* extension = nullptr;
    std::string folder;
    Context() {
        device = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2du(16, 16));
        device->getLogger()->setLogLevel(irr::ELL_NONE);
        kolm::keSetLogSink([](const char*, void*) {}, nullptr);
        extension = kolm::keCreateSceneManager(device, nullptr);
        char tmpl[] = "/tmp/kolm-fuzz-x-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        folder = tmpl;
    }
    ~Context() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Context context;
    if (size == 0) return 0;
    static const char* const kHeaders[] = {"xof 0303txt 0032", "xof 0302bin 0032", "xof 0303bzip0032", ""};
    const std::string path = context.folder + "/fuzz.x";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fputs(kHeaders[data[0] & 3], f);
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    irr::scene::ISceneManager* smgr = context.device->getSceneManager();
    irr::scene::ISceneNode* node = context.extension->addMeshNode(path.c_str(), nullptr, -1);
    irr::scene::IAnimatedMesh* mesh = smgr->getMeshCache()->getMeshByName(path.c_str());
    if (mesh) {
        for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
            if (!kolm::keGetOriginalVerticesIndices(mesh->getMeshBuffer(i))) __builtin_trap();
        }
        smgr->getMeshCache()->removeMesh(mesh);
    }
    if (node) node->remove();
    return 0;
}
