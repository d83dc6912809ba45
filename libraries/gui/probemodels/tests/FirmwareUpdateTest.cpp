/*
 * Runs FirmwareUpdate and UpdateWait against a scripted scanner driver, a boot folder on disk and
 * Qt properties standing for the link and the developer setting. The fixture puts both builds in
 * place, then make() builds a model and feeds it the hardware and firmware versions. The model
 * does its work from the event loop, so those tests script the driver's reply first and then
 * process events until a flag, a request or a log line appears. UpdateWait needs no event loop:
 * its tests check the result straight after each property change.
 */
#include "gui/probemodels/FirmwareUpdate.h"

#include "BootFolder.h"
#include "ScannerDriver.h"
#include "core/facade/Core.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace qov::model {
namespace {

using namespace std::chrono_literals;

class Values : public QObject {
    Q_OBJECT
signals:
    void boolChanged(bool value);
    void intChanged(int value);
    void textChanged(QString value);
};

// Matches on a substring, so a test pins only the part of a message it cares about. An empty list
// gives false, which lets it serve as a wait condition before anything is logged.
bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Member order matters here: host_ precedes the queue created on it, each Values object precedes
// its property, and update_ comes last because the model uses all the others.
class FirmwareUpdateTest : public ::testing::Test {
protected:
    // The raw driver_ pointer is taken before ownership moves into Core, so tests can go on
    // scripting the driver; it is valid only while core_ lives. Both builds get distinct hashes
    // and package versions, so a test can tell from the bytes or the log which one was chosen.
    FirmwareUpdateTest() {
        auto owned = std::make_unique<test::ScannerDriver>();
        driver_ = owned.get();
        core_ = std::make_unique<Core>(driver::DriverPtr(owned.release()), &test::noFrameSize);
        boot_.writeMd5("boot32.md5", "md5 of 32");
        boot_.writeMd5("boot64.md5", "md5 of 64");
        boot_.writePackage("boot32.zip", "1.5.0+g32");
        boot_.writePackage("boot64.zip", "2.5.0+g64");
    }
    // Removes the model while the driver, queue and properties it refers to still exist.
    ~FirmwareUpdateTest() override { update_.reset(); }

    // Sets the link before building the model, so the model sees it as an initial value and not as
    // a change. On a repeated call the new model is built before the old one is destroyed, and
    // references returned earlier then dangle.
    FirmwareUpdate& make(const char* hardware, bool connected = true) {
        tcp_.set(connected);
        update_ = std::make_unique<FirmwareUpdate>(*core_, queue_, developer_, tcp_, nullptr, 20ms);
        update_->onHardwareVersionChanged(QString::fromLatin1(hardware));
        update_->onFirmwareVersionChanged(QStringLiteral("1.0.0"));
        return *update_;
    }
    // The count covers the driver's whole life, not one model. It compares with >= because a retry
    // may add requests while events are being processed.
    bool requested(std::size_t count) {
        return test::processUntil([&] { return driver_->updateRequests().size() >= count; });
    }

