/*
 * Checks how a script and its section records become FlatBuffers bytes and how those bytes are
 * read back, on good and on failing input. Some tests encode a sample, look at which slots were
 * written and decode it again; others build tables by slot number to get messages such as repeated
 * keys or missing fields. A hand-built message grows from the inside out: strings and child
 * tables, then map entries, then their vector, then the root. Fixed-size records differ from
 * tables: an all-zero record travels as no bytes, and no bytes read as zeros that must still pass
 * the range checks.
 */
#include "ScriptSample.h"
#include "WireTest.h"

#include "core/wire/Builder.h"
#include "core/wire/script_generated.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;
using flatbuffers::FieldIndexToOffset;
using flatbuffers::FlatBufferBuilder;
using flatbuffers::uoffset_t;

// A FlatBuffers vtable starts with two 16-bit words of its own, so field k has its entry at 4 + 2
// * k: slot 3 becomes offset 10.
flatbuffers::voffset_t slot(int k) {
    return FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(k));
}

// AddOffset stores nothing for a null offset, so passing 0 leaves slot k absent. entry() relies on
// this to make entries without a key or without a value.
void addOffset(FlatBufferBuilder& fbb, int k, uoffset_t offset) {
    fbb.AddOffset(slot(k), flatbuffers::Offset<void>(offset));
}

/// A script table built by hand: valid power and network at slots 3 and 4, then whatever
/// `extra` adds (its children are built first by `children`).
template <class Children, class Extra>
Bytes handScript(Children children, Extra extra) {
    // FlatBuffers cannot start a string, vector or table while another table is open. So
    // `children` must finish before StartTable, and `extra` may add only scalars, structs and
    // offsets that already exist.
    FlatBufferBuilder fbb;
    const auto built = children(fbb);
    // Both structs are filled because an absent one reads as zeros and is range checked: without
    // the power supply, decoding would stop at a vpp of 0, below its minimum of 10. With them in
    // place, a test sees just the effect of what it adds.
    const fb::sequence_PowerSupplyInfo power(20.0, 20.0, 300, 300, 300, 0.0, false);
    const fb::sequence_NetworkInfo network(1000.0, 1024);
    const uoffset_t start = fbb.StartTable();
    fbb.AddStruct(slot(3), &power);
    fbb.AddStruct(slot(4), &network);
    extra(fbb, built);
    return finish(fbb, flatbuffers::Offset<fb::sequence_Script>(fbb.EndTable(start)));
}

// Builds one map entry with the key in slot 0 and the value table in slot 1. A null `key` or a
// `value` of 0 leaves that slot out. The value must be a finished table, because the key string is
// created here before the entry's own table is opened.
uoffset_t entry(FlatBufferBuilder& fbb, const char* key, uoffset_t value) {
    const uoffset_t keyText = key ? fbb.CreateString(key).o : 0;
    const uoffset_t start = fbb.StartTable();
    addOffset(fbb, 1, value);
    addOffset(fbb, 0, keyText);
    return fbb.EndTable(start);
}

// Keeps the given order and never looks at the keys, which lets a test put the same key in twice.
// The items must be finished tables in the same builder, as the offsets mean nothing in another
// one.
uoffset_t entries(FlatBufferBuilder& fbb, const std::vector<uoffset_t>& items) {
    std::vector<flatbuffers::Offset<void>> offsets(items.begin(), items.end());
    return fbb.CreateVector(offsets).o;
}

TEST(ScriptWire, FullScriptRoundTripsWithEverySection) {
    const sequence::Script script = sampleScript(3, 12);
    const Bytes bytes = toBytes(script);
    // The sample must fill root slots 0 to 47 without a gap. A section that the writer skips shows
    // up as a number missing from the result.
    std::vector<int> all(48);
    for (int k = 0; k < 48; ++k) {
        all[k] = k;
    }
    EXPECT_EQ(rootSlots(bytes), all);
    EXPECT_EQ(decode<sequence::Script>(bytes), script);

    // The same script also goes through pack and a Builder, which must give exactly the bytes that
    // toBytes gives.
    Builder builder;
    pack(script, builder);
    EXPECT_EQ(Bytes(builder.data(), builder.data() + builder.size()), bytes);
}

