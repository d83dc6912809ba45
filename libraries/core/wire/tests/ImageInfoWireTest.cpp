/*
 * Tests of ImageInfo, its parts and the StreamList that carries pairs of them. The helpers build
 * native values that pass all checks; tests encode these, examine slots or raw bytes, and decode
 * them again. Two rules run through the cases: zero numbers and all-zero structs are left off the
 * wire, and absent slots read as zero, not as the native default. Range checks happen on reading,
 * part by part and then for the description itself. The final cases feed in shared, damaged and
 * incomplete messages.
 */
#include "WireTest.h"

#include "core/wire/Builder.h"
#include "core/wire/StreamList.h"
#include "core/wire/image_generated.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;

// A description without optional parts. The line values lie on their allowed limits, such as 513
// for an element and 90 for an angle, so a round trip also proves that limits are inclusive.
// vsound keeps its non-zero native default and is therefore written.
ImageInfo plainInfo() {
    ImageInfo info;
    info.size = {512, 128, 2};
    info.type = DataType::bPreScan;
    info.compression = CompressionType::jpeg;
    info.samplingRate = 40.0;
    info.delaySamples = 12.5;
    info.lines = {{-1.0, 0.0, -90.0}, {127.5, 513.0, 90.0}};
    return info;
}

// Adds the ten optional parts, which fill slots 7 to 16. Tests that dereference a part, such as
// info.audio or info.roi, rely on it being set here. Values must stay within the reader's ranges;
// audio with 2 channels and 16 bits is already at the lower limits.
ImageInfo fullInfo() {
    ImageInfo info = plainInfo();
    info.color = ColorInfo{CfiType::variance, 2.5, 5.0};
    info.spectral = SpectralInfo{200, 1000, sequence::DuplexMode::mono};
    info.audio = AudioInfo{2, 16, 44100.0};
    info.pwDoppler = PWDopplerInfo{4.0, 128, -60.0};
    info.map = MapSettings{"tdi/4.png", true, 0.5, 7};
    info.compound = CompoundSettings{0.5, 2.0, -1.0, 0.1, 0.2};
    info.roi = prescan::ROI{1, 2048, 2, 4096};
    info.scanConvert = ScanConvert{100.0, -20000.0, 1e6};
    info.needle = NeedleGeometry{1.5, 18.0, NeedleSize{0.5, 2.0, 100.0, 22.0}};
    info.biopsy = BiopsyGeometry{1.0, 2.0, 3.0, 45.0};
    return info;
}

TEST(ImageInfoWire, RoundTripsEveryPart) {
    for (const ImageInfo& info : {plainInfo(), fullInfo()}) {
        const Bytes bytes = toBytes(info);
        EXPECT_EQ(decode<ImageInfo>(bytes), info);
        // Packing into a Builder and calling toBytes are two ways to the same message and must
        // agree byte for byte.
        Builder builder;
        pack(info, builder);
        EXPECT_EQ(Bytes(builder.data(), builder.data() + builder.size()), bytes);
    }
    EXPECT_EQ(rootSlots(toBytes(plainInfo())), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rootSlots(toBytes(fullInfo())),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(ImageInfoWire, ZerosStayOffTheWire) {
    ImageInfo info = plainInfo();
    info.delaySamples = -0.0;
    info.vsound = 0.0;
    info.lines.clear();
    // Parts stored as structs are dropped when all their members are zero, so slots 9, 10, 12, 13,
    // 14 and 16 stay empty and these parts come back unset. Color and map, set below, are tables
    // and survive.
    info.audio = AudioInfo{};
    info.pwDoppler = PWDopplerInfo{};
    // The zeros are spelled out because a default CompoundSettings is not all zero and would be
    // written.
    info.compound = CompoundSettings{0, 0, 0, 0, 0};
    info.roi = prescan::ROI{};
    info.scanConvert = ScanConvert{-0.0, -0.0, -0.0};
    info.biopsy = BiopsyGeometry{};
    info.color = ColorInfo{CfiType::velocity, 0, 0};
    info.map = MapSettings{"", false, 0.0, 0};
    const Bytes bytes = toBytes(info);
    // The empty line list is still written; the engaged tables are, even without fields.
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{0, 1, 2, 3, 6, 7, 11}));
    const auto* wire = rootOf<fb::ImageInfo>(bytes);
    EXPECT_EQ(wire->lines()->size(), 0u);
    // Each of these tables keeps only its slot 0: the name of the color type, and the map's
    // string, which is written even when empty.
    EXPECT_EQ(slotsOf(wire->color()), std::vector<int>{0});
    EXPECT_EQ(slotsOf(wire->map()), std::vector<int>{0});

    const ImageInfo read = decode<ImageInfo>(bytes);
    EXPECT_EQ(read.vsound, 0.0);
    EXPECT_EQ(read.delaySamples, 0.0);
    EXPECT_FALSE(read.audio || read.pwDoppler || read.compound || read.roi || read.scanConvert ||
                 read.biopsy);
    EXPECT_EQ(read.color, info.color);
    EXPECT_EQ(read.map, info.map);

    // NaN is not zero: the struct travels (and here fails its check on arrival).
    info.scanConvert->originY = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(rootSlots(toBytes(info)), (std::vector<int>{0, 1, 2, 3, 6, 7, 11, 14}));
}