    test::BootFolder boot_;
    QObject host_;
    std::shared_ptr<FunctionQueue> queue_{FunctionQueue::create(&host_)};
    Values values_;
    PropertyQt<bool> developer_{&values_, &Values::boolChanged, false};
    Values link_;
    PropertyQt<bool> tcp_{&link_, &Values::boolChanged, false};
    test::ScannerDriver* driver_ = nullptr;
    std::unique_ptr<Core> core_;
    std::unique_ptr<FirmwareUpdate> update_;
};

// Major version 2 takes the 64 build, while 1 and 0 take the 32 build. The hash sent to the
// scanner shows which file was read.
TEST_F(FirmwareUpdateTest, HardwareVersionChoosesTheBuild) {
    const struct {
        const char* hardware;
        const char* md5;
    } cases[] = {{"2.0.0", "md5 of 64"}, {"1.9.3", "md5 of 32"}, {"0.1.0", "md5 of 32"}};
    for (const auto& c : cases) {
        // Requests pile up over the loop since the driver is shared. In the first turn this is 0
        // and the test waits for 1; a fixed number would be met at once by the earlier turns.
        const std::size_t before = driver_->updateRequests().size();
        make(c.hardware);
        ASSERT_TRUE(requested(before + 1)) << c.hardware;
        EXPECT_EQ(driver_->updateRequests().back(), test::bytesOf(c.md5)) << c.hardware;
    }
}

// The link comes up in the pass that made the model, before its machine runs: the check
// is still made.
TEST_F(FirmwareUpdateTest, ALinkThatComesUpAtOnceIsChecked) {
    make("2.0.0", false);
    tcp_.set(true);
    ASSERT_TRUE(requested(1));
    EXPECT_EQ(driver_->updateRequests().back(), test::bytesOf("md5 of 64"));
}

// A shutdown is passed on only while the scanner is known to match. No reply is scripted, so the
// test rests on the driver's default answer being the one that sets probeUpToDate.
TEST_F(FirmwareUpdateTest, UpToDateScannerMayBePoweredDown) {
    FirmwareUpdate& update = make("2.0.0", false);
    test::drainEvents();      // the machine starts
    update.onPowerOffProbe(); // not known to match: nothing
    QSignalSpy upToDate(&update, &FirmwareUpdate::probeUpToDateChanged);
    tcp_.set(true);
    ASSERT_TRUE(test::processUntil([&] { return update.probeUpToDate(); }));
    update.onPowerOffProbe();
    // One shutdown for two calls, which proves that the call before the match sent none.
    EXPECT_EQ(driver_->shutdowns(), 1);
    tcp_.set(false);
    ASSERT_TRUE(test::processUntil([&] { return !update.probeUpToDate(); }));
    // One change to true on the answer and one back to false when the link dropped: a match does
    // not outlive its connection.
    EXPECT_EQ(upToDate.count(), 2);
}

// Each answer is paired with the getter it must turn true. The cast 7 is an answer the model has
// no case for: it is logged and then treated as an update being needed.
TEST_F(FirmwareUpdateTest, AnswersSetTheirFlags) {
    struct Case {
        comm::SwUpdateResp answer;
        bool (FirmwareUpdate::*flag)() const;
    };
    const Case cases[] = {
        {comm::SwUpdateResp::readyForSoftwareUpdate, &FirmwareUpdate::askForUpdate},
        {comm::SwUpdateResp::probeAlreadyHasLatest, &FirmwareUpdate::probeUpToDate},
        {comm::SwUpdateResp::neededButBatteryTooLow, &FirmwareUpdate::lowBattery},
        {comm::SwUpdateResp::scannerRejectedTheVersion, &FirmwareUpdate::firmwareRejected},
        {static_cast<comm::SwUpdateResp>(7), &FirmwareUpdate::askForUpdate},
    };
    for (const Case& c : cases) {
        // Created anew for each case, so a message from an earlier answer cannot satisfy the
        // checks of a later one.
        test::LogRecords warnings(log::Level::warn);
        driver_->setUpdateReply(c.answer);
        FirmwareUpdate& update = make("1.0.0");
        ASSERT_TRUE(test::processUntil([&] { return (update.*c.flag)(); }))
            << static_cast<int>(c.answer);
        if (static_cast<int>(c.answer) == 7) {
            EXPECT_TRUE(anyContains(warnings.texts(),
                                    "Unhandled software update response: 7. Update needed."));
        }
        // Holds for the ready answer and for 7, as both end in the same question to the user.
        // Hardware 1.0.0 picks boot32.zip, written as 1.5.0+g32, and the text is matched only as
        // far as 1.5.0.
        if (c.flag == &FirmwareUpdate::askForUpdate) {
            EXPECT_TRUE(anyContains(warnings.texts(), "Current version is 1.0.0, proposed version "
                                                      "is 1.5.0"));
        }
    }
}

TEST_F(FirmwareUpdateTest, ConfirmedUpdateSendsThePackageWithProgress) {
    driver_->setUpdateReply(comm::SwUpdateResp::readyForSoftwareUpdate);
    // Holding the write keeps the upload pending; otherwise it could finish before the uploading
    // state is seen.
    driver_->setReply("writeToZynqMemory", test::FakeDriver::Reply::hold);
    FirmwareUpdate& update = make("2.0.0");
    update.userConfirmedUpdate(); // outside waitForResponse: ignored
    ASSERT_TRUE(test::processUntil([&] { return update.askForUpdate(); }));
    // Shows that the early confirmation was dropped and not remembered until the question came up.
    EXPECT_FALSE(update.uploading());

    QSignalSpy progress(&update, &FirmwareUpdate::progressPercentChanged);
    QSignalSpy complete(&update, &FirmwareUpdate::updateComplete);
    update.userConfirmedUpdate();
    ASSERT_TRUE(test::processUntil([&] { return driver_->held("writeToZynqMemory") == 1; }));
    EXPECT_TRUE(update.uploading());
    EXPECT_FALSE(update.askForUpdate());
    ASSERT_TRUE(driver_->answer("writeToZynqMemory"));
    ASSERT_TRUE(test::processUntil([&] { return complete.count() == 1; }));
    EXPECT_EQ(update.progressPercent(), 100);
    // The whole package went out in one write, so progress changes once, straight to 100.
    EXPECT_EQ(progress.count(), 1);
    EXPECT_FALSE(update.uploading()); // updateCompleteState
    const auto writes = driver_->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].block, driver::Block::softwareUpdate);
    const QByteArray package = boot_.read("boot64.zip");
    // Hardware 2.0.0 selects boot64.zip, and the file must arrive byte for byte.
    EXPECT_EQ(writes[0].bytes, test::bytesOf(package));
}

