/*
 * Turns the groups under "FxEmitters" of a scene document into fx emitters, one record per scene
 * slot. describeAll reads each group once into a SceneEmitter that keeps pointers to its property
 * nodes, so the document must stay loaded while the slot animates. create picks the make call from
 * type and nozzle, then configure sends the values at sample 0, and setParents links particle-fed
 * emitters once all exist. Every later step samples the same nodes again, and a reload compares
 * old and new descriptions to decide what to remake, reconfigure or keep. Every call goes through
 * the table keSceneEmitterCalls returns.
 */
#include "scene/KeSceneEmitters.h"

#include "core/KeError.h"
#include "files/KePathResolve.h"
#include "kf/KF_Channel.h"
#include "kf/KF_Document.h"
#include "scene/KeScene.h"

#include <cstring>
#include <string>
#include <vector>

namespace kolm {

namespace {

// The property nodes of one emitter, looked up once at load.
struct SceneEmitter {
    // 1 makes a static-mesh emitter and 0 lets `nozzle` choose the shape; with any other value no
    // make call is issued and creation fails.
    int type = 0;
    // Read only when type is 0: 0 box, 1 sphere, 2/3/5 mesh, 8/9 particle-fed; 7 to 9 are the
    // nozzles that get a parent emitter.
    int nozzle = 0;
    // Matched against the slot's object names for mesh emitters and against other emitters'
    // parentName.
    const char* name = nullptr;
    const char* parentName = nullptr;
    const char* image = nullptr;  // "clipFilename"
    // True whenever the "HyperVoxel" group exists, even if it holds nothing.
    bool hyperVoxel = false;
    KF_Node* position = nullptr;
    KF_Node* rotation = nullptr;
    KF_Node* generatorSize = nullptr;
    int particleLimit = 0;
    KF_Node* lifeTime = nullptr;
    KF_Node* lifeTimePm = nullptr;
    KF_Node* explosion = nullptr;
    KF_Node* velocity = nullptr;
    KF_Node* parentMotion = nullptr;
    KF_Node* gravity = nullptr;
    KF_Node* birthRate = nullptr;
    KF_Node* weight = nullptr;
    KF_Node* resistance = nullptr;
    KF_Node* vibration = nullptr;
    KF_Node* randomVelocity = nullptr;
    KF_Node* curlNoisePower = nullptr;
    KF_Node* curlNoiseFrequency = nullptr;
    KF_Node* particleSize = nullptr;
    // Passed straight to setBlendMode.
    int clipAlpha = 0;
    // Bit value 2 picks the image's colour instead of `color`.
    int clipFlags = 0;
    KF_Node* color = nullptr;
    KF_Node* clipRotation = nullptr;
    KF_Node* gradientParticleSize = nullptr;
    KF_Node* gradientColor = nullptr;
    const char* effectFile = nullptr;
    // Empty when there is no effect file or its name is empty.
    std::string effectPath;  // the file as found on disk, resolved once
    KF_Node* effectParameters = nullptr;
};

// Item i has emitter ID base + i, in document order; items that failed to create keep their index.
struct SlotEmitters {
    std::vector<SceneEmitter> items;
    int base = 0;
};

// Reset wholesale on load and unload, so a slot never mixes two scenes' descriptions.
SlotEmitters g_slots[KE_SCENE_SLOTS];
// Null means the engine's table is in use.
const KeSceneEmitterCalls* g_calls = nullptr;

SlotEmitters* slotAt(int slot) { return slot >= 0 && slot < KE_SCENE_SLOTS ? &g_slots[slot] : nullptr; }

// 0 when missing, not an I4/U4 value or empty; only the first element is read, and a U4 is read as
// signed.
int intOf(const KF_Node* n) {
    if (!n || n->kind != KF_VALUE || (n->a != KF_I4 && n->a != KF_U4) || n->b < 1) return 0;
    return static_cast<const int32_t*>(n->data)[0];
}
const char* strOf(const KF_Node* n) {
    if (!n || n->kind != KF_VALUE || n->a != KF_STR) return nullptr;
    return static_cast<const char*>(n->data);
}
// A missing channel samples as 0, so an absent "lifeTime" sends a life time of 0.
float sampleFP(const KF_Node* n, float s) { return n ? KF_FP_Lerp(n, s) : 0.0f; }
KF_FP3 sampleFP3(const KF_Node* n, float s) { return n ? KF_FP3_Lerp(n, s) : KF_FP3{0.0f, 0.0f, 0.0f}; }
KF_Node* find(KF_Node* group, const char* name) { return group ? KF_Find(group, name) : nullptr; }
// False when either side is null, so a missing parentName never matches a missing name.
bool sameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
// Treats null as the empty string, so a missing and an empty image count as unchanged.
bool sameOrNone(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// Whether two values of two documents are equal: both missing, or the same type, count and
// data (a string by its text). Channels count as changed unless both are missing.
bool sameValue(const KF_Node* a, const KF_Node* b) {
    // Equal only when both are null.
    if (!a || !b) return a == b;
    if (a->kind != KF_VALUE || b->kind != KF_VALUE || a->a != b->a || a->b != b->b) return false;
    if (a->a == KF_STR) return sameOrNone(static_cast<const char*>(a->data), static_cast<const char*>(b->data));
    if (a->a != KF_I4 && a->a != KF_U4 && a->a != KF_FP) return false;
    // Four bytes per element for I4, U4 and FP; a three-float value compares 12 bytes.
    return std::memcmp(a->data, b->data, size_t(a->b) * 4) == 0;
}

// Scales 0..1 to a byte, truncating and clamping: 0.5 gives 127, 1.2 gives 255, a negative gives
// 0.
uint8_t channel8(float v) {
    const float c = v * 255.0f;
    return c >= 255.0f ? 255 : c > 0.0f ? uint8_t(c) : 0;
}

// The floats of an "FP" value as key table: count = floats / 5.
int gradientKeys(const KF_Node* n, const float** keys) {
    // Whole keys only: 12 floats give 2 keys and the last 2 floats are ignored.
    if (!n || n->kind != KF_VALUE || n->a != KF_FP) return 0;
    *keys = static_cast<const float*>(n->data);
    return int(n->b / 5);
}

// find on a null group returns null, so a missing "ParticleFx" or "HyperVoxel" group leaves all
// its nodes null and its ints 0.
SceneEmitter describe(KF_Node* g) {
    SceneEmitter e;
    e.type = intOf(find(g, "type"));
    e.name = strOf(find(g, "name"));
    e.parentName = strOf(find(g, "parentName"));
    e.position = find(g, "position");
    e.rotation = find(g, "rotation");
    KF_Node* fx = find(g, "ParticleFx");
    e.nozzle = intOf(find(fx, "nozzle"));
    e.generatorSize = find(fx, "generatorSize");
    e.particleLimit = intOf(find(fx, "particleLimit"));
    e.lifeTime = find(fx, "lifeTime");
    e.lifeTimePm = find(fx, "lifeTime_pm");
    e.explosion = find(fx, "explosion");
    e.velocity = find(fx, "velocity");
    e.parentMotion = find(fx, "parentMotion");
    e.gravity = find(fx, "gravity");
    e.birthRate = find(fx, "birthRate");
    e.weight = find(fx, "weight");
    e.resistance = find(fx, "resistance");
    e.vibration = find(fx, "vibration");
    e.randomVelocity = find(fx, "randomVelocity");
    e.curlNoisePower = find(fx, "curlNoisePower");
    e.curlNoiseFrequency = find(fx, "curlNoiseFrequency");
    KF_Node* hv = find(g, "HyperVoxel");
    e.hyperVoxel = hv != nullptr;
    e.image = strOf(find(hv, "clipFilename"));
    e.particleSize = find(hv, "particleSize");
    e.clipAlpha = intOf(find(hv, "clipAlpha"));
    e.clipFlags = intOf(find(hv, "clipFlags"));
    e.color = find(hv, "color");
    e.clipRotation = find(hv, "clipRotation");
    e.gradientParticleSize = find(hv, "gradientParticleSize");
    e.gradientColor = find(hv, "gradientColor");
    KF_Node* effect = find(g, "Shader");
    // "Shader" takes precedence; "Effect" is read only when "Shader" is absent.
    if (!effect) effect = find(g, "Effect");
    e.effectFile = strOf(find(effect, "filename"));
    // Resolved once here rather than every frame; a name not found on disk is kept with forward
    // slashes.
    if (e.effectFile && *e.effectFile && !keResolveDiskPath(e.effectFile, &e.effectPath))
        e.effectPath = keForwardSlashes(e.effectFile);
    e.effectParameters = find(effect, "Parameters");
    return e;
}

const char* imageText(const SceneEmitter& e) { return e.image && *e.image ? e.image : "<no clip file>"; }

// The effect parameter list at s with the effect file, when the emitter has one.
void applyEffectParameters(const SceneEmitter& e, int id, float sample) {
    // Nothing is sent when neither a file nor parameters exist; a file without parameters still
    // sends an empty list with its path.
    if (!e.effectFile && !e.effectParameters) return;
    KeSceneParameter values[KE_SCENE_MAX_PARAMETERS];
    const int n = e.effectParameters ? keSceneEvaluateParameters(e.effectParameters, sample, values,
                                                                 KE_SCENE_MAX_PARAMETERS)
                                     : 0;
    // The emitter call takes its own parameter type, so each evaluated entry is copied over field
    // by field.
    KeFxEffectParameter list[KE_SCENE_MAX_PARAMETERS];
    for (int i = 0; i < n; ++i) {
        list[i].kind = values[i].kind;
        list[i].name = values[i].name;
        std::memcpy(list[i].value, values[i].value, sizeof list[i].value);
        list[i].integer = values[i].integer;
        list[i].text = values[i].text;
    }
    keSceneEmitterCalls().setEffectParameters(id, e.effectPath.c_str(), list, n);
}

// The creation-time values (sample 0), then the default effect and the effect list.
void configure(const SceneEmitter& e, int id) {
    const KeSceneEmitterCalls& c = keSceneEmitterCalls();
    if (e.particleSize) c.setParticleSize(id, sampleFP(e.particleSize, 0));
    c.setLifeTime(id, sampleFP(e.lifeTime, 0), sampleFP(e.lifeTimePm, 0));
    c.setExplosion(id, sampleFP(e.explosion, 0));
    c.setParticleLimit(id, e.particleLimit);
    c.setBlendMode(id, e.clipAlpha);
    if (e.clipFlags & 2) {
        c.setUseImageColor(id);
    } else {
        const KF_FP3 col = sampleFP3(e.color, 0);
        // Packs channels as 0xRRGGBB: a colour of (1, 0.5, 0) becomes 255, 127, 0, that is
        // 0xFF7F00.
        c.setColor(id, (uint32_t(channel8(col.x)) << 16) | (uint32_t(channel8(col.y)) << 8) | channel8(col.z));
    }
    c.setRotation(id, sampleFP(e.clipRotation, 0));
    const float* keys = nullptr;
    int count = gradientKeys(e.gradientParticleSize, &keys);
    // A gradient with no whole key is not sent, leaving the emitter's own.
    if (count > 0) c.setSizeGradient(id, count, keys);
    count = gradientKeys(e.gradientColor, &keys);
    if (count > 0) c.setColorGradient(id, count, keys);
    // The default effect is set before the parameter list is applied.
    c.setDefaultEffect(id);
    applyEffectParameters(e, id, 0.0f);
}

// The first matching name wins; its ID is objectBase plus its index in `names`.
int findObject(const char* name, int objectBase, const char* const* names, int count) {
    if (!name) return -1;
    for (int i = 0; i < count; ++i)
        if (sameText(names[i], name)) return objectBase + i;
    return -1;
}

// Creates emitter i; whether it exists afterwards.
bool create(SlotEmitters& slot, int i, int objectBase, const char* const* names, int count, bool reporting) {
    const KeSceneEmitterCalls& c = keSceneEmitterCalls();
    const SceneEmitter& e = slot.items[size_t(i)];
    const int id = slot.base + i;
    // A null image is passed to the make calls as an empty string.
    const char* image = e.image ? e.image : "";
    std::string imagePath;
    if (*image) {
        // An image not found on disk is passed with forward slashes instead.
        if (!keResolveDiskPath(image, &imagePath)) imagePath = keForwardSlashes(image);
        image = imagePath.c_str();
    }
    // Static emitters and nozzles 2, 3 and 5 need an object; the others get -1.
    const bool onMesh = e.type == 1 || (e.type == 0 && (e.nozzle == 2 || e.nozzle == 3 || e.nozzle == 5));
    const int object = onMesh ? findObject(e.name, objectBase, names, count) : -1;
    // No make call is issued for a mesh emitter whose object name is missing or unmatched.
    if (onMesh && object < 0) {
        reportError("fxemitter mesh id=%d image file='%s' cannot find object ", id, imageText(e));
    } else if (e.type == 1) {
        c.makeMeshStatic(id, image, object);
    } else if (e.type == 0) {
        const KF_FP3 size = sampleFP3(e.generatorSize, 0);
        switch (e.nozzle) {
        case 0: c.makeBox(id, image, size.x, size.y, size.z); break;
        case 1: c.makeSphere(id, image, size.x, size.y, size.z); break;
        case 2: c.makeMeshVertices(id, image, object); break;
        case 3: c.makeMeshNormal(id, image, object); break;
        case 5: c.makeMeshSurface(id, image, object); break;
        // Particle-fed emitters start without a parent; setParents gives them one after all are
        // made.
        case 8: c.makeParticles(id, image, -1); break;
        case 9: c.makeDyingParticles(id, image, -1); break;
        default:
            reportError("Unsupported Nozzle type %d for fxemitter id=%d (image file='%s')", e.nozzle, id, imageText(e));
            break;
        }
        // Only type-0 emitters get the HyperVoxel switch.
        if (c.exist(id)) c.setHyperVoxel(id, e.hyperVoxel ? 1 : 0);
    }
    if (!c.exist(id)) {
        // `reporting` silences only this report; the object and nozzle reports above always
        // appear.
        if (reporting) reportError("The fxemitter id=%d (image file='%s') cannot be created", id, imageText(e));
        return false;
    }
    // Only an emitter that exists is configured.
    configure(e, id);
    return true;
}

// Sends every channel at sample s on each step. With `origin`, a position of (10, 2, 0) and an
// origin of (4, 0, 0) give (6, 2, 0).
void animateOne(const SceneEmitter& e, int id, float s, const float* origin) {
    const KeSceneEmitterCalls& c = keSceneEmitterCalls();
    KF_FP3 v = sampleFP3(e.position, s);
    if (origin) {
        v.x -= origin[0];
        v.y -= origin[1];
        v.z -= origin[2];
    }
    c.position(id, v.x, v.y, v.z);
    // HPB keys are interpolated and turned into XYZ radians, then converted to degrees for rotate.
    v = e.rotation ? KF_FP3_Slerp_HPB_To_XYZ(e.rotation, s) : KF_FP3{0, 0, 0};
    c.rotate(id, v.x * KE_SCENE_RAD_TO_DEG, v.y * KE_SCENE_RAD_TO_DEG, v.z * KE_SCENE_RAD_TO_DEG);
    v = sampleFP3(e.velocity, s);
    c.setVelocity(id, v.x, v.y, v.z);
    c.setParentMotion(id, sampleFP(e.parentMotion, s));
    v = sampleFP3(e.gravity, s);
    c.setGravity(id, v.x, v.y, v.z);
    c.setBirthRate(id, sampleFP(e.birthRate, s));
    c.setLifeTime(id, sampleFP(e.lifeTime, s), sampleFP(e.lifeTimePm, s));
    c.setExplosion(id, sampleFP(e.explosion, s));
    c.setWeight(id, sampleFP(e.weight, s));
    c.setResistance(id, sampleFP(e.resistance, s));
    c.setVibration(id, sampleFP(e.vibration, s));
    c.setRandomVelocity(id, sampleFP(e.randomVelocity, s));
    c.setCurlNoisePower(id, sampleFP(e.curlNoisePower, s));
    c.setCurlNoiseFrequency(id, sampleFP(e.curlNoiseFrequency, s));
    // Unlike configure, a file with no parameter group sends nothing per frame.
    if (e.effectParameters) applyEffectParameters(e, id, s);
}

// Appends, so callers pass an empty record. The child count is taken from list->a; children that
// are not groups are skipped, so item indices can differ from child indices.
void describeAll(SlotEmitters& slot, KF_Node* scene) {
    KF_Node* list = scene ? KF_Find(scene, "FxEmitters") : nullptr;
    for (int32_t i = 0; list && list->kind == KF_NODE && i < list->a; ++i)
        if (list->children[i] && list->children[i]->kind == KF_NODE) slot.items.push_back(describe(list->children[i]));
}

void createLocked(SlotEmitters& slot, int i, int objectBase, const char* const* names, int count, bool extra,
                  bool reporting) {
    // Emitters of an extra scene are locked to the camera only when creation succeeded.
    if (create(slot, i, objectBase, names, count, reporting) && extra) keSceneEmitterCalls().lockOn(slot.base + i);
}

// Parents once every emitter exists: nozzles 7 to 9 by "parentName".
void setParents(const SlotEmitters& slot) {
    const KeSceneEmitterCalls& c = keSceneEmitterCalls();
    for (int i = 0; i < int(slot.items.size()); ++i) {
        const SceneEmitter& e = slot.items[size_t(i)];
        if (e.type != 0 || e.nozzle < 7 || e.nozzle > 9) continue;
        int parent = -1;
        for (int k = 0; k < int(slot.items.size()) && parent < 0; ++k)
            if (sameText(slot.items[size_t(k)].name, e.parentName)) parent = slot.base + k;
        if (parent < 0) reportError("fxemitter parent-emitter id=%d cannot find parent emitter", slot.base + i);
        c.setParent(slot.base + i, parent);
    }
}

// Positional initialisation: the entries must stay in the member order of KeSceneEmitterCalls.
const KeSceneEmitterCalls g_engineCalls = {
    keMakeFxEmitterBox,
    keMakeFxEmitterSphere,
    keMakeFxEmitterMeshVertices,
    keMakeFxEmitterMeshNormal,
    keMakeFxEmitterMeshSurface,
    keMakeFxEmitterParticles,
    keMakeFxEmitterDyingParticles,
    keMakeFxEmitterMeshStatic,
    keFxEmitterExist,
    keShowFxEmitter,
    keHideFxEmitter,
    keDeleteFxEmitter,
    kePositionFxEmitter,
    keRotateFxEmitter,
    keLockFxEmitterOn,
    keSetFxEmitterVelocity,
    keSetFxEmitterGravity,
    keSetFxEmitterParentMotion,
    keSetFxEmitterBirthRate,
    keSetFxEmitterLifeTime,
    keSetFxEmitterExplosion,
    keSetFxEmitterWeight,
    keSetFxEmitterResistance,
    keSetFxEmitterVibration,
    keSetFxEmitterRandomVelocity,
    keSetFxEmitterCurlNoisePower,
    keSetFxEmitterCurlNoiseFrequency,
    keSetFxEmitterParticleLimit,
    keSetFxEmitterParticleSize,
    keSetFxEmitterBlendMode,
    keSetFxEmitterUseImageColor,
    keSetFxEmitterColor,
    keSetFxEmitterRotation,
    keSetFxEmitterSizeGradient,
    keSetFxEmitterColorGradient,
    keSetFxEmitterParent,
    keSetFxEmitterHyperVoxel,
    keSetFxEmitterDefaultEffect,
    keSetFxEmitterEffectParameters,
    keFxResetEmitter,
    keFxResetEmitterEmittedCount,
    keSetFxEmitterClock,
};

}  // namespace

const KeSceneEmitterCalls& keSceneEngineEmitterCalls() { return g_engineCalls; }
void keSceneSetEmitterCalls(const KeSceneEmitterCalls* calls) { g_calls = calls; }
const KeSceneEmitterCalls& keSceneEmitterCalls() { return g_calls ? *g_calls : g_engineCalls; }

// Clears the slot's record without remove calls before describing the new scene;
// keSceneEmittersUnload is what deletes.
void keSceneEmittersLoad(int slot, KF_Node* scene, int emitterBase, int objectBase, const char* const* objectNames,
                         int objectCount, bool extra, bool reporting) {
    SlotEmitters* s = slotAt(slot);
    if (!s) return;
    *s = SlotEmitters();
    s->base = emitterBase;
    describeAll(*s, scene);
    for (int i = 0; i < int(s->items.size()); ++i) createLocked(*s, i, objectBase, objectNames, objectCount, extra, reporting);
    // Parents are set after the whole loop because a parent may come later in document order than
    // its child.
    setParents(*s);
}

void keSceneEmittersReload(int slot, KF_Node* scene, int objectBase, const char* const* objectNames, int objectCount,
                           bool extra, bool reporting) {
    SlotEmitters* s = slotAt(slot);
    if (!s) return;
    // The new document is described apart so that each item can be compared with the old one,
    // whose nodes are still loaded.
    SlotEmitters next;
    next.base = s->base;
    describeAll(next, scene);
    const KeSceneEmitterCalls& c = keSceneEmitterCalls();
    // With a different count, indices no longer line up, so the old emitters are deleted under the
    // old record and all are made again.
    if (next.items.size() != s->items.size()) {
        keSceneEmittersUnload(slot);
        *s = std::move(next);
        for (int i = 0; i < int(s->items.size()); ++i) createLocked(*s, i, objectBase, objectNames, objectCount, extra, reporting);
        setParents(*s);
    } else {
        bool anyMade = false;
        for (int i = 0; i < int(next.items.size()); ++i) {
            const SceneEmitter& was = s->items[size_t(i)];
            const SceneEmitter& now = next.items[size_t(i)];
            const int id = next.base + i;
            // A structural change needs a new emitter. Effect parameters are not compared; they
            // are sent again every frame anyway.
            if (now.type != was.type || now.nozzle != was.nozzle || !sameOrNone(now.image, was.image) ||
                !sameOrNone(now.name, was.name) || !sameValue(now.generatorSize, was.generatorSize) ||
                !sameOrNone(now.effectFile, was.effectFile)) {
                c.remove(id);
                createLocked(next, i, objectBase, objectNames, objectCount, extra, reporting);
                anyMade = true;
            } else if (c.exist(id) &&
                       (!sameValue(now.particleSize, was.particleSize) || now.particleLimit != was.particleLimit ||
                        now.clipAlpha != was.clipAlpha || now.clipFlags != was.clipFlags ||
                        !sameValue(now.clipRotation, was.clipRotation) || !sameValue(now.color, was.color) ||
                        !sameValue(now.gradientParticleSize, was.gradientParticleSize) ||
                        !sameValue(now.gradientColor, was.gradientColor))) {
                configure(now, id);
            }
            // Every existing emitter, remade or not, starts its emitted count again.
            if (c.exist(id)) c.resetEmittedCount(id);
        }
        *s = std::move(next);
        // A remade emitter has lost its parent link, so parents are set again, but only when
        // something was remade.
        if (anyMade) setParents(*s);
    }
}

void keSceneEmittersAnimate(int slot, float sample, int timeMs, int lastTimeMs, const float* origin) {
    SlotEmitters* s = slotAt(slot);
    if (!s) return;
    const KeSceneEmitterCalls& c = keSceneEmitterCalls();
    // They run on the scene time: a paused scene holds its particles still.
    for (int i = 0; i < int(s->items.size()); ++i)
        if (c.exist(s->base + i)) {
            // The clock follows scene time clamped at 0, so a negative time runs the emitter at 0.
            c.setClock(s->base + i, timeMs < 0 ? 0 : timeMs);
            animateOne(s->items[size_t(i)], s->base + i, sample, origin);
        }
    // A scene started again from its beginning restarts its particles.
    if (timeMs < 1 && timeMs != lastTimeMs)
        for (int i = 0; i < int(s->items.size()); ++i)
            if (c.exist(s->base + i)) c.reset(s->base + i);
}

// Emitters that failed to create are skipped.
void keSceneEmittersSetVisible(int slot, bool visible) {
    SlotEmitters* s = slotAt(slot);
    if (!s) return;
    const KeSceneEmitterCalls& c = keSceneEmitterCalls();
    for (int i = 0; i < int(s->items.size()); ++i)
        if (c.exist(s->base + i)) {
            if (visible)
                c.show(s->base + i);
            else
                c.hide(s->base + i);
        }
}

void keSceneEmittersUnload(int slot) {
    SlotEmitters* s = slotAt(slot);
    if (!s) return;
    const KeSceneEmitterCalls& c = keSceneEmitterCalls();
    // remove is called for every index, including emitters that were never created.
    for (int i = 0; i < int(s->items.size()); ++i) c.remove(s->base + i);
    *s = SlotEmitters();
}

int keSceneEmittersCount(int slot) {
    SlotEmitters* s = slotAt(slot);
    // Counts described emitters, including ones that failed to create; 0 for a slot out of range.
    return s ? int(s->items.size()) : 0;
}

}  // namespace kolm
