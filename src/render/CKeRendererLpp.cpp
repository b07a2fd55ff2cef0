/*
 * Builds the light pre-pass renderer and draws each frame with it. init allocates the render
 * targets and shadow maps, the semantic map and the pass objects in order, and render does nothing
 * until init has succeeded. render takes the frame's settings, culls and gathers the lists, then
 * runs depth and normals, lights with shadow maps, solid and transparent geometry, transparent
 * effects, volumetric light, glow, depth of field, camera effects, gamma, and SMAA or a final
 * copy. Camera effects run through keLppRunChain, which calls back into applyEffect, copy and
 * makeCurrent. GPU time is marked per pass when the debug view or the log asks for it.
 */
#include "render/CKeRendererLpp.h"

#include "core/KeError.h"
#include "engine/IKeManager.h"
#include "engine/IKeRenderServices.h"
#include "fx/IKeEffect.h"
#include "fx/IKeEffectBindSemanticMap.h"
#include "fx/IKeEffectManager.h"
#include "gl/KeGlTarget.h"
#include "render/CKeRenderLightVolumetric.h"

#include <irrlicht/ICameraSceneNode.h>
#include <irrlicht/IGUIEnvironment.h>
#include <irrlicht/IGUIFont.h>
#include <irrlicht/ILightSceneNode.h>
#include <irrlicht/ISceneManager.h>
#include <irrlicht/ITimer.h>
#include <irrlicht/IVideoDriver.h>
#include <irrlicht/IrrlichtDevice.h>

#include <cstdio>
#include <cwchar>
#include <limits>

