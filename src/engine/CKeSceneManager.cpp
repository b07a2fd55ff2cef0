/*
 * Builds scene nodes from mesh files and picks the kind of node from the file and the files beside
 * it: a morph mesh node when a ".kmorph" or ".morph1" sibling exists, a static mesh node for one
 * frame, an engine-skinned morph mesh for skinned animation, and otherwise an animated node whose
 * frames the engine sets. All mesh reads go through loadMesh. It serves the library's mesh cache
 * first, refuses non-regular files, and sends ".x" files to the engine loader that the constructor
 * registers. m_loadError is cleared per addMeshNode call, so getLastLoadError describes only the
 * latest one. Node extensions and clones go through the hooks; without hooks, getNodeExt and
 * getLightExt give null.
 */
#include "engine/IKeSceneManager.h"

#include "core/KeError.h"
#include "core/KePtr.h"
#include "engine/CKeXMeshLoader.h"
#include "engine/IKeMorphMesh.h"
#include "engine/IKeMorphMeshSceneNode.h"
#include "engine/IKeCubeMap.h"
#include "engine/IKeManager.h"
#include "engine/IKeRenderServices.h"
#include "engine/IKeTextureManager.h"

#include <irrlicht/IAnimatedMesh.h>
#include <irrlicht/IAnimatedMeshSceneNode.h>
#include <irrlicht/IMeshCache.h>
#include <irrlicht/IMeshSceneNode.h>
#include <irrlicht/ISceneManager.h>
#include <irrlicht/ISkinnedMesh.h>
#include <irrlicht/IReadFile.h>
#include <irrlicht/IrrlichtDevice.h>
#include <irrlicht/IFileSystem.h>

#include <string>

#include <sys/stat.h>

namespace kolm {

using namespace irr;

namespace {

class CKeSceneManager : public IKeSceneManager {
public:
    CKeSceneManager(IrrlichtDevice* device, IKeManager* manager) : m_device(device), m_manager(manager) {
        // Mesh files load through the engine's `.x` loader, which keeps what morphs and
        // surfaces need (original vertex indices, buffer properties). The library appends
        // loaders, so ours is the last one after the call.
        scene::ISceneManager* smgr = device->getSceneManager();
        // The count is compared before and after. If keAddXMeshLoader adds nothing (no scene
        // manager), m_xLoader stays null and loadMesh passes every file to the library.
        const u32 before = smgr->getMeshLoaderCount();
        keAddXMeshLoader(device);
        if (smgr->getMeshLoaderCount() == before + 1) m_xLoader = smgr->getMeshLoader(before);
    }

    scene::ISceneNode* addMeshNode(const io::path& path, scene::ISceneNode* parent, s32 id) override {
        m_loadError.clear();
        scene::ISceneNode* node = makeMeshNode(path, parent, id);
        // The generic text is set only when no step left a more specific reason. For example, a
        // failed createSkinned returns null without one.
        if (!node && m_loadError.empty()) m_loadError = "Failed to create the mesh node";
        return node;
    }
    const char* getLastLoadError() const override { return m_loadError.c_str(); }

