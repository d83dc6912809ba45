// The cost of a log site: with its level disabled (nobody listens), and enabled with one
// receiver that only looks at the text.
#include "core/log/Hub.h"
#include "core/log/Log.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace {

void disabledSite(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) {
        QOV_LOG(debug) << "value " << value;
        ++value;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(disabledSite);

void enabledSiteToOneReceiver(benchmark::State& state) {
    std::size_t characters = 0;
    const auto connection = qov::log::connect(
        qov::log::Level::debug,
        [&characters](const qov::log::Info&, const auto& text) { characters += text->size(); });
    int value = 0;
    for (auto _ : state) {
        QOV_LOG(debug) << "value " << value;
        ++value;
    }
    benchmark::DoNotOptimize(characters);
}
BENCHMARK(enabledSiteToOneReceiver);

} // namespace