namespace kolm {

using namespace irr;

// Maps 0 to kFileCount - 1 onto the file strings in a fixed order; any larger index gives null.
irr::core::stringc* RendererLppParams::file(u32 i) {
    irr::core::stringc* const files[kFileCount] = {
        &finalPass,      &uberShader,     &depthClear,   &lightPass,    &shadowDepth,     &gaussianBlur,
        &downSampleBlur, &composeUpSample, &lightStreakMaxInt, &lightStreakDraw, &glowAlphaMul, &dofCocArtist,
        &dofCocPhysical, &dof,            &dofCompose,   &gamma,        &volumetricSpot, &volumetricPoint, &smaaEdge,
        &smaaWeights,    &smaaBlend,      &areaTex,      &searchTex};
    return i < kFileCount ? files[i] : nullptr;
}

namespace {

// Drops a reference when there is one and nulls the pointer, so a second call does nothing.
template <class T> void dropInto(T*& p) {
    if (p) p->drop();
    p = nullptr;
}

// Names of the seven float semantics, in the order of publishSemantics' values and of m_published.
const char* const kSemantics[7] = {"BloomSpecMin",     "BloomThreshold",      "FocalDistance",   "FStop",
                                   "DofFocalRangeMin", "DofFocalRangeFocused", "DofFocalRangeMax"};

}  // namespace

IKeRenderer* keCreateLppRenderer(IrrlichtDevice* device, IKeManager* manager, const RendererLppParams& params) {
    if (!device || !manager) return nullptr;
    CKeRendererLpp* renderer = new CKeRendererLpp(device, manager);
    // A failed init drops the only reference, so no half-built renderer is returned.
    if (!renderer->init(params)) {
        renderer->drop();
        return nullptr;
    }
    return renderer;
}

CKeRendererLpp::CKeRendererLpp(IrrlichtDevice* device, IKeManager* manager) : m_device(device), m_manager(manager) {
    m_env.device = device;
    m_env.driver = device->getVideoDriver();
    m_env.smgr = device->getSceneManager();
    m_env.services = manager ? manager->getRenderServices() : nullptr;
    m_env.effects = manager ? manager->getEffectManager() : nullptr;
    m_env.driverExt = manager ? manager->getVideoDriverExt() : nullptr;
    // NaN compares unequal to every value, so the first publishSemantics call hands over all
    // seven.
    for (f32& v : m_published) v = std::numeric_limits<f32>::quiet_NaN();
}

CKeRendererLpp::~CKeRendererLpp() {
    dropInto(m_volumetric);
    dropInto(m_lightPass);
    dropInto(m_shadowMap);
    dropInto(m_lightBuffer);
    dropInto(m_depth);
    dropInto(m_solid);
    dropInto(m_transparent);
    dropInto(m_semantics);
    // The camera effects were grabbed by setCameraEffects and are released here.
    for (u32 i = 0; i < m_cameraEffects.size(); ++i) m_cameraEffects[i]->drop();
    m_cameraEffects.clear();
    m_passTimer.release();
    m_targets.release();
}

bool CKeRendererLpp::init(const RendererLppParams& params) {
    // A second init fails without touching what the first one built.
    if (m_initialised) return false;
    video::IVideoDriver* driver = m_env.driver;
    if (!driver || !m_env.services || !m_env.effects) return false;
    const core::dimension2du full = keLppFullSize(params.width, params.height, driver->getScreenSize());
    if (!m_targets.createTargets(driver, full, params.colorFormat)) {
        printMessage(KE_ERROR, "CKeRendererLpp failed to allocate render targets");
        return false;
    }
    if (!m_targets.createShadowMaps(driver)) {
        printMessage(KE_ERROR, "CKeRendererLpp failed to allocate shadow map render targets");
        return false;
    }
    // The pool takes the shadow maps by pointer and starts with all of them free.
    m_pool.count = m_targets.shadowMapCount();
    for (u32 i = 0; i < m_pool.count; ++i) m_pool.maps[i] = m_targets.shadowMap(i);
    m_pool.freeAll();

    m_semantics = m_env.effects->createSemanticMap();
    if (!m_semantics) {
        printMessage(KE_ERROR, "CKeRendererLpp failed to create BindSemanticMap");
        return false;
    }
    for (const char* name : kSemantics) {
        if (!m_semantics->addSemantic(name, KE_FXP_FLOAT)) {
            printMessage(KE_ERROR, "CKeRendererLpp failed to create bind semantics");
            return false;
        }
    }

    // Each object is stored in its member before its init runs, so on failure the destructor drops
    // it when keCreateLppRenderer drops the renderer.
    m_depth = new CKeRenderDepth(m_env);
    if (!m_depth->init(m_env.effects, params.depthClear.c_str())) return false;
    m_lightBuffer = new CKeRenderLightBuffer(m_env);
    if (!m_lightBuffer->init(m_env.effects, params.lightPass.c_str(), m_targets.normal(), m_targets.depth()))
        return false;
    m_shadowMap = new CKeRenderLightShadowMap(m_env);
    if (!m_shadowMap->init(m_env.effects, params.shadowDepth.c_str())) return false;
    m_lightPass = new CKeRenderLightPass();
    if (!m_lightPass->init(m_lightBuffer, m_shadowMap)) return false;
    m_volumetric = new CKeRenderLightVolumetric(m_env);
    if (!m_volumetric->init(m_env.effects, params.volumetricSpot.c_str(), params.volumetricPoint.c_str(),
                            m_targets.depth()))
        return false;
    if (!m_postChain.init(driver, m_env.effects, m_manager ? m_manager->getTextureManager() : nullptr, params,
                          m_targets))
        return false;
    m_solid = new CKeRenderSolid(m_env);
    m_transparent = new CKeRenderTransparent(m_env);

    // Set only once everything has loaded, so a failed init leaves m_initialised false and render
    // refuses to run.
    m_smaa = params.smaa;
    m_uberShader = params.uberShader;
    m_finalPass = params.finalPass;
    m_initialised = true;
    return true;
}

bool CKeRendererLpp::getMaterialEffect(core::stringc& effectFile, CKeMacro* macros, u32& macroCount,
                                       video::E_MATERIAL_TYPE baseMaterial, scene::ISceneNode* node,
                                       IKeSurface* surface) {
    (void)node;
    (void)surface;
    // Two slots are needed: one for the macro and one for the null pair that ends the list.
    if (!macros || macroCount < 2) {
        printMessage(KE_ERROR, "CKeRendererLpp::getMaterialEffect not enough space for macros");
        return false;
    }
    // Relies on the library's material enum order, in which the transparent types lie between
    // these two values.
    const bool transparent =
        baseMaterial >= video::EMT_TRANSPARENT_ADD_COLOR && baseMaterial <= video::EMT_TRANSPARENT_VERTEX_ALPHA;
    effectFile = transparent ? m_uberShader : m_finalPass;
    macros[0] = CKeMacro{"USE_OUTDEPTH", nullptr};
    macros[1] = CKeMacro{nullptr, nullptr};
    // The count leaves out the terminating pair.
    macroCount = 1;
    return true;
}

void CKeRendererLpp::setCameraEffects(const core::array<IKeEffect*>& effects) {
    // New references are taken before the old ones are released, so an effect in both lists
    // survives; null entries are skipped.
    for (u32 i = 0; i < effects.size(); ++i)
        if (effects[i]) effects[i]->grab();
    for (u32 i = 0; i < m_cameraEffects.size(); ++i) m_cameraEffects[i]->drop();
    m_cameraEffects.set_used(0);
    for (u32 i = 0; i < effects.size(); ++i)
        if (effects[i]) m_cameraEffects.push_back(effects[i]);
}

void CKeRendererLpp::publishSemantics() {
    const LppPostSettings& p = m_post;
    // With bloom off, BloomSpecMin is 2.0 and BloomThreshold is 1.0; with bloom on and
    // bloomCompose 0.3, the threshold is 0.7.
    const f32 values[7] = {p.bloomEnabled ? p.bloomSpecularMin : 2.0f,
                           p.bloomEnabled ? 1.0f - p.bloomCompose : 1.0f,
                           p.focalDistance,
                           p.fStop,
                           p.dofFocalRangeMin,
                           p.dofFocalRangeFocused,
                           p.dofFocalRangeMax};
    // The map looks names up by string: only values that changed are handed over.
    for (u32 i = 0; i < 7; ++i) {
        if (m_published[i] == values[i]) continue;
        // A value is remembered only when setting it succeeded, so a failed one is tried again
        // next frame.
        if (m_semantics->setFloat(kSemantics[i], values[i])) m_published[i] = values[i];
    }
}

void CKeRendererLpp::collectLists() {
    // set_used(0) empties each list but keeps its storage for the next frame.
    m_lights.set_used(0);
    for (scene::ILightSceneNode* light : m_collector.getLights()) m_lights.push_back(light);
    m_solidNodes.set_used(0);
    for (const KeFrameCollector::Entry& e : m_collector.getSolid()) m_solidNodes.push_back(e.node);
    m_transparentNodes.set_used(0);
    for (const KeFrameCollector::Entry& e : m_collector.getTransparent()) m_transparentNodes.push_back(e.node);
    m_transparentEffectNodes.set_used(0);
    for (const KeFrameCollector::Entry& e : m_collector.getTransparentEffect())
        m_transparentEffectNodes.push_back(e.node);
    m_env.services->collectShadowCasters(m_casters);
}

namespace {

// The passes whose GPU time is measured, in frame order.
enum KePass { kPassDepth, kPassLights, kPassSolid, kPassTransparent, kPassEffects, kPassVolumetric, kPassGlow,
              kPassDof, kPassCamera, kPassGamma, kPassFinal, kPassCount };
const char* const kPassNames[kPassCount] = {"depth",  "lights",     "solid", "transparent", "fx",   "volumetric",
                                            "glow",   "dof",        "camera", "gamma",      "final"};
// The timer records one mark per pass plus the frame's start, so kPassCount + 1 marks must fit.
static_assert(kPassCount < KeGlPassTimer::kMaxMarks, "one mark per pass and one for the start");

}  // namespace

bool CKeRendererLpp::render(const KeFrameContext& frame) {
    if (!m_initialised) return false;
    video::IVideoDriver* driver = m_env.driver;
    scene::ISceneManager* smgr = m_env.smgr;
    // Settings given by a frame are kept and reused by later frames that give none.
    if (frame.post) m_post = *frame.post;
    if (frame.lightStreaks) m_streaks = *frame.lightStreaks;
    // The frame's effect list is borrowed without a reference and only for this frame; otherwise
    // the list from setCameraEffects is used.
    if (frame.cameraEffectCount) {
        m_frameEffects = frame.cameraEffects;
        m_frameEffectCount = frame.cameraEffectCount;
    } else {
        m_frameEffects = m_cameraEffects.const_pointer();
        m_frameEffectCount = m_cameraEffects.size();
    }

    // Marks the frame so that applyCameraEffects keeps this frame's list instead of the stored
    // one.
    m_inFrame = true;
    // Pass times are measured only when the debug view or the log wants them and the timer is
    // available.
    const bool timed = (m_debug || m_passTimesLog) && m_passTimer.available();
    auto passEnds = [&](int pass) {
        if (timed) m_passTimer.mark(pass);
    };
    scene::ICameraSceneNode* shown = smgr->getActiveCamera();
    // A frame camera replaces the active one for this frame only; the old one comes back at the
    // end.
    if (frame.camera && frame.camera != shown) smgr->setActiveCamera(frame.camera);
    m_device->getTimer()->setTime(frame.timeMs);

    // 1-2: semantics and light-buffer settings.
    publishSemantics();
    m_lightBuffer->setShadowEpsilonOverride(m_post.shadowEpsilonOverride, m_post.shadowEpsilon);
    m_lightBuffer->setDebug(m_debug ? 1 : 0);
    m_volumetric->setDebug(m_debug ? 1 : 0);

    // 3-4: animate, cull and sort; camera and the driver's lights (for materials drawn by the
    // library's own lighting) set; the frame's lists.
    m_collector.collect(smgr, frame.timeMs);
    m_collector.applyCamera();
    m_collector.applyLights(driver);
    collectLists();
    // An intensity of 0 counts as glow off, which skips the copy, the glow and the GlowRTT camera
    // effects.
    const bool glowOn = m_post.glowEnabled && m_post.glowIntensity != 0.0f;

    // 6-9: the scene colour cleared, normals and depth, the lights with their shadow maps.
    if (timed) m_passTimer.beginFrame();
    // Clears the colour and depth of the first back buffer, which the solid pass draws into.
    driver->setRenderTarget(m_targets.back(0), true, true, m_clearColor);
    m_depth->render(m_targets.normal(), m_targets.depth(), m_solidNodes, m_depthDrawn);
    passEnds(kPassDepth);
    // Every shadow map goes back to the pool before the lights take theirs for this frame.
    m_pool.freeAll();
    m_lightPass->render(driver, m_targets.light(), m_lights, m_casters, m_pool, smgr->getActiveCamera());
    // The "lightpost" and "solidpost" chains run with copyBack true and their result is not used;
    // the result of the "prepost" chain becomes the scene.
    applyCameraEffects(m_targets.light(), "lightpost", true, false);
    passEnds(kPassLights);

    // 11-14: solid and transparent geometry.
    m_solid->render(m_targets.back(0), m_targets.depth(), m_solidNodes);
    applyCameraEffects(m_targets.back(0), "solidpost", true, false);
    passEnds(kPassSolid);
    m_transparent->render(m_targets.back(0), m_targets.depth(), m_transparentNodes, scene::ESNRP_TRANSPARENT);
    video::ITexture* scene = applyCameraEffects(m_targets.back(0), "prepost", false, false);
    passEnds(kPassTransparent);

    // 15-19: the glow's half-size copy of the scene before the transparent effects, which do
    // not glow; transparent effects and volumetric lights; glow; depth of field into the other
    // buffer of the pair.
    if (glowOn) m_postChain.copyForGlow(scene);
    m_transparent->render(scene, m_targets.depth(), m_transparentEffectNodes, scene::ESNRP_TRANSPARENT_EFFECT);
    passEnds(kPassEffects);
    m_volumetric->render(scene, m_lights, m_pool);
    passEnds(kPassVolumetric);
    if (glowOn) m_postChain.glow(scene, m_post.glowRadius, m_post.glowIntensity, m_post.streakEnabled, m_streaks);
    passEnds(kPassGlow);
    if (m_post.dofEnabled) {
        // The other buffer of the back(0)/back(1) pair, so depth of field never reads and writes
        // the same texture.
        video::ITexture* out = keLppSpareTarget(scene, m_targets.back(0), m_targets.back(1));
        m_postChain.dof(out, scene, m_post.dofAdvanced != 0.0f, m_post.dofRadiusScale);
        scene = out;
    }
    passEnds(kPassDof);

    // 20-23: the untagged camera effects, gamma, then SMAA or the copy onto the frame's target.
    // Into a target, SMAA's edges go into that target before the final picture overwrites it.
    // The copy fills the whole target, scaling when its size differs from the targets'.
    scene = applyCameraEffects(scene, nullptr, false, glowOn);
    passEnds(kPassCamera);
    if (m_post.gammaEnabled) {
        video::ITexture* out = keLppSpareTarget(scene, m_targets.back(0), m_targets.back(1));
        m_postChain.gamma(out, scene);
        scene = out;
    }
    passEnds(kPassGamma);
    if (m_smaa) {
        // The weights go into the free buffer of the pair; without a frame target, the edges use
        // back(2) and the last argument marks the picture as going to the screen.
        video::ITexture* weights = keLppSpareTarget(scene, m_targets.back(0), m_targets.back(1));
        video::ITexture* edges = frame.target ? frame.target : m_targets.back(2);
        m_postChain.getSMAA().render(scene, edges, weights, frame.target == nullptr);
    } else {
        // A null target makes the library draw into the frame buffer.
        driver->setRenderTarget(frame.target, false, false);
        m_env.services->copyTexture(scene);
    }
    passEnds(kPassFinal);

    // Thumbnails go only onto the screen, never into a frame target.
    if (m_debug && !frame.target) drawDebugView();
    if (timed && m_passTimesLog) logPassTimes();
    if (frame.camera && frame.camera != shown) smgr->setActiveCamera(shown);
    // The borrowed effect list is forgotten, so calls outside a frame use the stored one.
    m_frameEffects = nullptr;
    m_frameEffectCount = 0;
    m_inFrame = false;
    return true;
}

video::ITexture* CKeRendererLpp::applyCameraEffects(video::ITexture* target, const char* tag, bool copyBack,
                                                    bool glowOn) {
    // Outside render, the stored camera effects are used.
    if (!m_inFrame) {
        m_frameEffects = m_cameraEffects.const_pointer();
        m_frameEffectCount = m_cameraEffects.size();
    }
    if (m_frameEffectCount == 0) return target;
    // Kept for applyEffect, which keLppRunChain calls back with only an index and two textures.
    m_chainTag = tag;
    m_chainGlow = glowOn;
    video::ITexture* spare = keLppSpareTarget(target, m_targets.back(0), m_targets.back(1));
    return keLppRunChain(*this, m_frameEffectCount, target, spare, copyBack);
}

bool CKeRendererLpp::applyEffect(u32 index, video::ITexture* dest, video::ITexture* src) {
    // An index past the frame's list applies nothing.
    if (index >= m_frameEffectCount) return false;
    return applyCameraEffect(dest, src, m_frameEffects[index], m_chainTag, m_chainGlow);
}

void CKeRendererLpp::copy(video::ITexture* dest, video::ITexture* src) {
    m_env.driver->setRenderTarget(dest, false, false);
    m_env.services->copyTexture(src);
}

void CKeRendererLpp::makeCurrent(video::ITexture* texture) { m_env.driver->setRenderTarget(texture, false, false); }

// Returns true only when the effect drew into `dest`; a skipped effect, or one drawn into its own
// named render target, returns false.
bool CKeRendererLpp::applyCameraEffect(video::ITexture* dest, video::ITexture* src, IKeEffect* effect, const char* tag,
                                       bool glowOn) {
    if (!effect) return false;
    const STechnique* technique = effect->getTechnique(0);
    if (!technique) return false;
    const SParameter* render = effect->getAnnotationByName(technique, "render");
    // The technique's "render" annotation decides whether the effect runs at this tag;
    // keLppEffectRunsAt gets null when there is no such annotation.
    if (!keLppEffectRunsAt(render ? render->text.c_str() : nullptr, tag)) return false;
    video::ITexture* drawTo = dest;
    bool result = true;
    if (const SParameter* named = effect->getAnnotationByName(technique, "rendertarget")) {
        // Only a render target can be drawn into; any other texture of that name counts as
        // unknown and the effect stays in the chain.
        video::ITexture* texture = m_env.driver->findTexture(named->text.c_str());
        if (texture && texture->isRenderTarget()) {
            drawTo = texture;
            result = false;
        }
    }
    // The glow texture is found by the GlowRTT semantic first, then by a parameter of that name.
    s32 glow = effect->getTextureParameterBySemantic(nullptr, "GlowRTT");
    if (glow < 0) {
        const SParameter* byName = effect->getParameterByName(nullptr, "GlowRTT");
        glow = byName ? effect->getParameterIndex(byName) : -1;
    }
    if (glow >= 0) {
        // Without glow this frame, half(1) holds no glow for the effect, so the effect is skipped.
        if (!glowOn) return false;
        effect->setTextureByIndex(glow, m_targets.half(1), false);
    }
    m_env.driver->setRenderTarget(drawTo, false, false);
    KeGlTargetOrientation orientation(m_env.driver);
    m_env.services->drawScreenQuad(effect, 0, 0, src);
    return result;
}

void CKeRendererLpp::drawDebugView() {
    // The thumbnails are 160 by 120, with columns 180 pixels apart.
    drawThumbnail(m_targets.normal(), 0, 0, 160, 120);
    drawThumbnail(m_targets.depth(), 180, 0, 160, 120);
    drawThumbnail(m_targets.light(), 360, 0, 160, 120);
    // The second shadow map is shown only when the pool has at least two.
    if (m_pool.count > 1) drawThumbnail(m_pool.maps[1], 540, 0, 160, 120);
    drawThumbnail(m_targets.half(1), 0, 140, 160, 120);
    drawThumbnail(m_targets.get(9), 0, 270, 160, 120);
    drawThumbnail(m_targets.get(10), 0, 400, 160, 120);
    if (m_passTimer.available()) drawPassTimes(720, 4);
}

void CKeRendererLpp::logPassTimes() {
    const u32 now = m_device->getTimer()->getRealTime();
    // At most one line per second; unsigned subtraction keeps this right when the millisecond
    // counter wraps.
    if (now - m_passTimesLogged < 1000) return;
    const int frames = m_passTimer.summedFrames();
    // No summed frames means nothing to average, and avoids a division by zero.
    if (frames == 0) return;
    m_passTimesLogged = now;
    char line[512];
    int n = snprintf(line, sizeof line, "pass times (GPU ms per frame, %d frames):", frames);
    double total = 0;
    // snprintf returns the length it wanted, so n can run past the buffer; the loop stops once it
    // does, and the line ends cut short.
    for (int p = 0; p < kPassCount && n > 0 && n < int(sizeof line); ++p) {
        // For example, 50 ms summed over 25 frames prints 2.00.
        const double ms = m_passTimer.passSumMs(p) / frames;
        total += ms;
        n += snprintf(line + n, sizeof line - size_t(n), " %s %.2f", kPassNames[p], ms);
    }
    if (n > 0 && n < int(sizeof line)) snprintf(line + n, sizeof line - size_t(n), ", total %.2f", total);
    printMessage(KE_INFO, "%s", line);
    // The sums start again after each logged line, so each line averages the frames since the last
    // one.
    m_passTimer.resetSums();
}

void CKeRendererLpp::drawPassTimes(s32 x, s32 y) {
    gui::IGUIFont* font = m_device->getGUIEnvironment() ? m_device->getGUIEnvironment()->getBuiltInFont() : nullptr;
    if (!font) return;
    // Names on the left, times right-aligned in a column (the font is proportional).
    const video::SColor yellow(255, 255, 255, 0);
    double total = 0;
    wchar_t text[32];
    // One row more than there are passes: the last row shows the total.
    for (int p = 0; p <= kPassCount; ++p) {
        const double ms = p < kPassCount ? m_passTimer.passMs(p) : total;
        total += p < kPassCount ? ms : 0;
        // Rows are 12 pixels apart; with 11 passes, the total row sits at y + 132.
        const s32 top = y + 12 * p;
        swprintf(text, 32, L"%s", p < kPassCount ? kPassNames[p] : "total");
        font->draw(text, core::rect<s32>(x, top, x + 80, top + 12), yellow);
        swprintf(text, 32, L"%.2f ms", ms);
        // The time ends at x + 140, so text 40 pixels wide starts at x + 100.
        const s32 w = s32(font->getDimension(text).Width);
        font->draw(text, core::rect<s32>(x + 140 - w, top, x + 140, top + 12), yellow);
    }
}

void CKeRendererLpp::drawThumbnail(video::ITexture* texture, s32 x, s32 y, s32 w, s32 h) {
    if (!texture) return;
    const core::dimension2du size = texture->getOriginalSize();
    keGlDraw2DImage(m_env.driver, texture, core::rect<s32>(x, y, x + w, y + h),
                    core::rect<s32>(0, 0, s32(size.Width), s32(size.Height)));
}

}  // namespace kolm
