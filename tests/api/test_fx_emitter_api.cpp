// Fx emitter commands on the null driver: creation defaults and the shipped particle image,
// replacing and refusing IDs, the particle surface (size, blend modes, colours, gradients),
// static-mesh emitters and the setters they ignore, mesh emitters without a mesh, parents, and
// the messages of unregistered IDs.
#include "api_effect_fixture.h"

#include "api/KeFxEmitterApi.h"
#include "files/KeFileSystem.h"
#include "fx/CKeParticleSystemSceneNode.h"
#include "fx/IKeEffect.h"
#include "fx/IKeSceneNodeExt.h"
#include "fx/IKeSurfaceLightwaveHV.h"

#include <irrlicht/SMesh.h>
#include <irrlicht/SMeshBuffer.h>
#include <irrlicht/irrlicht.h>

#include <algorithm>
#include <cmath>

using namespace irr;
using namespace kolm;
using apitest::lastError;

namespace {

// Builds on EngineNull; each test reads emitter and surface values back through the helpers below
// instead of drawing, and TearDown removes every emitter before the engine it lives in is taken
// down.
class FxEmitterApi : public apitest::EngineNull {
protected:
    void SetUp() override {
        EngineNull::SetUp();
        // Make commands given an empty image name resolve it under this directory; the first test
        // checks that the bound image's path contains KeDefaultParticle.png.
        keSetBaseDir(KOLM_SOURCE_DIR "/data/");  // the shipped particle image
    }
    void TearDown() override {
        // Emitters go first, while the engine from EngineNull still runs, and the base directory
        // is cleared so later fixtures do not inherit it.
        keDeleteAllFxEmitters();
        keSetBaseDir("");
        EngineNull::TearDown();
    }
    // Reads the particle surface at slot 0 of the emitter's node extension; when it is missing or
    // not a HyperVoxel surface, the test fails and a shared default-valued block is returned, so
    // callers can read fields without a null check.
    const KeHyperVoxelParams& look(int id) {
        IKeSceneNodeExt* ext = keFindNodeExt(keFxEmitterGet(id));
        auto* hv = dynamic_cast<IKeSurfaceLightwaveHV*>(ext ? ext->getSurface(0) : nullptr);
        EXPECT_NE(hv, nullptr);
        static KeHyperVoxelParams none;
        return hv ? hv->getParameters() : none;
    }
    // The node from keFxEmitterGet is dereferenced unchecked, so this helper is only for IDs that
    // are registered.
    const FxEmitterState& emitter(int id) { return keFxEmitterGet(id)->getEmitter()->state(); }

    // A static mesh node of `vertices` vertices registered as object `id`.
    void meshObject(int id, int vertices) {
        scene::SMesh* mesh = new scene::SMesh();
        auto* buffer = new scene::SMeshBuffer();
        // Vertices sit at x = 0, 1, 2 and so on; their count is what the static-mesh test expects
        // back as the particle count.
        for (int i = 0; i < vertices; ++i) buffer->Vertices.push_back(video::S3DVertex(f32(i), 0, 0, 0, 0, 1, 0, 0, 0));
        mesh->addMeshBuffer(buffer);
        // SMesh::addMeshBuffer grabs the buffer, so after this drop the mesh is its only owner.
        buffer->drop();
        cells[id].node = keEngineContext().sceneManager->addMeshSceneNode(mesh);
        // The scene node grabs the mesh in the same way, so the node keeps it alive after this
        // drop.
        mesh->drop();
        keIdTableAdd(keEngineContext().idLists.object, id, &cells[id]);
    }
};

TEST_F(FxEmitterApi, BoxStartsSilentWithTheDefaultImageAndAdditiveBlending) {
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 10, 10, 10), 0) << lastError();
    // A birth rate of 0 is what makes a new box emit nothing until a rate is set.
    EXPECT_EQ(emitter(1).birthRate, 0.0f);
    EXPECT_EQ(emitter(1).lifeTime, 1.0f);
    EXPECT_FLOAT_EQ(emitter(1).lifeTimeVariation, 0.1f);
    EXPECT_EQ(emitter(1).generatorSize[0], 10.0f);
    // The kind tells emitters apart: 0 for a box here, 1 for the sphere below, 3 for a
    // normal-based mesh and 5 for an emitter fed by a parent.
    EXPECT_EQ(emitter(1).kind, 0u);
    EXPECT_TRUE(emitter(1).sharedPool);
    const KeHyperVoxelParams& p = look(1);
    ASSERT_NE(p.clipTexture, nullptr);
    EXPECT_NE(std::string(p.clipTexture->getName().getPath().c_str()).find("KeDefaultParticle.png"), std::string::npos);
    EXPECT_TRUE(p.hasTexture);
    EXPECT_EQ(p.blendMode, KE_HV_BLEND_ADD);
    // A null image name is accepted just like an empty one.
    ASSERT_EQ(keMakeFxEmitterSphere(2, nullptr, 1, 2, 3), 0);
    EXPECT_EQ(emitter(2).kind, 1u);
}

