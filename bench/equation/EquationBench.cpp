// A typical preset equation against a hand-written function computing the same thing from
// the same inputs (same lookups, same unit rules, same result type). Allocations made
// during the timed loop are reported per iteration.

#include "core/equation/Equation.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
// Counts calls to the replaced operator new below from the whole program, on any thread, so a
// reading is only meaningful as a difference.
std::atomic<long> allocations{0};
} // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using qov::Equation;
using qov::Quantity;
using U = qov::UnitType;

const char* const typical = "({enddepth} < 16cm) ? {fastPeriod} : {slowPeriod}";

Equation::Inputs inputs(double depthCm) {
    return {{"enddepth", Quantity(depthCm, U::cm)},
            {"fastPeriod", Quantity(40, U::ms)},
            {"slowPeriod", Quantity(66, U::ms)},
            {"performanceMode", true}};
}

// Returns a reference into the map, so the inputs must outlive its use; a missing name throws
// instead of yielding a default.
const Equation::Value& input(const Equation::Inputs& in, const std::string& name) {
    const auto it = in.find(name);
    if (it == in.end()) {
        throw std::runtime_error("Input '" + name + "' is missing");
    }
    return it->second;
}

/// The same formula written out by hand.
Equation::Value handWritten(const Equation::Inputs& in) {
    // The keys and the limit are built on the first call only, so later calls don't construct them
    // again.
    static const std::string enddepth = "enddepth";
    static const std::string fastPeriod = "fastPeriod";
    static const std::string slowPeriod = "slowPeriod";
    static const Quantity limit(16, U::cm);
    const Quantity& depth = std::get<Quantity>(input(in, enddepth));
    // 12 cm is below 16 cm and gives the 40 ms fastPeriod; 18 cm gives the 66 ms slowPeriod.
    return depth.compare(limit) < 0 ? input(in, fastPeriod) : input(in, slowPeriod);
}

template <class Evaluate>
void run(benchmark::State& state, Evaluate evaluate) {
    const Equation::Inputs shallow = inputs(12);
    const Equation::Inputs deep = inputs(18);
    // One untimed evaluation comes before the count is read, so that first-call work, such as the
    // statics in handWritten, isn't counted.
    benchmark::DoNotOptimize(evaluate(shallow));
    const long before = allocations.load();
    bool flip = false;
    for (auto _ : state) {
        // Alternates between 12 cm and 18 cm, so both branches of the formula are taken in turn.
        benchmark::DoNotOptimize(evaluate(flip ? deep : shallow));
        flip = !flip;
    }
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

void handWrittenFormula(benchmark::State& state) {
    run(state, [](const Equation::Inputs& in) { return handWritten(in); });
}

void parsedEquation(benchmark::State& state) {
    // Parsed once outside the loop; only evaluation is timed.
    const Equation equation(typical);
    run(state, [&equation](const Equation::Inputs& in) { return equation.evaluate(in); });
}

void parsedEquationWithLookup(benchmark::State& state) {
    const Equation equation(typical);
    run(state, [&equation](const Equation::Inputs& in) {
        return equation.evaluate([&in](const std::string& name) -> Equation::Lookup {
            const auto it = in.find(name);
            if (it == in.end()) {
                // An unknown name is answered with monostate rather than an exception.
                return std::monostate();
            }
            // This throws for an input that isn't a Quantity, such as the bool performanceMode,
            // which the formula doesn't name.
            return std::get<Quantity>(it->second);
        });
    });
}

void parse(benchmark::State& state) {
    for (auto _ : state) {
        // Each round also includes destroying the parsed equation.
        Equation equation(typical);
        benchmark::DoNotOptimize(equation);
    }
}

BENCHMARK(handWrittenFormula);
BENCHMARK(parsedEquation);
BENCHMARK(parsedEquationWithLookup);
BENCHMARK(parse);

} // namespace
