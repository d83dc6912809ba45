/*
 * Checks how a collection makes parameters on demand and how load() fills them. A load goes
 * through the texts in name order, then the extra values, and afterwards empties the parameters it
 * did not set. Failures throw with the parameter's name and the offending text, and whatever was
 * set before the failure stays. Parameters outlive a load that does not mention them, so pointers
 * and connected slots remain valid. The updater does nothing here because no assignments are
 * involved.
 */
#include "core/parameter/Collection.h"

#include "core/testsupport/ErrorOf.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using test::errorOf;
using U = UnitType;

Collection makeCollection() {
    // Returned as a temporary, so the collection is built directly in the caller's variable and
    // need not be movable.
    return Collection([](std::weak_ptr<Assignments>) {});
}

TEST(Collection, ParameterIsMadeOnceAndAnnounced) {
    Collection collection([](std::weak_ptr<Assignments>) {});
    std::vector<std::string> announced;
    collection.added.connect(
        [&](const std::shared_ptr<Parameter>& p) { announced.push_back(p->id()); });
    const auto first = collection.parameter("gain");
    EXPECT_EQ(collection.parameter("gain"), first);
    EXPECT_EQ(collection.get("gain"), first);
    EXPECT_EQ(collection.find("gain"), first);
    EXPECT_EQ(collection.findPointer("gain"), first.get());
    // The find functions give null for an unknown name and do not make it, which the single
    // announcement below confirms.
    EXPECT_EQ(collection.find("other"), nullptr);
    EXPECT_EQ(collection.findPointer("other"), nullptr);
    EXPECT_EQ(announced, std::vector<std::string>{"gain"});
}

TEST(CollectionLoad, SetsTextsDefinitionsAndExtraValues) {
    Collection collection([](std::weak_ptr<Assignments>) {});
    // Announced before its definition and value are applied.
    std::vector<std::string> announced;
    // The checks inside the slot run at the moment of the announcement; a value or unit applied
    // earlier would fail them.
    collection.added.connect([&](const std::shared_ptr<Parameter>& p) {
        EXPECT_TRUE(p->isEmpty());
        EXPECT_FALSE(p->hasUnits());
        announced.push_back(p->id());
    });
    Definitions preset;
    preset.params = {
        {"pwPrf", "6kHz"},  {"pwWfFreq", "{pwPrf} * 0.075"}, {"pwDepth", "{zDepth} + 1mm"},
        {"pwMode", "mono"}, {"pwSweepFast", "false"},        {"pwGate", "1mm"}};
    preset.definitions = {{"pwPrf", "PW PRF", U::kHz, 2.5, 5.0, {}}};
    const Collection::Values extra = {{"zDepth", Quantity(2, U::cm)},
                                      {"pwGate", Quantity(3, U::mm)}};
    collection.load(preset, extra, true);

    // 6 kHz exceeds the defined maximum of 5 kHz. The equation for "pwWfFreq" sees the clamped
    // value: 5 * 0.075 is 0.375, where 6 would give 0.45.
    EXPECT_EQ(collection.find("pwPrf")->asQuantity(), Quantity(5, U::kHz)) << "clamped";
    EXPECT_EQ(collection.find("pwPrf")->info().description, "PW PRF");
    // "zDepth" has no text of its own; it gets 2 cm from the extra values, so the sum is 20 mm + 1
    // mm.
    EXPECT_DOUBLE_EQ(collection.find("pwWfFreq")->asDouble(), 0.375);
    // An input named before it is set is made empty, then fills the equation.
    EXPECT_EQ(collection.find("pwDepth")->asQuantity(), Quantity(21, U::mm));
    // "pwGate" is given twice, as the text 1mm and as the extra value 3 mm, and the later one
    // wins.
    EXPECT_EQ(collection.find("pwGate")->asQuantity(), Quantity(3, U::mm)) << "extra last";
    EXPECT_EQ(collection.find("pwMode")->asString(), "mono");
    EXPECT_FALSE(collection.find("pwSweepFast")->asBool());
    // The order is by name, not as written above, except that "zDepth" is made while the equation
    // of "pwDepth" is being bound and so comes second.
    EXPECT_EQ(announced, (std::vector<std::string>{"pwDepth", "zDepth", "pwGate", "pwMode", "pwPrf",
                                                   "pwSweepFast", "pwWfFreq"}));

    // Equations keep following their inputs after the load.
    collection.set({{"pwPrf", Quantity(4000, U::Hz)}});
    // The 4000 Hz are converted to the kHz of the definition, so the result is 4 * 0.075 = 0.3
    // rather than 300.
    EXPECT_DOUBLE_EQ(collection.find("pwWfFreq")->asDouble(), 0.3);
}

