/*
 * Exercises the helpers that treat a slot as optional: a receiver without the slot yields an empty
 * name or false, while text that is no slot at all raises std::logic_error. Real emissions from an
 * Owner then show, through the values the Receiver recorded, whether a connection was made and in
 * which order values arrived.
 */
#include "core/qt/OptionalSlots.h"

#include "TestObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace qov {
namespace {

using test::Owner;
using test::Receiver;

// Only std::logic_error is turned into text; another exception type leaves this function and fails
// the test. The marker text keeps a missing exception distinct from an empty message.
std::string logicErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "<no exception>";
}

TEST(OptionalSlots, FindsSlotsByTheirNormalisedSignature) {
    Receiver receiver;
    // The leading 1 is the code SLOT() puts before a signature; the spaces inside the parentheses
    // must not matter.
    EXPECT_EQ(optionalSlotName(&receiver, "1setFrozen( bool )"), "setFrozen");
    EXPECT_EQ(optionalSlotName(&receiver, SLOT(setText(QString))), "setText");
    // The name exists, but only the whole signature counts, so the int version is not found.
    EXPECT_EQ(optionalSlotName(&receiver, SLOT(setFrozen(int))), "");
    // SIGNAL() writes a leading 2 in place of 1, which marks the text as no slot.
    EXPECT_EQ(logicErrorOf([&] { optionalSlotName(&receiver, SIGNAL(flagChanged(bool))); }),
              "Invalid slot argument passed: 2flagChanged(bool)");
    EXPECT_EQ(logicErrorOf([&] { optionalSlotName(&receiver, nullptr); }),
              "Invalid slot argument passed: nullptr");
}

TEST(OptionalSlots, ConnectAndInvokeHandsOverTheCurrentValueFirst) {
    Owner owner;
    Receiver receiver;
    const bool current = true;
    EXPECT_TRUE(connectOptionalAndInvoke(&owner, SIGNAL(flagChanged(bool)), &receiver,
                                         SLOT(setFrozen(bool)), Q_ARG(bool, current)));
    // The direct call has delivered `current` before anything was emitted; the emission below
    // appends false through the connection.
    EXPECT_EQ(receiver.flags, (std::vector<bool>{true}));
    emit owner.flagChanged(false);
    EXPECT_EQ(receiver.flags, (std::vector<bool>{true, false}));
}

TEST(OptionalSlots, AMissingSlotIsNeitherCalledNorConnected) {
    Owner owner;
    Receiver receiver;
    const bool current = true;
    EXPECT_FALSE(connectOptionalAndInvoke(&owner, SIGNAL(flagChanged(bool)), &receiver,
                                          SLOT(setMissing(bool)), Q_ARG(bool, current)));
    EXPECT_FALSE(
        connectOptional(&owner, SIGNAL(flagChanged(bool)), &receiver, SLOT(setMissing(bool))));
    EXPECT_FALSE(invokeOptional(&receiver, SLOT(setMissing(bool)), Q_ARG(bool, current)));
    emit owner.flagChanged(false);
    EXPECT_TRUE(receiver.flags.empty());

    // The same calls with an existing slot: invoking delivers true, emitting delivers false, so
    // the empty result above came from the missing name.
    EXPECT_TRUE(connectOptional(&owner, SIGNAL(flagChanged(bool)), &receiver, SLOT(setFlag(bool))));
    EXPECT_TRUE(invokeOptional(&receiver, SLOT(setFlag(bool)), Q_ARG(bool, current)));
    emit owner.flagChanged(false);
    EXPECT_EQ(receiver.flags, (std::vector<bool>{true, false}));
}

TEST(OptionalSlots, AFailedFirstCallLeavesNoConnection) {
    Owner owner;
    Receiver receiver;
    // The slot exists, but the argument's type is not the slot's: the call fails.
    const int current = 1;
    EXPECT_FALSE(connectOptionalAndInvoke(&owner, SIGNAL(flagChanged(bool)), &receiver,
                                          SLOT(setFrozen(bool)), Q_ARG(int, current)));
    // Had the connection been made despite the failed call, this emission would record false.
    emit owner.flagChanged(false);
    EXPECT_TRUE(receiver.flags.empty());
}

TEST(OptionalSlots, NoRequiredSlotsNamesBothClasses) {
    Owner owner;
    Receiver receiver;
    EXPECT_EQ(logicErrorOf([&] { throwNoRequiredSlots(&owner, &receiver); }),
              "Connecting to 'qov::test::Owner' signals failed because the object "
              "'qov::test::Receiver' contains none of the required slots");
}

} // namespace
} // namespace qov
