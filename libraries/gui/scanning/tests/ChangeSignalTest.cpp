/*
 * Checks how shared records are compared by value, so that a signal fires for real changes and
 * stays quiet when an equal record arrives in a new object. The tests start with the single
 * assignment, go on to a signal that remembers its last arguments, and end with the script output
 * built on the same update call. A recorder keeps what was emitted, which lets the tests tell
 * three things apart: what update returned, what listeners got and what the signal remembers.
 */
#include "gui/scanning/ChangeSignal.h"
#include "gui/scanning/AssignIfChanged.h"
#include "gui/scanning/Outputs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

struct Item {
    int value = 0;
};
// Compares the content, so two separately made items with the same number count as equal. The
// shared pointers themselves compare by address, and the tests need both kinds of comparison.
bool operator==(const Item& a, const Item& b) {
    return a.value == b.value;
}

using ItemPtr = std::shared_ptr<const Item>;

// Makes a new object on every call: item(1) and another item(1) are equal in value but are
// different pointers.
ItemPtr item(int value) {
    return std::make_shared<const Item>(Item{value});
}

TEST(AssignIfChanged, ReplacesOnlyOnAValueChange) {
    ItemPtr held;
    // Empty onto empty is no change; emptying a held record, further down, is one.
    EXPECT_FALSE(assignIfChanged(held, ItemPtr()));
    const auto first = item(1);
    EXPECT_TRUE(assignIfChanged(held, first));
    EXPECT_FALSE(assignIfChanged(held, first));
    EXPECT_FALSE(assignIfChanged(held, item(1)));
    EXPECT_EQ(held, first) << "an equal record keeps the old object";
    const auto second = item(2);
    EXPECT_TRUE(assignIfChanged(held, second));
    EXPECT_EQ(held, second);
    EXPECT_TRUE(assignIfChanged(held, ItemPtr()));
    EXPECT_FALSE(held);
}

struct Emission {
    unsigned long index;
    ItemPtr a;
    ItemPtr b;
};

struct Recorder {
    explicit Recorder(ChangeSignal<unsigned long, Item, Item>& signal) {
        // The slot captures `this`, so a recorder has to stay where it was built while its signal
        // can still fire.
        signal.signal().connect([this](unsigned long index, const ItemPtr& a, const ItemPtr& b) {
            emissions.push_back({index, a, b});
        });
    }
    std::vector<Emission> emissions;
};

// The emission and the remembered arguments can hold different objects. After update(3, a2,
// item(2)) listeners get a2, while last() still holds the first a, because a2 equals it in value.
TEST(ChangeSignal, EmitsThisCallsArgumentsOnlyWhenSomethingChanged) {
    ChangeSignal<unsigned long, Item, Item> signal;
    Recorder recorder(signal);
    const auto a = item(1);
    const auto b = item(2);
    EXPECT_TRUE(signal.update(0, a, b));
    EXPECT_FALSE(signal.update(0, item(1), item(2)));
    EXPECT_EQ(std::get<1>(signal.last()), a);

    // Only the index changed: the emission carries the new objects of this call.
    const auto a2 = item(1);
    EXPECT_TRUE(signal.update(3, a2, item(2)));
    ASSERT_EQ(recorder.emissions.size(), 2u);
    EXPECT_EQ(recorder.emissions[1].index, 3u);
    EXPECT_EQ(recorder.emissions[1].a, a2);
    EXPECT_EQ(std::get<1>(signal.last()), a) << "the unchanged argument keeps its object";

    // Changes recorded after the first changed argument too.
    const auto b3 = item(3);
    // The index alone, 3 to 4, would already decide that something changed. The new b must still
    // be stored, so the comparison may not stop at the first difference.
    EXPECT_TRUE(signal.update(4, item(1), b3));
    EXPECT_EQ(std::get<0>(signal.last()), 4u);
    EXPECT_EQ(std::get<2>(signal.last()), b3);
}

// With requireAll at its initial setting an empty pointer holds the emission back, yet the
// emptiness is remembered. An index of 0 does not count as missing, as the first update shows.
TEST(ChangeSignal, RequireAllHoldsBackIncompleteSets) {
    ChangeSignal<unsigned long, Item, Item> signal;
    Recorder recorder(signal);
    EXPECT_TRUE(signal.update(0, item(1), item(2)));
    EXPECT_TRUE(signal.update(0, item(1), ItemPtr())) << "a change, though not emitted";
    EXPECT_EQ(recorder.emissions.size(), 1u);
    EXPECT_FALSE(std::get<2>(signal.last()));
    // After emptying, the same complete set counts as a change again.
    EXPECT_TRUE(signal.update(0, item(1), item(2)));
    EXPECT_EQ(recorder.emissions.size(), 2u);

    signal.requireAll = false;
    // Both pointers go from set to empty, which is a change, and with requireAll off it is emitted
    // with its empty arguments.
    EXPECT_TRUE(signal.update(0, ItemPtr(), ItemPtr()));
    ASSERT_EQ(recorder.emissions.size(), 3u);
    EXPECT_FALSE(recorder.emissions[2].a);
}

// The script output has a condition of its own: either sequences or blocks may be empty, but not
// both, and the script must be there. The first two updates emit, and the last two leave the count
// at 2.
TEST(ChangeSignal, ScriptOutputNeedsSequencesOrBlocks) {
    Outputs outputs;
    int emitted = 0;
    outputs.script.signal().connect([&](auto&&...) { ++emitted; });
    const auto script = std::make_shared<const sequence::Script>();
    const auto sequences = std::make_shared<const sequence::Sequences>();
    const auto blocks = std::make_shared<const sequence::Blocks>();
    const auto probe = std::make_shared<const Probe>();
    const auto controls = std::make_shared<const UserControlsCalc>();
    const auto map = std::make_shared<const parameter::Map>();
    outputs.script.update(script, sequences, probe, nullptr, controls, map);
    EXPECT_EQ(emitted, 1);
    outputs.script.update(script, nullptr, probe, blocks, controls, map);
    EXPECT_EQ(emitted, 2);
    outputs.script.update(script, nullptr, probe, nullptr, controls, map);
    outputs.script.update(nullptr, sequences, probe, blocks, controls, map);
    EXPECT_EQ(emitted, 2);
}

} // namespace
} // namespace qov