TEST_F(FxEmitterApi, ARegisteredIdIsRefusedAndAFailedCreationLeavesItFree) {
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 1, 1, 1), 0);
    CKeParticleSystemSceneNode* first = keFxEmitterGet(1);
    EXPECT_EQ(keMakeFxEmitterBox(1, "", 2, 2, 2), -1);
    const std::string error = lastError();
    EXPECT_EQ(error.rfind("1:invalid FxEmitter ID 1 : ", 0), 0u) << error;
    EXPECT_NE(error.find("already exist"), std::string::npos) << error;
    EXPECT_EQ(keFxEmitterGet(1), first);
    // A missing image fails the creation before the ID is registered, so ID 2 stays free.
    EXPECT_EQ(keMakeFxEmitterBox(2, "no-such-particle.png", 1, 1, 1), -1);
    EXPECT_EQ(lastError(), "2:image 'no-such-particle.png' not found");
    EXPECT_FALSE(keFxEmitterExist(2));
    // ID 1000 is refused, and nothing is registered under it.
    EXPECT_EQ(keMakeFxEmitterBox(1000, "", 1, 1, 1), -1);
    EXPECT_FALSE(keFxEmitterExist(1000));
}

TEST_F(FxEmitterApi, SurfaceLookCommands) {
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 1, 1, 1), 0);
    keSetFxEmitterParticleSize(1, 3);
    // The setter doubles the value: 3 reads back as 6 on both the surface and the emitter.
    EXPECT_EQ(look(1).size, 6.0f);
    EXPECT_EQ(emitter(1).particleSize, 6.0f);
    // Mode 1 is the only one that sorts; 0, 2 and the unknown 7 all map to additive. Going back to
    // mode 1 after subtract checks that sorting is switched on again.
    const struct {
        int mode;
        s32 blend;
        bool sorted;
    } modes[] = {{1, KE_HV_BLEND_ALPHA, true}, {0, KE_HV_BLEND_ADD, false}, {3, KE_HV_BLEND_SUBTRACT, false},
                 {1, KE_HV_BLEND_ALPHA, true}, {2, KE_HV_BLEND_ADD, false}, {7, KE_HV_BLEND_ADD, false}};
    for (const auto& m : modes) {
        keSetFxEmitterBlendMode(1, m.mode);
        EXPECT_EQ(look(1).blendMode, m.blend) << m.mode;
        EXPECT_EQ(emitter(1).sorted, m.sorted) << m.mode;
    }
    // 0xFF8000 splits into 255, 128 and 0 over 255, giving 1, about 0.502 and 0; alpha is set to
    // 1, and a plain colour turns the texture off.
    keSetFxEmitterColor(1, 0xFF8000);
    EXPECT_FALSE(look(1).hasTexture);
    EXPECT_FLOAT_EQ(look(1).color[0], 1.0f);
    EXPECT_NEAR(look(1).color[1], 0.502f, 1e-3f);
    EXPECT_EQ(look(1).color[2], 0.0f);
    EXPECT_EQ(look(1).color[3], 1.0f);
    // Going back to the image restores the texture and a white multiplier on all four channels.
    keSetFxEmitterUseImageColor(1);
    EXPECT_TRUE(look(1).hasTexture);
    for (f32 c : look(1).color) EXPECT_EQ(c, 1.0f);
    keSetFxEmitterRotation(1, 0.25f);
    EXPECT_EQ(look(1).rotation, 0.25f);
    EXPECT_EQ(lastError(), "none");
}