    scene::ISceneNode* makeMeshNode(const io::path& path, scene::ISceneNode* parent, s32 id) {
        scene::ISceneManager* smgr = m_device->getSceneManager();
        // The existence check comes first, so a missing file reads "File not found" rather than a
        // loader's message.
        if (!m_device->getFileSystem()->existFile(path)) {
            m_loadError = "File not found";
            return nullptr;
        }
        if (isMorphFile(path)) {
            // getMorphMap grabs a reference for its caller; adopt takes that reference over, and
            // it is dropped when morph leaves scope.
            KePtr<IKeMorphMesh> morph = KePtr<IKeMorphMesh>::adopt(getMorphMap(path));
            if (!morph) noteMeshError(path);
            return morph ? keAddMorphMeshSceneNode(morph.get(), parent, smgr, id) : nullptr;
        }
        scene::IAnimatedMesh* mesh = loadMesh(path);
        if (!mesh) {
            noteMeshError(path);
            return nullptr;
        }
        // A mesh with zero or one frame gets a plain mesh node, and its buffers are hinted as
        // static vertex and index data for the hardware.
        if (mesh->getFrameCount() <= 1) {
            scene::IMeshSceneNode* node = smgr->addMeshSceneNode(mesh->getMesh(0), parent, id);
            if (node && node->getMesh()) node->getMesh()->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_VERTEX_AND_INDEX);
            return node;
        }
        if (mesh->getMeshType() == scene::EAMT_SKINNED) {
            // Skinned meshes animate through a morph mesh without morphs: the engine skins them.
            KePtr<IKeMorphMesh> morph = KePtr<IKeMorphMesh>::adopt(keCreateMorphMeshMorphMap());
            // A null morph set makes a morph mesh that only skins. A failure here leaves
            // m_loadError empty, so addMeshNode supplies the generic message.
            if (!morph->createSkinned(static_cast<scene::ISkinnedMesh*>(mesh), nullptr)) return nullptr;
            return keAddMorphMeshSceneNode(morph.get(), parent, smgr, id);
        }
        scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh, parent, id);
        if (node) node->setAnimationSpeed(0.0f);  // the engine sets frames itself
        return node;
    }
    scene::ISceneNode* addParticleSystem(const KeParticleDescription*, scene::ISceneNode*, s32) override {
        return nullptr;
    }
    scene::ISceneNode* addParticleSystem(scene::ISceneNode*, s32) override { return nullptr; }
    scene::ISceneNode* cloneNode(scene::ISceneNode* node) override {
        if (!node) return nullptr;
        // Without a hook, the library's clone runs with a null parent and a null scene manager.
        return m_hooks.cloneNode ? m_hooks.cloneNode(node) : node->clone(0, 0);
    }
    CKeSceneNodeExt* getNodeExt(scene::ISceneNode* node) override {
        return m_hooks.getNodeExt && node ? m_hooks.getNodeExt(node) : nullptr;
    }
    CKeLightSceneNodeExt* getLightExt(scene::ILightSceneNode* light) override {
        return m_hooks.getLightExt && light ? m_hooks.getLightExt(light) : nullptr;
    }
    void setNodeExtHooks(const KeNodeExtHooks& hooks) override { m_hooks = hooks; }
    void setSceneTime(u32 ms) override { m_sceneTime = ms; }
    u32 getSceneTime() const override { return m_sceneTime; }
    IKeMorphMesh* getMorphMap(const io::path& path) override {
        scene::ISceneManager* smgr = m_device->getSceneManager();
        io::IFileSystem* fs = m_device->getFileSystem();
        io::path base, ext;
        keSplitMeshPath(path, base, ext);
        // A ".kmorph" file wins over numbered morph targets when both exist.
        const bool kmorph = fs->existFile(base + ".kmorph");
        if (!kmorph && !fs->existFile(base + ".morph1" + ext)) return nullptr;
        scene::IAnimatedMesh* mesh = loadMesh(path);
        if (!mesh) return nullptr;
        scene::IMesh* pose = restPose(mesh);
        auto* skinned = mesh->getMeshType() == scene::EAMT_SKINNED ? static_cast<scene::ISkinnedMesh*>(mesh) : nullptr;
        // A skinned mesh without animation is handled like a static pose, through createStatic.
        if (skinned && skinned->isStatic()) skinned = nullptr;
        KeMorphSetPtr morphs;
        KePtr<IKeMorphMesh> morph;
        if (kmorph) {
            morphs = CKeMorphMapLoader::loadMorphMap(pose, fs, base + ".kmorph");
            if (!morphs) return nullptr;
            morph = KePtr<IKeMorphMesh>::adopt(keCreateMorphMeshMorphMapKM());
        } else {
            auto set = std::make_shared<KeMorphSet>();
            // Targets are read from 1 upward until the first missing number. With morph1 and
            // morph2 present and morph3 absent, two targets are read; a gap ends the series.
            for (u32 i = 1;; ++i) {
                const io::path target = base + ".morph" + io::path(i) + ext;
                if (!fs->existFile(target)) break;
                scene::IAnimatedMesh* targetMesh = loadMesh(target);
                const bool added = targetMesh && keAddMorphFromTarget(*set, pose, restPose(targetMesh));
                // Only the deltas are kept: the target leaves the library's mesh cache.
                if (targetMesh) smgr->getMeshCache()->removeMesh(targetMesh);
                // The target is already out of the cache at this point, so a failed target leaves
                // nothing cached. Any failure discards the targets read so far.
                if (!added) {
                    printMessage(KE_ERROR, "Failed to load morph mesh '%s'", target.c_str());
                    return nullptr;
                }
            }
            morphs = set;
            morph = KePtr<IKeMorphMesh>::adopt(keCreateMorphMeshMorphMap());
        }
        const bool made = skinned ? morph->createSkinned(skinned, morphs) : morph->createStatic(pose, morphs);
        if (!made) return nullptr;
        // The extra grab is the reference handed to the caller; the KePtr drops its own one on
        // return.
        morph->grab();
        return morph.get();
    }
    IKeCubeMap* createCubeMap(u32 size, s32 format) override {
        IKeCubeMap* cube = keCreateCubeMap(m_device, m_manager->getTextureManager(), m_manager->getRenderServices());
        // A cube whose create fails is dropped, so callers get either a ready cube or null.
        if (cube && !cube->create(size, format)) {
            cube->drop();
            return nullptr;
        }
        return cube;
    }

