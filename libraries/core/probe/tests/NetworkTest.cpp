/*
 * Checks that equality of the network record covers its fields and that the record can travel in a
 * QVariant under its registered name.
 */
#include "core/probe/Network.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qov::probe {
namespace {

TEST(ProbeNetwork, EveryFieldTakesPartInEquality) {
    const Network base{"ssid", "pw", "10.0.0.2", "6", "aa:bb", 5000, 5828, true, false};
    // Each change alters one field to a value that differs from base, so a comparison that skipped
    // the field would fail here. A new field needs its own entry.
    const std::vector<std::function<void(Network&)>> changes = {
        [](Network& n) { n.ssid = "other"; },        [](Network& n) { n.password = "x"; },
        [](Network& n) { n.ipAddress = "1.2.3.4"; }, [](Network& n) { n.channel = "pref5"; },
        [](Network& n) { n.macAddress = "cc"; },     [](Network& n) { n.controlPort = 1; },
        [](Network& n) { n.listenPort = 1; },        [](Network& n) { n.wifiDirect = false; },
        [](Network& n) { n.wifi24g = true; },
    };
    EXPECT_EQ(base, Network(base));
    for (const auto& change : changes) {
        Network other = base;
        change(other);
        EXPECT_NE(base, other);
    }
    EXPECT_EQ(Network(), (Network{"", "", "", "", "", 0, 0, false, false}));
}

TEST(ProbeNetwork, IsKnownToQtUnderItsSignalName) {
    // Must precede the lookup by name, which finds registered types only.
    registerNetworkType();
    // The name leaves out the outer namespace, and the lookup compares it as text.
    const int id = QMetaType::type("probe::Network");
    ASSERT_NE(id, QMetaType::UnknownType);
    const Network value{"s", "p", "ip", "1", "m", 1, 2, true, true};
    const QVariant variant(id, &value);
    // value<Network>() would give a default record if the name stood for another type, so equality
    // also proves the id is right.
    EXPECT_EQ(variant.value<Network>(), value);
}

} // namespace
} // namespace qov::probe