TEST(ImageInfoWire, AbsentSlotsReadAsZeroNotAsTheNativeDefaults) {
    flatbuffers::FlatBufferBuilder fbb;
    const fb::Size size(64, 32, 1);
    // Strings must be finished before the map table is begun, since FlatBuffers does not allow one
    // object to be built inside another.
    const auto type = fbb.CreateString("RF");
    const auto compression = fbb.CreateString("png");
    fb::MapSettingsBuilder map(fbb);
    // Any non-zero byte of a flag reads as set.
    fbb.AddElement<std::uint8_t>(fb::MapSettings::VT_MAP_INVERT, 2, 0);
    const auto mapTable = map.Finish();
    // The seven zeros after the sampling rate leave slots 4 to 10 absent, so the map lands in slot
    // 11.
    const Bytes bytes = finish(fbb, fb::CreateImageInfo(fbb, &size, type, compression, 1.0, 0, 0, 0,
                                                        0, 0, 0, 0, mapTable));
    const ImageInfo read = decode<ImageInfo>(bytes);
    EXPECT_EQ(read.type, DataType::rf);
    EXPECT_EQ(read.compression, CompressionType::png);
    EXPECT_EQ(read.vsound, 0.0);
    EXPECT_TRUE(read.lines.empty());
    EXPECT_EQ(read.map, (MapSettings{"", true, 0.0, 0}));
}

TEST(ImageInfoWire, ReadingChecksEachPartThenTheDescription) {
    // Each entry pairs one change to fullInfo with the exact error it must cause. A NaN is
    // reported as below the minimum, so the range check has to fail for a value that compares
    // false with everything.
    const std::vector<std::pair<std::function<void(ImageInfo&)>, std::string>> cases = {
        {[](ImageInfo& i) { i.size.sampleSize = 5; },
         "Value 5 for sample size is greater than max of 4"},
        {[](ImageInfo& i) { i.lines[1].angle = 90.5; },
         "Value 90.5 for angle is greater than max of 90"},
        {[](ImageInfo& i) { i.lines[0].rxElement = -1.5; },
         "Value -1.5 for rx element is less than min of -1"},
        {[](ImageInfo& i) { i.audio->channels = 1; }, "Value 1 for channels is less than min of 2"},
        {[](ImageInfo& i) { i.audio->bitsPerSample = 8; },
         "Value 8 for bits per sample is less than min of 16"},
        {[](ImageInfo& i) { i.map->mapOpacity = 1.5; },
         "Value 1.5 for map opacity is greater than max of 1"},
        {[](ImageInfo& i) { i.compound->exponent = 0.05; },
         "Value 0.05 for exponent is less than min of 0.1"},
        {[](ImageInfo& i) { i.roi->endSample = 4097; },
         "Value 4097 for end sample is greater than max of 4096"},
        {[](ImageInfo& i) { i.scanConvert->originX = 2e6; },
         "Value 2e+06 for origin x is greater than max of 1e+06"},
        {[](ImageInfo& i) { i.delaySamples = 4097; },
         "Value 4097 for delay samples is greater than max of 4096"},
        {[](ImageInfo& i) { i.samplingRate = 0; },
         "Value 0 for sampling rate is less than min of 1"},
        {[](ImageInfo& i) { i.samplingRate = std::numeric_limits<double>::quiet_NaN(); },
         "Value nan for sampling rate is less than min of 1"},
        // The description's own checks run after those of every part.
        {[](ImageInfo& i) {
             // The zero sampling rate is an error too, but the pixel size belongs to a part and is
             // therefore reported first.
             i.samplingRate = 0;
             i.biopsy.reset();
             i.scanConvert->pixelSize = 0.0001;
         },
         "Value 0.0001 for pixel size is less than min of 0.001"},
    };
    for (const auto& [change, error] : cases) {
        // A fresh copy for each case keeps earlier changes from adding up.
        ImageInfo info = fullInfo();
        change(info);
        EXPECT_EQ(decodeError<ImageInfo>(toBytes(info)), error);
    }
}