TEST(ScriptWire, MinimalScriptWritesOnlyWhatMustTravel) {
    sequence::Script script = sampleScript(0);
    script.version = 0;
    script.power = {0.0, -0.0, 0, 0, 0, 0.0, false};
    script.network = {};
    const Bytes bytes = toBytes(script);
    // A version of 0 drops slot 0, the zero power and network structs drop slots 3 and 4, and each
    // empty map drops its slot. The two empty vectors checked below are still written, with length
    // 0, so they keep theirs.
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{1, 2, 9, 10, 46, 47}));
    const auto* root = rootOf<fb::sequence_Script>(bytes);
    EXPECT_EQ(root->autoGainSel()->size(), 0u);
    EXPECT_EQ(root->imaging()->size(), 0u);
    // The zero power supply was left out, and its absence reads as a vpp of 0. So a script can be
    // written without an error and still be refused on reading.
    EXPECT_EQ(decodeError<sequence::Script>(bytes), "Value 0 for vpp is less than min of 10");
}

TEST(ScriptWire, MapsTravelInByteOrderOfTheirKeys) {
    sequence::Script script = sampleScript(0);
    // Byte values decide the order: "B" is 0x42, "a" is 0x61 and "b" is 0x62, so the capital comes
    // first whatever the order of insertion.
    for (const char* key : {"b", "a", "B"}) {
        script.apod[key] = {sequence::ApodizationType::hanning, 2.0};
    }
    const Bytes bytes = toBytes(script);
    const auto* apod = rootOf<fb::sequence_Script>(bytes)->apod();
    ASSERT_EQ(apod->size(), 3u);
    EXPECT_EQ(apod->Get(0)->key()->str(), "B");
    EXPECT_EQ(apod->Get(1)->key()->str(), "a");
    EXPECT_EQ(apod->Get(2)->key()->str(), "b");
    EXPECT_EQ(decode<sequence::Script>(bytes), script);
}

TEST(ScriptWire, ZeroStructValueLeavesTheKeyAlone) {
    sequence::Script script = sampleScript(0);
    // The negative zero counts as zero too, so the whole struct is zero and the entry carries its
    // key in slot 0 and no slot 1. Reading puts zeros in place of the missing struct, so the key
    // keeps its record.
    script.scurve["flat"] = {0.0, 0.0, -0.0};
    Bytes bytes = toBytes(script);
    const auto* scurve = rootOf<fb::sequence_Script>(bytes)->scurve();
    ASSERT_EQ(scurve->size(), 1u);
    EXPECT_EQ(slotsOf(scurve->Get(0)), (std::vector<int>{0}));
    EXPECT_EQ(decode<sequence::Script>(bytes).scurve.at("flat"), (sequence::SCurveInfo{0, 0, 0}));

    script.envlog["zero"] = {};
    // With decim at 0 the whole record is zero and is left out like the curve above. A missing
    // struct value is still range checked, so reading fails here. A missing table value is not
    // checked, as EntriesFollowTheMapRules shows.
    script.envlog["zero"].decim = 0;
    bytes = toBytes(script);
    EXPECT_EQ(slotsOf(rootOf<fb::sequence_Script>(bytes)->envlog()->Get(0)), (std::vector<int>{0}));
    EXPECT_EQ(decodeError<sequence::Script>(bytes), "Value 0 for decim is less than min of 1");
}

TEST(ScriptWire, HeldZeroOptionalsStayHeld) {
    sequence::Script script = sampleScript(1);
    sequence::RawDataInfo& raw = script.rawdata.at("b0");
    raw.freq = 0.0;
    raw.focus = boost::none;
    script.enhance.at("b0").scalev = std::uint8_t(0);
    script.persist.at("b0").cfitype = CfiType::velocity;
    const Bytes bytes = toBytes(script);
    const auto* rawTable = rootOf<fb::sequence_Script>(bytes)->rawdata()->Get(0)->value();
    EXPECT_EQ(slotsOf(rawTable), (std::vector<int>{0, 1, 2, 4}));
    // The held 0.0 travels as a table with no slots of its own: its presence says that a value is
    // held, and its missing content reads as 0. An optional that holds nothing has no such table,
    // which keeps the two cases apart.
    EXPECT_EQ(slotsOf(rawTable->freq()), std::vector<int>{});
    const sequence::Script back = decode<sequence::Script>(bytes);
    EXPECT_EQ(back.rawdata.at("b0").freq, boost::optional<double>(0.0));
    EXPECT_FALSE(back.rawdata.at("b0").focus);
    EXPECT_EQ(back.enhance.at("b0").scalev, boost::optional<std::uint8_t>(0));
    EXPECT_EQ(back, script);
}

