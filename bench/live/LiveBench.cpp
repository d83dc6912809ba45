// Live imaging end to end: frames streamed by the loopback scanner peer over UDP through
// the socket driver, the processors, the cine and the image hub to the renderer drawing
// into a framebuffer on the GUI thread, each frame stamped by one clock when its first
// datagram is sent and when its drawing has finished (glFinish). Beside it, in the same
// run and on the same frames, the bare stages (BareStages.h), whose sum is the least a
// frame can cost on this path.
//
// Counters: lag_p50_ratio and lag_p99_ratio (the median and 99th-percentile lag against
// the median bare sum), lost (sent and never drawn) split into lost_on_way (never reached
// the screen) and lost_outpaced (replaced by a newer frame before it was drawn), late
// (drawn after a newer one), cpu_ratio (process CPU per frame drawn against the bare
// stages' per frame), max_fps (the highest rate tried, in steps of 1.5, with no frame
// lost) and stage_fps (the rate the slowest bare stage allows). The largest frame the
// wire carries (64 MiB) is streamed at stage_fps. Goals, reported and not asserted: lag
// ratios within 1.3 and 2, no frame lost on the way at 60 fps and at stage_fps, CPU within
// 1.5 times the bare stages'.
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24" bench_live_imaging

#include "bench/live/BareStages.h"
#include "bench/live/Gl.h"
#include "bench/live/LiveFrames.h"
#include "bench/live/LivePath.h"
#include "bench/live/Tally.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <exception>
#include <set>
#include <string>