TEST(ImageInfoWire, MissingSizeAndNamesFail) {
    const fb::Size size(64, 32, 1);
    // Builds a description in which the size or either name can be missing; a null offset makes
    // FlatBuffers skip the field. A sampling rate of 0.0 equals the wire default and is skipped as
    // well.
    const auto description = [&](bool withSize, const char* type, const char* compression,
                                 double samplingRate) {
        flatbuffers::FlatBufferBuilder fbb;
        const auto typeName = type ? fbb.CreateString(type) : 0;
        const auto compressionName = compression ? fbb.CreateString(compression) : 0;
        return finish(fbb, fb::CreateImageInfo(fbb, withSize ? &size : nullptr, typeName,
                                               compressionName, samplingRate));
    };
    EXPECT_NO_THROW(decode<ImageInfo>(description(true, "IQ", "none", 1.0)));
    // A missing size reads as three zeros, and samples per line is the first of them to fail.
    EXPECT_EQ(decodeError<ImageInfo>(description(false, "IQ", "none", 1.0)),
              "Value 0 for samples per line is less than min of 1");
    EXPECT_EQ(decodeError<ImageInfo>(description(true, nullptr, "none", 1.0)),
              "Cannot reset type qov::DataType to default");
    EXPECT_EQ(decodeError<ImageInfo>(description(true, "B pre-scan", nullptr, 1.0)),
              "Cannot reset type qov::CompressionType to default");
    EXPECT_EQ(decodeError<ImageInfo>(description(true, "IQ", "none", 0.0)),
              "Value 0 for sampling rate is less than min of 1");
    // Searching backwards from position 0 can only match at the start, so this compares the
    // beginning of the message and leaves the list of valid names open.
    EXPECT_EQ(decodeError<ImageInfo>(description(true, "IQ", "zip", 1.0))
                  .rfind("Unrecognized CompressionType: 'zip'; valid values are: ", 0),
              0u);

    flatbuffers::FlatBufferBuilder fbb;
    EXPECT_EQ(decodeError<ColorInfo>(finish(fbb, fb::CreateColorInfo(fbb))),
              "Cannot reset type qov::CfiType to default");
    fbb.Clear();
    EXPECT_EQ(decodeError<SpectralInfo>(finish(fbb, fb::CreateSpectralInfo(fbb, 1, 2))),
              "Cannot reset type qov::sequence::DuplexMode to default");
}

TEST(ImageInfoWire, ADefaultDescriptionCannotBeWritten) {
    EXPECT_EQ(errorOf([] { toBytes(ImageInfo()); }), "Unrecognized DataType: -1");
    Builder builder;
    pack(plainInfo(), builder);
    // The builder already holds a good message. After the failed pack it must be empty, so that
    // the earlier bytes cannot be taken for the new description.
    EXPECT_THROW(pack(ImageInfo(), builder), std::runtime_error);
    EXPECT_EQ(builder.size(), 0u);
}

