/*
 * Checks how a Selector turns the choice of a scanner and a purpose into an ordered series of
 * signals, for a real or a demo scanner, and which link decides whether it counts as connected.
 * The rig writes each signal into one list, and take() returns and empties it, so an expectation
 * covers everything since the last take: order, repeats and absences. No event loop runs, because
 * the signals come within the calls themselves. The last test covers FindingControl, which
 * combines an open page and a search request into one flag.
 */
#include "gui/probe/Selector.h"

#include "gui/probe/tests/Inputs.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

namespace qov::probe {
namespace {

const char* name(ConnectFor c) {
    return c == ConnectFor::control ? "control" : "listen";
}

/// A selector whose outward signals are written down in order.
struct SelectorRig {
    SelectorRig() : selector(inputs.wifiDirect, inputs.wifi24g) {
        // The first input stands for the control connection, the second for listening.
        Selector* s = &selector;
        QObject::connect(s, &Selector::clearNetwork,
                         [this](QString serial) { events << "clearNetwork " + serial; });
        QObject::connect(s, &Selector::powerOffProbe,
                         [this](QString serial) { events << "powerOff " + serial; });
        QObject::connect(s, &Selector::probeReselected, [this] { events << "reselected"; });
        // An empty serial leaves two spaces in the text, so "real  control" in the expectations
        // below means that the real request was withdrawn.
        QObject::connect(s, &Selector::connectToRealProbe, [this](QString serial, ConnectFor c) {
            events << QString("real %1 %2").arg(serial, name(c));
        });
        QObject::connect(s, &Selector::connectToDemoProbe,
                         [this](QString serial) { events << "demo " + serial; });
        QObject::connect(s, &Selector::probeNetworkChanged, [this](Network n, ConnectFor c) {
            events << QString("network %1 %2").arg(n.ipAddress, name(c));
        });
        // The bool is written as a number, giving "connected 1" or "connected 0".
        QObject::connect(s, &Selector::connectedChanged,
                         [this](bool on) { events << QString("connected %1").arg(on); });
    }

    /// As one text, so that a failure reads well.
    std::string take() {
        // Without any signal this is the empty text, which is how tests check that nothing was
        // emitted.
        const QString out = events.join(QLatin1String(" | "));
        events.clear();
        return out.toStdString();
    }