TEST(CollectionLoad, ResetsWhatItDoesNotSet) {
    auto collection = makeCollection();
    Definitions first;
    first.params = {{"kept", "1mm"}, {"dropped", "2mm"}};
    first.definitions = {{"dropped", "", U::mm, 0.0, 10.0, {}}};
    collection.load(first, {}, true);
    int rangeChanges = 0;
    // Connected to the parameter of the first load. The slot fires during the second, which shows
    // that the object is reused and not replaced.
    collection.find("dropped")->rangeChanged.connect([&] { ++rangeChanges; });

    Definitions second;
    second.params = {{"kept", "3mm"}};
    collection.load(second, {}, true);
    const auto dropped = collection.find("dropped");
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->isEmpty());
    EXPECT_FALSE(dropped->hasUnits());
    EXPECT_EQ(rangeChanges, 1);
    // The dropped parameter still counts here, but values() below leaves it out because it is
    // empty.
    EXPECT_EQ(collection.parameters().size(), 2u);
    const auto values = collection.values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(std::get<Quantity>(values.at("kept")), Quantity(3, U::mm));
}

TEST(CollectionLoad, DefinitionWithoutValueFailsBeforeResets) {
    auto collection = makeCollection();
    Definitions first;
    first.params = {{"old", "1"}};
    collection.load(first, {}, true);

    Definitions orphan;
    orphan.params = {{"fresh", "2"}};
    // "ghost" is defined without having a text in params, which load() rejects.
    orphan.definitions = {{"ghost", "", {}, {}, {}, {}}};
    EXPECT_EQ(errorOf([&] { collection.load(orphan, {}, true); }),
              "Parameter info for 'ghost' was given but no value");
    // A failed load is not rolled back: "fresh" keeps its new value and "old" its former one, so
    // the collection holds a mixture of both presets.
    EXPECT_EQ(collection.find("fresh")->asDouble(), 2.0) << "values are set first";
    EXPECT_EQ(collection.find("old")->asDouble(), 1.0) << "no reset after the failure";
}

TEST(CollectionLoad, ErrorsNameTheParameterAndItsText) {
    auto collection = makeCollection();
    Definitions preset;
    preset.params = {{"depth", "{missing} + 1"}};
    preset.definitions = {{"depth", "", U::mm, {}, {}, {}}};
    // The resolver of a load makes missing inputs, so this one binds.
    EXPECT_EQ(errorOf([&] { collection.load(preset, {}, true); }), "no error");

    preset.params = {{"depth", "5 s"}};
    EXPECT_EQ(errorOf([&] { collection.load(preset, {}, true); }),
              "Cannot set 'depth' to '5 s': Cannot convert from s to mm for variable 'depth'");

    preset.params = {{"depth", "5 mm"}};
    // The text is applied first, so "depth" already holds a quantity when the extra boolean
    // arrives. The message shows the value as text, here 'true'.
    EXPECT_EQ(errorOf([&] {
                  collection.load(preset, {{"depth", true}}, true);
              }),
              "Cannot set 'depth' to 'true': Attempt to change parameter 'depth' to type "
              "boolean when stored type is quantity");

    // Unlike load(), set() does not make a parameter it cannot find.
    EXPECT_EQ(errorOf([&] {
                  collection.set({{"nothing", Quantity(0.5, U::m)}});
              }),
              "Cannot set 'nothing' to '0.5 m': parameter does not exist");
    EXPECT_EQ(errorOf([&] {
                  collection.set({{"depth", std::string("deep")}});
              }),
              "Cannot set 'depth' to 'deep': Attempt to change parameter 'depth' to type string "
              "when stored type is quantity");
}

} // namespace
} // namespace qov::parameter
