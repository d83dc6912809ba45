/*
 * Checks a property that holds one or more values and announces changes through a signal of its
 * owner. set() returns true and emits only when a value differs from the one held, and the
 * receiver's records show what reached the slot. Connecting goes by method name with the parameter
 * types appended, so a wrong name is found at run time and throws.
 */
#include "core/qt/PropertyQt.h"

#include "TestObjects.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qov {
namespace {

using test::Numbers;
using test::Owner;
using test::Receiver;

TEST(PropertyQt, AnnouncesOnlyRealChangesToTheSlotConnectedByName) {
    Owner owner;
    Receiver receiver;
    PropertyQt<bool> flag(&owner, &Owner::flagChanged, false);
    flag.connect(&receiver, "setFlag");

    // The property starts as false, so of these four calls only the second and the fourth change
    // it, and the slot records true, then false.
    EXPECT_FALSE(flag.set(false));
    EXPECT_TRUE(flag.set(true));
    EXPECT_FALSE(flag.set(true));
    EXPECT_TRUE(flag.set(false));
    EXPECT_EQ(flag.get(), false);
    EXPECT_EQ(receiver.flags, (std::vector<bool>{true, false}));
}

TEST(PropertyQt, SeveralValuesChangeTogetherUnderTheSignalsTypeNames) {
    Owner owner;
    Receiver receiver;
    PropertyQt<QString, std::int64_t> network(&owner, &Owner::networkChanged, QString("home"),
                                              std::int64_t{1});
    // The names are spelled as in the signal's declaration, not as the underlying integer type;
    // the slot lookup compares them as text.
    EXPECT_EQ(network.typeNames(), (QList<QByteArray>{"QString", "std::int64_t"}));
    network.connectByName(&receiver, "setNetwork");

    // From ("home", 1), the same pair changes nothing; ("home", 2) and ("work", 2) each differ in
    // one value. One differing value is enough, and the slot then gets the whole pair, which is
    // why 2 is recorded twice.
    EXPECT_FALSE(network.set(QString("home"), 1));
    EXPECT_TRUE(network.set(QString("home"), 2));
    EXPECT_TRUE(network.set(QString("work"), 2));
    EXPECT_EQ(network.get<0>(), QString("work"));
    EXPECT_EQ(network.get<1>(), 2);
    EXPECT_EQ(receiver.texts, (std::vector<QString>{"home", "work"}));
    EXPECT_EQ(receiver.ids, (std::vector<std::int64_t>{2, 2}));
}

TEST(PropertyQt, SharedPointersCompareAsPointers) {
    Owner owner;
    Receiver receiver;
    PropertyQt<Numbers> numbers(&owner, &Owner::numbersChanged, Numbers());
    numbers.connect(&receiver, "setNumbers", {"qov::test::Numbers"});

    const auto list = [](std::vector<int> v) {
        return std::make_shared<const std::vector<int>>(v);
    };
    EXPECT_FALSE(numbers.set(Numbers()));
    const Numbers first = list({1, 2});
    EXPECT_TRUE(numbers.set(first));
    EXPECT_FALSE(numbers.set(first));
    // A new record is a new value even when it holds the same numbers: the holder gets it.
    const Numbers equalRecord = list({1, 2});
    EXPECT_TRUE(numbers.set(equalRecord));
    EXPECT_EQ(numbers.get(), equalRecord);
    EXPECT_TRUE(numbers.set(Numbers()));
    // The three calls are `first`, `equalRecord` and the null pointer; null over null and `first`
    // over itself announced nothing.
    EXPECT_EQ(receiver.numbersCalls, 3);
}

TEST(PropertyQt, WithoutASignalConnectingDoesNothingAndSettingThrows) {
    Receiver receiver;
    PropertyQt<bool> orphan(SignalRef{}, false);
    // Connecting is silent even though there is no signal, so the fault shows up only when a
    // changed value has to be announced.
    EXPECT_NO_THROW(orphan.connect(&receiver, "setFlag"));
    try {
        // true differs from the initial false, so set() goes on to emit and the empty reference
        // throws.
        orphan.set(true);
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Attempt to invoke empty signal with arguments: bool");
    }
}

TEST(PropertyQt, AMissingSlotThrows) {
    Owner owner;
    Receiver receiver;
    PropertyQt<bool> flag(&owner, &Owner::flagChanged, false);
    try {
        flag.connect(&receiver, "setFlagTypo");
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        // The message holds the full signature searched for, with the type name added by the
        // property.
        EXPECT_EQ(std::string(e.what()),
                  "Unable to find method setFlagTypo(bool) in class qov::test::Receiver");
    }
}

} // namespace
} // namespace qov
