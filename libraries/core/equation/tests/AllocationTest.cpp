// Evaluating a parsed equation must not allocate.

#include "core/equation/Equation.h"
#include "core/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

using U = UnitType;

// The equation and the inputs are built before counting starts, so the difference covers
// evaluation alone.
TEST(EquationAllocation, NoneWhileEvaluating) {
    const Equation::Inputs inputs{
        {"enddepth", Quantity(120, U::mm)},
        {"fastPeriod", Quantity(40, U::ms)},
        {"slowPeriod", Quantity(60, U::ms)},
        {"width", Quantity(3, U::cm)},
        {"mode", std::string("a mode name longer than fifteen bytes")},
        {"on", true},
    };
    const char* texts[] = {
        "({enddepth} < 16cm) ? {fastPeriod} : {slowPeriod} + 5ms",
        "{enddepth} * {width} / {fastPeriod} * {fastPeriod}",
        "{width} ^ 2 > 4cm * 2cm",
        "{mode} == curved ? {width} : -{width}",
        "!{on} || {missing?2} > 1",
        "abs(cos({enddepth} / {width}))",
    };
    for (const char* text : texts) {
        const Equation equation(text);
        const Equation::LookupFunction lookup = [&inputs](const std::string& name) {
            const auto it = inputs.find(name);
            if (it == inputs.end()) {
                return Equation::Lookup();
            }
            // Serves quantities and flags only; a text would make std::get<bool> throw, which is
            // why equations with {mode} are skipped below.
            return it->second.index() == 1 ? Equation::Lookup(std::get<Quantity>(it->second))
                                           : Equation::Lookup(std::get<bool>(it->second));
        };
        (void)equation.evaluate(inputs);
        // One evaluation has already run, so anything set up on first use is not counted.
        const long before = testsupport::allocationCount();
        for (int i = 0; i < 100; ++i) {
            (void)equation.evaluate(inputs);
        }
        EXPECT_EQ(testsupport::allocationCount() - before, 0) << text;
        // A Lookup owns its text, and a copy of this long one would not fit a string's usual
        // inline buffer, so it would allocate. The map of inputs avoids that, as its texts are
        // only viewed.
        if (std::string(text).find("{mode}") == std::string::npos) {
            const long start = testsupport::allocationCount();
            (void)equation.evaluate(lookup);
            EXPECT_EQ(testsupport::allocationCount() - start, 0) << text;
        }
    }
}

} // namespace
} // namespace qov
