/*
 * Tests of how a FrameTag and the structs inside it travel. Most cases start from the well-filled
 * tag of fullTag or from a tag with little more than stream and time, encode it, and then inspect
 * the slots, the decoded value or the error text. Range checks belong to reading: toBytes accepts
 * an out-of-range value, and decode is where it fails. The last cases cover truncated, altered and
 * shifted buffers.
 */
#include "WireTest.h"

#include "core/image/FrameTag.h"
#include "core/wire/frame_generated.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;

// Every value here must pass the reader's checks, since other tests change a single field and
// expect the error for that field alone.
FrameTag fullTag() {
    FrameTag tag{7, 123456789012345ULL, 0xdeadbeef};
    tag.tgc = {{-20, 0}, {0, 0}, {40.5, 120}, {140, 500}};
    tag.gridRows = 2;
    tag.gridColumns = 3;
    // Two rows of three columns need exactly these six values.
    tag.gridValues = {1, 2, 3, 4, 5, 255};
    InertialData sample;
    sample.timestamp = 99;
    sample.gyroscopeX = 0.1;
    sample.accelerometerZ = -9.81;
    sample.magnetometerY = 42;
    sample.yaw = 180;
    sample.temperature = -5;
    sample.orientation = Quaternion{1, 0, 0, 0};
    sample.stationary = false;
    // A default sample follows the filled one, so the two entries of the list differ in which
    // fields they carry.
    tag.inertial = {sample, InertialData{}};
    tag.audio = {-32768, 32767, 0, 5, -5};
    tag.heartRate = 72.5;
    tag.needle = NeedlePos{{10.5, 20}, {-3, 4000}};
    tag.match = TagMatch{0.0, 1.5};
    tag.elements = test::Elements{{1, 2}, {3}, true};
    return tag;
}

TEST(FrameTag, RoundTripsEveryField) {
    const FrameTag tag = fullTag();
    EXPECT_EQ(roundTrip(tag), tag);
}

TEST(FrameTag, StreamAndTimeAloneWriteTheEmptyVectors) {
    const FrameTag tag{0, 5};
    const Bytes bytes = toBytes(tag);
    // Stream 0 is left out, time takes slot 1, and 3, 6, 7 and 8 are the four empty vectors.
    // Needle, match and elements are unset and write nothing.
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{1, 3, 6, 7, 8}));
    EXPECT_EQ(decode<FrameTag>(bytes), tag);
    EXPECT_EQ(rootSlots(toBytes(FrameTag{1, 5, 9})), (std::vector<int>{0, 1, 2, 3, 6, 7, 8}));
}

TEST(FrameTag, ZeroOptionalsAndStructs) {
    FrameTag tag{1, 2};
    tag.needle = NeedlePos{};
    // An all-zero match, with -0.0 counting as zero, is not written and so comes back unset. The
    // needle is a table: it is written without any fields and stays set.
    tag.match = TagMatch{-0.0, 0.0};
    tag.elements = test::Elements{};
    const Bytes bytes = toBytes(tag);
    const auto* wire = rootOf<fb::FrameTag>(bytes);
    EXPECT_EQ(slotsOf(wire->needle()), std::vector<int>{});
    EXPECT_EQ(wire->match(), nullptr);
    const FrameTag read = decode<FrameTag>(bytes);
    EXPECT_EQ(read.needle, NeedlePos{});
    EXPECT_FALSE(read.match);
    EXPECT_EQ(read.elements, test::Elements{});

    // One non-zero member is enough for the whole struct to be written.
    tag.match = TagMatch{0.0, 1.5};
    EXPECT_EQ(roundTrip(tag).match, tag.match);
}

TEST(FrameTag, InertialOptionals) {
    FrameTag tag{1, 2};
    InertialData sample;
    sample.orientation = Quaternion{};
    sample.stationary = false;
    tag.inertial = {sample};
    const Bytes bytes = toBytes(tag);
    const auto* wire = rootOf<fb::FrameTag>(bytes)->inertial()->Get(0);
    EXPECT_EQ(slotsOf(wire), std::vector<int>{15});
    // The flag sits in a small table of its own. The table's presence says that a value is held,
    // and its empty slot says that the value is false, so "false" and "unset" stay distinct.
    EXPECT_EQ(slotsOf(wire->stationary()), std::vector<int>{});
    const InertialData read = decode<FrameTag>(bytes).inertial.at(0);
    EXPECT_FALSE(read.orientation);
    EXPECT_EQ(read.stationary, boost::optional<bool>(false));
}