    // Declared before selector, which takes its two properties on construction.
    test::Inputs inputs;
    Selector selector;
    QStringList events;
};

Network at(const char* ip) {
    Network n;
    n.ipAddress = ip;
    return n;
}

TEST(Selector, RealChoicesReachTheConnectionProcedure) {
    SelectorRig rig;
    rig.selector.setRealProbeNetwork(at("10.0.0.1")); // kept until a real choice
    EXPECT_EQ(rig.take(), "");

    // The request comes first and the record kept from earlier follows it, now that a real scanner
    // is chosen.
    rig.selector.onConnectToProbe("SN1", ConnectFor::control);
    EXPECT_EQ(rig.take(), "real SN1 control | network 10.0.0.1 control");
    EXPECT_TRUE(rig.selector.probeSelected());
    EXPECT_TRUE(rig.selector.probeControlled());

    // Neither serial nor purpose differs, so the procedure is not asked again; only the repeated
    // choice is announced.
    rig.selector.onConnectToProbe("SN1", ConnectFor::control);
    EXPECT_EQ(rig.take(), "reselected");

    rig.selector.onConnectToProbe("SN1", ConnectFor::listen);
    EXPECT_EQ(rig.take(), "real SN1 listen"); // same record: not re-emitted
    EXPECT_FALSE(rig.selector.probeControlled());

    rig.selector.onConnectToProbe("SN2", ConnectFor::control);
    EXPECT_EQ(rig.take(), "clearNetwork SN1 | real SN2 control");

    rig.selector.setRealProbeNetwork(at("10.0.0.2"));
    EXPECT_EQ(rig.take(), "network 10.0.0.2 control");
}

TEST(Selector, ADemoChoiceClearsTheRealRequestAndCountsAsConnected) {
    SelectorRig rig;
    rig.selector.setRealProbeNetwork(at("10.0.0.1"));
    rig.selector.onConnectToProbe("SN1", ConnectFor::listen);
    rig.take();
    // This serial selects the demo. The real request is withdrawn first, then the demo starts and
    // counts as connected although both inputs are false. Listening was asked for, yet the network
    // event names control, with an empty address.
    rig.selector.onConnectToProbe("X-QUORVELDEMO", ConnectFor::listen);
    EXPECT_EQ(
        rig.take(),
        "clearNetwork SN1 | real  control | demo X-QUORVELDEMO | connected 1 | network  control");
    EXPECT_TRUE(rig.selector.isDemoProbe());
    EXPECT_TRUE(rig.selector.connected());

    rig.selector.onDisconnectFromProbe(); // a listened scanner is not powered off
    // Back on the real road, the kept record of the real scanner is published again.
    EXPECT_EQ(rig.take(),
              "clearNetwork X-QUORVELDEMO | demo  | connected 0 | network 10.0.0.1 control");
    EXPECT_FALSE(rig.selector.probeSelected());
    EXPECT_FALSE(rig.selector.isDemoProbe());
}

TEST(Selector, ConnectedFollowsTheInputOfThePurpose) {
    SelectorRig rig;
    rig.selector.onConnectToProbe("SN1", ConnectFor::listen);
    rig.take();
    rig.inputs.wifiDirect.set(true); // control link
    EXPECT_FALSE(rig.selector.connected());
    rig.inputs.wifi24g.set(true); // listen link
    EXPECT_TRUE(rig.selector.connected());
    // After the change of purpose only the control link counts, so dropping the listening link on
    // the next line must not disconnect.
    rig.selector.onConnectToProbe("SN1", ConnectFor::control);
    rig.inputs.wifi24g.set(false);
    EXPECT_TRUE(rig.selector.connected());
    rig.inputs.wifiDirect.set(false);
    EXPECT_FALSE(rig.selector.connected());

    // Empties the list, so that the check below sees only what disconnecting emits.
    rig.take();
    rig.selector.onDisconnectFromProbe();
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // first event is the power off. A scanner under control gets one; the later events are left
    // open.
    EXPECT_EQ(rig.take().rfind("powerOff SN1", 0), 0u);
}

TEST(Selector, ConnectedIsRecomputedWhenTheSameScannerChangesPurpose) {
    SelectorRig rig;
    rig.inputs.wifiDirect.set(true); // only the control link is up
    rig.selector.onConnectToProbe("SN1", ConnectFor::control);
    EXPECT_TRUE(rig.selector.connected());
    rig.take();

    // No input changes here. The link that counts changes from control, which is up, to listening,
    // which is down, so connected has to be worked out again.
    rig.selector.onConnectToProbe("SN1", ConnectFor::listen);
    EXPECT_FALSE(rig.selector.connected());
    EXPECT_EQ(rig.take(), "real SN1 listen | connected 0");

    rig.selector.onConnectToProbe("SN1", ConnectFor::control);
    EXPECT_TRUE(rig.selector.connected());
    EXPECT_EQ(rig.take(), "real SN1 control | connected 1");

    // Another scanner with the other purpose is judged by its own link too.
    rig.selector.onConnectToProbe("SN2", ConnectFor::listen);
    // The control link is still up, but SN2 was chosen for listening.
    EXPECT_FALSE(rig.selector.connected());
}

// Either source is enough: an open page with the flag off gives true, and so does a closed page
// with the flag on. Only when both are off does the search end.
TEST(FindingControl, LooksWhileThePageIsOpenOrASearchIsAsked) {
    test::Inputs inputs(true);
    FindingControl finding(inputs.wifiDirect);
    EXPECT_FALSE(finding.findingProbes()); // not computed before a change
    inputs.wifiDirect.set(false);
    finding.setScannersPageOpen(true);
    EXPECT_TRUE(finding.findingProbes());
    // Set before the page closes, so that at least one source stays on throughout.
    inputs.wifiDirect.set(true);
    finding.setScannersPageOpen(false);
    EXPECT_TRUE(finding.findingProbes());
    inputs.wifiDirect.set(false);
    EXPECT_FALSE(finding.findingProbes());
}

} // namespace
} // namespace qov::probe