    scene::IAnimatedMesh* loadMesh(const io::path& path) override {
        scene::ISceneManager* smgr = m_device->getSceneManager();
        scene::IMeshCache* cache = smgr->getMeshCache();
        // A path already in the cache is returned without any checks. This includes ".x" meshes
        // that loadMesh added earlier.
        if (scene::IAnimatedMesh* cached = cache->getMeshByName(path)) return cached;
        // A fifo or a device named like a mesh would block the open or never end.
        const io::path onDisk = m_device->getFileSystem()->getAbsolutePath(path);
        struct stat st {};
        // If stat fails (for example, for a path inside an archive), nothing is refused here; only
        // an existing non-regular entry is rejected.
        if (::stat(onDisk.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            printMessage(KE_ERROR, "Could not load mesh '%s': it is not a regular file", path.c_str());
            m_loadError = "it is not a regular file";
            return nullptr;
        }
        // The library's own `.x` loader comes before ours and is tried when ours refuses a
        // file: a refusal of ours is final, so `.x` files never reach the library's loader.
        if (!m_xLoader || !m_xLoader->isALoadableFileExtension(path)) return smgr->getMesh(path);
        KePtr<io::IReadFile> file = KePtr<io::IReadFile>::adopt(m_device->getFileSystem()->createAndOpenFile(path));
        if (!file) {
            if (ILogger* logger = m_device->getLogger())
                logger->log("Could not load mesh, because file could not be opened: ", path.c_str(), ELL_ERROR);
            return nullptr;
        }
        // adopt takes createMesh's reference. The cache keeps its own reference, so after the
        // KePtr drops on return, the pointer stays valid through the cache.
        KePtr<scene::IAnimatedMesh> mesh = KePtr<scene::IAnimatedMesh>::adopt(m_xLoader->createMesh(file.get()));
        // A failed build is not cached. Its reason stays in keXMeshLoadError for noteMeshError to
        // read.
        if (!mesh) return nullptr;
        cache->addMesh(path, mesh.get());
        return mesh.get();
    }

private:
    // The reason a mesh file did not load, when the mesh itself is at fault.
    void noteMeshError(const io::path& path) {
        // A reason set earlier, such as "it is not a regular file" from loadMesh, is kept.
        // Otherwise the reason reported by the ".x" loader is taken.
        if (m_loadError.empty()) m_loadError = *keXMeshLoadError() ? keXMeshLoadError() : "";
        // A non-".x" file gets no reason from the engine loader, so it gets the generic text.
        if (m_loadError.empty() && !core::hasFileExtension(path, "x")) m_loadError = "No loader could read the mesh";
    }

    // The pose morphs are measured against: a skinned mesh in its bind pose (the library then
    // keeps its vertices there and only evaluates joints), else frame 0.
    static scene::IMesh* restPose(scene::IAnimatedMesh* mesh) {
        if (mesh->getMeshType() != scene::EAMT_SKINNED) return mesh->getMesh(0);
        auto* skinned = static_cast<scene::ISkinnedMesh*>(mesh);
        skinned->setHardwareSkinning(true);
        return skinned;
    }

    // The morph-file test: a "base.kmorph" or a "base.morph1.ext" beside the mesh file.
    bool isMorphFile(const io::path& path) const {
        io::IFileSystem* fs = m_device->getFileSystem();
        io::path base, ext;
        keSplitMeshPath(path, base, ext);
        return fs->existFile(base + ".kmorph") || fs->existFile(base + ".morph1" + ext);
    }

    IrrlichtDevice* m_device;
    IKeManager* m_manager;
    scene::IMeshLoader* m_xLoader = nullptr;  // borrowed: the library's scene manager holds it
    u32 m_sceneTime = 0;
    KeNodeExtHooks m_hooks;
    std::string m_loadError;
};

}  // namespace

void keSplitMeshPath(const io::path& path, io::path& base, io::path& ext) {
    // findLast gives -1 when the character is absent. For "a.b/mesh", the dot (1) lies before the
    // slash (3), so the result is no extension. For "dir/ship.x", base is "dir/ship" and ext is
    // ".x" with its dot, which gives "dir/ship.morph1.x".
    const s32 slash = core::max_(path.findLast('/'), path.findLast('\\'));
    const s32 dot = path.findLast('.');
    if (dot > slash) {
        base = path.subString(0, u32(dot));
        ext = path.subString(u32(dot), path.size() - u32(dot));
    } else {
        base = path;
        ext = "";
    }
}

IKeSceneManager* keCreateSceneManager(IrrlichtDevice* device, IKeManager* manager) {
    // The caller owns the returned manager.
    return new CKeSceneManager(device, manager);
}

}  // namespace kolm