TEST(ScriptWire, AbsentSectionsReadAsTheirDefaults) {
    const auto none = [](FlatBufferBuilder&) { return 0; };
    // The message has just the power and network structs. The missing setup, front end and
    // inertial tables give the records' own defaults and not zeros, and these are not validated: a
    // stimulus of -1 is let through.
    const sequence::Script bare =
        decode<sequence::Script>(handScript(none, [](FlatBufferBuilder&, int) {}));
    EXPECT_EQ(bare.setup.vsound, 1540.0);
    EXPECT_EQ(static_cast<int>(bare.setup.stimulus), -1);
    EXPECT_EQ(bare.afe, sequence::AfeInfo());
    EXPECT_EQ(bare.inertial, sequence::InertialInfo());
    EXPECT_EQ(bare.inertial.rate, 10u);
    EXPECT_EQ(bare.inertial.aodr, inertial::AOdr::v119);

    // A setup table without its "vsound" slot reads 0, the wire's default.
    const sequence::Script withSetup = decode<sequence::Script>(handScript(
        [](FlatBufferBuilder& fbb) {
            const auto stimulus = fbb.CreateString("pulse");
            const uoffset_t start = fbb.StartTable();
            addOffset(fbb, 0, stimulus.o);
            return fbb.EndTable(start);
        },
        [](FlatBufferBuilder& fbb, uoffset_t setup) { addOffset(fbb, 1, setup); }));
    EXPECT_EQ(withSetup.setup.vsound, 0.0);
    EXPECT_EQ(withSetup.setup.stimulus, driver::Stimulus::pulse);
}

TEST(ScriptWire, SlotsSitWhereTheScannerLooksForThem) {
    // Built by slot number only: a schema whose fields drift out of order reads these wrong.
    const Bytes bytes = handScript(
        [](FlatBufferBuilder& fbb) {
            const auto iotype = fbb.CreateString("rf32rf16");
            const auto powerdown = fbb.CreateString("full");
            // The numbers differ from slot to slot, so two swapped fields would give a wrong value
            // below. Slots 1, 4 and 7 are not set; sldma and firstlinepush, which get no value
            // here, must read as false and 0.
            uoffset_t start = fbb.StartTable();
            addOffset(fbb, 0, iotype.o);
            fbb.AddElement<std::uint8_t>(slot(2), 3, 0);
            fbb.AddElement<std::uint8_t>(slot(3), 2, 0);
            fbb.AddElement<std::uint8_t>(slot(5), 9, 0);
            fbb.AddElement<std::uint16_t>(slot(6), 700, 0);
            addOffset(fbb, 8, powerdown.o);
            fbb.AddElement<std::uint8_t>(slot(9), 7, 0);
            // EndTable runs as an argument, so the line formation table is closed before entry()
            // creates its key string. Both could not be under way at once.
            const uoffset_t lineformation = entries(fbb, {entry(fbb, "lf", fbb.EndTable(start))});
            const fb::sequence_JpegInfo jpeg(77);
            const auto key = fbb.CreateString("j");
            start = fbb.StartTable();
            // This map's value is a struct, which is stored inline in the entry and not by offset.
            // The entry is therefore built in place, since entry() takes the offset of a finished
            // table.
            fbb.AddStruct(slot(1), &jpeg);
            addOffset(fbb, 0, key.o);
            const uoffset_t compress = entries(fbb, {fbb.EndTable(start)});
            const auto seq = fbb.CreateString("s");
            // Imaging is a list and not a map, so its elements are plain tables: seq sits in slot
            // 0 and the enabled flag in slot 2.
            start = fbb.StartTable();
            addOffset(fbb, 0, seq.o);
            fbb.AddElement<std::uint8_t>(slot(2), 1, 0);
            const uoffset_t imaging = entries(fbb, {fbb.EndTable(start)});
            return std::vector<uoffset_t>{lineformation, compress, imaging};
        },
        [](FlatBufferBuilder& fbb, const std::vector<uoffset_t>& built) {
            fbb.AddElement<std::int32_t>(slot(0), 5, 0);
            // The indexes follow the order of the vector returned above: line formation goes to
            // slot 12, compress to slot 21 and imaging to slot 46.
            addOffset(fbb, 12, built[0]);
            addOffset(fbb, 21, built[1]);
            addOffset(fbb, 46, built[2]);
        });
    const sequence::Script script = decode<sequence::Script>(bytes);
    EXPECT_EQ(script.version, 5);
    EXPECT_EQ(script.power.vpp, 20.0);
    EXPECT_EQ(script.network.packetSize, 1024);
    const sequence::LineFormationInfo& lf = script.lineformation.at("lf");
    EXPECT_EQ(lf.iotype, sequence::IoType::rf32rf16);
    EXPECT_FALSE(lf.sldma);
    EXPECT_EQ(lf.nbeamsaccum, 3);
    EXPECT_EQ(lf.nlinestopush, 2);
    EXPECT_EQ(lf.firstlinepush, 0);
    EXPECT_EQ(lf.maxlinepush, 9);
    EXPECT_EQ(lf.frameperiod, 700);
    EXPECT_EQ(lf.powerdown, afe::PowerDownMode::full);
    EXPECT_EQ(lf.fullWaitTime, 7);
    EXPECT_EQ(script.compress.at("j").quality, 77);
    ASSERT_EQ(script.imaging.size(), 1u);
    EXPECT_EQ(script.imaging[0].seq, "s");
    EXPECT_TRUE(script.imaging[0].enabled);
}

