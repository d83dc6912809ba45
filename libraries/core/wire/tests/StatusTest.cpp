/*
 * Checks that status, event and playback records survive being turned into FlatBuffers bytes and
 * back, and pins parts of the byte layout itself. Round trips compare whole records, while slot
 * lists show which fields were left out because they hold their default. Input that the record
 * types cannot express, such as a repeated key or a missing name, is built by hand with a
 * FlatBufferBuilder, then finished and decoded. In those tests strings and vectors have to be
 * created before the table that refers to them is started.
 */
#include "WireTest.h"

#include "core/wire/Builder.h"
#include "core/wire/Events.h"
#include "core/wire/Playback.h"
#include "core/wire/Status.h"
#include "core/wire/status_generated.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;

// The maps include zero values next to non-zero ones, so tests can see that "A" and "idle" keep
// their keys although their values are dropped on the wire.
StatusInfo fullStatus() {
    StatusInfo s;
    s.frameRate = 24.5;
    s.percentA = 255;
    s.batteryPercent = 87;
    s.readingA = -1.25;
    s.readingB = 2;
    s.readingC = 3e9;
    s.readingD = 0.5;
    s.temperaturePercent = 40;
    s.temperatureDegrees = 36.6;
    s.fanDetected = true;
    s.fanEnabled = false;
    s.noContact = true;
    s.chargingStatus = ChargingStatus::fast;
    s.hardwareVersion = driver::HardwareVersion::v2;
    s.thermistors = {{"board", {41.5, false}}, {"lens", {0.0, true}}, {"idle", {0.0, false}}};
    s.namedReadingsA = {{"b", 1.0}, {"A", 0.0}, {"a", -3.0}};
    s.namedReadingsB = {{"x", 7.0}};
    return s;
}

TEST(StatusInfo, RoundTripsEveryField) {
    const StatusInfo s = fullStatus();
    EXPECT_EQ(roundTrip(s), s);
}

TEST(StatusInfo, DefaultNeedsAHardwareVersionAndThenWritesOnlyTheNames) {
    // A default record's hardware version is -1, which has no name to write, so it cannot be
    // packed until one is set.
    EXPECT_EQ(errorOf([] { toBytes(StatusInfo()); }), "Unrecognized HardwareVersion: -1");
    StatusInfo s;
    s.hardwareVersion = driver::HardwareVersion::v1;
    const Bytes bytes = toBytes(s);
    // Slots 0 to 11 are the nine numbers and three flags, left out at their defaults; 12 and 13
    // are the charging and hardware names. The empty maps take no slot.
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{12, 13}));
    EXPECT_EQ(decode<StatusInfo>(bytes), s);
}

TEST(StatusInfo, FailedPackLeavesNoMessageInTheBuilder) {
    Builder builder;
    // This fills the builder first, so the zero size after the second pack shows that the old
    // message was dropped too, not merely that nothing was added.
    pack(fullStatus(), builder);
    ASSERT_GT(builder.size(), 0u);
    StatusInfo unnamed = fullStatus();
    unnamed.hardwareVersion = static_cast<driver::HardwareVersion>(9);
    EXPECT_EQ(errorOf([&] { pack(unnamed, builder); }), "Unrecognized HardwareVersion: 9");
    EXPECT_EQ(builder.size(), 0u);
    EXPECT_EQ(builder.data(), nullptr);
}

TEST(StatusInfo, MapsTravelInKeyOrderAndZeroValuesStayOut) {
    const Bytes bytes = toBytes(fullStatus());
    const auto* wire = rootOf<fb::StatusInfo>(bytes);
    ASSERT_EQ(wire->namedReadingsA()->size(), 3u);
    // Keys sort by byte value: "A" (65) comes before "a" (97) and "b" (98), whatever order the
    // record listed them in.
    EXPECT_STREQ(wire->namedReadingsA()->Get(0)->key()->c_str(), "A");
    EXPECT_STREQ(wire->namedReadingsA()->Get(1)->key()->c_str(), "a");
    EXPECT_STREQ(wire->namedReadingsA()->Get(2)->key()->c_str(), "b");
    // The value 0.0 equals the wire default, so the entry for "A" carries only slot 0, its key.
    EXPECT_EQ(slotsOf(wire->namedReadingsA()->Get(0)), std::vector<int>{0});
    // "idle" holds (0.0, no fault): an entry with its key only.
    EXPECT_STREQ(wire->thermistors()->Get(1)->key()->c_str(), "idle");
    EXPECT_EQ(slotsOf(wire->thermistors()->Get(1)), std::vector<int>{0});
}

