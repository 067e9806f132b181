// One frame of an empty scene through a view window with the factory defaults, on the
// software renderer (OSMesa, 640 x 480): the window's state set-up, projection, model
// view and scene pass, finished with glFinish. The reference, timed in the same
// iterations on the same context, is a bare clear of colour and depth, also finished.
// "ratio" is frame / clear (medians); "frame_ms" and "clear_ms" are the medians;
// "reattached" counts the frames after which the context had to be made current again.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/FactoryView.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void EmptyFrame(benchmark::State& state) {
    FactoryView view(kWidth, kHeight);
    if (!view.gl.IsValid()) {
        state.SkipWithError(view.gl.Error());
        return;
    }
    if (state.range(0) == 1) view.window.viewFlags.SetInt64(0, TypeBit::kGrid);
    std::vector<double> frames, clears;
    int reattached = 0;
    for (auto _ : state) {
        // The window's pass may give up the context with the render lock: take it back
        // before the clock starts (making it current again costs the next clear more).
        if (OSMesaGetCurrentContext() == nullptr) {
            view.gl.MakeCurrent();
            ++reattached;
        }
        auto t0 = Clock::now();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.3f, 0.5f, 0.8f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        auto t1 = Clock::now();
        clears.push_back(Ms(t0, t1));

        t0 = Clock::now();
        view.window.InitGLState();
        view.window.SetupProjection(0, 0);
        view.window.SetupModelView();
        view.window.RenderScene(0, 0);
        if (OSMesaGetCurrentContext() == nullptr) view.gl.MakeCurrent();
        glFinish();
        t1 = Clock::now();
        frames.push_back(Ms(t0, t1));
    }
    const double frame = Median(frames);
    const double clear = Median(clears);
    state.counters["frame_ms"] = frame;
    state.counters["clear_ms"] = clear;
    state.counters["ratio"] = clear > 0.0 ? frame / clear : 0.0;
    state.counters["reattached"] = reattached;
}
// 0: the factory defaults; 1: the same with the grid hidden.
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(0)->Arg(1);

}  // namespace
