/*
 * Runs Pedal and Search over qtStack() on a host whose default Bluetooth adapter is not valid, and
 * checks that both end in their error signals instead of hanging. The fixture skips the tests
 * where a valid adapter exists. The outcomes arrive through the event loop, so each test attaches
 * its signal spies first, starts the operation, and then processes events until the expected
 * counts are reached.
 */
#include "gui/bluetooth/devices/Pedal.h"
#include "gui/bluetooth/devices/Search.h"
#include "gui/bluetooth/fake/FakeStack.h"
#include "gui/bluetooth/stack/Stack.h"

#include "core/testsupport/EventLoop.h"

#include <QBluetoothLocalDevice>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::bluetooth {
namespace {

using qov::test::processUntil;

// The platform stack on a machine without a Bluetooth adapter.
class WithoutAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        if (QBluetoothLocalDevice().isValid()) {
            GTEST_SKIP() << "this machine has a Bluetooth adapter";
        }
    }
};

TEST_F(WithoutAdapter, AConnectEndsInConnectFailed) {
    Pedal pedal(fake::deviceInfo(QStringLiteral("00:00:00:00:00:05"), QStringLiteral("PEDpro 1 X")),
                nullptr, qtStack(), {5, 50});
    QSignalSpy failed(&pedal, &Device::connectFailed);
    QSignalSpy down(&pedal, &Device::disconnected);
    ASSERT_TRUE(pedal.connectToDevice());
    // Every attempt fails so; the retries end like those of any connection error.
    ASSERT_TRUE(processUntil([&] { return down.size() == 4 && !pedal.controller(); }));
    // Failures and disconnections must pair up: four attempts, each with one connectFailed.
    ASSERT_EQ(failed.size(), 4);
    for (const auto& args : failed) {
        EXPECT_EQ(args[1].value<QLowEnergyController::Error>(),
                  QLowEnergyController::InvalidBluetoothAdapterError);
    }
}

TEST_F(WithoutAdapter, AScanEndsInTheErrorPath) {
    Search search(nullptr, qtStack());
    QSignalSpy errors(&search, &Search::discoveryError);
    QSignalSpy lists(&search, &Search::discoveryComplete);
    search.start();
    // Either signal ends the wait, so a scan that wrongly completes fails at the count below.
    ASSERT_TRUE(processUntil([&] { return errors.size() + lists.size() >= 1; }));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(search.isSearching());
}

} // namespace
} // namespace qov::bluetooth
