/*
 * Tests the raw data download that follows an image capture, from the request to the scanner
 * through the memory read to the delivered bytes. The fixture prepares a valid response and shows
 * four images; a test then changes the fake driver's answers and captures. Held replies let a test
 * act while a request or a read is still outstanding. The signals' effects are collected in
 * captured, raw and downloading, and captured must be emptied before a further capture is awaited.
 */
#include "CaptureFixture.h"

#include "core/image/Pool.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"

#include <limits>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

using namespace capturetest;

// Raw data.

class RawDataTest : public CaptureModelTest {
protected:
    // The response announces 4 bytes and the memory holds exactly four, so the default download
    // succeeds. The first image has id 17, which later appears at the front of the file name.
    void SetUp() override {
        driver->rawResponse = {true, 'B', 4, "rawdata.tar"};
        driver->memory = {1, 2, 3, 4};
        pin();
        show(0, true);
        capture->newImage(ImageWrapper(images(3, {17, 18, 19, 20})));
    }

    // Waits until captured is not empty, so a test that captures a second time must clear it
    // first; otherwise the wait ends at once on the earlier capture.
    void captureImage() {
        capture->captureImage();
        frames.deliver(images(3, {17, 18, 19, 20}));
        ASSERT_TRUE(test::processUntil([&] { return !captured.empty(); }));
    }
};

TEST_F(RawDataTest, ACaptureFetchesItsRawDataNamedAfterTheFirstImage) {
    test::LogRecords info(log::Level::info);
    // Starting at 40 makes it visible that the progress is back at 0 after the download.
    capture->setDownloadProgress(40);
    captureImage();
    ASSERT_TRUE(test::processUntil([&] { return !raw.empty(); }));
    EXPECT_EQ(driver->requests(),
              (std::vector<std::string>{"requestRawData", "readFromZynqMemory"}));
    EXPECT_EQ(driver->blocksAsked(), std::vector<driver::Block>{driver::Block::rawData});
    EXPECT_EQ(driver->readSize, 4u);
    // The name is the first image's id followed by the scanner's name: 17 and rawdata.tar.
    EXPECT_EQ(raw[0].fileName, "17rawdata.tar");
    EXPECT_EQ(raw[0].captureID, captured[0].record.id);
    EXPECT_EQ(raw[0].cine, captured[0].cine);
    EXPECT_EQ(*raw[0].bytes, (std::vector<unsigned char>{1, 2, 3, 4}));
    ASSERT_TRUE(test::processUntil([&] { return !capture->downloading(); }));
    EXPECT_EQ(downloading, (std::vector<bool>{true, false}));
    EXPECT_EQ(capture->downloadProgress(), 0);
    EXPECT_TRUE(contains(info.texts(), "Downloading B of raw data"));
}

TEST_F(RawDataTest, ANewDownloadCancelsTheRunningRead) {
    driver->setReply("readFromZynqMemory", test::FakeDriver::Reply::hold);
    // With this off, a cancel leaves the held read unanswered, so the old and the new read are
    // outstanding together and both can be answered below.
    driver->cancelAnswers = false;
    captureImage();
    ASSERT_TRUE(test::processUntil([&] { return driver->held("readFromZynqMemory") == 1; }));
    captured.clear();
    captureImage();
    EXPECT_EQ(*driver->cancels, 1);
    ASSERT_TRUE(test::processUntil([&] { return driver->held("readFromZynqMemory") == 2; }));
    ASSERT_TRUE(driver->answer("readFromZynqMemory"));
    ASSERT_TRUE(driver->answer("readFromZynqMemory"));
    test::drainEvents();
    ASSERT_EQ(raw.size(), 1u) << "the cancelled read delivers nothing";
    // captured was cleared before the second capture, so its first entry is the newer one; the
    // delivered data must belong to that one.
    EXPECT_EQ(raw[0].captureID, captured[0].record.id);
    EXPECT_FALSE(capture->downloading());
}

TEST_F(RawDataTest, AnUnsafeNegativeOrOversizedResponseEndsTheDownloadUnread) {
    // Above the image area's pool limit the scanner's size is not read into memory.
    const auto overLimit = static_cast<std::int32_t>(poolByteLimit() + 1);
    // Each case spoils one thing: the bad names come with the valid size 4, the bad sizes with the
    // valid name.
    const struct {
        std::string name;
        std::int32_t size;
    } cases[] = {{"../rawdata.tar", 4},
                 {"a/b.tar", 4},
                 {"a\\b.tar", 4},
                 {"..", 4},
                 {std::string("a\0b", 3), 4},
                 {"a\nb", 4},
                 {"a\x7f.tar", 4},
                 {"", 4},
                 {"rawdata.tar", -1},
                 {"rawdata.tar", overLimit},
                 {"rawdata.tar", std::numeric_limits<std::int32_t>::max()}};
    for (const auto& c : cases) {
        // A fresh recorder for each case, so an error logged by an earlier case cannot satisfy
        // this one.
        test::LogRecords errors(log::Level::error);
        captured.clear();
        driver->rawResponse = {true, 'B', c.size, c.name};
        captureImage();
        ASSERT_TRUE(test::processUntil([&] { return !capture->downloading(); }));
        EXPECT_TRUE(contains(errors.texts(), "Invalid raw data response from scanner")) << c.name;
    }
    // The request list spans all the cases, so a single memory read in one of them would fail
    // here.
    for (const std::string& request : driver->requests()) {
        EXPECT_EQ(request, "requestRawData");
    }
    EXPECT_TRUE(raw.empty());
}

TEST_F(RawDataTest, ACancelBeforeTheAnswerReadsNothing) {
    test::LogRecords info(log::Level::info);
    driver->setReply("requestRawData", test::FakeDriver::Reply::hold);
    captureImage();
    // The download counts as running from the request on, before the scanner has said whether
    // there is any data.
    ASSERT_TRUE(capture->downloading());
    capture->cancelDownload();
    EXPECT_FALSE(capture->downloading());
    EXPECT_TRUE(contains(info.texts(), "Raw data download cancelled"));
    ASSERT_TRUE(driver->answer("requestRawData")); // posts the answer before returning
    test::drainEvents();
    EXPECT_EQ(driver->requests(), std::vector<std::string>{"requestRawData"});
    EXPECT_TRUE(raw.empty());
    // The late answer must not switch the state again, hence just one change in each direction.
    EXPECT_EQ(downloading, (std::vector<bool>{true, false}));
}

TEST_F(RawDataTest, NothingAvailableOrAFailedReadEndsWithoutData) {
    driver->rawResponse.available = false;
    captureImage();
    ASSERT_TRUE(test::processUntil([&] { return !capture->downloading(); }));
    // The exact list is checked before the second capture, whose requests are added to the same
    // list.
    EXPECT_EQ(driver->requests(), std::vector<std::string>{"requestRawData"});

    test::LogRecords errors(log::Level::error);
    captured.clear();
    driver->rawResponse.available = true;
    driver->setError("readFromZynqMemory", driver::Error(driver::ErrorType::timeout, "slow"));
    captureImage();
    // The logged error and the end of the download are awaited separately, so the test does not
    // depend on which comes first.
    ASSERT_TRUE(test::processUntil([&] { return !errors.texts().empty(); }));
    EXPECT_TRUE(contains(errors.texts(), "Error downloading raw data: "));
    ASSERT_TRUE(test::processUntil([&] { return !capture->downloading(); }));
    EXPECT_TRUE(raw.empty());
}

} // namespace
} // namespace qov::model
