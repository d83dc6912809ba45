/*
 * Checks Listen as the link between the scanner, the page shown and the host system. Changes of
 * the connection and page properties lead to driver requests and sleep calls, while freeze, scroll
 * and playback signals from the scanner reach a callback and the cine. Everything happens within
 * the call that triggers it, so the tests check at once without processing events. The host is a
 * global setting that the fixture replaces for each test and puts back afterwards.
 */
#include "gui/probemodels/Listen.h"

#include "ScannerDriver.h"
#include "core/cine/FrameInterfaces.h"
#include "core/facade/ReadOnly.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"
#include "gui/system/Host.h"
#include "gui/system/testing/FakeHost.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <mutex>

namespace qov::model {
namespace {

// One instance can serve both properties because each uses its own signal.
class Values : public QObject {
    Q_OBJECT
signals:
    void boolChanged(bool value);
    void intChanged(int value);
};

// Records what it is told and plays nothing. No frames are delivered, so connectFrames() can
// return an empty connection.
struct FakeCine : IScrollable {
    boost::signals2::connection connectFrames(const FramesSlot&) const override { return {}; }
    void scroll(std::uint64_t time) override { scrolls.push_back(time); }
    void playback(bool play, const boost::optional<std::uint64_t>& start,
                  const boost::optional<std::uint64_t>& end) override {
        playbacks.push_back(cine::Playback{play, start, end});
    }
    std::vector<std::uint64_t> scrolls;
    std::vector<cine::Playback> playbacks;
};

class ListenTest : public ::testing::Test {
protected:
    ListenTest() {
        auto owned = std::make_unique<test::FakeDriver>();
        driver_ = owned.get();
        facade_ =
            std::make_unique<ReadOnly>(driver::DriverPtr(owned.release()), &test::noFrameSize);
        // Done before any Listen exists, so sleep calls go to the fake and not to the machine
        // running the tests.
        previous_ = system::installHost(host_);
    }
    ~ListenTest() override {
        // The model goes first, so whatever it might still ask of the host while being destroyed
        // reaches the fake.
        listen_.reset();
        system::installHost(previous_);
    }

    // Both properties are set before the model is built, so it meets them as initial values.
    // Changes made by a test afterwards are the first ones it sees.
    Listen& make(bool connected, int page) {
        tcp_.set(connected);
        page_.set(page);
        listen_ = std::make_unique<Listen>(
            *facade_, tcp_, page_, queue_, [this](bool frozen) { freezes_.push_back(frozen); },
            cine_);
        return *listen_;
    }
    // Keeps only the two description requests, in the order sent, so other driver traffic does not
    // disturb the comparison.
    std::vector<std::string> infoRequests() const {
        std::vector<std::string> asked;
        for (const auto& r : driver_->requests()) {
            if (r == "getProbeInfo" || r == "getImageInfo") {
                asked.push_back(r);
            }
        }
        return asked;
    }

    std::shared_ptr<test::FakeHost> host_ = std::make_shared<test::FakeHost>();
    std::shared_ptr<system::Host> previous_;
    QObject owner_;
    std::shared_ptr<FunctionQueue> queue_{FunctionQueue::create(&owner_)};
    Values values_;
    PropertyQt<bool> tcp_{&values_, &Values::boolChanged, false};
    PropertyQt<int> page_{&values_, &Values::intChanged, 0};
    test::FakeDriver* driver_ = nullptr;
    std::unique_ptr<ReadOnly> facade_;
    FakeCine cine_;
    std::vector<bool> freezes_;
    std::unique_ptr<Listen> listen_;
};

// Requests belong to the change from disconnected to connected: neither starting connected nor
// losing the link sends them. The failing image request is logged and does not hold back the
// other.
TEST_F(ListenTest, ConnectingAsksForBothDescriptions) {
    Listen& listen = make(true, 0);
    EXPECT_TRUE(listen.connected());
    EXPECT_TRUE(infoRequests().empty()); // not for the initial value
    QSignalSpy changes(&listen, &Listen::connectedChanged);
    tcp_.set(false);
    EXPECT_TRUE(infoRequests().empty());
    driver_->setError("getImageInfo", driver::Error(driver::ErrorType::failed, "busy"));
    test::LogRecords errors(log::Level::error);
    tcp_.set(true);
    listen.setTCPConnected(true); // unchanged: nothing
    EXPECT_EQ(infoRequests(), (std::vector<std::string>{"getProbeInfo", "getImageInfo"}));
    // One change down and one up; setting the same value directly adds none.
    EXPECT_EQ(changes.count(), 2);
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(errors.texts()[0].rfind("Failed to get image info: Operation failed", 0), 0u);
}

// Page 2 is the listening page. From page 0, the moves to 1, 3 and 0 do nothing; 2 disables sleep,
// the repeated 2 is silent, 1 enables it, 3 is silent, 2 disables and 0 enables. The link is down
// throughout, so the page alone decides.
TEST_F(ListenTest, SleepOnlyAroundTheListeningPage) {
    make(false, 0);
    for (int page : {1, 3, 0, 2, 2, 1, 3, 2, 0}) {
        page_.set(page);
    }
    EXPECT_EQ(host_->calls(),
              (QStringList{"disableSleep", "enableSleep", "disableSleep", "enableSleep"}));
}

TEST_F(ListenTest, ScannerEventsAreMirroredUntilDestruction) {
    make(true, 2);
    driver_->freezeSignal()(FreezeInfo{driver::FreezeType::button, false});
    driver_->freezeSignal()(FreezeInfo{driver::FreezeType::stationary, true});
    driver_->cineScrollSignal()(123456789ul);
    driver_->cinePlaybackSignal()(cine::Playback{true, std::uint64_t(5), boost::none});
    // The callback gets the opposite of the flag in FreezeInfo: false arrives as true and true as
    // false. Both freeze types are passed on.
    EXPECT_EQ(freezes_, (std::vector<bool>{true, false}));
    EXPECT_EQ(cine_.scrolls, std::vector<std::uint64_t>{123456789u});
    ASSERT_EQ(cine_.playbacks.size(), 1u);
    EXPECT_EQ(cine_.playbacks[0], (cine::Playback{true, std::uint64_t(5), boost::none}));

    // The signals outlive the model, so it must drop its connections. The three raised below have
    // to leave the recorded counts as they were.
    listen_.reset();
    driver_->freezeSignal()(FreezeInfo{driver::FreezeType::button, false});
    driver_->cineScrollSignal()(1ul);
    driver_->cinePlaybackSignal()(cine::Playback{});
    EXPECT_EQ(freezes_.size(), 2u);
    EXPECT_EQ(cine_.scrolls.size(), 1u);
    EXPECT_EQ(cine_.playbacks.size(), 1u);
}

} // namespace
} // namespace qov::model

#include "ListenTest.moc"
