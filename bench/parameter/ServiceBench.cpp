// Definitions requests through the parse service for three presets (about 300 parameters and
// 60 definitions in all), beside merging and decoding the same texts directly on the calling
// thread. Uncached, the requests alternate between two orders of the presets so that every
// one decodes again; cached, the same list is asked for each time. The same direct parse on
// a worker thread shows what the hop to another core costs on a busy machine; pinned to one
// core (taskset -c N) the uncached request and the direct parse cost the same.

#include "core/parameter/DefinitionsFile.h"
#include "core/parameter/ParseService.h"
#include "core/thread/ThreadPool.h"
#include "core/util/YamlMerge.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <yaml-cpp/yaml.h>

#include <future>
#include <string>
#include <vector>

namespace {

using qov::ParseService;
using qov::parameter::Definitions;

std::string preset(const std::string& mode, int count) {
    std::string params = "params:\n";
    std::string definitions = "definitions:\n";
    for (int i = 0; i < count; ++i) {
        const std::string name = mode + "Param" + std::to_string(i);
        params += "  " + name + ": " +
                  (i % 3 == 0   ? std::to_string(i) + "mm"
                   : i % 3 == 1 ? "\"{" + mode + "Param" + std::to_string(i - 1) + "} * 2\""
                                : "true") +
                  "\n";
        if (i % 5 == 0) {
            definitions += "  - {id: " + name + ", description: " + mode + " setting " +
                           std::to_string(i) +
                           ", units: mm, min: 0, max: " + std::to_string(1000 + i) + "}\n";
        }
    }
    return params + definitions;
}

const std::vector<std::string>& presets() {
    static const std::vector<std::string> texts{preset("b", 100), preset("color", 100),
                                                preset("pw", 100)};
    return texts;
}

std::vector<std::string> reversed() {
    const auto& texts = presets();
    return {texts[2], texts[1], texts[0]};
}

std::shared_ptr<const Definitions> request(ParseService& service, std::vector<std::string>&& list) {
    std::promise<std::shared_ptr<const Definitions>> done;
    service.requestDefinitions(std::move(list), true)
        .then([&](boost::optional<ParseService::Error>, std::shared_ptr<const Definitions> value) {
            done.set_value(std::move(value));
        });
    return done.get_future().get();
}

void BM_DirectParse(benchmark::State& state) {
    const std::vector<std::string> lists[2] = {presets(), reversed()};
    std::size_t i = 0;
    for (auto _ : state) {
        Definitions result =
            qov::parameter::parseDefinitions(qov::parseAndMergeYaml(lists[i++ % 2]));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DirectParse)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_DirectOnWorkerThread(benchmark::State& state) {
    qov::ThreadPool pool(1);
    const std::vector<std::string> lists[2] = {presets(), reversed()};
    std::size_t i = 0;
    for (auto _ : state) {
        std::promise<Definitions> done;
        boost::asio::post(pool.context(), [&] {
            done.set_value(
                qov::parameter::parseDefinitions(qov::parseAndMergeYaml(lists[i++ % 2])));
        });
        benchmark::DoNotOptimize(done.get_future().get());
    }
}
BENCHMARK(BM_DirectOnWorkerThread)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_RequestUncached(benchmark::State& state) {
    const auto service = ParseService::create();
    const std::vector<std::string> lists[2] = {presets(), reversed()};
    std::size_t i = 0;
    for (auto _ : state) {
        std::vector<std::string> list = lists[i++ % 2];
        const auto result = request(*service, std::move(list));
        if (!result) {
            state.SkipWithError("the request failed");
            break;
        }
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_RequestUncached)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_RequestCached(benchmark::State& state) {
    const auto service = ParseService::create();
    request(*service, std::vector<std::string>(presets()));
    for (auto _ : state) {
        std::vector<std::string> list = presets();
        const auto result = request(*service, std::move(list));
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_RequestCached)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
