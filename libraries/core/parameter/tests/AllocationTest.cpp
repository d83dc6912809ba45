// An input change and the re-evaluations it triggers allocate nothing.

#include "core/parameter/Assignments.h"
#include "core/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using U = UnitType;

// Adds its inputs to a plain double, so evaluate() builds no container or string of its own that
// would disturb the count.
class Reader : public Notifier {
public:
    void bind(const ValueReader& input, const ValueWriter&) override { reader = input; }
    void update(const ValueReader&, bool) override {}
    std::vector<std::string> inputs() const override { return {"pwScale", "pwDma"}; }
    std::vector<std::string> outputs() const override { return {}; }
    void evaluate() override {
        for (const char* name : {"pwScale", "pwDma"}) {
            sum += std::get<Quantity>(reader(name)).value;
        }
    }

    ValueReader reader;
    double sum = 0;
};

TEST(ParameterAllocation, NoneWhenAnInputChanges) {
    int reports = 0;
    Collection collection([&reports](std::weak_ptr<Assignments>) { ++reports; });
    Definitions preset;
    preset.params = {{"pwPrf", "4kHz"},
                     {"pwLrf", "1kHz"},
                     {"pwMode", "mono"},
                     {"pwWfFreq", "{pwPrf} * 0.075"},
                     {"pwDma", "8 * round({pwPrf} / {pwLrf})"},
                     {"pwFilter", "{pwWfFreq} > 320Hz ? {pwWfFreq} : 320Hz"},
                     {"pwScale", "{pwMode} == mono ? {pwFilter} * 2 : {pwFilter}"}};
    preset.definitions = {{"pwPrf", "PW PRF", U::kHz, 2.5, 5.0, {}}};
    collection.load(preset, {}, true);
    auto reader = std::make_shared<Reader>();
    const auto assignments = Assignments::create(collection, {reader}, {});
    Parameter& prf = *collection.find("pwPrf");
    const Parameter& scale = *collection.find("pwScale");

    // Both values the loop uses are set once beforehand, so that whatever is allocated on first
    // use falls before the count is taken.
    prf.setValue(Quantity(4.5, U::kHz));
    prf.setValue(Quantity(4, U::kHz));
    const long before = testsupport::allocationCount();
    for (int i = 0; i < 50; ++i) {
        // Even passes set 4.5 kHz and odd ones 4 kHz, because an equal value would trigger
        // nothing. Giving Hz to a parameter defined in kHz brings the unit conversion into the
        // measurement.
        prf.setValue(Quantity(i % 2 ? 4000 : 4500, U::Hz));
        assignments->evaluate();
    }
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
    // The last pass, i = 49, leaves 4 kHz: 4000 Hz * 0.075 is 300 Hz, the filter raises it to 320
    // Hz, and mono doubles that to 640 Hz.
    EXPECT_EQ(scale.asQuantity(), Quantity(640, U::Hz));
    // Shows that the loop did real work, since a chain that stood still would allocate nothing
    // either.
    EXPECT_GT(reports, 50);
}

} // namespace
} // namespace qov::parameter
