// Frame benchmarks: one benchmark iteration is one frame, so --benchmark_min_time decides how many
// are drawn. FrameLoop runs the warm-up and the timed frames, times each frame and counts its allocations; report() puts the median, the
// 95th percentile and the allocations per frame into the benchmark's counters, and the ratio of
// the median to that of an anchor benchmark reported earlier in the same run.
#pragma once

#include "support/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace benchframes {

// Medians (ms) of the frame benchmarks of this run, by name.
inline std::map<std::string, double>& medians() {
    static std::map<std::string, double> m;
    return m;
}

class FrameLoop {
public:
    FrameLoop() { m_ms.reserve(4096); }

    template <class Draw>
    void frame(Draw&& draw) {
        const long before = gAllocations.load();
        const auto start = std::chrono::steady_clock::now();
        draw();
        m_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        m_allocations += gAllocations.load() - before;
    }

    // Draws `warmUp` untimed frames, then one timed frame per benchmark iteration; `animate`
    // (the scene's work) runs before each frame, outside the timing.
    template <class Animate, class Draw>
    void run(benchmark::State& state, Animate&& animate, Draw&& draw, int warmUp = 10) {
        for (int i = 0; i < warmUp; ++i) {
            animate();
            draw();
        }
        for (auto _ : state) {
            state.PauseTiming();
            animate();
            state.ResumeTiming();
            frame(draw);
        }
    }

    // `name` files the median for later ratios; `anchor` names an earlier one to divide by.
    void report(benchmark::State& state, const std::string& name, const char* anchor = nullptr) {
        if (m_ms.empty()) return;
        std::sort(m_ms.begin(), m_ms.end());
        const double median = m_ms[m_ms.size() / 2];
        state.counters["median_ms"] = median;
        state.counters["p95_ms"] = m_ms[std::min(m_ms.size() - 1, size_t(double(m_ms.size()) * 0.95))];
        state.counters["allocs/frame"] = double(m_allocations) / double(m_ms.size());
        medians()[name] = median;
        if (anchor) {
            const auto it = medians().find(anchor);
            if (it != medians().end() && it->second > 0) state.counters[std::string("x_") + anchor] = median / it->second;
        }
        state.SetLabel(name);
    }

private:
    std::vector<double> m_ms;
    long m_allocations = 0;
};

}  // namespace benchframes