TEST(ScriptWire, EntriesFollowTheMapRules) {
    // No value: the default record, unchecked ("size" 0 is below its minimum).
    Bytes bytes =
        handScript([](FlatBufferBuilder& fbb) { return entries(fbb, {entry(fbb, "a", 0)}); },
                   [](FlatBufferBuilder& fbb, uoffset_t apod) { addOffset(fbb, 11, apod); });
    EXPECT_EQ(decode<sequence::Script>(bytes).apod.at("a"), sequence::ApodizationInfo());

    // A value with "shape" but no "size" is read and checked.
    const auto apodTable = [](FlatBufferBuilder& fbb, double size) {
        const auto shape = fbb.CreateString("hamming");
        const uoffset_t start = fbb.StartTable();
        addOffset(fbb, 0, shape.o);
        // AddElement skips a value equal to its default, here 0.0, so a `size` of 0 leaves slot 1
        // out while 2.0 is stored. The reader takes the missing slot as 0, which is below the
        // minimum of 0.01.
        fbb.AddElement<double>(slot(1), size, 0.0);
        return fbb.EndTable(start);
    };
    bytes = handScript(
        [&](FlatBufferBuilder& fbb) {
            return entries(fbb, {entry(fbb, "a", apodTable(fbb, 0.0))});
        },
        [](FlatBufferBuilder& fbb, uoffset_t apod) { addOffset(fbb, 11, apod); });
    EXPECT_EQ(decodeError<sequence::Script>(bytes), "Value 0 for size is less than min of 0.01");

    // The first of a repeated key wins, but a bad later one still fails the message.
    const auto twice = [&](double second) {
        return handScript(
            [&](FlatBufferBuilder& fbb) {
                const uoffset_t first = entry(fbb, "a", apodTable(fbb, 2.0));
                return entries(fbb, {first, entry(fbb, "a", apodTable(fbb, second))});
            },
            [](FlatBufferBuilder& fbb, uoffset_t apod) { addOffset(fbb, 11, apod); });
    };
    EXPECT_EQ(decode<sequence::Script>(twice(3.0)).apod.at("a").size, 2.0);
    EXPECT_EQ(decodeError<sequence::Script>(twice(200.0)),
              "Value 200 for size is greater than max of 100");

    // An entry without its key fails the whole message.
    bytes =
        handScript([](FlatBufferBuilder& fbb) { return entries(fbb, {entry(fbb, nullptr, 0)}); },
                   [](FlatBufferBuilder& fbb, uoffset_t apod) { addOffset(fbb, 11, apod); });
    // The error gives the size of the whole message and the name of its root type, not the entry
    // at fault. The size is taken from the buffer, so the test does not depend on how the message
    // is laid out.
    EXPECT_EQ(decodeError<sequence::Script>(bytes), "Could not interpret " +
                                                        std::to_string(bytes.size()) +
                                                        " bytes as a sequence_Script");
}

