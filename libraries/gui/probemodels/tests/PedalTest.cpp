/*
 * Checks the pedal list model: how discoveries become rows, how device reports change them, and
 * which function a pressed switch gives. A factory handed to the model makes devices over a fake
 * Bluetooth stack, and the tests call the model's slots in place of those devices. State is read
 * back through the item roles, as a view would read it. A model tester stays attached to check
 * that rows are inserted, changed and removed by the item model rules.
 */
#include "gui/probemodels/Pedal.h"

#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"
#include "gui/bluetooth/devices/Pedal.h"
#include "gui/bluetooth/devices/Search.h"
#include "gui/bluetooth/fake/FakeStack.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qov::model {
namespace {

// Two signals of the same type, so that the left and right functions can change independently.
class Functions : public QObject {
    Q_OBJECT
signals:
    void leftChanged(driver::UserFunction fn);
    void rightChanged(driver::UserFunction fn);
};

// A sorts before B as text, which the check of the descending view relies on.
const QString A = QStringLiteral("00:00:00:00:00:0A");
const QString B = QStringLiteral("00:00:00:00:00:0B");

// Pedals over the fake stack; the test plays their reports. Connection attempts are counted
// by the search stop each one asks for.
class PedalTest : public ::testing::Test {
protected:
    Pedal& make(QStringList known = {}) {
        model_ = std::make_unique<Pedal>(
            left_, right_, known, nullptr, [this](const QBluetoothDeviceInfo& info) {
                auto device = std::make_shared<bluetooth::Pedal>(info, nullptr, stack_);
                // Entered at 0 so that a device which never tries to connect still appears in the
                // map and can be compared.
                connects_[device->id()] = 0;
                // Connected before the device is returned, because the model may start a
                // connection as soon as it has it. The identifier is copied into the lambda, which
                // outlives this call.
                QObject::connect(device.get(), &bluetooth::Device::stopSearching,
                                 [this, id = device->id()] { ++connects_[id]; });
                // A second owner, so tests can read a device whatever the model does with its row.
                made_.push_back(device);
                return device;
            });
        // Attached while the model is still empty, so it watches each insertion from the first. It
        // is declared after model_ and is therefore destroyed before it.
        tester_ = test::checkModel(model_.get());
        return *model_;
    }
    void find(const QString& id, const char* name, qint16 rssi = -50) {
        model_->onFound(bluetooth::fake::deviceInfo(id, QString::fromLatin1(name), true, rssi),
                        bluetooth::AdvInfo{id, QString()});
    }
    QVariant role(int row, PedalRoles r) const {
        return model_->data(model_->index(row), static_cast<int>(r));
    }
    // In these tests 0 is not connected, 1 is an attempt under way and 2 is ready. An invalid
    // value also reads as 0, so tests check the row count where the row itself is in doubt.
    int state(int row) const { return role(row, PedalRoles::connectedState).toInt(); }

    std::shared_ptr<bluetooth::fake::Stack> stack_ = std::make_shared<bluetooth::fake::Stack>();
    Functions functions_;
    PropertyQt<driver::UserFunction> left_{&functions_, &Functions::leftChanged,
                                           driver::UserFunction::freeze};
    PropertyQt<driver::UserFunction> right_{&functions_, &Functions::rightChanged,
                                            driver::UserFunction::captureImage};
    std::map<QString, int> connects_;
    std::vector<std::shared_ptr<bluetooth::Pedal>> made_;
    std::unique_ptr<Pedal> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

// A is unknown and B is given as known. Three findings make two devices and two signals: the
// repeated A updates its device in place.
TEST_F(PedalTest, APedalFoundTwiceIsOneRow) {
    Pedal& model = make({B});
    QSignalSpy found(&model, &Pedal::newPedal);
    QSignalSpy count(&model, &Pedal::countChanged);
    find(A, "PEDpro 01 AAAA", -60);
    find(A, "PEDpro 01 AAAA", -40);
    find(B, "PEDpro 01 BBBB");
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(made_.size(), 2u);
    EXPECT_EQ(made_[0]->rssi(), -40); // the second finding refreshed the signal strength
    ASSERT_EQ(found.count(), 2);
    // The device's display name, not the advertised one.
    EXPECT_EQ(found.at(0), (QList<QVariant>{A, made_[0]->name(), true}));
    EXPECT_EQ(found.at(1).at(2).toBool(), false); // known: connected at discovery
    EXPECT_EQ(count.count(), 2);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(state(0), 0);
    // B is under way although no one called connect(), because known pedals are connected when
    // found.
    EXPECT_EQ(state(1), 1);
    EXPECT_EQ((std::map<QString, int>{{A, 0}, {B, 1}}), connects_);
    EXPECT_EQ(role(0, PedalRoles::name).toString(), made_[0]->name());
    // The model answers its own roles only; the standard display role has no value.
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());

