/*
 * Checks what ApplySettings passes from its two inputs to a connected core whose driver is
 * scripted. Connecting already sends one address, so the address tests first wait for that one
 * with addresses(1) and count it in their later totals. The inputs are changed through their
 * properties, and in places the slots are also called directly with the same value.
 */
#include "gui/probe/ApplySettings.h"

#include "ConnectedCore.h"
#include "SettingsInputs.h"
#include "core/testsupport/LogRecords.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::probe {
namespace {

using Strings = std::vector<std::string>;

TEST(ApplySettings, SendsEachNewAddressOnce) {
    test::ConnectedCore scanner;
    const auto start = scanner.addresses(1); // the connect names the device's own address
    test::SettingsInputs inputs;
    ApplySettings apply(*scanner.core, inputs.multicastAddress, inputs.probeReady);

    inputs.multicastAddress.set(QStringLiteral("239.1.1.1"));
    // Repeats the value just set, and the list below shows it a single time.
    apply.setMulticastAddress(QStringLiteral("239.1.1.1"));
    inputs.multicastAddress.set(QStringLiteral("239.2.2.2"));
    // Back to empty is sent too: the core names the device's own address again.
    inputs.multicastAddress.set(QString());
    EXPECT_EQ(scanner.addresses(4), (Strings{start[0], "239.1.1.1", "239.2.2.2", start[0]}));
}

TEST(ApplySettings, AnAddressGivenAtTheStartIsSentAtOnce) {
    test::ConnectedCore scanner;
    scanner.addresses(1);
    test::SettingsInputs inputs(QStringLiteral("239.3.3.3"));
    ApplySettings apply(*scanner.core, inputs.multicastAddress, inputs.probeReady);
    // The first entry is the address from the connect, so the second is the one given to the
    // constructor.
    EXPECT_EQ(scanner.addresses(2).back(), "239.3.3.3");
}

TEST(ApplySettings, AFailureIsLogged) {
    // Before the core, on whose thread a failure is logged.
    qov::test::LogRecords errors;
    test::ConnectedCore scanner;
    scanner.addresses(1);
    // Armed after the connect's own address was seen, so the failure falls on the address set
    // below.
    scanner.driver->setError("setUDPAddress", driver::Error(driver::ErrorType::failed, "busy"));
    test::SettingsInputs inputs;
    ApplySettings apply(*scanner.core, inputs.multicastAddress, inputs.probeReady);
    inputs.multicastAddress.set(QStringLiteral("239.1.1.1"));
    ASSERT_TRUE(qov::test::processUntil([&] { return !errors.texts().empty(); }));
    EXPECT_EQ(errors.texts(),
              (Strings{"Unable to set multicast address: Operation failed (busy)"}));
}

TEST(ApplySettings, SettingsAppliedFollowsProbeReady) {
    test::ConnectedCore scanner;
    test::SettingsInputs inputs;
    ApplySettings apply(*scanner.core, inputs.multicastAddress, inputs.probeReady);
    EXPECT_FALSE(apply.isSettingsApplied());
    QSignalSpy changed(&apply, &ApplySettings::settingsAppliedChanged);
    // Each value arrives twice, by property and by slot. Starting from false, the sequence has two
    // real changes, to true and back to false, hence two signals.
    for (const bool ready : {false, true, true, false}) {
        inputs.probeReady.set(ready);
        apply.setProbeReady(ready);
    }
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toBool(), true);
    EXPECT_EQ(changed.at(1).at(0).toBool(), false);

    // A scanner ready before the object exists counts as applied from the start.
    test::SettingsInputs ready(QString(), true);
    ApplySettings late(*scanner.core, ready.multicastAddress, ready.probeReady);
    EXPECT_TRUE(late.isSettingsApplied());
}

} // namespace
} // namespace qov::probe