TEST(ScriptWire, FirstMissingEnumInSlotOrderIsNamed) {
    const auto afeWithout = [](std::vector<int> missing) {
        return handScript(
            [&](FlatBufferBuilder& fbb) {
                // One accepted name for each of slots 0 to 9, in slot order. Strings are created
                // for the missing slots too, but no slot refers to them, so the reader does not
                // see them.
                const char* valid[] = {"high", "0",    "low", "enabled", "low",
                                       "auto", "high", "off", "ultra",   "off"};
                std::vector<uoffset_t> names;
                for (const char* name : valid) {
                    names.push_back(fbb.CreateString(name).o);
                }
                const uoffset_t start = fbb.StartTable();
                for (int k = 0; k < 10; ++k) {
                    if (std::find(missing.begin(), missing.end(), k) == missing.end()) {
                        addOffset(fbb, k, names[k]);
                    }
                }
                return fbb.EndTable(start);
            },
            [](FlatBufferBuilder& fbb, uoffset_t afe) { addOffset(fbb, 2, afe); });
    };
    // With slots 2 and 8 both missing the error names PgaGain, the type of slot 2. With slot 8
    // alone missing it names Lpf, so the lower slot decides.
    EXPECT_EQ(decodeError<sequence::Script>(afeWithout({2, 8})),
              "Cannot reset type qov::afe::PgaGain to default");
    EXPECT_EQ(decodeError<sequence::Script>(afeWithout({8})),
              "Cannot reset type qov::afe::Lpf to default");

    Bytes inertial = toBytes(sequence::InertialInfo());
    EXPECT_EQ(decode<sequence::InertialInfo>(inertial), sequence::InertialInfo());
    // A default inertial record round-trips, but a table with just slot 3 set does not. The
    // default for a missing enum applies when the whole section is absent from a script, not when
    // its table is there without that slot.
    FlatBufferBuilder fbb;
    const uoffset_t start = fbb.StartTable();
    fbb.AddElement<std::uint32_t>(slot(3), 10, 0);
    inertial = finish(fbb, flatbuffers::Offset<fb::sequence_InertialInfo>(fbb.EndTable(start)));
    EXPECT_EQ(decodeError<sequence::InertialInfo>(inertial),
              "Cannot reset type qov::inertial::AOdr to default");
}

TEST(ScriptWire, WritingNamesTheFirstUnnamedEnum) {
    sequence::Script script = sampleScript(1);
    // A default front end holds enums of -1, which have no name to write. The writer stops at the
    // first of them, so one message is enough to tell which field was not set.
    script.afe = sequence::AfeInfo();
    EXPECT_EQ(errorOf([&] { toBytes(script); }), "Unrecognized VcaPower: -1");
    Builder builder;
    EXPECT_THROW(pack(script, builder), std::runtime_error);
    // After the throw the builder holds no payload, so a caller cannot pick up a half-written
    // script from it.
    EXPECT_EQ(builder.size(), 0u);
}

// --- Section structs ---------------------------------------------------------------------

template <class T>
std::string zeroBytesError() {
    // Returns the error from reading a payload of no bytes as a T. A null pointer is accepted
    // together with a size of 0, as that is how an all-zero record arrives.
    return errorOf([] { fromBytes<T>(nullptr, 0); });
}

