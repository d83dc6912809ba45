/*
 * Checks emitting, looking up and connecting by name, including the exact error texts. Successful
 * cases are observed through the values a Receiver records; failures are read as text through
 * errorOf. Invoking an empty reference must throw, while connecting one must stay silent.
 */
#include "core/qt/Signals.h"

#include "TestObjects.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace qov {
namespace {

using test::Owner;
using test::Receiver;

using qov::test::errorOf;

SignalRef flagSignal(Owner& owner) {
    return SignalRef{&owner, QMetaMethod::fromSignal(&Owner::flagChanged)};
}

TEST(InvokeSignal, EmitsSynchronouslyToConnectedSlots) {
    Owner owner;
    Receiver receiver;
    QObject::connect(&owner, &Owner::flagChanged, &receiver, &Receiver::setFlag);
    const bool value = true;
    invokeSignal(flagSignal(owner), Q_ARG(bool, value));
    // No event loop runs in between, so the slot must have been called before invokeSignal
    // returned.
    EXPECT_EQ(receiver.flags, (std::vector<bool>{true}));
}

TEST(InvokeSignal, FailuresNameTheSignalAndTheArgumentTypes) {
    Owner owner;
    const bool flag = true;
    const int number = 1;
    EXPECT_EQ(errorOf([&] { invokeSignal(SignalRef{}, Q_ARG(bool, flag)); }),
              "Attempt to invoke empty signal with arguments: bool");
    EXPECT_EQ(
        errorOf([&] {
            // An object without a valid signal counts as empty just as a null object does.
            invokeSignal(SignalRef{&owner, QMetaMethod()}, Q_ARG(bool, flag), Q_ARG(int, number));
        }),
        "Attempt to invoke empty signal with arguments: bool, int");
    // The signal needs a bool and gets nothing, so the call itself is refused and the argument
    // list in the message is blank.
    EXPECT_EQ(errorOf([&] { invokeSignal(flagSignal(owner)); }),
              "Failed to invoke signal flagChanged(bool) from class qov::test::Owner with "
              "arguments: ");
}

TEST(FindMethod, ConnectsTheSignalToTheMethodOfThatSignature) {
    Owner owner;
    Receiver receiver;
    findMethod(flagSignal(owner), &receiver, "setFlag", {"bool"});
    emit owner.flagChanged(false);
    EXPECT_EQ(receiver.flags, (std::vector<bool>{false}));

    // An empty signal reference connects nothing, and says nothing.
    findMethod(SignalRef{}, &receiver, "setFlag", {"bool"});
}

TEST(FindMethod, FailuresNameTheSignatureAndTheClasses) {
    Owner owner;
    Receiver receiver;
    // setFlag exists only with other parameter types, so the lookup fails before any connection is
    // tried.
    EXPECT_EQ(errorOf([&] { findMethod(flagSignal(owner), &receiver, "setFlag", {"int"}); }),
              "Unable to find method setFlag(int) in class qov::test::Receiver");
    // The signal is empty, yet this throws, because the method is looked up before the signal is
    // examined.
    EXPECT_EQ(errorOf([&] { findMethod(SignalRef{}, &receiver, "missing", {}); }),
              "Unable to find method missing() in class qov::test::Receiver");
    // Here the lookup succeeds and Qt refuses the connection, since a bool signal cannot feed a
    // QString parameter.
    EXPECT_EQ(errorOf([&] { findMethod(flagSignal(owner), &receiver, "setText", {"QString"}); }),
              "Failed to connect signal flagChanged(bool) from class qov::test::Owner to slot "
              "setText(QString) from class qov::test::Receiver");
}

} // namespace
} // namespace qov
