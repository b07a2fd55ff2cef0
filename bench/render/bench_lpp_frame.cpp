// Frame times of the example scene at 1280 x 720 under the simple renderer (the anchor) and the
// light pre-pass renderer, in one run: one iteration is one frame (keSync, buffer swap included,
// no vertical sync), as many as --benchmark_min_time asks for after ten frames of warm-up. Each
// reports its median and 95th percentile, the light pre-pass run its ratio to the anchor, and
// both the allocations per timed frame (the renderer's own work allocates nothing; what is
// counted comes from the library's driver, for both renderers alike). Needs a display (Xvfb).
#include "render/lpp_fixture.h"
#include "support/alloc_counter.h"
#include "support/frame_bench.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

bool startScene(bool lightPrePass) {
    kolm::keSetLogSink([](const char*, void*) {}, nullptr);
    kolm::keSetMessageBoxHandler([](const char*, void*) {}, nullptr);
    lpptest::startEngine(1280, 720, lightPrePass);
    if (!kolm::keEngineContext().device || !lpptest::loadExampleScene(0)) {
        kolm::keStopEngine();
        return false;
    }
    // The scene's two lights plus a shadowed, volumetric spot light.
    lpptest::addSpotLight(40, {-3.0f, 5.0f, 1.0f}, {0.5f, -1, 0}, 10.0f, 22.0f, 14.0f, 0x80C0FF);
    kolm::keSetLightShadow(40, true);
    if (kolm::KeLightParams* p = lpptest::lightParams(40)) {
        p->volumetric = true;
        p->volumetricMode = 1;
    }
    return true;
}

void stopScene() {
    kolm::keSceneUnload(1);
    kolm::keDeleteAllLights();
    kolm::keDeleteAllEffects();
    kolm::keStopEngine();
}

// Argument: 0 the simple renderer (the anchor), 1 the light pre-pass renderer.
void BM_ExampleSceneFrame(benchmark::State& state) {
    const bool lightPrePass = state.range(0) != 0;
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (run under Xvfb)");
        return;
    }
    if (!startScene(lightPrePass)) {
        state.SkipWithError("the engine or the example scene did not start");
        return;
    }
    benchframes::FrameLoop loop;
    int frame = 0;
    auto animate = [&frame] {
        // Animation (the scene's work) stays outside the timed frame.
        const int t = frame++ * 20;
        kolm::keSetFrameTime(t);
        kolm::keSceneAnimate(1, t);
    };
    loop.run(state, animate, [] { kolm::keSync(); });
    loop.report(state, lightPrePass ? "lpp" : "simple", lightPrePass ? "simple" : nullptr);
    stopScene();
}
BENCHMARK(BM_ExampleSceneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
