/*
 * Tests how FirmwareCheck turns a scanner's answer about its software into the matches and
 * mismatch flags. The fixture replaces the request with a function that records the md5 bytes and
 * keeps the answer callback, so a test decides when, and on which thread, the answer arrives.
 * Answers pass through a queue to the GUI thread, so the tests run the event loop before they
 * expect a flag.
 */
#include "gui/probemodels/FirmwareCheck.h"

#include "BootFolder.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/FunctionQueue.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace qov::model {
namespace {

class Connection : public QObject {
    Q_OBJECT
signals:
    void changed(bool connected);
};

// Keeps the callback past the request, and even past the life of the check that made it.
struct Call {
    std::vector<std::uint8_t> bit32;
    std::vector<std::uint8_t> bit64;
    FirmwareCheck::Answer answer;
};

class FirmwareCheckTest : public ::testing::Test {
protected:
    std::unique_ptr<FirmwareCheck> make(bool connected) {
        // Set before construction, so that the check finds the connection in its initial state and
        // a later set() is a real change.
        link_.set(connected);
        return std::make_unique<FirmwareCheck>(
            [this](const auto& a, const auto& b, FirmwareCheck::Answer answer) {
                calls_.push_back({a, b, std::move(answer)});
            },
            queue_, link_);
    }

    test::BootFolder boot_;
    // Declared before queue_, which is created with it as host and so has to go first on
    // destruction.
    QObject host_;
    std::shared_ptr<FunctionQueue> queue_{FunctionQueue::create(&host_)};
    Connection connection_;
    PropertyQt<bool> link_{&connection_, &Connection::changed, false};
    std::vector<Call> calls_;
};

TEST_F(FirmwareCheckTest, BothMd5sMissingAllowsListeningWithoutAsking) {
    test::LogRecords warnings(log::Level::warn);
    auto check = make(true);
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(check->matches());
    EXPECT_FALSE(check->mismatch());
    EXPECT_EQ(warnings.texts(),
              std::vector<std::string>{
                  "Warning, unknown local scanner software vesion, allowing listen"});
}

TEST_F(FirmwareCheckTest, AnswerFromAnotherThreadSetsTheFlags) {
    boot_.writeMd5("boot64.md5", "abc\n");
    auto check = make(false);
    EXPECT_TRUE(calls_.empty());
    QSignalSpy matches(check.get(), &FirmwareCheck::matchesChanged);
    QSignalSpy mismatch(check.get(), &FirmwareCheck::mismatchChanged);

    link_.set(true);
    ASSERT_EQ(calls_.size(), 1u);
    // A missing md5 file is passed on as empty bytes; one present file is enough for the question
    // to be asked.
    EXPECT_TRUE(calls_[0].bit32.empty());
    EXPECT_EQ(calls_[0].bit64, test::bytesOf("abc\n"));
    // After join the answer has certainly been given, so the flag checked next is unset only
    // because the event loop has not run.
    std::thread([&] { calls_[0].answer(boost::none, comm::SwCheckResp::matches); }).join();
    EXPECT_FALSE(check->matches()); // only on the GUI thread
    ASSERT_TRUE(test::processUntil([&] { return check->matches(); }));
    EXPECT_FALSE(check->mismatch());
    EXPECT_EQ(mismatch.count(), 0);

    // Down clears; up asks again; the answer "different" is a mismatch.
    link_.set(false);
    EXPECT_FALSE(check->matches());
    link_.set(true);
    ASSERT_EQ(calls_.size(), 2u);
    calls_[1].answer(boost::none, comm::SwCheckResp::different);
    ASSERT_TRUE(test::processUntil([&] { return check->mismatch(); }));
    EXPECT_FALSE(check->matches());
    // One change to true with the first answer and one back to false when the link went down; the
    // answer "different" adds none.
    EXPECT_EQ(matches.count(), 2);
    EXPECT_EQ(mismatch.count(), 1);
}

TEST_F(FirmwareCheckTest, ErrorIsAMismatchAndLogged) {
    boot_.writeMd5("boot32.md5", "x");
    auto check = make(true);
    ASSERT_EQ(calls_.size(), 1u);
    test::LogRecords errors(log::Level::error);
    // Pairs an error with the answer "matches" to show that the error decides.
    calls_[0].answer(driver::Error(driver::ErrorType::timeout, "late"), comm::SwCheckResp::matches);
    ASSERT_TRUE(test::processUntil([&] { return check->mismatch(); }));
    EXPECT_FALSE(check->matches());
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(errors.texts()[0].rfind("Failed to check if probe software matches: ", 0), 0u);
}

TEST_F(FirmwareCheckTest, NoAnswerAfterDestruction) {
    boot_.writeMd5("boot32.md5", "x");
    auto check = make(true);
    ASSERT_EQ(calls_.size(), 1u);
    check.reset();
    calls_[0].answer(boost::none, comm::SwCheckResp::matches); // dropped, no crash
    test::drainEvents();
}

} // namespace
} // namespace qov::model

#include "FirmwareCheckTest.moc"