TEST(ScriptWire, ZeroStructsReadAsZeroAndAreChecked) {
    EXPECT_EQ(zeroBytesError<sequence::EnvLogInfo>(), "Value 0 for decim is less than min of 1");
    EXPECT_EQ(zeroBytesError<sequence::NeedleInfo>(),
              "Value 0 for minRoiWidth is less than min of 1");
    EXPECT_EQ(zeroBytesError<sequence::PowerSupplyInfo>(),
              "Value 0 for vpp is less than min of 10");
    EXPECT_EQ(zeroBytesError<sequence::NetworkInfo>(),
              "Value 0 for maxDataRate is less than min of 1");
    EXPECT_EQ(zeroBytesError<sequence::NoiseInfo>(), "Value 0 for frames is less than min of 1");
    EXPECT_EQ(zeroBytesError<sequence::AutoHeartRateInfo>(),
              "Value 0 for axialGridSize is less than min of 1");
    // For these three records zero lies within the limits of each checked field, so no bytes give
    // a valid record of zeros.
    EXPECT_EQ(fromBytes<sequence::TGCInfo>(nullptr, 0), sequence::TGCInfo());
    EXPECT_EQ(fromBytes<sequence::InjectInfo>(nullptr, 0), (sequence::InjectInfo{0, 0}));
    EXPECT_EQ(fromBytes<sequence::ElementTestInfo>(nullptr, 0),
              (sequence::ElementTestInfo{0, 0, 0, 0, 0, 0}));
}

TEST(ScriptWire, StructsHaveExactSizesAndIgnorePadding) {
    const Bytes three(3, 0);
    EXPECT_EQ(decodeError<sequence::InjectInfo>(three),
              "Could not interpret 3 bytes as a sequence_InjectInfo");
    // The record is two doubles, 16 bytes, so 17 is one too many. Trailing bytes are an error and
    // are not ignored.
    EXPECT_EQ(decodeError<sequence::TGCInfo>(Bytes(17, 0)),
              "Could not interpret 17 bytes as a sequence_TGCInfo");
    EXPECT_EQ(decodeError<sequence::JpegInfo>(Bytes(2, 0)),
              "Could not interpret 2 bytes as a sequence_JpegInfo");
    EXPECT_EQ(decodeError<sequence::MatchInfo>(Bytes{101, 0, 0}),
              "Value 101 for confidence is greater than max of 100");

    // Flag byte 2, padding 0xFF: the flag reads true and is written back as 1.
    Bytes stream{2, 0xFF, 10, 0, 3, 0xFF};
    // Byte 0 is the flag, bytes 2 and 3 hold 10 with the low byte first, and byte 4 holds 3. Bytes
    // 1 and 5 are padding: their 0xFF is ignored here and written back as 0.
    const sequence::SendStreamInfo read = decode<sequence::SendStreamInfo>(stream);
    EXPECT_EQ(read, (sequence::SendStreamInfo{true, 10, 3}));
    EXPECT_EQ(toBytes(read), (Bytes{1, 0, 10, 0, 3, 0}));
    // One field other than zero is enough to send the whole record, so the false flag and the 0
    // travel as bytes here.
    EXPECT_EQ(toBytes(sequence::SendStreamInfo{false, 0, 3}), (Bytes{0, 0, 0, 0, 3, 0}));

    // -0.0 counts as zero; a real value does not.
    EXPECT_TRUE(toBytes(sequence::ImageBufferInfo{-0.0}).empty());
    EXPECT_EQ(decodeError<sequence::ImageBufferInfo>(toBytes(sequence::ImageBufferInfo{-1.0})),
              "Value -1 for size is less than min of 0");
    EXPECT_TRUE(toBytes(sequence::PowerSupplyInfo{0.0, -0.0, 0, 0, 0, -0.0, false}).empty());
    // The layout follows the fields' alignment: two doubles fill bytes 0 to 15, three 16-bit
    // numbers fill 16 to 21, two bytes of padding bring the next double to 24, and the flag sits
    // at 32. Seven more bytes round the size up to 40. The checks below look at the flag, at one
    // padding byte and at the middle number, at offset 18.
    const Bytes power = toBytes(sequence::PowerSupplyInfo{20.0, 30.0, 1, 2, 3, 9.33, true});
    ASSERT_EQ(power.size(), 40u);
    EXPECT_EQ(power[32], 1);
    EXPECT_EQ(power[22], 0);
    std::uint16_t second = 0;
    std::memcpy(&second, power.data() + 18, 2);
    EXPECT_EQ(second, 2);
}

TEST(ScriptWire, NotANumberFailsTheRangeCheck) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with everything, so a plain "less than the minimum" test would let it
    // pass. The check has to treat it as out of range, and it is reported against the minimum.
    // Writing does not object to it.
    EXPECT_EQ(decodeError<sequence::TGCInfo>(toBytes(sequence::TGCInfo{nan, 1.0})),
              "Value nan for v is less than min of -140");
    sequence::Script script = sampleScript(1);
    script.sasb.at("b0").focus = nan;
    EXPECT_EQ(decodeError<sequence::Script>(toBytes(script)),
              "Value nan for focus is less than min of 0");
}

