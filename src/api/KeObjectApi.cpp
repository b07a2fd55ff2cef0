/*
 * Gives the object list's scripting commands their effect: each ID's cell in the engine's object
 * table holds one reference to a scene node, which comes from a mesh file loaded through the
 * scene-manager extension or from a clone of another object. Loading and cloning reserve the ID
 * first, deleting any object already there, and free it again if a later step fails. Every other
 * command looks up the node and acts on it, ignoring IDs that have no node. keDeleteObject
 * releases what a load or clone gathered: the collision selector, the place in the scene graph and
 * the cell's reference.
 */
#include "api/KeObjectApi.h"

#include "api/KeCameraApi.h"
#include "core/KeError.h"
#include "core/KeIdTableKinds.h"
#include "engine/IKeManager.h"
#include "engine/IKeMorphMesh.h"
#include "engine/IKeMorphMeshSceneNode.h"
#include "engine/IKeSceneManager.h"
#include "files/KeFileSystem.h"
#include "fx/CKeSceneNodeExt.h"
#include "fx/IKeSurface.h"
#include "fx/IKeSurfaceManager.h"
#include "kf/kfile.h"
#include "runtime/KeEngine.h"

#include <irrlicht.h>

#include <cmath>

namespace kolm {

using namespace irr;

namespace {

KeIdTable<KeNodeCell>* objects() { return keEngineContext().idLists.object; }

// An ID without a cell gives null, so callers only test the pointer; keIdLookup also gets the
// object kind and 1.
scene::ISceneNode* objectOf(int id) {
    KeNodeCell* cell = keIdLookup(objects(), KeIdKind::Object, id, 1);
    return cell ? cell->node : nullptr;
}

IKeSceneManager* sceneExt() {
    IKeManager* manager = keEngineManager();
    return manager ? manager->getSceneManager() : nullptr;
}

IKeMorphMeshSceneNode* morphNodeOf(scene::ISceneNode* node) {
    // The morph node's type code is the engine's own, so it is matched on the raw unsigned value
    // rather than on a library node-type enumerator.
    return node && unsigned(node->getType()) == KE_MORPH_NODE_TYPE ? static_cast<IKeMorphMeshSceneNode*>(node) : nullptr;
}

// The node must not be null, because the switch reads its type. Animated meshes give their frame-0
// mesh, so the result is a static snapshot and not the animation.
scene::IMesh* meshOf(scene::ISceneNode* node) {
    if (IKeMorphMeshSceneNode* morph = morphNodeOf(node)) return morph->getMorphMesh();
    switch (node->getType()) {
    case scene::ESNT_MESH:
        return static_cast<scene::IMeshSceneNode*>(node)->getMesh();
    case scene::ESNT_ANIMATED_MESH: {
        scene::IAnimatedMesh* mesh = static_cast<scene::IAnimatedMeshSceneNode*>(node)->getMesh();
        return mesh ? mesh->getMesh(0) : nullptr;
    }
    default:
        return nullptr;
    }
}

// Raises the library's log to WARNING while a mesh loads when it is quieter (scripts log
// nothing otherwise), so that what the loader could not use (a texture it did not find, an
// effect a material names) reaches the user.
class LogAtLeastWarnings {
public:
    // Lower log levels are more verbose, so only the quieter levels (errors only, or none) are
    // lowered to WARNING, and a more verbose setting is kept as it is.
    LogAtLeastWarnings() {
        IrrlichtDevice* device = keEngineContext().device;
        m_logger = device ? device->getLogger() : nullptr;
        if (!m_logger) return;
        m_level = m_logger->getLogLevel();
        if (m_level > ELL_WARNING) m_logger->setLogLevel(ELL_WARNING);
    }
    // Copying is deleted so the saved level is restored once, when the one guard that changed it
    // is destroyed.
    ~LogAtLeastWarnings() {
        if (m_logger) m_logger->setLogLevel(m_level);
    }
    LogAtLeastWarnings(const LogAtLeastWarnings&) = delete;
    LogAtLeastWarnings& operator=(const LogAtLeastWarnings&) = delete;

private:
    ILogger* m_logger = nullptr;
    ELOG_LEVEL m_level = ELL_INFORMATION;
};

// Buffers of 16-bit indices address 65535 vertices at most: more is drawn wrongly.
void warnOversizedBuffers(int id, const char* path, scene::ISceneNode* node) {
    scene::IMesh* mesh = meshOf(node);
    if (!mesh) return;
    for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
        // A 16-bit buffer with 70000 vertices gets one warning that names its buffer index.
        // Buffers with 32-bit indices, or with 65535 vertices or fewer, are skipped.
        if (buffer->getIndexType() == video::EIT_32BIT || buffer->getVertexCount() <= 65535) continue;
        printMessage(KE_WARN | KE_SHOW_BOX,
                     "Object %d '%s' has too much points on surface %u ;\n%u points > maximum 65535.\n"
                     "Render artifacts will occur.",
                     id, path, i, buffer->getVertexCount());
    }
}

// Registers a fresh cell under id (deleting what was there): the cell, or null after the
// "invalid" message at argIndex.
KeNodeCell* registerCell(int id, int argIndex) {
    // Deletes the old object before registering, so a failed registration still leaves the ID
    // empty rather than holding the old object.
    keDeleteObject(id);
    KeNodeCell* cell = new KeNodeCell;
    if (keIdRegister(objects(), KeIdKind::Object, id, cell, argIndex) != 0) {
        delete cell;
        return nullptr;
    }
    return cell;
}

// The node's extension with one LightWave surface per material, each made from its material.
void addSurfaces(scene::ISceneNode* node) {
    IKeManager* manager = keEngineManager();
    IKeSceneManager* ext = manager ? manager->getSceneManager() : nullptr;
    CKeSceneNodeExt* nodeExt = ext ? ext->getNodeExt(node) : nullptr;
    IKeSurfaceManager* surfaces = manager ? manager->getSurfaceManager() : nullptr;
    // Nothing is added when there is no manager, node extension or surface manager.
    if (!nodeExt || !surfaces) return;
    for (u32 i = 0; i < node->getMaterialCount(); ++i) {
        IKeSurface* surface = surfaces->createSurfaceOfKind(KE_SURFACE_LIGHTWAVE);
        // Stops at the first surface that cannot be made; materials before it keep their surfaces
        // and later ones get none.
        if (!surface) return;
        surface->initFromMaterial(node->getMaterial(i));
        nodeExt->setSurface(s32(i), surface);
        // Gives back the reference that createSurfaceOfKind handed over, after the surface is set
        // on the extension.
        surface->drop();
    }
}

void unregisterCell(int id, KeNodeCell* cell) {
    keIdTableRemove(objects(), id);
    delete cell;
}

}  // namespace

