/*
 * Pins how log entries, entry lists, level filters and calibration reports are laid out as
 * FlatBuffers tables and how they are read back. Some tests encode a native value and look at
 * which slots the root table holds; others build a table by hand with the generated Create
 * functions, to feed the decoder input that lacks a field or carries an unknown name. Error texts
 * are compared literally, so rewording a message in the decoder breaks these tests.
 */
#include "WireTest.h"

#include "core/log/Entry.h"
#include "core/log/Filters.h"
#include "core/wire/Calibration.h"
#include "core/wire/log_generated.h"

#include <gtest/gtest.h>

namespace qov::comm {
namespace {

bool same(const log::Entry& a, const log::Entry& b) {
    return a.timestamp == b.timestamp && a.level == b.level && a.file == b.file &&
           a.line == b.line && a.function == b.function && a.message == b.message;
}

using namespace testing;
namespace fb = wire::fb;

TEST(LogEntry, EmptyEntryWritesTheLevelAndTheTexts) {
    // The zero timestamp and zero line equal their defaults, so slots 0 and 3 stay out. The level
    // and the three texts are written even though the texts are empty.
    const log::Entry entry{0, log::Level::info, "", 0, "", ""};
    const Bytes bytes = toBytes(entry);
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_TRUE(same(decode<log::Entry>(bytes), entry));
    const log::Entry full{1700000000123, log::Level::monitor, "a.cpp", -4, "f()", "µ text"};
    EXPECT_TRUE(same(roundTrip(full), full));
}

TEST(LogEntry, LevelMustBePresentAndKnown) {
    flatbuffers::FlatBufferBuilder fbb;
    // The table holds only a timestamp. A level has no fallback, so its absence is an error rather
    // than a silent info.
    EXPECT_EQ(decodeError<log::Entry>(finish(fbb, fb::Createlog_Entry(fbb, 5))),
              "Cannot reset type qov::log::Level to default");
    fbb.Clear();
    const auto warning = fbb.CreateString("warning");
    // Finding the prefix at position 0 is a starts-with test, which leaves the list of valid names
    // free to grow.
    EXPECT_EQ(decodeError<log::Entry>(finish(fbb, fb::Createlog_Entry(fbb, 5, warning)))
                  .rfind("Unrecognized Level: 'warning'; valid values are: ", 0),
              0u);
    fbb.Clear();
    const auto warn = fbb.CreateString("warn");
    EXPECT_EQ(decode<log::Entry>(finish(fbb, fb::Createlog_Entry(fbb, 5, warn))).level,
              log::Level::warn);
}

TEST(LogEntries, OrderIsKeptAndAnEmptyListIsAnEmptyVector) {
    const log::Entries batch{
        {{1, log::Level::error, "x", 1, "f", "one"}, {2, log::Level::debug, "y", 2, "g", "two"}}};
    const log::Entries read = roundTrip(batch);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].message, "one");
    EXPECT_EQ(read.entries[1].level, log::Level::debug);

    const Bytes empty = toBytes(log::Entries{});
    // An empty list is still written as a vector of length 0, so entries() can be dereferenced
    // here. The hand-built table below leaves the vector out altogether and must read the same.
    EXPECT_EQ(rootOf<fb::log_Entries>(empty)->entries()->size(), 0u);
    flatbuffers::FlatBufferBuilder fbb;
    EXPECT_TRUE(decode<log::Entries>(finish(fbb, fb::Createlog_Entries(fbb))).entries.empty());
}

TEST(LogFilters, LevelsInOrder) {
    const log::Filters filters{{log::Level::error, log::Level::monitor}};
    const Bytes bytes = toBytes(filters);
    const auto* levels = rootOf<fb::log_Filters>(bytes)->levels();
    ASSERT_EQ(levels->size(), 2u);
    // Levels travel as their names, not as enum numbers.
    EXPECT_STREQ(levels->Get(0)->c_str(), "error");
    EXPECT_STREQ(levels->Get(1)->c_str(), "monitor");
    EXPECT_EQ(decode<log::Filters>(bytes), filters);
    EXPECT_EQ(roundTrip(log::Filters{}), log::Filters{});
}

TEST(CalibrationInfo, RoundTripAndProgressRange) {
    using inertial::CalibrationInfo;
    // The value 1LL << 40 does not fit in 32 bits, so a narrowed element type would fail this
    // round trip.
    const CalibrationInfo info{inertial::CalibrationResult::inProgress,
                               {inertial::CalibrationType::motionCalibration},
                               {-1, 1LL << 40},
                               1.0};
    EXPECT_EQ(roundTrip(info), info);
    // Only the zero progress, slot 3, is dropped; both empty lists keep their slots.
    const CalibrationInfo empty{inertial::CalibrationResult::failed, {}, {}, 0.0};
    EXPECT_EQ(rootSlots(toBytes(empty)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(roundTrip(empty), empty);

    // Encoding does not check the range, so toBytes succeeds and the decoder is what refuses 1.5
    // and -0.25.
    CalibrationInfo over = info;
    over.progress = 1.5;
    EXPECT_EQ(decodeError<CalibrationInfo>(toBytes(over)),
              "Value 1.5 for progress is greater than max of 1");
    over.progress = -0.25;
    EXPECT_EQ(decodeError<CalibrationInfo>(toBytes(over)),
              "Value -0.25 for progress is less than min of 0");

    flatbuffers::FlatBufferBuilder fbb;
    // The progress of 0.5 is within range, which leaves the missing result as the cause of the
    // error.
    EXPECT_EQ(decodeError<CalibrationInfo>(
                  finish(fbb, fb::Createinertial_CalibrationInfo(fbb, 0, 0, 0, 0.5))),
              "Cannot reset type qov::inertial::CalibrationResult to default");
}

} // namespace
} // namespace qov::comm
