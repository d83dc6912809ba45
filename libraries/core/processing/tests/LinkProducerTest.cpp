/*
 * Checks that linkFreeze carries freeze reports from the driver's signal to the Cine: running
 * false freezes it, running true sets it going again, and once the connections are cleared a
 * report no longer reaches it.
 */
#include "core/processing/LinkProducer.h"

#include "FakeDriver.h"
#include "core/facade/Core.h"
#include "core/testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace qov {
namespace {

Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

TEST(LinkFreeze, TheCineFreezesAndRunsAsTheScannerReports) {
    auto owned = std::make_unique<test::FakeDriver>();
    // Core takes over the driver below; this raw pointer is valid while core lives.
    test::FakeDriver* driver = owned.get();
    Core core(driver::DriverPtr(owned.release()), &noFrameSize);
    Cine cine(20, 20);
    std::vector<boost::signals2::scoped_connection> connections;
    linkFreeze(connections, core, cine);
    ASSERT_FALSE(cine.isFrozen());

    // Reports arrive on a driver thread.
    const auto report = [&](bool running) {
        FreezeInfo info;
        info.type = driver::FreezeType::button;
        info.running = running;
        // The join ends the emission before info goes out of scope.
        std::thread([&] { driver->freezeSignal()(info); }).join();
    };
    report(false);
    EXPECT_TRUE(test::waitUntil([&] { return cine.isFrozen(); }));
    report(true);
    EXPECT_TRUE(test::waitUntil([&] { return !cine.isFrozen(); }));

    connections.clear();
    report(false);
    EXPECT_FALSE(cine.isFrozen()) << "the link ends with its connections";
}

} // namespace
} // namespace qov