TEST(ScriptWire, CurvesAreCheckedPointByPointInOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Points = std::vector<sequence::TGCInfo>;
    // One curve and the outcome expected from reading it back.
    struct Case {
        Points points;
        const char* error; ///< null: the curve reads back unchanged
    };
    // The first curve sits exactly on the limits, -140 and 140 for v and 0 and 500 for d, which
    // are all allowed. In the second, point 1 fails on d before point 2 can fail on v. In the
    // third, both fields of point 1 are bad and v is named, as it comes first.
    const Case cases[] = {
        {{{-140.0, 0.0}, {140.0, 500.0}, {0.0, 250.0}}, nullptr},
        // The first bad point decides, and within it the first bad field.
        {{{0.0, 10.0}, {0.0, 600.0}, {200.0, 10.0}}, "Value 600 for d is greater than max of 500"},
        {{{0.0, 10.0}, {200.0, 600.0}, {0.0, -1.0}}, "Value 200 for v is greater than max of 140"},
        {{{0.0, 10.0}, {0.0, 20.0}, {0.0, nan}}, "Value nan for d is less than min of 0"},
        {{{-inf, 10.0}}, "Value -inf for v is less than min of -140"},
    };
    for (const Case& c : cases) {
        // A new sample for each case, with the curve placed in the second block, so the check has
        // to get past the valid curve of "b0".
        sequence::Script script = sampleScript(2, 4);
        script.dtgc.at("b1") = c.points;
        if (c.error) {
            EXPECT_EQ(decodeError<sequence::Script>(toBytes(script)), c.error);
        } else {
            EXPECT_EQ(decode<sequence::Script>(toBytes(script)), script);
        }
    }

    // Lateral gain: the same rule over its own limits.
    sequence::Script script = sampleScript(1, 3);
    // The first point is valid, so the error must come from the second one, whose v is 1 below the
    // limit.
    script.lgc.at("b0") = {{0.0, 0.0}, {-141.0, 95.0}};
    EXPECT_EQ(decodeError<sequence::Script>(toBytes(script)),
              "Value -141 for v is less than min of -140");
}

TEST(ScriptWire, PluginNamesAreBounded) {
    sequence::PluginInfo plugin;
    plugin.iotype = sequence::IoType::none;
    // Sixteen characters fill the array with no room for a terminating zero. The writer must stop
    // at the array's end by its size and not search for a terminator.
    std::memcpy(plugin.name, "0123456789abcdef", 16);
    Bytes bytes = toBytes(plugin);
    EXPECT_EQ(rootOf<fb::sequence_PluginInfo>(bytes)->name()->str(), "0123456789abcdef");
    EXPECT_EQ(decode<sequence::PluginInfo>(bytes), plugin);

    FlatBufferBuilder fbb;
    // Twenty characters are four more than the array holds. The reader keeps the first 16 and
    // drops "WXYZ" without an error, so the result equals the record above.
    const auto name = fbb.CreateString("0123456789abcdefWXYZ");
    const auto iotype = fbb.CreateString("none");
    fb::sequence_PluginInfoBuilder table(fbb);
    table.add_name(name);
    table.add_iotype(iotype);
    bytes = finish(fbb, table.Finish());
    EXPECT_EQ(decode<sequence::PluginInfo>(bytes), plugin);

    // Clear empties the builder for a second message. Offsets made before it are no longer valid,
    // so the type's string is created again.
    fbb.Clear();
    const auto onlyType = fbb.CreateString("none");
    fb::sequence_PluginInfoBuilder noName(fbb);
    noName.add_iotype(onlyType);
    const sequence::PluginInfo unnamed = decode<sequence::PluginInfo>(finish(fbb, noName.Finish()));
    // The length is given so that all 16 bytes are compared. A plain C string would end at the
    // first zero and hide what follows it.
    EXPECT_EQ(std::string(unnamed.name, 16), std::string(16, '\0'));
}

} // namespace
} // namespace qov::comm