// Covers two failures that are tried again without outside help: a hardware version that names no
// build, here two parts instead of three, and a request the driver fails.
TEST_F(FirmwareUpdateTest, FailuresRetryWhileConnected) {
    test::LogRecords errors(log::Level::error);
    FirmwareUpdate& update = make("2.0");
    ASSERT_TRUE(test::processUntil([&] {
        // Taken once so that begin and end belong to the same vector.
        const auto texts = errors.texts();
        return std::count(texts.begin(), texts.end(),
                          "Unable to determine architecture for hardware 2.0; cannot update") >= 2;
    }));
    // A request error retries too, and the next attempt goes through.
    driver_->setUpdateReply(comm::SwUpdateResp::probeAlreadyHasLatest,
                            driver::Error(driver::ErrorType::timeout, "no answer"));
    update.onHardwareVersionChanged(QStringLiteral("2.1.0"));
    // The failed request counts as well, so a second one can only come from a retry.
    ASSERT_TRUE(requested(2));
    EXPECT_TRUE(anyContains(errors.texts(), "Failed to request software update, error: "));
    driver_->setUpdateReply(comm::SwUpdateResp::probeAlreadyHasLatest);
    ASSERT_TRUE(test::processUntil([&] { return update.probeUpToDate(); }));
}

// An empty hash file blocks the update for ordinary users, who stay not up to date. In developer
// mode the same state counts as up to date. The scanner is asked in neither case.
TEST_F(FirmwareUpdateTest, MissingMd5SkipsTheUpdateForDevelopersOnly) {
    boot_.write("boot64.md5", {});
    test::LogRecords errors(log::Level::error);
    FirmwareUpdate& update = make("2.0.0");
    ASSERT_TRUE(test::processUntil([&] {
        return anyContains(errors.texts(), "Unable to read embedded MD5 hash for hardware 2.0.0 "
                                           "(file is empty)");
    }));
    EXPECT_FALSE(update.probeUpToDate());
    // Set on a running model: a later attempt picks the new value up without the model being
    // rebuilt.
    developer_.set(true);
    ASSERT_TRUE(test::processUntil([&] { return update.probeUpToDate(); }));
    EXPECT_TRUE(driver_->updateRequests().empty());
}

