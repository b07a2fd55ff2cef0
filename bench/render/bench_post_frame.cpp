// Frame times of the example scene at 1280 x 720 under the light pre-pass renderer with its post
// effects, side by side in one run: base (none, the anchor), + glow with light streaks, + depth of
// field, + SMAA (the renderer started with anti-aliasing). One iteration is one frame (keSync,
// buffer swap included, no vertical sync), as many as --benchmark_min_time asks for after ten
// frames of warm-up: median and 95th percentile, each effect's ratio to the base, and the
// allocations per timed frame (a frame allocates nothing). Needs a display (Xvfb).
#include "render/lpp_fixture.h"
#include "support/frame_bench.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

enum Post { kBase, kGlow, kDof, kSmaa };
const char* const kNames[] = {"base", "glow", "dof", "smaa"};

kolm::CKeRendererLpp* startScene(int post) {
    kolm::keSetLogSink([](const char*, void*) {}, nullptr);
    kolm::keSetMessageBoxHandler([](const char*, void*) {}, nullptr);
    kolm::EngineSetup s;
    s.width = 1280;
    s.height = 720;
    s.windowed = 1;
    s.vsync = 0;
    s.antialias = post == kSmaa ? 1 : 0;
    s.lightPrePass = 1;
    s.baseDir = KOLM_TEST_BASE_DIR "/";
    auto* renderer = kolm::keStartEngine(s) == 0 ? dynamic_cast<kolm::CKeRendererLpp*>(kolm::keCurrentRenderer()) : nullptr;
    if (!renderer || !lpptest::loadExampleScene(0)) {
        kolm::keStopEngine();
        return nullptr;
    }
    return renderer;
}

void BM_PostEffectFrame(benchmark::State& state) {
    const int post = int(state.range(0));
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (run under Xvfb)");
        return;
    }
    kolm::CKeRendererLpp* renderer = startScene(post);
    if (!renderer) {
        state.SkipWithError("the engine or the example scene did not start");
        return;
    }
    kolm::LppPostSettings settings;
    if (post == kGlow) {
        settings.glowEnabled = true;
        settings.glowIntensity = 1.0f;
        settings.glowRadius = 48.0f;
        settings.streakEnabled = true;
    } else if (post == kDof) {
        settings.dofEnabled = true;
        settings.focalDistance = 8.0f;
        settings.fStop = 1.4f;
    }
    int frame = 0;
    auto animate = [&] {
        const int t = frame++ * 20;
        kolm::keSetFrameTime(t);
        kolm::keSceneAnimate(1, t);
        *renderer->getPostSettings() = settings;
    };
    benchframes::FrameLoop loop;
    loop.run(state, animate, [] { kolm::keSync(); });
    loop.report(state, kNames[post], post == kBase ? nullptr : "base");
    kolm::keSceneUnload(1);
    kolm::keDeleteAllObjects();
    kolm::keDeleteAllLights();
    kolm::keDeleteAllEffects();
    kolm::keStopEngine();
}
BENCHMARK(BM_PostEffectFrame)->DenseRange(kBase, kSmaa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