int keLoadObject(const char* file, int id) {
    // The 2 is the message index of the ID argument, which is the second argument of this command.
    KeNodeCell* cell = registerCell(id, 2);
    if (!cell) return -1;
    const EngineContext& c = keEngineContext();
    // The file layer's full path: in a packaged run the member's rooted path, which the
    // library's own absolute path (realpath of a file that is not on disk) would cut short.
    const io::path fullPath = c.device ? io::path(kfile_fullpath(keFindFile(file))) : io::path(file);
    IKeSceneManager* ext = sceneExt();
    scene::ISceneNode* node = nullptr;
    {
        // The braces end the guard's scope right after the load, so the user's log level is back
        // before the error below is recorded.
        LogAtLeastWarnings log;
        node = ext ? ext->addMeshNode(fullPath, nullptr, -1) : nullptr;
    }
    if (!node) {
        recordError(1, "Failed to load mesh '%s' : %s", fullPath.c_str(),
                    ext && *ext->getLastLoadError() ? ext->getLastLoadError() : "no scene manager");
        unregisterCell(id, cell);
        return -1;
    }
    // The scene graph holds its own reference to the node, and this one is the cell's, which
    // keDeleteObject drops again.
    node->grab();  // the cell's reference
    cell->node = node;
    warnOversizedBuffers(id, fullPath.c_str(), node);
    addSurfaces(node);
    return 0;
}

int keCloneObject(int newId, int sourceId) {
    // newId is cleared before the source is looked up, so cloning an ID onto itself deletes the
    // source and then fails with "does not exist".
    KeNodeCell* cell = registerCell(newId, 1);
    if (!cell) return -1;
    KeNodeCell* source = keIdTableGet(objects(), sourceId);
    if (!source) {
        recordError(2, "Object ID %d does not exist", sourceId);
        unregisterCell(newId, cell);
        return -1;
    }
    IKeSceneManager* ext = sceneExt();
    scene::ISceneNode* node = ext ? ext->cloneNode(source->node) : nullptr;
    if (!node) {
        recordError(-1, "Failed to create the cloned object");
        unregisterCell(newId, cell);
        return -1;
    }
    // A clone of a node in the scene graph belongs to the graph; one of a node out of it (locked
    // off) comes with the creation reference, which becomes the cell's.
    if (node->getParent()) node->grab();
    cell->node = node;
    return 0;
}

