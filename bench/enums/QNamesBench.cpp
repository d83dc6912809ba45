// QString lookups through the enum registry over the 52 known exam fields, beside QHash
// containers holding the same names. Each reports its allocations per lookup.
#include "core/enums/types/ExamEnums.h"
#include "core/enumsqt/QNames.h"
#include "core/testsupport/AllocationCounter.h"

#include <QHash>
#include <QString>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using qov::exam::KnownFields;

// Decodes the registry's UTF-8 names once, up front, so that no conversion to QString falls inside
// a timed or counted loop.
std::vector<QString> fieldNames() {
    std::vector<QString> names;
    for (const auto& entry : qov::enums::table<KnownFields>()) {
        names.push_back(QString::fromUtf8(entry.name));
    }
    return names;
}

// Call this after the timed loop, with the count read just before it: the difference is divided by
// the iterations done, so 2000 allocations over 1000 iterations report 2. Any allocation made
// between the two readings is charged to the lookups.
void reportAllocations(benchmark::State& state, long before) {
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(qov::testsupport::allocationCount() - before) /
                           static_cast<double>(state.iterations()));
}

void registryFromQString(benchmark::State& state) {
    const auto names = fieldNames();
    (void)qov::enums::qRegistry<KnownFields>();
    std::size_t i = 0;
    // Read after the names and the qRegistry call, so whatever those allocate stays out of the
    // result.
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qov::enums::fromQString<KnownFields>(names[i]));
        i = (i + 1) % names.size();
    }
    reportAllocations(state, before);
}
BENCHMARK(registryFromQString);

void qHashNameToValue(benchmark::State& state) {
    const auto names = fieldNames();
    QHash<QString, int> hash;
    for (std::size_t k = 0; k < names.size(); ++k) {
        hash.insert(names[k], static_cast<int>(k));
    }
    std::size_t i = 0;
    // The hash is already filled here, so its nodes and growth are not counted.
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        // value() would give 0 for an absent key, but every name was inserted above, so each
        // lookup is a hit.
        benchmark::DoNotOptimize(hash.value(names[i]));
        i = (i + 1) % names.size();
    }
    reportAllocations(state, before);
}
BENCHMARK(qHashNameToValue);

void registryToQString(benchmark::State& state) {
    const auto all = qov::enums::values<KnownFields>();
    (void)qov::enums::qRegistry<KnownFields>();
    std::size_t i = 0;
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        // Taking the address leaves the name where it is, so copying a QString adds nothing to the
        // measurement.
        benchmark::DoNotOptimize(&qov::enums::toQString(all[i]));
        i = (i + 1) % all.size();
    }
    reportAllocations(state, before);
}
BENCHMARK(registryToQString);

void qHashValueToName(benchmark::State& state) {
    const auto names = fieldNames();
    QHash<int, QString> hash;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Keys are the positions 0 to size - 1, the same range that i runs through below, so
        // constFind always lands on an entry.
        hash.insert(static_cast<int>(k), names[k]);
    }
    std::size_t i = 0;
    const long before = qov::testsupport::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&*hash.constFind(static_cast<int>(i)));
        i = (i + 1) % names.size();
    }
    reportAllocations(state, before);
}
BENCHMARK(qHashValueToName);

} // namespace