TEST(StatusInfo, NegativeZeroReadingIsLeftOutAndReadsAsZero) {
    StatusInfo s = fullStatus();
    s.thermistors = {{"t", {-0.0, false}}};
    s.frameRate = -0.0;
    const Bytes bytes = toBytes(s);
    // With slot 0 absent, the first slot present is 1, percentA with its 255. -0.0 compares equal
    // to the default 0.0, so it is dropped like a plain zero.
    EXPECT_EQ(rootSlots(bytes)[0], 1) << "frame rate -0.0 is not written";
    const StatusInfo read = decode<StatusInfo>(bytes);
    // -0.0 == 0.0 holds, so an equality check would pass either way; only the sign bit shows the
    // difference.
    EXPECT_FALSE(std::signbit(read.thermistors.at("t").temperature));
    EXPECT_FALSE(std::signbit(read.frameRate));
}

TEST(StatusInfo, FirstEntryOfARepeatedKeyWins) {
    // The record's maps cannot hold a key twice, so the message is assembled entry by entry.
    flatbuffers::FlatBufferBuilder fbb;
    // Both names have to be there, or decoding would fail whatever the maps hold.
    const auto charging = fbb.CreateString("none");
    const auto hardware = fbb.CreateString("v1");
    const fb::CaseTemperature first(30.0, false);
    const fb::CaseTemperature second(99.0, true);
    const auto e1 = fb::CreateEntryCaseTemperature(fbb, fbb.CreateString("t"), &first);
    const auto e2 = fb::CreateEntryCaseTemperature(fbb, fbb.CreateString("t"), &second);
    const auto n1 = fb::CreateEntryDouble(fbb, fbb.CreateString("n"), 1.0);
    const auto n2 = fb::CreateEntryDouble(fbb, fbb.CreateString("n"), 2.0);
    const auto thermistors = fbb.CreateVector(std::vector{e1, e2});
    const auto readings = fbb.CreateVector(std::vector{n1, n2});
    fb::StatusInfoBuilder table(fbb);
    table.add_chargingStatus(charging);
    table.add_hardwareVersion(hardware);
    table.add_thermistors(thermistors);
    table.add_namedReadingsB(readings);
    const StatusInfo read = decode<StatusInfo>(finish(fbb, table.Finish()));
    EXPECT_EQ(read.thermistors.size(), 1u);
    EXPECT_EQ(read.thermistors.at("t").temperature, 30.0);
    EXPECT_EQ(read.namedReadingsB.at("n"), 1.0);
}

TEST(StatusInfo, MissingNamesAndKeys) {
    flatbuffers::FlatBufferBuilder fbb;
    // Both names are absent here, and the charging status is the one reported.
    EXPECT_EQ(decodeError<StatusInfo>(finish(fbb, fb::CreateStatusInfo(fbb, 30.0))),
              "Cannot reset type qov::comm::ChargingStatus to default");
    fbb.Clear();
    // With a charging name in place, the error moves on to the hardware version.
    const auto charging = fbb.CreateString("pre");
    EXPECT_EQ(
        decodeError<StatusInfo>(finish(fbb, fb::CreateStatusInfo(fbb, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                 false, false, false, charging))),
        "Cannot reset type qov::driver::HardwareVersion to default");

    // An entry without its key fails verification.
    fbb.Clear();
    const auto names = std::pair(fbb.CreateString("none"), fbb.CreateString("v1"));
    // Raw table calls write an entry that has a value but no key. 1.0 differs from the default 0.0
    // passed with it, so the value is really stored.
    const auto start = fbb.StartTable();
    fbb.AddElement<double>(fb::EntryDouble::VT_VALUE, 1.0, 0.0);
    const auto keyless = flatbuffers::Offset<fb::EntryDouble>(fbb.EndTable(start));
    const auto readings = fbb.CreateVector(std::vector{keyless});
    fb::StatusInfoBuilder table(fbb);
    table.add_chargingStatus(names.first);
    table.add_hardwareVersion(names.second);
    table.add_namedReadingsA(readings);
    const Bytes bytes = finish(fbb, table.Finish());
    EXPECT_EQ(decodeError<StatusInfo>(bytes),
              "Could not interpret " + std::to_string(bytes.size()) + " bytes as a StatusInfo");
}

