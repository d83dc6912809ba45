/*
 * Checks how a probe description is written and validated, as a whole, part by part and inside the
 * optional MaybeProbe. Geometry, capabilities and adapter are tables whose type names must be
 * present, while stack info and defaults are fixed-size structs. Range checks run when bytes are
 * read, not when they are written, so the tests can encode a bad probe and expect the decoder to
 * refuse it. Most cases start from one valid probe and change a single part.
 */
#include "WireTest.h"

#include "core/wire/MaybeProbe.h"
#include "core/wire/probe_generated.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;

// Passes the decoder's range checks and leaves adapter and defaults empty, so a test that changes
// one field knows which check will fail.
Probe validProbe() {
    Probe p;
    p.geometry = {probe::Type::curved, 192, 270.0, 60.0, 0.5};
    p.capabilities = {192, 64, 64, 2, 60.0, 40.0, driver::HardwareVersion::v1};
    p.stackinfo = {6.0, 40.0, 3.5, 1.5, 5.0, true};
    return p;
}

TEST(ProbeWire, RoundTripsWithAndWithoutOptionalParts) {
    const Probe plain = validProbe();
    const Bytes bytes = toBytes(plain);
    // The two optional parts are absent here and add slots 3 and 4 when they are set below.
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(decode<Probe>(bytes), plain);

    Probe full = validProbe();
    full.adapter = probe::Adapter{probe::AdapterType::phased, 2.0, 40.0};
    full.defaults = probe::Defaults{12.0, 2.5, 10.0, 20.0};
    EXPECT_EQ(rootSlots(toBytes(full)), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(roundTrip(full), full);
}

TEST(ProbeWire, ZeroStructsStayOut) {
    Probe p = validProbe();
    // An engaged but all-zero struct is not written, so it comes back as no defaults at all. This
    // is the one case here where a round trip changes the value.
    p.defaults = probe::Defaults{};
    EXPECT_EQ(rootSlots(toBytes(p)), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(roundTrip(p).defaults);

    // Negative zero compares equal to zero although its bits differ, so this struct counts as all
    // zero and stays out too.
    p.stackinfo = {-0.0, -0.0, -0.0, -0.0, -0.0, false};
    EXPECT_EQ(rootSlots(toBytes(p)), (std::vector<int>{0, 1}));
}

TEST(ProbeWire, AbsentPartsAreCheckedAsTheirDefaults) {
    const Bytes plain = toBytes(validProbe());
    // This pointer looks into the bytes of plain, which must therefore outlive each call of
    // rebuild.
    const auto* wire = rootOf<fb::Probe>(plain);
    // Strings and subtables are created before ProbeBuilder starts the outer table, because
    // FlatBuffers does not allow one to be built while a table is open.
    const auto rebuild = [&](bool geometry, bool capabilities, bool stack) {
        flatbuffers::FlatBufferBuilder fbb;
        const auto g = geometry ? fb::Createprobe_Geometry(fbb, fbb.CreateString("linear"), 128,
                                                           300.0, 0.0, 0.5)
                                : 0;
        const auto c = capabilities ? fb::Createprobe_Capabilities(fbb, 128, 64, 64, 2, 60.0, 40.0,
                                                                   fbb.CreateString("v1"))
                                    : 0;
        fb::ProbeBuilder table(fbb);
        table.add_geometry(g);
        table.add_capabilities(c);
        // A struct is copied inline from the message above; a null pointer leaves the field out.
        table.add_stackinfo(stack ? wire->stackinfo() : nullptr);
        return finish(fbb, table.Finish());
    };
    // With all three parts present the rebuilt probe is valid, so each failure below comes from
    // the one part left out.
    EXPECT_NO_THROW(decode<Probe>(rebuild(true, true, true)));
    // A missing part is read as zeros and then checked, hence the complaint about 0 elements
    // instead of one about a missing table.
    EXPECT_EQ(decodeError<Probe>(rebuild(false, true, true)),
              "Value 0 for elements is less than min of 1");
    EXPECT_EQ(decodeError<Probe>(rebuild(true, false, true)),
              "Value 0 for default line density is less than min of 1");
    EXPECT_EQ(decodeError<Probe>(rebuild(true, true, false)),
              "Value 0 for center-freq is less than min of 1");
}

TEST(ProbeWire, PartsRunTheirChecksAndNeedTheirNames) {
    Probe p = validProbe();
    p.capabilities.nbeamformers = 0;
    EXPECT_EQ(decodeError<Probe>(toBytes(p)), "Value 0 for nbeamformers is less than min of 1");

    flatbuffers::FlatBufferBuilder fbb;
    const auto phased = fbb.CreateString("phased");
    // The same word is refused as a probe type and accepted as an adapter type below, since each
    // field has its own set of names.
    EXPECT_EQ(
        decodeError<probe::Geometry>(finish(fbb, fb::Createprobe_Geometry(fbb, phased, 128, 300.0)))
            .rfind("Unrecognized Type: 'phased'; valid values are: ", 0),
        0u);
    fbb.Clear();
    const auto adapterType = fbb.CreateString("phased");
    EXPECT_EQ(
        decode<probe::Adapter>(finish(fbb, fb::Createprobe_Adapter(fbb, adapterType, 1, 2))).type,
        probe::AdapterType::phased);
    fbb.Clear();
    EXPECT_EQ(decodeError<probe::Geometry>(finish(fbb, fb::Createprobe_Geometry(fbb))),
              "Cannot reset type qov::probe::Type to default");
    fbb.Clear();
    EXPECT_EQ(decodeError<probe::Capabilities>(finish(fbb, fb::Createprobe_Capabilities(fbb))),
              "Cannot reset type qov::driver::HardwareVersion to default");
    fbb.Clear();
    EXPECT_EQ(decodeError<probe::Adapter>(finish(fbb, fb::Createprobe_Adapter(fbb))),
              "Cannot reset type qov::probe::AdapterType to default");
}

TEST(ProbeWire, StructsOnTheirOwn) {
    // For a bare struct, empty input stands for its zero defaults. It gets as far as the range
    // checks, where an empty table message would be refused as uninterpretable.
    EXPECT_EQ(decodeError<probe::Defaults>({}), "Value 0 for depth is less than min of 1");
    EXPECT_EQ(decodeError<probe::StackInfo>({}), "Value 0 for center-freq is less than min of 1");
    // The size must match exactly: 31 is one byte short of the 32 in Defaults, and 49 is one byte
    // more than the 48 in StackInfo.
    EXPECT_EQ(decodeError<probe::Defaults>(Bytes(31)),
              "Could not interpret 31 bytes as a probe_Defaults");
    EXPECT_EQ(decodeError<probe::StackInfo>(Bytes(49)),
              "Could not interpret 49 bytes as a probe_StackInfo");

    const probe::StackInfo stack = validProbe().stackinfo;
    // Five doubles fill bytes 0 to 39, the flag sits at byte 40 and 7 bytes of padding round the
    // size up to 48. The third double therefore starts at 2 * 8 = 16.
    Bytes bytes = toBytes(stack);
    ASSERT_EQ(bytes.size(), 48u);
    double centre = 0;
    std::memcpy(&centre, bytes.data() + 16, 8);
    EXPECT_EQ(centre, 3.5);
    EXPECT_EQ(bytes[40], 1);
    // The padding must be zero, so that equal values give equal bytes.
    EXPECT_EQ(Bytes(bytes.begin() + 41, bytes.end()), Bytes(7, 0));
    // Any nonzero flag byte reads as true, not just 1.
    bytes[40] = 2;
    EXPECT_TRUE(decode<probe::StackInfo>(bytes).phasedArray);

    const probe::Defaults defaults{1.0, 2.0, 3.0, 4.0};
    EXPECT_EQ(toBytes(defaults).size(), 32u);
    EXPECT_EQ(roundTrip(defaults), defaults);
}

TEST(MaybeProbe, EmptyOrHoldingACheckedProbe) {
    const MaybeProbe none;
    // No probe means a root table without slots, which is still a readable message.
    EXPECT_EQ(rootSlots(toBytes(none)), std::vector<int>{});
    EXPECT_FALSE(roundTrip(none).probe);

    const MaybeProbe some{validProbe()};
    const MaybeProbe read = roundTrip(some);
    ASSERT_TRUE(read.probe);
    EXPECT_EQ(*read.probe, validProbe());

    // The range checks also reach a probe nested in the wrapper: a radius of 2000 exceeds the
    // limit of 1000.
    MaybeProbe bad{validProbe()};
    bad.probe->geometry.radius = 2000;
    EXPECT_EQ(decodeError<MaybeProbe>(toBytes(bad)),
              "Value 2000 for radius is greater than max of 1000");
}

} // namespace
} // namespace qov::comm