TEST(ImageInfoWire, StructsHaveTheirByteImages) {
    const Bytes audio = toBytes(AudioInfo{2, 16, 8000.0});
    ASSERT_EQ(audio.size(), 16u);
    EXPECT_EQ(Bytes(audio.begin(), audio.begin() + 8), (Bytes{2, 16, 0, 0, 0, 0, 0, 0}));
    double rate = 0;
    std::memcpy(&rate, audio.data() + 8, 8);
    EXPECT_EQ(rate, 8000.0);

    const Bytes doppler = toBytes(PWDopplerInfo{1.0, 0xaabbccdd, 2.0});
    ASSERT_EQ(doppler.size(), 24u);
    // The 32-bit count follows the first double in little-endian order, and four padding bytes
    // bring the second double to offset 16, for 24 bytes in all.
    EXPECT_EQ(Bytes(doppler.begin() + 8, doppler.begin() + 16),
              (Bytes{0xdd, 0xcc, 0xbb, 0xaa, 0, 0, 0, 0}));

    const Bytes roi = toBytes(prescan::ROI{1, 2, 3, 4});
    // Four 32-bit numbers need no padding, so the region takes exactly 16 bytes.
    EXPECT_EQ(roi, (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(toBytes(Size{5, 6, 1}), (Bytes{5, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0}));

    EXPECT_EQ(toBytes(LineInfo{1, 2, 3}).size(), 24u);
    // The default settings contain non-zero members, so all five doubles are written; the default
    // ScanConvert below is all zero and yields no bytes.
    EXPECT_EQ(toBytes(CompoundSettings()).size(), 40u);
    EXPECT_EQ(toBytes(ScanConvert{1, 2, 3}).size(), 24u);
    EXPECT_EQ(toBytes(BiopsyGeometry{1, 2, 3, 4}).size(), 32u);
    EXPECT_TRUE(toBytes(ScanConvert()).empty());

    const CompoundSettings compound;
    EXPECT_EQ(roundTrip(compound), compound);
    const BiopsyGeometry biopsy{1, -2, 3, -4};
    EXPECT_EQ(roundTrip(biopsy), biopsy);
}

TEST(ImageInfoWire, StructsOnTheirOwn) {
    // Empty input is the all-zero record, which some checks refuse.
    EXPECT_EQ(decodeError<ScanConvert>({}), "Value 0 for pixel size is less than min of 0.001");
    EXPECT_EQ(decodeError<Size>({}), "Value 0 for samples per line is less than min of 1");
    EXPECT_EQ(decodeError<AudioInfo>({}), "Value 0 for channels is less than min of 2");
    EXPECT_EQ(decodeError<CompoundSettings>({}), "Value 0 for exponent is less than min of 0.1");
    // Zero lies within every checked range of these four structs, so empty input gives their
    // default value.
    EXPECT_EQ(decode<LineInfo>({}), LineInfo());
    EXPECT_EQ(decode<prescan::ROI>({}), prescan::ROI());
    EXPECT_EQ(decode<PWDopplerInfo>({}), PWDopplerInfo());
    EXPECT_EQ(decode<BiopsyGeometry>({}), BiopsyGeometry());

    // A struct has one valid length besides zero. One byte short of 40 fails here, and 16 bytes
    // for the 12-byte Size fail as well, so surplus bytes are not ignored.
    EXPECT_EQ(decodeError<CompoundSettings>(Bytes(39)),
              "Could not interpret 39 bytes as a CompoundSettings");
    EXPECT_EQ(decodeError<Size>(Bytes(16)), "Could not interpret 16 bytes as a Size");
    EXPECT_EQ(decodeError<LineInfo>(Bytes(23)), "Could not interpret 23 bytes as a LineInfo");
    EXPECT_EQ(decodeError<AudioInfo>(Bytes(8)), "Could not interpret 8 bytes as a AudioInfo");
    EXPECT_EQ(decodeError<PWDopplerInfo>(Bytes(25)),
              "Could not interpret 25 bytes as a PWDopplerInfo");
    EXPECT_EQ(decodeError<prescan::ROI>(Bytes(12)),
              "Could not interpret 12 bytes as a prescan_ROI");
    EXPECT_EQ(decodeError<ScanConvert>(Bytes(1)), "Could not interpret 1 bytes as a ScanConvert");
    EXPECT_EQ(decodeError<BiopsyGeometry>(Bytes(24)),
              "Could not interpret 24 bytes as a BiopsyGeometry");

    // Checks run on a struct read alone, at both ends of a range.
    EXPECT_NO_THROW(decode<LineInfo>(toBytes(LineInfo{0, 0, 90})));
    EXPECT_EQ(decodeError<LineInfo>(toBytes(LineInfo{0, 0, 90.5})),
              "Value 90.5 for angle is greater than max of 90");
    // The limit itself is accepted and the next integer is refused: 4096 passes, 4097 does not.
    EXPECT_NO_THROW(decode<prescan::ROI>(toBytes(prescan::ROI{0, 0, 0, 4096})));
    EXPECT_EQ(decodeError<prescan::ROI>(toBytes(prescan::ROI{0, 0, 0, 4097})),
              "Value 4097 for end sample is greater than max of 4096");
    EXPECT_EQ(decodeError<AudioInfo>(toBytes(AudioInfo{2, 8, 1})),
              "Value 8 for bits per sample is less than min of 16");
}

TEST(ImageInfoWire, TablesOnTheirOwnNameTheirType) {
    // Unlike a struct, a table needs at least a root offset, so empty input is an error and not a
    // zero value. The error must name the type that was asked for.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {decodeError<ImageInfo>({}), "ImageInfo"},
        {decodeError<ColorInfo>({}), "ColorInfo"},
        {decodeError<SpectralInfo>({}), "SpectralInfo"},
        {decodeError<MapSettings>({}), "MapSettings"},
        {decodeError<NeedleGeometry>({}), "NeedleGeometry"},
        {decodeError<NeedleSize>({}), "NeedleSize"},
        {decodeError<StreamInfo>({}), "StreamInfo"},
        {decodeError<StreamList>({}), "StreamList"},
    };
    for (const auto& [error, name] : errors) {
        EXPECT_EQ(error, "Could not interpret 0 bytes as a " + name);
    }
    const ColorInfo color{CfiType::clutter, 1, 2};
    EXPECT_EQ(roundTrip(color), color);
    const SpectralInfo spectral{1, 2, sequence::DuplexMode::bimage};
    EXPECT_EQ(roundTrip(spectral), spectral);
    const MapSettings map{"x", false, 1.0, 255};
    EXPECT_EQ(roundTrip(map), map);
    EXPECT_EQ(decodeError<MapSettings>(toBytes(MapSettings{"x", false, -0.5, 0})),
              "Value -0.5 for map opacity is less than min of 0");
}

TEST(ImageInfoWire, NeedleOptionalsKeepAHeldZero) {
    // Gauge and throw distance are optional numbers kept in small tables of their own. A held 0.0
    // writes such a table with no field in it, whereas an unset one writes no table, which is how
    // the two are told apart.
    const NeedleGeometry zeros{0.0, 0.0, NeedleSize{0, 0, 0, 0.0}};
    const Bytes bytes = toBytes(zeros);
    const auto* wire = rootOf<fb::NeedleGeometry>(bytes);
    EXPECT_EQ(slotsOf(wire), (std::vector<int>{1, 2}));
    EXPECT_EQ(slotsOf(wire->gauge()), std::vector<int>{});
    EXPECT_EQ(slotsOf(wire->size()), std::vector<int>{3});
    EXPECT_EQ(slotsOf(wire->size()->throw_distance()), std::vector<int>{});
    EXPECT_EQ(decode<NeedleGeometry>(bytes), zeros);

    // With the gauge unset, slot 1 is gone; the first number is now non-zero and takes slot 0.
    const NeedleGeometry empty{2.0, boost::none, NeedleSize{1, 2, 3, boost::none}};
    EXPECT_EQ(slotsOf(rootOf<fb::NeedleGeometry>(toBytes(empty))), (std::vector<int>{0, 2}));
    EXPECT_EQ(roundTrip(empty), empty);
    EXPECT_EQ(roundTrip(NeedleGeometry()), NeedleGeometry());
}

// The two entries differ on purpose: the first has names and stream number 0, the second has empty
// names and number 7. Plain and full descriptions swap places between input and output.
StreamList twoStreams() {
    ImageInfo output = fullInfo();
    output.type = DataType::bPostScan;
    return StreamList{{StreamInfo{plainInfo(), output, "B", "scan convert", 0},
                       StreamInfo{fullInfo(), plainInfo(), "", "", 7}}};
}

TEST(StreamListWire, RoundTripsInOrder) {
    const StreamList list = twoStreams();
    const Bytes bytes = toBytes(list);
    EXPECT_EQ(decode<StreamList>(bytes), list);
    const auto* streams = rootOf<fb::StreamList>(bytes)->streams();
    ASSERT_EQ(streams->size(), 2u);
    // Names are written even when empty; a stream number of 0 is not.
    EXPECT_EQ(slotsOf(streams->Get(0)), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(slotsOf(streams->Get(1)), (std::vector<int>{0, 1, 2, 3, 4}));

    EXPECT_EQ(rootSlots(toBytes(StreamList())), std::vector<int>{0});
    EXPECT_TRUE(roundTrip(StreamList()).streams.empty());
    flatbuffers::FlatBufferBuilder fbb;
    // A list message without its vector is accepted and means the same as an empty list.
    EXPECT_TRUE(decode<StreamList>(finish(fbb, fb::CreateStreamList(fbb))).streams.empty());
}

TEST(StreamListWire, EachDescriptionIsCheckedAbsentOnesAsDefaults) {
    StreamList bad = twoStreams();
    // The bad value sits in the output of the last stream, so the test fails unless reading checks
    // descriptions beyond the first entry and beyond the inputs.
    bad.streams[1].outputInfo.lines[0].txElement = 600;
    EXPECT_EQ(decodeError<StreamList>(toBytes(bad)),
              "Value 600 for tx element is greater than max of 513");

    const fb::Size size(64, 32, 1);
    // Builds a lone StreamInfo with either description left out. Both names are absent too and
    // must read as empty strings, while the stream number is 3.
    const auto stream = [&](bool input, bool output) {
        flatbuffers::FlatBufferBuilder fbb;
        // Has to run before CreateStreamInfo starts its table, because nested objects must be
        // complete by then. Calling it twice writes two separate descriptions.
        const auto description = [&]() {
            const auto type = fbb.CreateString("I");
            const auto compression = fbb.CreateString("none");
            return fb::CreateImageInfo(fbb, &size, type, compression, 10.0);
        };
        const auto in = input ? description() : 0;
        const auto out = output ? description() : 0;
        return finish(fbb, fb::CreateStreamInfo(fbb, in, out, 0, 0, 3));
    };
    const StreamInfo both = decode<StreamInfo>(stream(true, true));
    EXPECT_EQ(both.streamId, 3u);
    EXPECT_EQ(both.sequenceName, "");
    EXPECT_EQ(both.outputInfo.type, DataType::i);
    EXPECT_EQ(both.outputInfo.vsound, 0.0);
    // An absent description would stand for one that no stream can carry.
    EXPECT_EQ(decodeError<StreamInfo>(stream(false, true)),
              "Value 0 for samples per line is less than min of 1");
    EXPECT_EQ(decodeError<StreamInfo>(stream(true, false)),
              "Value 0 for samples per line is less than min of 1");
}

TEST(StreamListWire, SharedDescriptionsCannotExpandBeyondTheMessage) {
    flatbuffers::FlatBufferBuilder fbb;
    const fb::Size size(64, 32, 1);
    const auto type = fbb.CreateString("I");
    const auto compression = fbb.CreateString("none");
    const auto lines = fbb.CreateVectorOfStructs(std::vector(1000, fb::LineInfo(0, 0, 0)));
    const auto info = fb::CreateImageInfo(fbb, &size, type, compression, 10.0, 0, 0, lines);
    // Input and output point to the same description, and the list below repeats this one stream
    // 500 times. Read out in full, that would be 500 x 2 x 1000 lines of 24 bytes, or 24 million
    // bytes, from a message of less than 40000. The reader must refuse it.
    const auto stream = fb::CreateStreamInfo(fbb, info, info);
    const Bytes bytes =
        finish(fbb, fb::CreateStreamList(fbb, fbb.CreateVector(std::vector(500, stream))));
    ASSERT_LT(bytes.size(), 40000u);
    EXPECT_EQ(decodeError<StreamList>(bytes),
              "Could not interpret " + std::to_string(bytes.size()) + " bytes as a StreamList");
}

TEST(StreamListWire, DamagedInputIsRejectedOrReadsAsAValueThatWritesBack) {
    for (const auto& counts : {damageAndRead<ImageInfo>(toBytes(fullInfo()), 4321),
                               damageAndRead<StreamList>(toBytes(twoStreams()), 4321)}) {
        // Every one of the 3000 attempts must end as accepted or rejected. Requiring some of both
        // keeps the test meaningful: damage that is never noticed, or that always breaks the
        // message, would leave one path untried.
        EXPECT_EQ(counts.accepted + counts.rejected, 3000);
        EXPECT_GT(counts.accepted, 0);
        EXPECT_GT(counts.rejected, 0);
    }
}

} // namespace
} // namespace qov::comm