TEST(FrameTag, GainAndNeedlePointsAreChecked) {
    FrameTag tag = fullTag();
    // Each change starts from a fresh fullTag, so an earlier bad value cannot hide the error of
    // the next one.
    tag.tgc[2].v = 150;
    EXPECT_EQ(decodeError<FrameTag>(toBytes(tag)), "Value 150 for v is greater than max of 140");
    tag = fullTag();
    tag.tgc[1].d = -1;
    EXPECT_EQ(decodeError<FrameTag>(toBytes(tag)), "Value -1 for d is less than min of 0");
    tag = fullTag();
    tag.needle->start.line = 20000;
    EXPECT_EQ(decodeError<FrameTag>(toBytes(tag)),
              "Value 20000 for line is greater than max of 10000");
    tag = fullTag();
    tag.match = TagMatch{1e300, std::nan("")};
    EXPECT_NO_THROW(decode<FrameTag>(toBytes(tag))) << "the match is not checked";
}

TEST(FrameTag, StructsOnTheirOwn) {
    // Empty input stands for the all-zero struct. Any other wrong length is an error, which
    // carries the name of the wire type: TagMatch is reported as ImageMatch.
    EXPECT_EQ(decode<prescan::Point>({}), prescan::Point{});
    EXPECT_EQ(decodeError<TagMatch>(Bytes(15)), "Could not interpret 15 bytes as a ImageMatch");
    EXPECT_EQ(decodeError<Quaternion>(Bytes(16)), "Could not interpret 16 bytes as a Quaternion");
    EXPECT_EQ(decodeError<sequence::TGCInfo>(Bytes(17)),
              "Could not interpret 17 bytes as a sequence_TGCInfo");
    EXPECT_EQ(decodeError<prescan::Point>(toBytes(prescan::Point{0, -10001})),
              "Value -10001 for sample is less than min of -10000");
    const Quaternion q{0.5, -0.5, 0.25, 1};
    EXPECT_EQ(toBytes(q).size(), 32u);
    EXPECT_EQ(roundTrip(q), q);
}

TEST(FrameTag, MalformedTagsFailWithTheirSize) {
    const Bytes bytes = toBytes(fullTag());
    // Sizes 0 and 3 cannot even hold the four-byte root offset; the larger cuts lose data that the
    // offsets still point to.
    for (std::size_t size :
         {std::size_t(0), std::size_t(3), std::size_t(8), bytes.size() / 2, bytes.size() - 8}) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(decodeError<FrameTag>(cut),
                  "Could not interpret " + std::to_string(size) + " bytes as a FrameTag");
    }
    // A vector length that runs past the end of the buffer.
    Bytes oversized = toBytes(FrameTag{1, 2});
    const auto* wire = rootOf<fb::FrameTag>(oversized);
    const auto at = reinterpret_cast<const std::uint8_t*>(wire->audio()) - oversized.data();
    // A vector starts with its length as four little-endian bytes. Setting the highest one to 0x10
    // turns length 0 into 268435456 elements.
    oversized[static_cast<std::size_t>(at) + 3] = 0x10;
    EXPECT_EQ(decodeError<FrameTag>(oversized),
              "Could not interpret " + std::to_string(oversized.size()) + " bytes as a FrameTag");
}

TEST(FrameTag, ReadsFromAnyAddress) {
    const Bytes bytes = toBytes(fullTag());
    // Moving the message by three bytes takes its numbers off their natural alignment, yet the
    // result must be the same.
    Bytes shifted(bytes.size() + 3);
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 3);
    EXPECT_EQ(fromBytes<FrameTag>(shifted.data() + 3, bytes.size()), fullTag());
}

TEST(FrameTag, OddAudioLengthIsCarried) {
    FrameTag tag{1, 2};
    tag.audio = {1, 2, 3};
    EXPECT_EQ(roundTrip(tag).audio, tag.audio);
}

} // namespace
} // namespace qov::comm