TEST_F(FxEmitterApi, GradientsKeepEightKeysAndCloseTheTable) {
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 1, 1, 1), 0);
    // Each key takes five floats: a parameter, then four values. The table gets one more closing
    // key that copies the last key at its parameter plus 100, so 0.5 becomes 100.5.
    const float two[10] = {0, 1, 0, 0, 1, 0.5f, 0, 0, 1, 0.5f};
    keSetFxEmitterColorGradient(1, 2, two);
    ASSERT_EQ(look(1).colorKeyCount, 3u);
    EXPECT_EQ(look(1).colorKeyParams[2], 100.5f);
    EXPECT_EQ(look(1).colorKeyValues[2][2], 1.0f);
    EXPECT_EQ(look(1).colorKeyValues[2][3], 0.5f);
    float twelve[60];
    for (int i = 0; i < 60; ++i) twelve[i] = f32(i);
    // Twelve keys of five floats each; only the first eight are kept. Key 7 has parameter 35 and
    // the closing key has parameter 135 with key 7's value, which is float 36.
    keSetFxEmitterSizeGradient(1, 12, twelve);
    ASSERT_EQ(look(1).sizeKeyCount, 9u);
    EXPECT_EQ(look(1).sizeKeyParams[7], 35.0f);
    EXPECT_EQ(look(1).sizeKeyParams[8], 135.0f);
    EXPECT_EQ(look(1).sizeKeyValues[8], 36.0f);
    keSetFxEmitterSizeGradient(1, 0, twelve);  // no keys: an empty table, never key -1
    EXPECT_EQ(look(1).sizeKeyCount, 0u);
}

TEST_F(FxEmitterApi, StaticMeshEmittersIgnoreEmissionSettersButTakeLifeTime) {
    meshObject(2, 1000);
    ASSERT_EQ(keMakeFxEmitterMeshStatic(1, "", 2), 0) << lastError();
    // A static-mesh emitter starts with one particle per vertex: 1000 here.
    EXPECT_EQ(keFxEmitterGet(1)->getEmitter()->getParticleCount(), 1000u);
    EXPECT_EQ(emitter(1).pool->size(), 1000u);
    // These defaults differ from a box emitter, which starts at a birth rate of 0.
    EXPECT_EQ(emitter(1).birthRate, 100.0f);  // the emitter's own defaults
    keSetFxEmitterVelocity(1, 1, 2, 3);
    keSetFxEmitterBirthRate(1, 5);
    keFxResetEmitter(1);
    EXPECT_EQ(lastError(), "none");
    EXPECT_EQ(emitter(1).velocity[0], 0.0f);
    // The velocity, birth-rate and reset calls report no error yet leave the state and the
    // particle count as they were.
    EXPECT_EQ(emitter(1).birthRate, 100.0f);
    EXPECT_EQ(keFxEmitterGet(1)->getEmitter()->getParticleCount(), 1000u);
    keSetFxEmitterLifeTime(1, 7, 0.5f);
    EXPECT_EQ(emitter(1).lifeTime, 7.0f);
    // Animating does not change the count either: the particles stay fixed on the vertices.
    for (u32 t : {100u, 200u}) keFxEmitterGet(1)->OnAnimate(t);
    EXPECT_EQ(keFxEmitterGet(1)->getEmitter()->getParticleCount(), 1000u);
    object(3);  // a cube: no static mesh
    EXPECT_EQ(keMakeFxEmitterMeshStatic(4, "", 3), -1);
    EXPECT_EQ(lastError(), "3:failed to create FxEmitter node");
    EXPECT_FALSE(keFxEmitterExist(4));
}

TEST_F(FxEmitterApi, MeshEmitterWithoutObjectStaysARegisteredBox) {
    // The command fails with -1, yet ID 1 stays registered as a plain box, as the following checks
    // confirm.
    EXPECT_EQ(keMakeFxEmitterMeshVertices(1, "", 7), -1);
    EXPECT_TRUE(log.contains("getObjectMesh: Failed to get iObj=7"));
    EXPECT_EQ(lastError(), "3:failed to get mesh of object ID 7");
    ASSERT_TRUE(keFxEmitterExist(1));
    EXPECT_EQ(emitter(1).kind, 0u);
    meshObject(2, 3);
    ASSERT_EQ(keMakeFxEmitterMeshNormal(3, "", 2), 0);
    EXPECT_EQ(emitter(3).kind, 3u);
    EXPECT_NE(emitter(3).mesh, nullptr);
}

