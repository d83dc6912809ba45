// Properties that hold for every message type: round trip, rejection of empty and
// damaged input with runtime_error only, and bounded decoding of crafted messages.

#include "WireTest.h"

#include "core/image/FrameTag.h"
#include "core/log/Entry.h"
#include "core/log/Filters.h"
#include "core/parameter/Map.h"
#include "core/wire/Builder.h"
#include "core/wire/Calibration.h"
#include "core/wire/Events.h"
#include "core/wire/MaybeProbe.h"
#include "core/wire/Message.h"
#include "core/wire/ParameterValue.h"
#include "core/wire/Playback.h"
#include "core/wire/RawData.h"
#include "core/wire/Status.h"
#include "core/wire/Test.h"
#include "core/wire/log_generated.h"

#include <gtest/gtest.h>

namespace qov::comm {
namespace {

using namespace testing;

// Sets both optional parts, so the samples that use it cover the nested adapter table and the
// defaults struct as well. The defaults must not be all zero, because such a struct is not written
// and the round trip would then compare unequal.
Probe sampleProbe() {
    Probe p;
    p.geometry = {probe::Type::linear, 128, 300.0, 0.0, 0.5};
    p.capabilities = {128, 64, 64, 2, 60.0, 40.0, driver::HardwareVersion::v2};
    p.stackinfo = {6.0, 40.0, 7.5, 5.0, 10.0, false};
    p.adapter = probe::Adapter{probe::AdapterType::linear, 1.0, 30.0};
    p.defaults = probe::Defaults{4.0, 5.0, 10.0, 20.0};
    return p;
}

// Left undefined on purpose of the lookup: a type listed in Messages without a specialization
// fails to compile instead of being skipped.
template <class T>
struct Sample;

// Specializes Sample with the name that decode errors print and a function that builds a fresh
// value per call. The value is variadic because the preprocessor splits arguments at commas inside
// braces; __VA_ARGS__ puts the pieces together again.
#define QOV_SAMPLE(Type, wireName, ...)                                                            \
    template <>                                                                                    \
    struct Sample<Type> {                                                                          \
        static constexpr const char* name = wireName;                                              \
        static Type value() { return __VA_ARGS__; }                                                \
    };

// Each sample must pass its own decoder's checks, and its wire name must match the error text
// letter for letter. Adding a message type takes a sample here and an entry in Messages; a sample
// alone compiles but is never run.
QOV_SAMPLE(Message, "comm_Message", Message{Command::newImageInfo, 12})
QOV_SAMPLE(hdr, "comm_Header", hdr{driver::Block::rawData, 4096, 512, true})
QOV_SAMPLE(MaybeError, "comm_MaybeError", MaybeError{std::string("bad script")})
QOV_SAMPLE(StatusInfo, "StatusInfo",
           StatusInfo{30.0,
                      1,
                      2,
                      3,
                      4,
                      5,
                      6,
                      7,
                      8,
                      true,
                      true,
                      false,
                      ChargingStatus::done,
                      driver::HardwareVersion::v1,
                      {{"a", {1.0, true}}},
                      {{"x", 2.0}},
                      {{"y", 0}}})
QOV_SAMPLE(FreezeInfo, "FreezeInfo", FreezeInfo{driver::FreezeType::stationary, false})
QOV_SAMPLE(ButtonInfo, "ButtonInfo", ButtonInfo{qov::Button::up, 1})
QOV_SAMPLE(ShutdownInfo, "ShutdownInfo", ShutdownInfo{driver::ShutdownType::noImaging, 30})
QOV_SAMPLE(cine::Playback, "cine_Playback",
           cine::Playback{true, std::uint64_t(10), std::uint64_t(20)})
QOV_SAMPLE(RawDataRequestInfo, "RawDataRequestInfo",
           RawDataRequestInfo{1, 2, RawCompressionType::zip})
QOV_SAMPLE(RawDataResponseInfo, "RawDataResponseInfo", RawDataResponseInfo{true, 3, 1000, "r"})
QOV_SAMPLE(BufferedImageRequestInfo, "BufferedImageRequestInfo",
           BufferedImageRequestInfo{DataType::iq, true, false, {1, 2}})
QOV_SAMPLE(test::Run, "test_Run", test::Run{test::Type::channel, {1, 2}})
QOV_SAMPLE(test::Result, "test_Result",
           test::Result{test::Type::battery, test::Status::failed, "low"})
QOV_SAMPLE(test::Elements, "test_Elements", test::Elements{{1.0}, {2}, true})
QOV_SAMPLE(log::Filters, "log_Filters", log::Filters{{log::Level::fatal, log::Level::trace}})
QOV_SAMPLE(inertial::CalibrationInfo, "inertial_CalibrationInfo",
           inertial::CalibrationInfo{inertial::CalibrationResult::succeeded,
                                     {inertial::CalibrationType::stopCalibration},
                                     {5},
                                     0.5})
QOV_SAMPLE(parameter::Values, "parameter_Values",
           parameter::Values{{{parameter::Param::shutdown, 15.0, UnitType::degrees}}})
QOV_SAMPLE(parameter::Map, "parameter_Map", parameter::Map{{"gain", "40 dB"}, {"depth", ""}})
QOV_SAMPLE(Probe, "Probe", sampleProbe())
QOV_SAMPLE(MaybeProbe, "comm_MaybeProbe", MaybeProbe{sampleProbe()})
QOV_SAMPLE(FrameTag, "FrameTag",
           FrameTag{3,
                    4,
                    5,
                    {{1, 2}},
                    1,
                    2,
                    {7, 8},
                    {InertialData{}},
                    {9, -9},
                    60.0,
                    NeedlePos{{1, 2}, {3, 4}},
                    comm::TagMatch{1, 2},
                    test::Elements{{1}, {}, false}})

#undef QOV_SAMPLE

template <class T>
class EveryMessage : public ::testing::Test {};
using Messages =
    ::testing::Types<Message, hdr, MaybeError, StatusInfo, FreezeInfo, ButtonInfo, ShutdownInfo,
                     cine::Playback, RawDataRequestInfo, RawDataResponseInfo,
                     BufferedImageRequestInfo, test::Run, test::Result, test::Elements,
                     log::Filters, inertial::CalibrationInfo, parameter::Values, parameter::Map,
                     Probe, MaybeProbe, FrameTag>;
// Instantiates each typed test below once per entry in Messages, with TypeParam as the native
// type.
TYPED_TEST_SUITE(EveryMessage, Messages, );

// Needs operator== on the native type. Besides the round trip, it checks that packing into a
// Builder by hand gives the same bytes as toBytes, so the two ways of encoding cannot diverge.
TYPED_TEST(EveryMessage, RoundTripsThroughTheVerifier) {
    const TypeParam value = Sample<TypeParam>::value();
    EXPECT_TRUE(roundTrip(value) == value);
    Builder builder;
    pack(value, builder);
    // Copies the bytes out through data() and size() while the builder is still alive.
    EXPECT_EQ(Bytes(builder.data(), builder.data() + builder.size()), toBytes(value));
}

TYPED_TEST(EveryMessage, EmptyInputNamesTheWireType) {
    // The zero length and the wire name both appear in the message, for example "Could not
    // interpret 0 bytes as a comm_Header" for hdr.
    const std::string expected =
        std::string("Could not interpret 0 bytes as a ") + Sample<TypeParam>::name;
    EXPECT_EQ(decodeError<TypeParam>({}), expected);
    // A null pointer with length 0 must act just like an empty buffer and give the same error.
    EXPECT_EQ(errorOf([] { fromBytes<TypeParam>(nullptr, 0); }), expected);
}

TYPED_TEST(EveryMessage, DamagedInputIsRejectedOrReadsAsAValueThatWritesBack) {
    // Damages the encoded sample repeatedly and sorts each attempt into accepted or rejected.
    const auto counts = damageAndRead<TypeParam>(toBytes(Sample<TypeParam>::value()), 12345);
    // The two counts must add up to 3000, so no attempt may go uncounted.
    EXPECT_EQ(counts.accepted + counts.rejected, 3000);
    // At least one rejection shows that the damage really reached the checks. Accepted attempts
    // have no limit, since a changed number or letter can still form a valid message.
    EXPECT_GT(counts.rejected, 0);
    // The counts go into the test report only. The explicit this-> is needed because the fixture
    // is a template-dependent base, whose members are not found by plain name.
    this->RecordProperty("accepted", counts.accepted);
    this->RecordProperty("rejected", counts.rejected);
}

// A FlatBuffers vector may point at the same table many times, so a small message can describe a
// huge native value. Decoding must refuse such a message instead of copying the shared text for
// each reference.
TEST(DecodeBudget, SharedDataCannotExpandBeyondTheMessage) {
    flatbuffers::FlatBufferBuilder fbb;
    const auto level = fbb.CreateString("info");
    const auto text = fbb.CreateString(std::string(1000, 'x'));
    const auto entry = wire::fb::Createlog_Entry(fbb, 1, level, 0, 0, 0, text);
    // All 2000 elements refer to one entry. At 4 bytes per offset the vector takes about 8000
    // bytes and the text about 1000, but reading it out would produce 2000 * 1000 = 2000000
    // characters.
    const auto many = fbb.CreateVector(std::vector(2000, entry));
    const Bytes bytes = finish(fbb, wire::fb::Createlog_Entries(fbb, many));
    // Guards the premise: if the entry were stored repeatedly, the message would be far larger and
    // the test would prove nothing.
    ASSERT_LT(bytes.size(), 10000u);
    // Going over the budget gives the same error text as bytes that fail verification, so callers
    // handle both alike.
    EXPECT_EQ(decodeError<log::Entries>(bytes),
              "Could not interpret " + std::to_string(bytes.size()) + " bytes as a log_Entries");

    // The same entries, each stored once, read normally.
    log::Entries honest;
    // Here the encoder writes the 1000 letters again for each of the 20 entries, so the message
    // grows along with the decoded value and stays within budget.
    honest.entries.assign(20, log::Entry{1, log::Level::info, "", 0, "", std::string(1000, 'x')});
    EXPECT_EQ(roundTrip(honest).entries.size(), 20u);
}

TEST(DecodeBudget, AppliesOnlyWhileAMessageIsRead) {
    // Budgets nest and end with their read: a long message read after a short one is fine.
    EXPECT_NO_THROW(roundTrip(MaybeError{std::string("x")}));
    // A budget left over from the one-letter message would be far too small for these 100000
    // letters.
    EXPECT_NO_THROW(roundTrip(MaybeError{std::string(100000, 'y')}));
}

} // namespace
} // namespace qov::comm