    // The sorted view lists the identifiers in descending order.
    auto* sorted = qobject_cast<QSortFilterProxyModel*>(model.devices().value<QObject*>());
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(sorted->data(sorted->index(0, 0), static_cast<int>(PedalRoles::deviceID)), B);
}

// The flag sums up all rows and signals only when the sum changes: true when A is ready, silent
// for B and for losing A, false when B goes too. Notifications are given for each device, hence
// four.
TEST_F(PedalTest, AnyConnectedFollowsTheRows) {
    Pedal& model = make();
    find(A, "PEDpro 01 AAAA");
    find(B, "PEDpro 01 BBBB");
    QSignalSpy any(&model, &Pedal::anyConnectedChanged);
    QSignalSpy notes(&model, &Pedal::notify);
    model.onDeviceReady(A, 0, 77, {}, -40);
    EXPECT_EQ(state(0), 2);
    EXPECT_EQ(role(0, PedalRoles::battery).toUInt(), 77u);
    model.onDeviceReady(B, 0, 50, {}, -40);
    model.onDeviceDisconnected(A);
    EXPECT_EQ(any.count(), 1); // B still connected
    model.onDeviceDisconnected(B);
    ASSERT_EQ(any.count(), 2);
    EXPECT_FALSE(any.at(1).at(0).toBool());
    ASSERT_EQ(notes.count(), 4);
    EXPECT_EQ(notes.at(0).at(1).toString(), QStringLiteral("Pedal Connected"));
    EXPECT_EQ(notes.at(3).at(1).toString(), QStringLiteral("Pedal Disconnected"));

    // Unknown identifiers change nothing.
    model.onDeviceReady(QStringLiteral("nope"), 0, 1, {}, 0);
    model.onBatteryLevelChanged(QStringLiteral("nope"), 1);
    model.connect(QStringLiteral("nope"));
    EXPECT_EQ(notes.count(), 4);
    // Asking to connect an unknown identifier must not enter it among the known pedals either.
    EXPECT_TRUE(model.knownPedals().isEmpty());
}

// Each connect() adds an entry, even a repeated one, while one disconnect() removes all entries of
// that pedal. That makes three signals for the three changes of the list.
TEST_F(PedalTest, ConnectTwiceDisconnectOnce) {
    Pedal& model = make();
    find(A, "PEDpro 01 AAAA");
    QSignalSpy known(&model, &Pedal::updateKnownPedals);
    model.connect(A);
    model.connect(A);
    EXPECT_EQ(model.knownPedals(), (QStringList{A, A}));
    EXPECT_EQ(state(0), 1);
    EXPECT_EQ(connects_[A], 1); // the second attempt finds one under way
    model.disconnect(A);
    EXPECT_TRUE(model.knownPedals().isEmpty());
    EXPECT_EQ(known.count(), 3);
    EXPECT_EQ(state(0), 1); // until the device reports it
    model.onDeviceDisconnected(A);
    EXPECT_EQ(state(0), 0);
}

// The plain left and right switches take their function from the properties, while the K6 switches
// have fixed depth functions. noSwitch is dropped without signal or log, so six presses give five
// results. No pedal was found beforehand, so a press needs no row.
TEST_F(PedalTest, SwitchesGiveTheirFunctions) {
    Pedal& model = make();
    std::vector<std::pair<pedal::Switch, driver::UserFunction>> pressed;
    QObject::connect(&model, &Pedal::pedalPressed, [&](pedal::Switch sw, driver::UserFunction fn) {
        pressed.emplace_back(sw, fn);
    });
    test::LogRecords info(log::Level::info);
    // Changed after the model was built, to show that the property is read at the time of the
    // press.
    left_.set(driver::UserFunction::captureCine);
    for (auto sw : {pedal::Switch::noSwitch, pedal::Switch::leftSwitch, pedal::Switch::rightSwitch,
                    pedal::Switch::leftSwitchOnK6, pedal::Switch::rightSwitchOnK6,
                    static_cast<pedal::Switch>(9)}) {
        model.onPressed(A, sw);
    }
    using F = driver::UserFunction;
    using S = pedal::Switch;
    EXPECT_EQ(pressed, (std::vector<std::pair<S, F>>{{S::leftSwitch, F::captureCine},
                                                     {S::rightSwitch, F::captureImage},
                                                     {S::leftSwitchOnK6, F::decreaseDepth},
                                                     {S::rightSwitchOnK6, F::increaseDepth},
                                                     {static_cast<S>(9), F::disabled}}));
    ASSERT_EQ(info.texts().size(), 5u);
    EXPECT_EQ(info.texts()[0], "pedal button pressed: Left Switch:capture cine");
    // A switch value without a name is still reported, with ? as its name and the disabled
    // function.
    EXPECT_EQ(info.texts()[4], "pedal button pressed: ?:disabled");
}

// A pedal is dropped when a completed scan did not see it, unless it is connected or being
// connected.
TEST_F(PedalTest, PedalsMissingFromAWholeScanAreForgottenUnlessLinked) {
    Pedal& model = make();
    // Discovery wired as the application wires it.
    bluetooth::Search search(nullptr, stack_);
    QObject::connect(&search, &bluetooth::Search::newPedal, &model, &Pedal::onFound);
    QObject::connect(&search, &bluetooth::Search::discoveryComplete, &model,
                     &Pedal::onDiscoveryComplete);
    // Plays one whole scan: start, the given findings, finish. The agent is fetched after start()
    // so that it is the one made for this scan. An ASSERT in here leaves only the lambda, which
    // must return void for it to compile.
    const auto scan = [&](const std::vector<std::pair<QString, const char*>>& seen) {
        ASSERT_TRUE(search.start());
        bluetooth::fake::Agent* agent = stack_->agents.back();
        for (const auto& [id, name] : seen) {
            agent->discover(bluetooth::fake::deviceInfo(id, QString::fromLatin1(name)));
        }
        agent->finish();
    };
    scan({{A, "PEDpro 01 AAAA"}, {B, "PEDpro 01 BBBB"}});
    ASSERT_EQ(model.rowCount(), 2);
    model.connect(A); // a link under way

    test::LogRecords warnings(log::Level::warn);
    QSignalSpy count(&model, &Pedal::countChanged);
    // Sees neither pedal. A stays because its connection is under way, and B is removed, which
    // gives one count change, from 2 to 1.
    scan({});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(role(0, PedalRoles::deviceID).toString(), A);
    EXPECT_EQ(model.count(), 1);
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.at(0).at(0).toInt(), 1);
    EXPECT_EQ(warnings.texts(),
              std::vector<std::string>{"Forgetting pedals not seen in the last Bluetooth scan: 1"});

    // A radio under a new address each scan leaves no pedal behind.
    for (const char* address : {"00:00:00:00:00:C1", "00:00:00:00:00:C2", "00:00:00:00:00:C3"}) {
        // Each scan adds the new address and forgets the one before, so beside A there is one such
        // row at a time. Without the forgetting, the count would reach 4 after the third scan.
        scan({{QString::fromLatin1(address), "PEDpro 01 CCCC"}});
        EXPECT_EQ(model.count(), 2) << address;
        EXPECT_EQ(model.rowCount(), 2) << address;
    }
}

} // namespace
} // namespace qov::model

#include "PedalTest.moc"