// An emitter on a clock (a scene's, which follows the scene time) runs on that clock, whatever
// the frame's time: a clock that stands still emits nothing and moves nothing, and the drawn
// particles age on it.
TEST_F(FxEmitterApi, AnEmitterOnAClockStandsStillWithIt) {
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 1, 1, 1), 0);
    ASSERT_EQ(keSetFxEmitterBirthRate(1, 100), 0);
    ASSERT_EQ(keSetFxEmitterVelocity(1, 0, 1, 0), 0);
    ASSERT_EQ(keShowFxEmitter(1), 0);
    CKeParticleSystemSceneNode* node = keFxEmitterGet(1);
    // An unregistered ID is refused.
    EXPECT_EQ(keSetFxEmitterClock(9, 0), -1);

    // The first animation only anchors clock 1000 ms against frame 50000 ms. At the next frame the
    // clock has moved 500 ms, and at 100 per second that gives about 50 births, although the frame
    // moved only 100 ms.
    ASSERT_EQ(keSetFxEmitterClock(1, 1000), 0);
    node->OnAnimate(50000);
    ASSERT_EQ(keSetFxEmitterClock(1, 1500), 0);
    node->OnAnimate(50100);  // half a second of the clock: 50 particles
    const u32 count = emitter(1).liveCount;
    EXPECT_NEAR(double(count), 50.0, 1.0);
    // 64 slots are enough for the roughly 50 live particles, so copyParticles returns all of them.
    KeFxInstance before[64], after[64];
    ASSERT_EQ(node->getEmitter()->copyParticles(before, 64), count);
    for (u32 frameMs : {50200u, 51000u, 60000u}) {  // paused: the frames go on, the clock does not
        node->OnAnimate(frameMs);
        ASSERT_EQ(node->getEmitter()->copyParticles(after, 64), count) << frameMs;
        for (u32 k = 0; k < count; ++k) {
            EXPECT_EQ(after[k].pos[1], before[k].pos[1]) << frameMs;
            EXPECT_EQ(after[k].birth, before[k].birth) << frameMs;
        }
    }
    // Drawn at frame time 60 s, the particles have the age they have on the clock.
    node->toFrameTime(after, count);
    for (u32 k = 0; k < count; ++k) EXPECT_NEAR(60.0 - after[k].birth, 1.5 - before[k].birth, 1e-3);

    // Off the clock again, it follows the frame time: particles are born at frame times and
    // drawn as they are.
    ASSERT_EQ(keSetFxEmitterClock(1, -1), 0);
    node->OnAnimate(60100);
    node->OnAnimate(60600);
    const u32 n = node->getEmitter()->copyParticles(after, 64);
    ASSERT_GT(n, 0u);
    for (u32 k = 0; k < n; ++k) EXPECT_GE(after[k].birth, 60.0f);
    KeFxInstance same[64];
    std::copy(after, after + n, same);
    node->toFrameTime(same, n);
    // Off the clock, toFrameTime leaves the births unchanged.
    EXPECT_EQ(same[0].birth, after[0].birth);
}

TEST_F(FxEmitterApi, ParentsFeedParticleEmitters) {
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 1, 1, 1), 0);
    ASSERT_EQ(keMakeFxEmitterParticles(2, "", 1), 0);
    EXPECT_EQ(emitter(2).kind, 5u);
    // The child points at the parent's emitter object, not at its scene node.
    EXPECT_EQ(emitter(2).source, keFxEmitterGet(1)->getEmitter());
    // A parent of -1 creates the emitter with no source.
    ASSERT_EQ(keMakeFxEmitterDyingParticles(3, "", -1), 0);
    EXPECT_EQ(emitter(3).source, nullptr);
    EXPECT_EQ(keSetFxEmitterParent(3, 9), -1);
    EXPECT_EQ(lastError().rfind("2:FxEmitter ID 3 : parent 9 does not exist. ", 0), 0u);
    EXPECT_EQ(keSetFxEmitterParent(3, 1), 0);
    EXPECT_EQ(emitter(3).source, keFxEmitterGet(1)->getEmitter());
    // Deleting the parent clears the source of every child, including one whose parent was set
    // afterwards.
    keDeleteFxEmitter(1);  // the children lose their source, nothing dangles
    EXPECT_EQ(emitter(2).source, nullptr);
    EXPECT_EQ(emitter(3).source, nullptr);
}

