// What the controlling facade adds to a driver request: a plain request through the Core
// beside the same call made on the driver directly, and a script upload (one hop to the
// worker and a bounded wait there) beside a bare post-and-wait on a one-thread pool. The
// null driver answers inside each call, so only the facade's own cost is measured.

#include "core/driver/Null.h"
#include "core/facade/Core.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/thread/ThreadPool.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <memory>

namespace {

using namespace qov;

Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

Core makeCore() {
    return Core(driver::DriverPtr(new driver::Null()), &noFrameSize);
}

void directPing(benchmark::State& state) {
    driver::Null driver;
    int done = 0;
    for (auto _ : state) {
        driver.ping("2026-12-13T23:40:00Z",
                    [&done](const boost::optional<driver::Error>&) { ++done; });
    }
    benchmark::DoNotOptimize(done);
}
BENCHMARK(directPing);

void corePing(benchmark::State& state) {
    Core core = makeCore();
    int done = 0;
    for (auto _ : state) {
        core.ping("2026-12-13T23:40:00Z",
                  [&done](const boost::optional<driver::Error>&) { ++done; });
    }
    benchmark::DoNotOptimize(done);
}
BENCHMARK(corePing);

/// The least an upload on the worker can cost: one post and one wait for its end.
void postAndWait(benchmark::State& state) {
    ThreadPool worker(1);
    for (auto _ : state) {
        std::promise<void> done;
        boost::asio::post(worker.context(), [&done] { done.set_value(); });
        done.get_future().wait();
    }
}
BENCHMARK(postAndWait)->UseRealTime();

void coreUpload(benchmark::State& state) {
    Core core = makeCore();
    auto script = std::make_shared<const sequence::Script>();
    auto sequences = std::make_shared<const sequence::Sequences>();
    auto probe = std::make_shared<const Probe>();
    auto gain = std::make_shared<const UserControlsCalc>();
    auto parameters = std::make_shared<const parameter::Map>(parameter::Map{{"gain", "1"}});
    for (auto _ : state) {
        std::promise<void> done;
        core.sendScripts(script, sequences, probe, gain, parameters,
                         [&done](const boost::optional<driver::Error>&) { done.set_value(); });
        done.get_future().wait();
    }
}
BENCHMARK(coreUpload)->UseRealTime();

} // namespace