namespace {

using namespace qov::livebench;

struct Case {
    Shape shape;
    /// 0: the rate the slowest bare stage allows.
    double fps;
    /// Distinct frames cycled through.
    std::size_t distinct;
    /// Instants measured bare.
    std::size_t bare;
};

constexpr double streamSeconds = 3.0;

/// Streams at rising rates (by 1.5) from `fps` until a frame is lost, or down from it
/// until none is; the highest rate without a loss.
double maxFps(LivePath& path, std::vector<Instant>& instants, double fps, double ceiling) {
    const auto lossless = [&](double rate) {
        const auto frames = static_cast<std::size_t>(std::clamp(rate * 0.5, 10.0, 200.0));
        const Counts counts = count(path.stream(instants, rate, frames));
        path.clearCine();
        return counts.lostOnTheWay + counts.lostOutpaced == 0;
    };
    double rate = fps;
    if (!lossless(rate)) {
        for (int step = 0; step < 6; ++step) {
            rate /= 1.5;
            if (lossless(rate)) {
                return rate;
            }
        }
        return 0;
    }
    double best = rate;
    for (int step = 0; step < 10 && rate * 1.5 <= ceiling; ++step) {
        rate *= 1.5;
        if (!lossless(rate)) {
            break;
        }
        best = rate;
    }
    return best;
}

void Live(benchmark::State& state, const Case& c) {
    try {
        Gl& g = gl();
        std::vector<Instant> instants = makeInstants(c.shape, c.distinct);
        LivePath path(c.shape, g);
        const BareTimes bare = measureBare(instants, c.shape, c.bare, g);
        if (bare.sum.empty()) {
            state.SkipWithError("no instant went through the bare stages");
            return;
        }
        const double bareSum = median(bare.sum);
        const double fps = c.fps > 0 ? c.fps : bare.stageFps();
        const auto frames = static_cast<std::size_t>(std::max(10.0, streamSeconds * fps));
        Counts all;
        std::uint64_t cpu = 0;
        for (auto _ : state) {
            const Tally tally = path.stream(instants, fps, frames);
            path.clearCine();
            const Counts counts = count(tally);
            state.SetIterationTime(std::max(1e-9, median(counts.lags) * 1e-9));
            all.sent += counts.sent;
            all.drawn += counts.drawn;
            all.lostOnTheWay += counts.lostOnTheWay;
            all.lostOutpaced += counts.lostOutpaced;
            all.late += counts.late;
            all.lags.insert(all.lags.end(), counts.lags.begin(), counts.lags.end());
            cpu += tally.cpu;
        }
        std::sort(all.lags.begin(), all.lags.end());
        const double top = maxFps(path, instants, fps, 4 * std::max(fps, bare.stageFps()));
        const double cpuPerFrame =
            all.drawn == 0 ? 0 : static_cast<double>(cpu) / static_cast<double>(all.drawn);
        auto& k = state.counters;
        k["fps"] = fps;
        k["lag_p50_ratio"] = quantile(all.lags, 0.5) / bareSum;
        k["lag_p99_ratio"] = quantile(all.lags, 0.99) / bareSum;
        k["lost"] = static_cast<double>(all.lostOnTheWay + all.lostOutpaced);
        k["lost_on_way"] = static_cast<double>(all.lostOnTheWay);
        k["lost_outpaced"] = static_cast<double>(all.lostOutpaced);
        k["late"] = static_cast<double>(all.late);
        k["sent"] = static_cast<double>(all.sent);
        k["cpu_ratio"] = bare.cpuPerFrame > 0 ? cpuPerFrame / bare.cpuPerFrame : 0;
        k["max_fps"] = top;
        k["stage_fps"] = bare.stageFps();
        k["lag_p50_us"] = quantile(all.lags, 0.5) * 1e-3;
        k["bare_us"] = bareSum * 1e-3;
        k["bare_udp_us"] = median(bare.udp) * 1e-3;
        k["bare_copy_us"] = median(bare.copyHash) * 1e-3;
        k["bare_draw_us"] = median(bare.draw) * 1e-3;
        k["cpu_us"] = cpuPerFrame * 1e-3;
        k["bare_cpu_us"] = bare.cpuPerFrame * 1e-3;
        k["bare_lost"] = static_cast<double>(bare.lost);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

const Case sampleB30{{640, 128, false}, 30, 8, 60};
const Case sampleB60{{640, 128, false}, 60, 8, 60};
const Case largest{{8192, 8192, false}, 0, 2, 8};
const Case bColour30{{640, 128, true}, 30, 8, 60};

// The names keep the sample frames at 30 fps the family's least, which the test
// command's smoke run picks.
BENCHMARK_CAPTURE(Live, B_30fps, sampleB30)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Live, B_60fps, sampleB60)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Live, Largest_8192x8192_stage_fps, largest)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Live, BColour_30fps, bColour30)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

/// The counting itself: sample frames one at a time, some sent without one datagram; as
/// many frames as datagrams left out must be lost on the way, none outpaced or late, and
/// every other frame drawn.
void LiveCounting(benchmark::State& state) {
    try {
        const Shape shape;
        std::vector<Instant> instants = makeInstants(shape, 4);
        LivePath path(shape, gl());
        const std::set<std::size_t> spoiled{1, 4, 5, 9, 14};
        const std::size_t frames = 20;
        for (auto _ : state) {
            const Counts counts = count(path.stream(instants, 30, frames, spoiled, true));
            path.clearCine();
            state.SetIterationTime(std::max(1e-9, median(counts.lags) * 1e-9));
            if (counts.lostOnTheWay != spoiled.size() || counts.lostOutpaced != 0 ||
                counts.late != 0 || counts.drawn != frames - spoiled.size()) {
                state.SkipWithError(("left out " + std::to_string(spoiled.size()) +
                                     " datagrams, counted " + std::to_string(counts.lostOnTheWay) +
                                     " lost on the way, " + std::to_string(counts.lostOutpaced) +
                                     " outpaced, " + std::to_string(counts.late) + " late, " +
                                     std::to_string(counts.drawn) + " drawn")
                                        .c_str());
                break;
            }
            state.counters["lost"] = static_cast<double>(counts.lostOnTheWay);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(LiveCounting)->Iterations(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