TEST(CaseTemperature, StructLayoutAndZeroRecord) {
    // This record travels as a bare struct: 8 bytes of temperature, 1 flag byte and 7 of padding
    // make 16. A record equal to the default, -0.0 included, becomes no bytes at all, and no bytes
    // read back as the default.
    EXPECT_TRUE(toBytes(CaseTemperature{}).empty());
    EXPECT_TRUE(toBytes(CaseTemperature{-0.0, false}).empty());
    const Bytes bytes = toBytes(CaseTemperature{1.5, true});
    ASSERT_EQ(bytes.size(), 16u);
    double temperature = 0;
    std::memcpy(&temperature, bytes.data(), 8);
    EXPECT_EQ(temperature, 1.5);
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(Bytes(bytes.begin() + 9, bytes.end()), Bytes(7, 0)) << "padding is zero";

    Bytes flagged = bytes;
    // Byte 8 is the flag, and 2 has to read as true just as 1 does.
    flagged[8] = 2;
    flagged[12] = 0xff; // padding is ignored
    EXPECT_EQ(decode<CaseTemperature>(flagged), (CaseTemperature{1.5, true}));
    EXPECT_EQ(decode<CaseTemperature>({}), CaseTemperature{});
    EXPECT_EQ(decodeError<CaseTemperature>(Bytes(15)),
              "Could not interpret 15 bytes as a CaseTemperature");
}

TEST(Events, RoundTripAndMissingReason) {
    EXPECT_EQ(roundTrip(FreezeInfo{driver::FreezeType::noContact, true}),
              (FreezeInfo{driver::FreezeType::noContact, true}));
    EXPECT_EQ(roundTrip(ButtonInfo{qov::Button::down, 200}).detail, 200);
    const ShutdownInfo lowBattery{driver::ShutdownType::batteryLow, 0};
    // The 0 seconds equal the default, so only the type name in slot 0 is written.
    EXPECT_EQ(rootSlots(toBytes(lowBattery)), std::vector<int>{0});
    EXPECT_EQ(roundTrip(lowBattery), lowBattery);
    EXPECT_EQ(roundTrip(ShutdownInfo{driver::ShutdownType::buttonPress, -3}).seconds, -3);

    flatbuffers::FlatBufferBuilder fbb;
    // Offset 0 means no string was given, so the type is absent although the running flag is set.
    EXPECT_EQ(decodeError<FreezeInfo>(finish(fbb, fb::CreateFreezeInfo(fbb, 0, true))),
              "Cannot reset type qov::driver::FreezeType to default");
    fbb.Clear();
    EXPECT_EQ(decodeError<ButtonInfo>(finish(fbb, fb::CreateButtonInfo(fbb, 0, 1))),
              "Cannot reset type qov::Button to default");
    fbb.Clear();
    EXPECT_EQ(decodeError<ShutdownInfo>(finish(fbb, fb::CreateShutdownInfo(fbb, 0, 10))),
              "Cannot reset type qov::driver::ShutdownType to default");
}

TEST(Events, AnyNonZeroFlagByteReadsTrue) {
    flatbuffers::FlatBufferBuilder fbb;
    const auto type = fbb.CreateString("button");
    const auto start = fbb.StartTable();
    fbb.AddOffset(fb::FreezeInfo::VT_TYPE, type);
    // Added as a uint8_t because a bool parameter would turn the 7 into 1 before it reached the
    // message.
    fbb.AddElement<std::uint8_t>(fb::FreezeInfo::VT_RUNNING, 7, 0);
    const auto table = flatbuffers::Offset<fb::FreezeInfo>(fbb.EndTable(start));
    EXPECT_TRUE(decode<FreezeInfo>(finish(fbb, table)).running);
}

TEST(CinePlayback, OptionalTimesTravelAsWrapperTables) {
    const cine::Playback stop;
    EXPECT_EQ(rootSlots(toBytes(stop)), std::vector<int>{});
    EXPECT_EQ(roundTrip(stop), stop);

    const cine::Playback fromZero{true, std::uint64_t(0), boost::none};
    const Bytes bytes = toBytes(fromZero);
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{0, 1}));
    // The start wrapper is present but has no slots, since its 0 is the default. Its presence
    // alone tells a time of 0 from no time, which would leave slot 1 out.
    EXPECT_EQ(slotsOf(rootOf<fb::cine_Playback>(bytes)->start()), std::vector<int>{});
    EXPECT_EQ(decode<cine::Playback>(bytes), fromZero);

    // 1 << 63 needs the full unsigned 64-bit range, so a signed or floating-point step on the way
    // would not go unnoticed.
    const cine::Playback span{true, std::uint64_t(1) << 63, std::uint64_t(42)};
    EXPECT_EQ(roundTrip(span), span);
}

} // namespace
} // namespace qov::comm