TEST_F(FxEmitterApi, UnregisteredIdsAndEmissionSetters) {
    EXPECT_EQ(keSetFxEmitterBirthRate(5, 10), -1);
    EXPECT_EQ(lastError().rfind("1:FxEmitter ID 5 does not exist. ", 0), 0u);
    // Deleting an unknown ID succeeds quietly and sets no error, unlike the setters.
    EXPECT_EQ(keDeleteFxEmitter(5), 0);
    EXPECT_EQ(lastError(), "none");
    EXPECT_FALSE(keFxEmitterExist(5));
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 1, 1, 1), 0);
    keSetFxEmitterVelocity(1, 1, 2, 3);
    keSetFxEmitterGravity(1, 0, -9.8f, 0);
    keSetFxEmitterWeight(1, 2);
    keSetFxEmitterResistance(1, 0.5f);
    keSetFxEmitterVibration(1, 0.25f);
    keSetFxEmitterParticleLimit(1, 10);
    keSetFxEmitterRandomVelocity(1, 3);
    keSetFxEmitterCurlNoisePower(1, 4);
    keSetFxEmitterCurlNoiseFrequency(1, 5);
    keSetFxEmitterParentMotion(1, 0.5f);
    keSetFxEmitterExplosion(1, 2);
    const FxEmitterState& s = emitter(1);
    EXPECT_EQ(s.velocity[2], 3.0f);
    EXPECT_EQ(s.gravity[1], -9.8f);
    EXPECT_EQ(s.weight, 2.0f);
    EXPECT_EQ(s.resistance, 0.5f);
    EXPECT_EQ(s.vibration, 0.25f);
    EXPECT_EQ(s.particleLimit, 10u);
    EXPECT_EQ(s.randomVelocity, 3.0f);
    EXPECT_EQ(s.curlNoisePower, 4.0f);
    EXPECT_EQ(s.curlNoiseFrequency, 5.0f);
    EXPECT_EQ(s.parentMotion, 0.5f);
    EXPECT_EQ(s.explosion, 2.0f);
    keHideFxEmitter(1);
    EXPECT_FALSE(keFxEmitterGet(1)->isVisible());
    kePositionFxEmitter(1, 1, 2, 3);
    EXPECT_EQ(keFxEmitterGet(1)->getPosition(), core::vector3df(1, 2, 3));
    // Lock off takes the node off its parent; lock on makes the engine's camera its parent.
    keLockFxEmitterOff(1);
    EXPECT_EQ(keFxEmitterGet(1)->getParent(), nullptr);
    keLockFxEmitterOn(1);
    EXPECT_EQ(keFxEmitterGet(1)->getParent(), keEngineContext().camera);
    EXPECT_EQ(lastError(), "none");
}

}  // namespace

namespace {

TEST_F(FxEmitterApi, EffectsForTheParticleSurface) {
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 1, 1, 1), 0);
    EXPECT_EQ(keSetFxEmitterDefaultEffect(1), 0) << lastError();
    IKeSceneNodeExt* ext = keFindNodeExt(keFxEmitterGet(1));
    IKeEffect* first = ext->getEffect(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(keSetFxEmitterEffectFromFile(1, "no-such-effect.hlsl"), -1);
    EXPECT_EQ(lastError(), "2:FxEmitter ID 1: effect file 'no-such-effect.hlsl' not found");
    EXPECT_EQ(ext->getEffect(0), first);  // the effect bound before stays
    // Loading an effect for the emitter only registers it as ID 5; the bound effect does not
    // change until keSetFxEmitterEffect.
    EXPECT_EQ(keLoadEffectForFxEmitter(KOLM_SOURCE_DIR "/data/shadersHV/Particle.hlsl", 5, 1), 0) << lastError();
    EXPECT_EQ(ext->getEffect(0), first);
    EXPECT_EQ(keSetFxEmitterEffect(1, 5), 0);
    EXPECT_EQ(ext->getEffect(0), keEffectGet(5));
    // A parameter list builds its effect once; later calls with the same file only set values.
    KeFxEffectParameter size;
    size.kind = 1;
    size.name = "ParticleSize";
    size.value[0] = 0.5f;
    const char* file = KOLM_SOURCE_DIR "/data/shadersHV/Particle.hlsl";
    EXPECT_EQ(keSetFxEmitterEffectParameters(1, file, &size, 1), 0) << lastError();
    IKeEffect* listed = ext->getEffect(0);
    // The parameter list builds an effect of its own, separate from the one registered as ID 5.
    EXPECT_NE(listed, keEffectGet(5));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(keSetFxEmitterEffectParameters(1, file, &size, 1), 0);
    EXPECT_EQ(ext->getEffect(0), listed);
    // A file that cannot be had is tried once: later frames only set values on the bound effect.
    EXPECT_EQ(keSetFxEmitterEffectParameters(1, "broken.hlsl", &size, 1), 0);
    EXPECT_EQ(lastError(), "2:FxEmitter 1 : effect file 'broken.hlsl' not found");
    EXPECT_EQ(ext->getEffect(0), listed);
    log.clear();
    EXPECT_EQ(keSetFxEmitterEffectParameters(1, "broken.hlsl", &size, 1), 0);
    EXPECT_FALSE(log.contains("broken.hlsl' not found")) << log.text;
    KeFxEffectParameter unknown;
    unknown.kind = 1;
    unknown.name = "NoSuchConstant";
    // An unknown constant name is what turns the call into a failure (-1), even with the file
    // already marked as missing.
    EXPECT_EQ(keSetFxEmitterEffectParameters(1, "broken.hlsl", &unknown, 1), -1);
    EXPECT_EQ(lastError(), "2:FxEmitter ID 1: failed to set parameters of shader 'broken.hlsl'");
}

}  // namespace
