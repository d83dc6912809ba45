// Name <-> value lookups through the enum registry, beside a plain
// std::unordered_map<std::string_view, int> holding the same names.
#include "core/enums/Names.h"
#include "core/enums/types/AcousticEnums.h"
#include "core/enums/types/CommEnums.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using qov::acoustic::Mode;
using qov::comm::Command;

template <class E>
std::vector<std::string> namesOf() {
    // The names are copied into strings of their own, in table order, before any timing, so the
    // timed loops only make views of them.
    std::vector<std::string> names;
    for (const auto& entry : qov::enums::table<E>()) {
        names.emplace_back(entry.name);
    }
    return names;
}

// Mode has short names ("b", "color"); Command has long ones ("request software update").
template <class E>
void registryNameToValue(benchmark::State& state) {
    const auto names = namesOf<E>();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qov::enums::fromString<E>(std::string_view(names[i])));
        // Steps through the names in turn and wraps to 0 after the last; the modulo needs at least
        // one name.
        i = (i + 1) % names.size();
    }
}
BENCHMARK_TEMPLATE(registryNameToValue, Mode);
BENCHMARK_TEMPLATE(registryNameToValue, Command);

template <class E>
void plainMapNameToValue(benchmark::State& state) {
    const auto names = namesOf<E>();
    // The keys are views into the strings of names, so names must outlive the map and must not be
    // changed once it is filled.
    std::unordered_map<std::string_view, int> map;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // The stored value is the name's position in the table, not its enumerator's value; only
        // the cost of finding it matters.
        map.emplace(names[k], static_cast<int>(k));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // Every name looked up was inserted above, so find never returns end and can be
        // dereferenced unchecked.
        benchmark::DoNotOptimize(map.find(std::string_view(names[i]))->second);
        i = (i + 1) % names.size();
    }
}
BENCHMARK_TEMPLATE(plainMapNameToValue, Mode);
BENCHMARK_TEMPLATE(plainMapNameToValue, Command);

void registryValueToName(benchmark::State& state) {
    const auto all = qov::enums::values<Mode>();
    std::size_t i = 0;
    for (auto _ : state) {
        // Only the address of the returned name is taken, so no string is copied inside the loop.
        benchmark::DoNotOptimize(&qov::enums::toString(all[i]));
        i = (i + 1) % all.size();
    }
}
BENCHMARK(registryValueToName);

} // namespace
