/*
 * Checks how missing frame ids are recorded per image type, written as text and logged. The record
 * tests feed type, id and time by hand and compare the resulting runs. The last test sends images
 * through the core's signal and expects a single log line when the cine freezes, after which the
 * record is empty.
 */
#include "gui/wifi/FrameLoss.h"
#include "gui/wifi/FrameLossRecord.h"

#include "Scanner.h"
#include "core/cine/Cine.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <gtest/gtest.h>

#include <vector>

namespace qov::wifi {
namespace {

using test::LogCapture;

// The record is keyed by the plain number of the data type, so that a number without a known type
// can be recorded too.
constexpr auto bType = static_cast<std::uint32_t>(DataType::bPreScan);
constexpr auto colorType = static_cast<std::uint32_t>(DataType::colorPreScan);

TEST(FrameLossRecordTest, GapsBecomeRunsInTheOrderFound) {
    FrameLossRecord record;
    std::uint64_t time = 100;
    for (const std::uint32_t id : {10u, 11u, 14u, 15u, 16u, 20u}) {
        // The time is advanced before use, so the six frames carry 110 to 160. The step from 11 to
        // 14 loses 12-13, and the step from 16 to 20 loses 17-19.
        record.add(bType, id, time += 10);
    }
    ASSERT_NE(record.stats(bType), nullptr);
    const FrameStats& stats = *record.stats(bType);
    EXPECT_EQ(stats.startId, 10u);
    EXPECT_EQ(stats.finishId, 20u);
    EXPECT_EQ(stats.startTime, 110u);
    EXPECT_EQ(stats.finishTime, 160u);
    EXPECT_EQ(lossText(stats.losses), "[12-13, 17-19]");
    EXPECT_EQ(stats.losses.size(), 2u); // a gap of any size is one entry
}

// Runs join when the next one starts right after the previous end: 1-2 and 3 become 1-3, while a
// repeated 12-13 stays separate. The last case ends at the largest 32-bit id, where adding one
// would wrap to 0.
TEST(FrameLossRecordTest, LossTextMergesConsecutiveIds) {
    struct Case {
        std::vector<LossRun> runs;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{}, "[]"},
        {{{1, 3}, {5, 5}}, "[1-3, 5]"},
        {{{4, 4}, {6, 7}}, "[4, 6-7]"},
        {{{9, 9}}, "[9]"},
        {{{1, 2}, {3, 3}}, "[1-3]"},
        {{{12, 13}, {12, 13}}, "[12-13, 12-13]"},
        {{{4294967294u, 4294967295u}}, "[4294967294-4294967295]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lossText(c.runs), c.text);
    }
}

TEST(FrameLossRecordTest, OutOfOrderFramesKeepLastSeen) {
    FrameLossRecord lower;
    lower.add(bType, 10, 100);
    lower.add(bType, 7, 200); // lower id: no loss, but the finish moves
    lower.add(bType, 12, 300);
    EXPECT_EQ(lower.stats(bType)->finishId, 12u);
    // Id 7 did not lower the reference for gaps: 12 is compared with 10, so only 11 is missing and
    // not 8 to 11.
    EXPECT_EQ(lossText(lower.stats(bType)->losses), "[11]");

    FrameLossRecord stale;
    stale.add(bType, 10, 100);
    stale.add(bType, 13, 100); // not later: the gap is recorded, last seen stays
    stale.add(bType, 14, 200);
    // Because 13 came with the same time as 10, the reference stays at 10. Id 14 therefore reports
    // 11-13, which overlaps the 11-12 already recorded.
    EXPECT_EQ(lossText(stale.stats(bType)->losses), "[11-12, 11-13]");
    EXPECT_EQ(stale.stats(bType)->finishTime, 200u);
}

// The colour type is added first but listed second, so the order comes from the type and not from
// arrival. The number 999 matches no type and appears as "unknownType".
TEST(FrameLossRecordTest, SummaryListsTypesInAscendingOrder) {
    FrameLossRecord record;
    record.add(colorType, 5, 50);
    record.add(colorType, 8, 80);
    record.add(bType, 1, 10);
    record.add(999, 2, 20);
    EXPECT_EQ(record.summary(),
              "{\"B pre-scan\": {\"startID\": 1, \"finishID\": 1, \"startTimeNanosec\": 10, "
              "\"finishTimeNanosec\": 10, \"lossIDs\": []}, \"color pre-scan\": {\"startID\": 5, "
              "\"finishID\": 8, \"startTimeNanosec\": 50, \"finishTimeNanosec\": 80, "
              "\"lossIDs\": [6-7]}, \"unknownType\": {\"startID\": 2, \"finishID\": 2, "
              "\"startTimeNanosec\": 20, \"finishTimeNanosec\": 20, \"lossIDs\": []}}");
}

TEST(FrameLossTest, LogsOnceAtEachFreezeWithImages) {
    test::Scanner scanner;
    Cine cine(1, 1);
    QObject owner;
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&owner);
    FrameLoss loss(scanner.core, cine, queue);
    LogCapture info(log::Level::info);

    cine.setFrozen(true); // nothing seen: nothing logged
    test::drainEvents();
    EXPECT_TRUE(info.texts().isEmpty());

    ImageInfo description;
    description.type = DataType::bPreScan;
    // Describes stream 2 alone, which is why the image of stream 7 further down has no type to be
    // counted under.
    const auto map = InfoMap::make({{2, description}});
    for (const std::uint32_t id : {1u, 2u, 5u}) {
        scanner.core.imageSignal()(
            std::make_shared<const Image>(nullptr, 2, id, std::uint64_t{id} * 100, map));
    }
    // A stream without a description is skipped.
    scanner.core.imageSignal()(std::make_shared<const Image>(nullptr, 7, 1, 1, map));
    // The cine is still frozen from the first step, so it has to be released for the next freeze
    // to be a change.
    cine.setFrozen(false);
    cine.setFrozen(true);
    ASSERT_TRUE(test::processUntil([&] { return info.texts().size() == 1; }));
    EXPECT_EQ(info.texts().front(),
              "FrameLoss: {\"B pre-scan\": {\"startID\": 1, \"finishID\": 5, "
              "\"startTimeNanosec\": 100, \"finishTimeNanosec\": 500, \"lossIDs\": [3-4]}}");
    // Logging empties the record, so the next freeze reports new frames only.
    EXPECT_TRUE(loss.record().empty());
}

} // namespace
} // namespace qov::wifi