int keInstanceObject(int newId, int sourceId) { return keCloneObject(newId, sourceId); }

bool keObjectExist(int id) { return keIdExists(objects(), id); }

bool keObjectVisible(int id) {
    scene::ISceneNode* node = objectOf(id);
    return node && node->isVisible();
}

int keShowObject(int id) {
    if (scene::ISceneNode* node = objectOf(id)) node->setVisible(true);
    return 0;
}

int keHideObject(int id) {
    if (scene::ISceneNode* node = objectOf(id)) node->setVisible(false);
    return 0;
}

int keDeleteObject(int id) {
    KeIdTable<KeNodeCell>* table = objects();
    KeNodeCell* cell = keIdTableGet(table, id);
    if (!cell) return 0;
    if (cell->node) {
        // The selector is taken out of the collision world before the node leaves the scene, and
        // false keeps keCameraCollisionWorld from creating a world just to remove from it.
        scene::ITriangleSelector* selector = cell->node->getTriangleSelector();
        scene::IMetaTriangleSelector* world = keCameraCollisionWorld(false);
        if (selector && world) world->removeTriangleSelector(selector);
        // remove() gives up the scene graph's reference and drop() the cell's. A node that is
        // locked off has no parent, so only the drop applies to it.
        cell->node->remove();
        cell->node->drop();
    }
    keIdTableRemove(table, id);
    delete cell;
    return 0;
}

int keLockObjectOn(int id) {
    // Reparenting to the camera makes the node's position relative to the camera from now on.
    if (scene::ISceneNode* node = objectOf(id)) node->setParent(keEngineContext().camera);
    return 0;
}

int keLockObjectOff(int id) {
    // The cell's reference keeps the node alive out of the scene graph.
    if (scene::ISceneNode* node = objectOf(id)) node->setParent(nullptr);
    return 0;
}

int kePositionObject(int id, float x, float y, float z) {
    if (scene::ISceneNode* node = objectOf(id)) node->setPosition(core::vector3df(x, y, z));
    return 0;
}

int keRotateObject(int id, float x, float y, float z) {
    if (scene::ISceneNode* node = objectOf(id)) node->setRotation(core::vector3df(x, y, z));
    return 0;
}

int keScaleObject(int id, float x, float y, float z) {
    // Percent to factor: 100 gives 1.0 and 50 gives 0.5, on each axis independently.
    if (scene::ISceneNode* node = objectOf(id)) node->setScale(core::vector3df(x / 100.0f, y / 100.0f, z / 100.0f));
    return 0;
}

int keTotalObjectFrames(int id) {
    scene::ISceneNode* node = objectOf(id);
    if (!node) return 0;
    if (IKeMorphMeshSceneNode* morph = morphNodeOf(node))
        return morph->getMorphMesh() ? static_cast<int>(morph->getMorphMesh()->getFrameCount()) : 1;
    if (node->getType() == scene::ESNT_ANIMATED_MESH) {
        scene::IAnimatedMesh* mesh = static_cast<scene::IAnimatedMeshSceneNode*>(node)->getMesh();
        return mesh ? static_cast<int>(mesh->getFrameCount()) : 1;
    }
    return 1;
}

float keGetObjectAnimationSpeed(int id) {
    // Reads the table directly instead of using objectOf, so an unregistered ID falls through to
    // the default without recording anything.
    KeNodeCell* cell = keIdTableGet(objects(), id);
    scene::ISceneNode* node = cell ? cell->node : nullptr;
    f32 speed = 0.f;
    if (IKeMorphMeshSceneNode* morph = morphNodeOf(node)) {
        IKeMorphMesh* mesh = morph->getMorphMesh();
        if (mesh && mesh->getSkinnedMesh()) speed = mesh->getSkinnedMesh()->getAnimationSpeed();
    } else if (node && node->getType() == scene::ESNT_ANIMATED_MESH) {
        scene::IAnimatedMesh* mesh = static_cast<scene::IAnimatedMeshSceneNode*>(node)->getMesh();
        if (mesh) speed = mesh->getAnimationSpeed();
    }
    // Zero or negative speeds (no animation, or no mesh) fall back to 30 frames per second.
    return speed > 0.f ? speed : 30.0f;
}

int keSetObjectFrame(int id, float frame) {
    scene::ISceneNode* node = objectOf(id);
    if (IKeMorphMeshSceneNode* morph = morphNodeOf(node)) {
        // The frame is relative to the node's start frame: with start frame 10, frame 5 becomes
        // 15.
        morph->setCurrentFrame(frame + static_cast<float>(morph->getStartFrame()));
    } else if (node && node->getType() == scene::ESNT_ANIMATED_MESH) {
        auto* animated = static_cast<scene::IAnimatedMeshSceneNode*>(node);
        animated->setCurrentFrame(frame + static_cast<float>(animated->getStartFrame()));
    }
    return 0;
}

