/*
 * Full-screen post passes. CKePostEffect owns one reference-counted effect and a screen quad,
 * binds up to three textures by layer name and draws into a target without clearing it. The blur,
 * compose, streak and depth-of-field code sets named parameters on such passes before drawing
 * them. CKePostGlow owns only the alpha-multiply effect; it borrows the shared down-sample,
 * Gaussian, compose and streak objects and maps KePostTarget values to textures for keRunGlow.
 * CKePostDof chains four effects across two half-size targets.
 */
#include "render/CKePostEffects.h"

#include "core/KeError.h"
#include "fx/IKeEffect.h"
#include "fx/IKeEffectManager.h"
#include "gl/KeGlTarget.h"
#include "render/CKeRenderStages.h"

#include <irrlicht/IVideoDriver.h>

namespace kolm {

using namespace irr;

namespace {

// Effect texture names for draw's layers 0, 1 and 2, in that order.
const c8* const kLayers[3] = {"Tex__0", "Tex__1", "Tex__2"};

}  // namespace

// --- CKePostEffect ------------------------------------------------------------------------------

CKePostEffect::~CKePostEffect() {
    if (m_effect) m_effect->drop();
}

bool CKePostEffect::load(IKeEffectManager* effects, const char* file) {
    IKeEffect* effect = keLppLoadEffect(effects, file, nullptr);
    if (!effect) return false;
    setEffect(effect);
    // setEffect took its own reference, so this releases the one the load returned.
    effect->drop();
    return true;
}

void CKePostEffect::setEffect(IKeEffect* effect) {
    // Grabbing before dropping keeps the effect alive when it is the one already held.
    if (effect) effect->grab();
    if (m_effect) m_effect->drop();
    m_effect = effect;
    if (m_effect) keLppApplyEffect(m_effect, m_quad.getMaterial(), m_record);
}

void CKePostEffect::draw(video::IVideoDriver* driver, video::ITexture* dest, video::ITexture* layer0,
                         video::ITexture* layer1, video::ITexture* layer2) {
    if (!m_effect || !driver) return;
    video::ITexture* const layers[3] = {layer0, layer1, layer2};
    // Only non-null layers are set; a null one makes no call for that name.
    for (u32 i = 0; i < 3; ++i)
        if (layers[i]) m_effect->setTexture(kLayers[i], layers[i], false);
    // The pass's material again: it carries the textures and sampler states just set.
    video::SMaterial& material = m_quad.getMaterial();
    keLppApplyEffect(m_effect, material, m_record);
    // With depth writes off and the depth test always passing, the quad covers every pixel and
    // leaves the depth buffer as it was.
    material.ZWriteEnable = false;
    material.ZBuffer = video::ECFN_ALWAYS;
    // Neither the colour nor the depth of `dest` is cleared, so a pass such as compose adds onto
    // what is already there.
    driver->setRenderTarget(dest, false, false);
    KeGlTargetOrientation orientation(driver);
    m_quad.render(driver);
}

void CKePostGaussian::blur(video::IVideoDriver* driver, video::ITexture* dest, video::ITexture* src, bool horizontal,
                           f32 radius, f32 intensity) {
    if (IKeEffect* e = getEffect()) {
        // Horizontal gives (1, 0), vertical gives (0, 1).
        const f32 direction[2] = {horizontal ? 1.0f : 0.0f, horizontal ? 0.0f : 1.0f};
        e->setFloatArray("Direction", direction, 2);
        e->setFloat("Radius", radius);
        e->setFloat("Intensity", intensity);
    }
    draw(driver, dest, src);
}

void CKePostCompose::compose(video::IVideoDriver* driver, video::ITexture* dest, video::ITexture* src, f32 intensity) {
    if (IKeEffect* e = getEffect()) e->setFloat("Intensity", intensity);
    draw(driver, dest, src);
}

// --- light streaks ------------------------------------------------------------------------------

bool CKePostLightStreak::init(IKeEffectManager* effects, CKePostCompose* compose, const char* maxIntFile,
                              const char* drawFile) {
    m_compose = compose;
    // The draw effect is loaded only when the max-intensity one was.
    return m_maxInt.load(effects, maxIntFile) && m_draw.load(effects, drawFile);
}

// --- glow ---------------------------------------------------------------------------------------

bool CKePostGlow::init(video::IVideoDriver* driver, IKeEffectManager* effects, const char* alphaMulFile,
                       CKePostDownSample* downSample, CKePostGaussian* gaussian, CKePostCompose* compose,
                       CKePostLightStreak* streak, video::ITexture* const (&targets)[KE_POST_TARGET_COUNT]) {
    m_driver = driver;
    m_downSample = downSample;
    m_gaussian = gaussian;
    m_compose = compose;
    m_streak = streak;
    for (u32 i = 0; i < KE_POST_TARGET_COUNT; ++i) m_targets[i] = targets[i];
    if (!m_alphaMul.load(effects, alphaMulFile)) {
        printMessage(KE_ERROR, "CKePostGlow failed to load %s", alphaMulFile ? alphaMulFile : "");
        return false;
    }
    return true;
}

void CKePostGlow::render(video::ITexture* scene, f32 radius, f32 intensity, bool streaks,
                         const LightStreakSettings& streakSettings) {
    m_targets[KE_POST_SCENE] = scene;
    // Streaks need a streak object; without one, keRunGlow runs without them.
    keRunGlow(*this, radius, intensity, streaks && m_streak, streakSettings);
    // Cleared so the glow keeps no pointer to the scene between frames.
    m_targets[KE_POST_SCENE] = nullptr;
}

void CKePostGlow::alphaMul(KePostTarget dest, KePostTarget src) {
    m_alphaMul.draw(m_driver, m_targets[dest], m_targets[src]);
}

void CKePostGlow::downSample(KePostTarget dest, KePostTarget src) {
    m_downSample->downSample(m_driver, m_targets[dest], m_targets[src]);
}

void CKePostGlow::blur(KePostTarget dest, KePostTarget src, bool horizontal, f32 radius, f32 intensity) {
    // The Gaussian and compose objects are shared with the chain, so values set here stay on their
    // effects until they are set again.
    m_gaussian->blur(m_driver, m_targets[dest], m_targets[src], horizontal, radius, intensity);
}

void CKePostGlow::compose(KePostTarget dest, KePostTarget src, f32 intensity) {
    m_compose->compose(m_driver, m_targets[dest], m_targets[src], intensity);
}

void CKePostGlow::streakSource(KePostTarget dest, KePostTarget src, const KeStreakSource& v) {
    CKePostEffect& pass = m_streak->getMaxInt();
    // Values are set before draw, which applies the effect to the quad's material again.
    if (IKeEffect* e = pass.getEffect()) {
        e->setFloatArray("limitalpha", v.limitAlpha, 2);
        e->setFloatArray("limitcolor", v.limitColor, 2);
        e->setFloatArray("colorkey", v.colorKey, 3);
    }
    pass.draw(m_driver, m_targets[dest], m_targets[src]);
}

void CKePostGlow::streakPass(KePostTarget dest, KePostTarget src, const KeStreakPass& v) {
    CKePostEffect& pass = m_streak->getDraw();
    if (IKeEffect* e = pass.getEffect()) {
        e->setFloatArray("direction", v.direction, 2);
        e->setFloatArray("colorize", v.colorize, 3);
        e->setFloat("attenuation", v.attenuation);
        e->setFloat("passn", v.passn);
    }
    pass.draw(m_driver, m_targets[dest], m_targets[src]);
}

// --- depth of field -----------------------------------------------------------------------------

bool CKePostDof::init(IKeEffectManager* effects, const char* artistFile, const char* physicalFile,
                      const char* dofFile, const char* composeFile) {
    // One table, so the load order and the logged name come from the same entry.
    const struct {
        CKePostEffect* effect;
        const char* file;
    } order[4] = {{&m_artist, artistFile}, {&m_physical, physicalFile}, {&m_blur, dofFile}, {&m_compose, composeFile}};
    for (const auto& o : order)
        if (!o.effect->load(effects, o.file)) {
            printMessage(KE_ERROR, "CKePostEffect failed to load %s", o.file ? o.file : "");
            return false;
        }
    return true;
}

void CKePostDof::render(video::IVideoDriver* driver, video::ITexture* out, video::ITexture* scene,
                        video::ITexture* depth, video::ITexture* halfA, video::ITexture* halfB, bool artist,
                        f32 radiusScale) {
    (artist ? m_artist : m_physical).draw(driver, halfA, scene, depth);
    // The circle of confusion is drawn first; without the blur or compose effects, the frame stops
    // there.
    IKeEffect* blur = m_blur.getEffect();
    IKeEffect* compose = m_compose.getEffect();
    if (!blur || !compose) return;
    // The physical circle ignores radiusScale. For example, artist with radiusScale 2 gives each
    // blur 1.0 and the compose 2.
    const f32 scale = artist ? radiusScale : 1.0f;
    // The blur's radius counts pixels of the target it draws: half of the full-size radius.
    blur->setFloat("angle", 0.0f);
    blur->setFloat("radiusScale", scale * 0.5f);
    m_blur.draw(driver, halfB, halfA, depth);
    // 1.0471976 radians is 60 degrees; this blur reads halfB and writes halfA, so the two passes
    // go back and forth between the pair.
    blur->setFloat("angle", 1.0471976f);
    blur->setFloat("radiusScale", scale * 0.5f);
    m_blur.draw(driver, halfA, halfB, depth);
    // The compose draws at full size, so it takes the unhalved scale.
    compose->setFloat("radiusScale", scale);
    m_compose.draw(driver, out, scene, halfA);
}

}  // namespace kolm