// The hash file is intact, so the request still goes out and the user is still asked. Only the
// version text, which comes from the package, falls back to a question mark.
TEST_F(FirmwareUpdateTest, PackageThatIsNotAZipProposesQuestionMark) {
    boot_.write("boot32.zip", "not a zip");
    driver_->setUpdateReply(comm::SwUpdateResp::readyForSoftwareUpdate);
    test::LogRecords warnings(log::Level::warn);
    FirmwareUpdate& update = make("1.1.0");
    ASSERT_TRUE(test::processUntil([&] { return update.askForUpdate(); }));
    EXPECT_TRUE(anyContains(warnings.texts(), "proposed version is ?"));
}

// A rejection is left by onFWUpdateRequest(). The exact count of two, one rejected and one after
// the restart, shows that it is not retried by itself as an error is.
TEST_F(FirmwareUpdateTest, RestartFromRejection) {
    driver_->setUpdateReply(comm::SwUpdateResp::scannerRejectedTheVersion);
    FirmwareUpdate& update = make("1.1.0");
    ASSERT_TRUE(test::processUntil([&] { return update.firmwareRejected(); }));
    driver_->setUpdateReply(comm::SwUpdateResp::probeAlreadyHasLatest);
    update.onFWUpdateRequest();
    ASSERT_TRUE(test::processUntil([&] { return update.probeUpToDate(); }));
    EXPECT_FALSE(update.firmwareRejected());
    EXPECT_EQ(driver_->updateRequests().size(), 2u);
}

// The properties come before wait_, which is built on them, and the spy comes last. One Values
// object is enough because the three properties use three different signals.
class UpdateWaitTest : public ::testing::Test {
protected:
    Values values_;
    PropertyQt<bool> tcp_{&values_, &Values::boolChanged, false};
    PropertyQt<int> step_{&values_, &Values::intChanged, 0};
    PropertyQt<QString> serial_{&values_, &Values::textChanged, QStringLiteral("SC3-1")};
    UpdateWait wait_{tcp_, step_, serial_};
    QSignalSpy changes_{&wait_, &UpdateWait::waitingForRebootChanged};
};

// A second completion while already waiting must not signal again, hence 1 and not 2. The link
// coming up then ends the wait at once.
TEST_F(UpdateWaitTest, WaitsUntilTheScannerIsBack) {
    wait_.onUpdateComplete();
    wait_.onUpdateComplete();
    EXPECT_TRUE(wait_.waitingForReboot());
    EXPECT_EQ(changes_.count(), 1);
    tcp_.set(true);
    EXPECT_FALSE(wait_.waitingForReboot());
    EXPECT_EQ(changes_.count(), 2);
}

TEST_F(UpdateWaitTest, ClearedByAnotherProbeOrANewConnection) {
    wait_.onUpdateComplete();
    serial_.set(QStringLiteral("SC3-1")); // unchanged: no signal
    step_.set(1);
    EXPECT_FALSE(wait_.waitingForReboot());
    wait_.onUpdateComplete();
    serial_.set(QStringLiteral("SL7-2"));
    EXPECT_FALSE(wait_.waitingForReboot());
    serial_.set(QString());
    wait_.onUpdateComplete(); // no current serial: nothing to wait for
    EXPECT_FALSE(wait_.waitingForReboot());
    // Two waits begun and two cleared, by the step and then by the new serial. The completion with
    // an empty serial adds nothing.
    EXPECT_EQ(changes_.count(), 4);
}

} // namespace
} // namespace qov::model

#include "FirmwareUpdateTest.moc"
