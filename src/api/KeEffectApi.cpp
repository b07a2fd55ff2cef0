/*
 * Implements the effect commands: each effect ID in the engine's effect table maps to a heap
 * record that holds one reference to a runtime effect made by the engine manager's effect manager.
 * Loading registers the record before creating the effect, and on failure removes and frees it, so
 * a failed load leaves the ID free. Deleting unregisters the record before dropping its reference.
 * The surface loader first collects macros from the object's surface, then from the current
 * renderer, into one fixed array, and then calls the common loader. Constant and texture setters
 * find the parameter by name, record any failure, and return 0 or -1.
 */
#include "api/KeEffectApi.h"

#include "api/KeObjectApi.h"
#include "core/KeError.h"
#include "core/KeIdTableKinds.h"
#include "engine/IKeManager.h"
#include "engine/IKeTextureManager.h"
#include "files/KeFileSystem.h"
#include "fx/IKeEffect.h"
#include "fx/IKeEffectManager.h"
#include "fx/IKeSceneNodeExt.h"
#include "fx/IKeSurface.h"
#include "render/IKeRenderer.h"
#include "runtime/KeEngine.h"

namespace kolm {

using namespace irr;

namespace {

KeIdTable<KeEffectRecord>* table() { return keEngineContext().idLists.effect; }

IKeEffectManager* effectManager() {
    IKeManager* manager = keEngineManager();
    return manager ? manager->getEffectManager() : nullptr;
}

// Raises the library's log to ERROR for the lifetime of the guard when it is quieter, so that
// the compile errors of an effect reach the log.
class LogAtLeastErrors {
public:
    LogAtLeastErrors() {
        IrrlichtDevice* device = keEngineContext().device;
        m_logger = device ? device->getLogger() : nullptr;
        if (!m_logger) return;
        m_level = m_logger->getLogLevel();
        // In the library's ordering, only a level above ELL_ERROR (ELL_NONE) is quieter and gets
        // lowered; a more verbose level is left as it is.
        if (m_level > ELL_ERROR) m_logger->setLogLevel(ELL_ERROR);
    }
    // A null logger means the constructor changed nothing, so there is nothing to restore.
    ~LogAtLeastErrors() {
        if (m_logger) m_logger->setLogLevel(m_level);
    }
    // Copying is refused so that only one guard restores the saved level.
    LogAtLeastErrors(const LogAtLeastErrors&) = delete;
    LogAtLeastErrors& operator=(const LogAtLeastErrors&) = delete;

private:
    ILogger* m_logger = nullptr;
    ELOG_LEVEL m_level = ELL_INFORMATION;
};

// The parameter of a registered effect for a constant setter, or null after the messages.
const SParameter* constantOf(int effectId, const char* name, IKeEffect*& effect) {
    // A missing ID is recorded by the lookup itself; `effect` is written only when a record is
    // found.
    KeEffectRecord* record = keIdLookup(table(), KeIdKind::Effect, effectId, 1);
    if (!record) return nullptr;
    effect = record->effect;
    const SParameter* parameter = name ? effect->getParameterByName(nullptr, name) : nullptr;
    if (!parameter) recordError(2, "Unknown constant '%s'", name ? name : "");
    return parameter;
}

// Turns the effect setter's success flag into the command result and records a failure under the
// parameter name.
int constantSet(bool ok, const char* name) {
    if (ok) return 0;
    recordError(2, "failed to set value for constant '%s'", name);
    return -1;
}

}  // namespace

int keLoadEffectWithParameters(const char* file, int effectId, s32 baseMaterial, const CKeMacro* macros) {
    auto* record = new KeEffectRecord;
    record->id = effectId;
    // The ID is registered before anything is compiled, so an unusable ID costs no compile; until
    // creation succeeds the record's effect stays null.
    if (keIdRegister(table(), KeIdKind::Effect, effectId, record, 2) != 0) {
        delete record;
        return -1;
    }
    const char* name = file ? file : "";
    IKeEffectManager* effects = effectManager();
    {
        // The inner scope ends the guard right after creation, so the log level is back before the
        // failure is recorded.
        LogAtLeastErrors log;
        record->effect = effects ? effects->createEffect(name, baseMaterial, macros, nullptr) : nullptr;
    }
    if (!record->effect) {
        recordError(1, "Failed to load effect '%s' : %s", name, effects ? effects->getLastError() : "");
        // The record leaves the table before it is freed, so the table never points at a deleted
        // record.
        keIdTableRemove(table(), effectId);
        delete record;
        return -1;
    }
    return 0;
}

int keLoadEffect(const char* file, int effectId) { return keLoadEffectWithParameters(file, effectId, -1, nullptr); }

int keLoadEffectForObjectSurface(const char* file, int effectId, int objectId, int surface) {
    scene::ISceneNode* node = keObjectGet(objectId);
    if (!node) {
        recordError(3, "Object ID %d does not exist", objectId);
        return -1;
    }
    IKeSceneNodeExt* ext = keFindNodeExt(node);
    if (!ext) {
        recordError(3, "Object ID %d does not have node extension", objectId);
        return -1;
    }
    IKeSurface* lwSurface = ext->getSurface(surface);
    if (!lwSurface) {
        recordError(4, "Invalid surface ID %d for the Object ID %d", surface, objectId);
        return -1;
    }
    CKeMacro macros[KE_SURFACE_EFFECT_MACROS] = {};
    video::E_MATERIAL_TYPE baseMaterial = video::EMT_SOLID;
    // On the way in, `count` is the array's capacity; on the way out, it is the number of entries
    // the surface filled. Fewer than 20 entries are required, so room remains for the terminating
    // pair.
    u32 count = KE_SURFACE_EFFECT_MACROS;
    if (!lwSurface->getEffectCompileParameters(baseMaterial, macros, count, node) ||
        count >= u32(KE_SURFACE_EFFECT_MACROS)) {
        recordError(-1, "Failed to get the effect compile parameters");
        return -1;
    }
    // The renderer appends after the surface's macros and leaves the last entry for the
    // terminating pair. The effect file it names is not used: the given file is loaded.
    IKeRenderer* renderer = keCurrentRenderer();
    core::stringc rendererFile;
    // This always leaves the last entry free. Example: if the surface fills 7, the renderer may
    // fill at most 12 (entries 7 to 18), and the terminator goes at 19.
    u32 rendererCount = u32(KE_SURFACE_EFFECT_MACROS) - 1 - count;
    if (!renderer ||
        !renderer->getMaterialEffect(rendererFile, macros + count, rendererCount, baseMaterial, node, lwSurface) ||
        count + rendererCount >= u32(KE_SURFACE_EFFECT_MACROS)) {
        recordError(-1, "Failed to get the renderer effect");
        return -1;
    }
    // The terminator sits just after the renderer's entries, at an index of 19 or less.
    macros[count + rendererCount] = CKeMacro{nullptr, nullptr};
    return keLoadEffectWithParameters(file, effectId, s32(baseMaterial), macros);
}

bool keEffectExist(int effectId) { return keIdExists(table(), effectId); }

bool keSetEffectListTexture(IKeEffect* effect, const char* listFile, const char* name, const char* text) {
    // A missing effect, a missing name or a parameter the effect lacks counts as success, so list
    // entries the effect has no use for are skipped without a message.
    if (!effect || !name) return true;
    const SParameter* parameter = effect->getParameterByName(nullptr, name);
    if (!parameter) return true;
    IKeManager* manager = keEngineManager();
    IKeTextureManager* textures = manager ? manager->getTextureManager() : nullptr;
    bool ok = true;
    video::ITexture* texture = nullptr;
    // When the text is empty, nothing is loaded, and the texture stays null so the parameter is
    // cleared.
    if (text && *text) {
        SParameterDesc desc{};
        effect->getParameterDesc(parameter, desc);
        texture = textures ? textures->getTextureOfType(keFindFile(text), desc.type) : nullptr;
        if (!texture) {
            recordError(-1, "%s: failed to load texture '%s' of shader param %s", listFile, text, name);
            ok = false;
        }
    }
    // The parameter is set even after a failed load, so its old texture is replaced by none.
    if (!effect->setTexture(parameter, texture, false)) {
        recordError(-1, "%s: failed to set texture '%s' of shader param %s", listFile, text ? text : "", name);
        ok = false;
    }
    return ok;
}

bool keEngineFileExists(const char* path) {
    IrrlichtDevice* device = keEngineContext().device;
    io::IFileSystem* fs = device ? device->getFileSystem() : nullptr;
    // A null or empty path is false without consulting the file system.
    return fs && path && *path && fs->existFile(path);
}

const char* keEffectFailureReason() {
    IKeEffectManager* effects = effectManager();
    return effects ? effects->getLastError() : "";
}

IKeEffect* keEffectGet(int effectId) {
    // Existence is checked first, so an unknown ID returns null without the lookup's "does not
    // exist" message.
    KeEffectRecord* record = keIdExists(table(), effectId) ? keIdTableGet(table(), effectId) : nullptr;
    return record ? record->effect : nullptr;
}

int keDeleteEffect(int effectId) {
    if (!keIdExists(table(), effectId)) return 0;
    KeEffectRecord* record = keIdTableGet(table(), effectId);
    // The record leaves the table before its reference is dropped and the record is freed.
    keIdTableRemove(table(), effectId);
    if (record->effect) record->effect->drop();
    delete record;
    return 0;
}

void keDeleteAllEffects() {
    KeIdTable<KeEffectRecord>* effects = table();
    if (!effects) return;
    // Every ID from 0 through the highest one is tried; IDs with no record are ignored by
    // keDeleteEffect.
    for (int id = 0; id <= effects->highestId(); ++id) keDeleteEffect(id);
}

int keSetEffectConstantBoolean(int effectId, const char* name, bool value) {
    IKeEffect* effect = nullptr;
    const SParameter* parameter = constantOf(effectId, name, effect);
    if (!parameter) return -1;
    return constantSet(effect->setBool(parameter, value), name);
}

int keSetEffectConstantInteger(int effectId, const char* name, int value) {
    IKeEffect* effect = nullptr;
    const SParameter* parameter = constantOf(effectId, name, effect);
    if (!parameter) return -1;
    return constantSet(effect->setInt(parameter, value), name);
}

int keSetEffectConstantFloat(int effectId, const char* name, float value) {
    IKeEffect* effect = nullptr;
    const SParameter* parameter = constantOf(effectId, name, effect);
    if (!parameter) return -1;
    return constantSet(effect->setFloat(parameter, value), name);
}

int keSetEffectConstantFloatN(int effectId, const char* name, const float* values, int count) {
    IKeEffect* effect = nullptr;
    const SParameter* parameter = constantOf(effectId, name, effect);
    if (!parameter) return -1;
    // A parameter holds at most 16 values; more (or a negative count) is refused, not cut.
    const bool fits = count >= 0 && count <= 16 && (values || count == 0);
    // When the count does not fit, the setter is never called and the failure message is recorded.
    // Example: a count of 17 returns -1.
    return constantSet(fits && effect->setFloatArray(parameter, values, u32(count)), name);
}

int keSetEffectTexture(int effectId, const char* name, const char* file) {
    KeEffectRecord* record = keIdLookup(table(), KeIdKind::Effect, effectId, 1);
    if (!record) return -1;
    IKeEffect* effect = record->effect;
    // A null name is reported as an unknown texture with an empty name.
    const SParameter* parameter = name ? effect->getParameterByName(nullptr, name) : nullptr;
    if (!parameter) {
        recordError(2, "Unknown texture '%s'", name ? name : "");
        return -1;
    }
    SParameterDesc desc{};
    effect->getParameterDesc(parameter, desc);
    IKeManager* manager = keEngineManager();
    IKeTextureManager* textures = manager ? manager->getTextureManager() : nullptr;
    const char* path = file ? file : "";
    // An empty path skips loading; a null texture is then recorded as a load failure.
    video::ITexture* texture = textures && *path ? textures->getTextureOfType(path, desc.type) : nullptr;
    int result = 0;
    if (!texture) {
        recordError(3, "failed to load texture '%s' ", path);
        result = -1;
    }
    // The texture is set even when loading failed, which clears the parameter; both messages can
    // be recorded, and the result is still -1.
    if (!effect->setTexture(parameter, texture, false)) {
        recordError(2, "failed to set texture '%s'", name);
        result = -1;
    }
    return result;
}

}  // namespace kolm