int keSetObjectMorph(int id, int count, const int* indices, const float* weights) {
    IKeMorphMeshSceneNode* morph = morphNodeOf(objectOf(id));
    if (!morph) return 0;
    // A negative count or a missing array passes count 0 to setMorphs.
    if (count < 0 || !indices || !weights) count = 0;
    // Clamping keeps the loop inside ids, which holds MAX_MORPHS entries; weights is read with the
    // same clamped count.
    if (count > int(IKeMorphMesh::MAX_MORPHS)) count = int(IKeMorphMesh::MAX_MORPHS);
    // A negative index names no morph, as 0 does.
    u32 ids[IKeMorphMesh::MAX_MORPHS];
    for (int i = 0; i < count; ++i) ids[i] = indices[i] > 0 ? u32(indices[i]) : 0u;
    morph->setMorphs(u32(count), ids, weights);
    return 0;
}

int keGetObjectMorphCount(int id) {
    IKeMorphMeshSceneNode* morph = morphNodeOf(objectOf(id));
    return morph && morph->getMorphMesh() ? static_cast<int>(morph->getMorphMesh()->getMorphCount()) : 0;
}

float keGetObjectRadius(int id) {
    scene::ISceneNode* node = objectOf(id);
    if (!node) return 0.0f;
    const unsigned type = node->getType();
    if (type != scene::ESNT_MESH && type != scene::ESNT_ANIMATED_MESH && type != KE_MORPH_NODE_TYPE) {
        recordError(1, "Object ID %d is not of supported type", id);
        return 0.0f;
    }
    scene::IMesh* mesh = meshOf(node);
    if (!mesh) {
        recordError(1, "Object ID %d has no mesh", id);
        return 0.0f;
    }
    // A box of 2 by 2 by 2 has a diagonal of about 3.46, which gives a radius of about 1.73. The
    // box is the mesh's own, so node scale is not applied.
    return static_cast<float>(mesh->getBoundingBox().getExtent().getLength() * 0.5f);
}

int keSetObjectCollisionOn(int id) {
    scene::ISceneNode* node = objectOf(id);
    if (!node) return 0;
    scene::IMetaTriangleSelector* world = keCameraCollisionWorld(true);
    // true lets keCameraCollisionWorld create the world. Nodes that already have a selector are
    // left alone, so a second call does not add the mesh twice.
    if (!world || node->getTriangleSelector() || node->getType() != scene::ESNT_MESH) return 0;
    scene::IMesh* mesh = static_cast<scene::IMeshSceneNode*>(node)->getMesh();
    if (!mesh) return 0;
    scene::ITriangleSelector* selector = keEngineContext().sceneManager->createTriangleSelector(mesh, node);
    if (!selector) return 0;
    node->setTriangleSelector(selector);
    world->addTriangleSelector(selector);
    // The node and the world were each handed the selector by this point; this drops only the
    // reference from createTriangleSelector.
    selector->drop();
    return 0;
}

int keSetObjectCollisionOff(int id) {
    scene::ISceneNode* node = objectOf(id);
    if (!node) return 0;
    scene::ITriangleSelector* selector = node->getTriangleSelector();
    if (!selector) return 0;
    // false: when no world exists there is nothing to remove, and none is created.
    if (scene::IMetaTriangleSelector* world = keCameraCollisionWorld(false)) world->removeTriangleSelector(selector);
    node->setTriangleSelector(nullptr);  // so that keSetObjectCollisionOn adds it again
    return 0;
}

int keGhostObjectOn(int id) {
    objectOf(id);
    return 0;
}

int keSetAlphaMappingOn(int id, float) {
    objectOf(id);
    return 0;
}

int keSetObjectRotationXYZ(int) { return 0; }
int keSetObjectRotationZYX(int) { return 0; }

scene::ISceneNode* keObjectGet(int id) {
    KeNodeCell* cell = keIdTableGet(objects(), id);
    return cell ? cell->node : nullptr;
}

void keDeleteAllObjects() {
    KeIdTable<KeNodeCell>* table = objects();
    if (!table) return;
    // Deleting an ID that has no cell does nothing, so walking every number up to the highest ID
    // covers all objects, gaps included.
    for (int id = 0; id <= table->highestId(); ++id) keDeleteObject(id);
}

}  // namespace kolm
