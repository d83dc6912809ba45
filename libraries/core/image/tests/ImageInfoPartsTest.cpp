/*
 * Checks how the parts of a stream description are read from YAML and written back. Reading
 * converts units to those of the field, fills in defaults and reports errors under the path of the
 * node at fault; writing leaves out optional fields that hold their default. Some tests decode a
 * part by itself, others append it to a minimal description and read a whole ImageInfo. Fields
 * given as equations go through a producer or a walker tree, where the range checks run only once
 * the inputs are known.
 */
#include "core/image/ImageInfo.h"

#include "core/testsupport/YamlRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

using test::decodeError;
using test::decodeYaml;
using test::encodeYaml;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One YAML text and the start of the error message expected from decoding it.
struct Case {
    std::string text;
    std::string error; // empty: accepted
};

// Errors are compared by prefix, so an expectation that ends after the node name, such as "Node
// 'prp': ", fixes which node is blamed and leaves the wording open. The trace adds the YAML text
// to a failure, which would otherwise not tell which case failed.
template <class T>
void expectCases(std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = decodeError<T>(c.text);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_THAT(error, StartsWith(c.error));
        }
    }
}

// The part of a description that the ImageInfo tests share. It ends with a line break, so a test
// can append further top-level keys directly.
const std::string description = "size: {samples per line: 8, number of lines: 8, sample size: 1 "
                                "bytes}\ntype: PW spectrum\ncompression: none\nsampling rate: 1 "
                                "MHz\ndelay samples: 0\n";

TEST(ImageInfoPartsTest, DopplerPartsConvertUnitsAndLeaveDefaultsOut) {
    // The frequency is held in kHz whatever unit the text uses: 4000 Hz becomes 4.0 and is written
    // back as 4 kHz.
    const auto color = decodeYaml<ColorInfo>("{type: power, prf: 4000 Hz, tx frequency: 5 MHz}");
    EXPECT_EQ(color, (ColorInfo{CfiType::power, 4.0, 5.0}));
    EXPECT_EQ(encodeYaml(color), "{type: power, prf: 4 kHz, tx frequency: 5 MHz}");

    // Both times are whole microseconds, so 1 ms becomes 1000. The absent mode takes its default,
    // duplex, and for that reason is missing from the written text.
    const auto spectral = decodeYaml<SpectralInfo>("{prp: 1 ms, lrp: 2000 microseconds}");
    EXPECT_EQ(spectral, (SpectralInfo{1000, 2000, sequence::DuplexMode::duplex}));
    EXPECT_EQ(encodeYaml(spectral), "{prp: 1000 µs, lrp: 2000 µs}");
    // An explicit null counts as absent and leaves the default in place.
    EXPECT_EQ(decodeYaml<SpectralInfo>("{prp: 1 µs, lrp: 1 µs, mode: ~}").mode,
              sequence::DuplexMode::duplex);
    EXPECT_EQ(encodeYaml(SpectralInfo{1, 2, sequence::DuplexMode::mono}),
              "{prp: 1 µs, lrp: 2 µs, mode: mono}");

    const auto pw = decodeYaml<PWDopplerInfo>("{tx frequency: 4 MHz, samples before fft: 256}");
    EXPECT_EQ(pw, (PWDopplerInfo{4.0, 256, 0.0}));
    EXPECT_EQ(encodeYaml(pw), "{tx frequency: 4 MHz, samples before fft: 256}");

    EXPECT_EQ(decodeYaml<AudioInfo>("{channels: 2, bits per sample: 16, sampling rate: 8 kHz}"),
              (AudioInfo{2, 16, 8000.0}));
}

TEST(ImageInfoPartsTest, DopplerPartsRefuseBadValues) {
    // A bare number is refused for a field with a unit; it is not taken to be in the field's own
    // unit. A unit of another dimension fails with the same kind of message.
    expectCases<ColorInfo>({
        {"{type: velocity, prf: 4, tx frequency: 5 MHz}",
         "Node 'prf': Cannot convert from unitless to kHz"},
        {"{type: velocity, prf: 4 mm, tx frequency: 5 MHz}",
         "Node 'prf': Cannot convert from mm to kHz"},
        {"{type: speed, prf: 4 kHz, tx frequency: 5 MHz}",
         "Node 'type': Unrecognized CfiType: 'speed'"},
        {"{prf: 4 kHz, tx frequency: 5 MHz}", "Node 'type': Missing node 'type'"},
    });
    // The times are unsigned integers, so a negative or fractional value is an error and is not
    // rounded.
    expectCases<SpectralInfo>({
        {"{prp: -1 µs, lrp: 1 µs}", "Node 'prp': "},
        {"{prp: 1.5 µs, lrp: 1 µs}", "Node 'prp': Could not parse constant value: '1.5 µs'"},
        {"{prp: 1 µs, lrp: 1 µs, mode: stereo}", "Node 'mode': Unrecognized DuplexMode: 'stereo'"},
    });
    // The lower and upper bounds coincide here: 2 channels of 16 bits are the only accepted
    // format, and the cases try the values on both sides. An unknown key is an error as well, and
    // its message lists the valid ones.
    expectCases<AudioInfo>({
        {"{channels: 2, bits per sample: 16, sampling rate: 8000 Hz}", ""},
        {"{channels: 1, bits per sample: 16, sampling rate: 8000 Hz}",
         "Node 'channels': Value 1 for channels is less than min of 2"},
        {"{channels: 3, bits per sample: 16, sampling rate: 8000 Hz}",
         "Node 'channels': Value 3 for channels is greater than max of 2"},
        {"{channels: 2, bits per sample: 8, sampling rate: 8000 Hz}",
         "Node 'bits per sample': Value 8 for bits per sample is less than min of 16"},
        {"{channels: 2, bits per sample: 24, sampling rate: 8000 Hz}",
         "Node 'bits per sample': Value 24 for bits per sample is greater than max of 16"},
        {"{channels: 2, bits per sample: 16, sampling rate: 8000 Hz, rate: 1}",
         "Node 'rate': Unexpected node, valid tags are: 'channels', 'bits per sample', "
         "'sampling rate'"},
    });
    // Inside a larger record each level puts its node name in front, from the outermost inwards.
    EXPECT_EQ(decodeError<ImageInfo>(description +
                                     "audio: {channels: 2, bits per sample: 16, sampling rate: 8}"),
              "Node 'audio': Node 'sampling rate': Cannot convert from unitless to Hz");
}

TEST(ImageInfoPartsTest, EquationResultsPassTheSameChecks) {
    // Quoted braces mark an equation. Its value is unknown while the text is parsed, so neither
    // the channel range nor the mode name can be checked before produce is called with inputs.
    const auto producer = meta::makeProducer<ImageInfo>(
        YAML::Load(description + "audio: {channels: '{audioChannels}', bits per sample: 16, "
                                 "sampling rate: 8 kHz}\n"
                                 "spectral: {prp: 100 µs, lrp: 100 µs, mode: '{duplexMode}'}\n"));
    // Only the channel count varies: 2 must pass, and 1 must fail the same range check as a
    // literal 1.
    const auto inputs = [](double channels) {
        return meta::Inputs{{"audioChannels", Quantity(channels)},
                            {"duplexMode", std::string("mono")}};
    };
    const ImageInfo made = producer.produce(inputs(2));
    EXPECT_EQ(made.audio->channels, 2);
    EXPECT_EQ(made.spectral->mode, sequence::DuplexMode::mono);
    // The message has the wording of the literal case, but names the equation at fault in place of
    // the node path.
    EXPECT_THAT(test::produceError(producer, inputs(1)),
                StartsWith("Value 1 for channels is less than min of 2 when evaluating equation "
                           "'{audioChannels}'"));
}

TEST(ImageInfoPartsTest, MapAndCompoundParts) {
    // Only the map id is required. The expected record spells out the defaults, so a changed
    // default fails here.
    const auto map = decodeYaml<MapSettings>("{map id: tdi/4.png}");
    EXPECT_EQ(map, (MapSettings{"tdi/4.png", false, 1.0, 5}));
    EXPECT_EQ(encodeYaml(map), "{map id: tdi/4.png}");
    EXPECT_EQ(encodeYaml(MapSettings{"b/1.png", false, 0.5, 5}),
              "{map id: b/1.png, map opacity: 0.5}");

    // Every compound setting is optional, so an empty map yields the defaults, and these are
    // written as an empty map again.
    const auto compound = decodeYaml<CompoundSettings>("{}");
    EXPECT_EQ(compound, (CompoundSettings{1.0, 1.0, 2.0, 0.05, 0.125}));
    EXPECT_EQ(encodeYaml(compound), "{}");
    // The weight of 1.0 equals its default and is left out; the other four differ and are written.
    // This record takes a line per field, unlike the map settings above.
    EXPECT_EQ(encodeYaml(CompoundSettings{1.0, 1.2, -1.0, 0.0, 0.5}),
              "exponent: 1.2\nblend: -1\nlow scale: 0\nhigh scale: 0.5");

    // The ends of the opacity range are themselves valid. The cutoff has 8 bits, so 300 must be
    // refused and not wrap to 44.
    expectCases<MapSettings>({
        {"{map invert: true}", "Node 'map id': Missing node 'map id'"},
        {"{map id: a.png, map opacity: 0}", ""},
        {"{map id: a.png, map opacity: 1}", ""},
        {"{map id: a.png, map opacity: -0.1}",
         "Node 'map opacity': Value -0.1 for map opacity is less than min of 0"},
        {"{map id: a.png, map opacity: 1.5}",
         "Node 'map opacity': Value 1.5 for map opacity is greater than max of 1"},
        {"{map id: a.png, map cutoff: 255}", ""},
        {"{map id: a.png, map cutoff: 300}", "Node 'map cutoff': "},
        {"{map id: a.png, map invert: maybe}", "Node 'map invert': "},
    });
    // NaN is neither below nor above a bound in an ordinary comparison, so the range check has to
    // catch it expressly; it is reported as below the minimum.
    expectCases<CompoundSettings>({
        {"{blend: -1, exponent: 0.1}", ""},
        {"{blend: 2, exponent: 10}", ""},
        {"{blend: -1.5}", "Node 'blend': Value -1.5 for blend is less than min of -1"},
        {"{blend: 2.5}", "Node 'blend': Value 2.5 for blend is greater than max of 2"},
        {"{exponent: 0.05}", "Node 'exponent': Value 0.05 for exponent is less than min of 0.1"},
        {"{exponent: 11}", "Node 'exponent': Value 11 for exponent is greater than max of 10"},
        {"{weight: 1.01}", "Node 'weight': Value 1.01 for weight is greater than max of 1"},
        {"{low scale: -0.01}", "Node 'low scale': Value -0.01 for low scale is less than min of 0"},
        {"{high scale: .nan}", "Node 'high scale': Value nan for high scale is less than min of 0"},
    });

    // One description serves both runs below: a high scale of 1.2 exceeds the maximum of 1, while
    // 0.2 passes.
    const auto producer = meta::makeProducer<ImageInfo>(YAML::Load(
        description + "compound: {high scale: '{hs}'}\nmap: {map id: '{colorMapId}'}\n"));
    EXPECT_THAT(test::produceError(
                    producer, {{"hs", Quantity(1.2)}, {"colorMapId", std::string("vel/1.png")}}),
                StartsWith("Value 1.2 for high scale is greater than max of 1 when evaluating"));
    const ImageInfo made =
        producer.produce({{"hs", Quantity(0.2)}, {"colorMapId", std::string("vel/1.png")}});
    EXPECT_EQ(made.map->mapId, "vel/1.png");
    // Written together with its tree, a field shows its equation again and not a value, so a
    // description with equations survives being saved.
    EXPECT_THAT(encodeYaml(producer.value, producer.tree.get()),
                HasSubstr("map: {map id: \"{colorMapId}\"}"));
}

TEST(ImageInfoPartsTest, RegionAndScanConversionParts) {
    // Lengths are held in micrometres, so 0.1 mm becomes 100 and -20 mm becomes -20000. A unit may
    // follow its number without a space.
    const auto scan =
        decodeYaml<ScanConvert>("{pixel size: 0.1mm, origin x: -20mm, origin y: 0mm}");
    EXPECT_EQ(scan, (ScanConvert{100.0, -20000.0, 0.0}));
    EXPECT_EQ(encodeYaml(scan), "{pixel size: 100 µm, origin x: -20000 µm, origin y: 0 µm}");
    EXPECT_DOUBLE_EQ(
        decodeYaml<ScanConvert>("{pixel size: 150microns, origin x: 0 µm, origin y: 0.2mm}")
            .originY,
        200.0);

    const auto roi = decodeYaml<prescan::ROI>(
        "{start line: 100, end line: 50, start sample: 0, end sample: 4096}");
    EXPECT_EQ(roi, (prescan::ROI{100, 50, 0, 4096}));
    EXPECT_EQ(encodeYaml(roi),
              "{start line: 100, end line: 50, start sample: 0, end sample: 4096}");

    // The limits themselves, such as 2048 for a line, are still accepted.
    expectCases<prescan::ROI>({
        {"{}", "Node 'start line': Missing node 'start line'"},
        {"{start line: 0, end line: 2048, start sample: 0, end sample: 0}", ""},
        {"{start line: 0, end line: 2049, start sample: 0, end sample: 0}",
         "Node 'end line': Value 2049 for end line is greater than max of 2048"},
        {"{start line: 0, end line: 0, start sample: 0, end sample: 4097}",
         "Node 'end sample': Value 4097 for end sample is greater than max of 4096"},
        {"{start line: 0, end line: 0, start sample: 0, end sample: 0, depth: 1}",
         "Node 'depth': Unexpected node, valid tags are: 'start line', 'end line', "
         "'start sample', 'end sample'"},
    });
    // An origin may lie up to 1 m, or 1e6 µm, to either side. The unit nm is not known at all, so
    // "1nm" fails as an unreadable value and not as a failed conversion.
    expectCases<ScanConvert>({
        {"{pixel size: 0.001µm, origin x: 1m, origin y: -1m}", ""},
        {"{pixel size: 0 µm, origin x: 0 µm, origin y: 0 µm}",
         "Node 'pixel size': Value 0 for pixel size is less than min of 0.001"},
        {"{pixel size: 1 µm, origin x: 1.5m, origin y: 0 µm}",
         "Node 'origin x': Value 1.5e+06 for origin x is greater than max of 1e+06"},
        {"{pixel size: 1nm, origin x: 0 µm, origin y: 0 µm}",
         "Node 'pixel size': Could not parse constant value: '1nm'"},
        {"{pixel size: 100, origin x: 0 µm, origin y: 0 µm}",
         "Node 'pixel size': Cannot convert from unitless to µm"},
    });

    EXPECT_EQ(decodeError<ImageInfo>(description + "roi: {start line: 0, start sample: 0, end "
                                                   "sample: 0}"),
              "Node 'roi': Node 'end line': Missing node 'end line'");
    // Both spellings of null, a tilde and nothing after the colon, are accepted for an optional
    // part and leave it unset.
    EXPECT_FALSE(decodeYaml<ImageInfo>(description + "roi: ~\nscan convert:\n").roi);

    // A region read again starts from zero: an equation field holds 0 until evaluated.
    ImageInfo info = decodeYaml<ImageInfo>(
        description + "roi: {start line: 7, end line: 9, start sample: 1, end sample: 2}");
    // The tree remembers which fields hold equations; evaluate below needs it to fill them in.
    auto tree = meta::makeRootWalker<ImageInfo>();
    meta::decodeRecord<ImageInfo>(
        info,
        YAML::Load(description + "roi: {start line: '{sl}', end line: 9, start sample: 1, end "
                                 "sample: 2}"),
        tree.get());
    EXPECT_EQ(info.roi->startLine, 0u);
    // Evaluation writes into the record it is given, so it runs on a copy.
    ImageInfo evaluated = info;
    try {
        tree->evaluate(&evaluated, {{"sl", Quantity(3000)}});
        // Reached only when evaluate did not throw; without this line a missing range check would
        // go unnoticed.
        ADD_FAILURE() << "a start line of 3000 was stored";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(),
                    StartsWith("Value 3000 for start line is greater than max of 2048"));
    }
}

TEST(ImageInfoPartsTest, NeedleAndBiopsyGeometry) {
    // The margin is converted from 0.5 cm to 5 mm, while the gauge is a plain number without a
    // unit.
    const auto needle = decodeYaml<NeedleGeometry>(
        "errorMargin: 0.5 cm\ngauge: 12\nsize: {aperture: 22 mm, tip: 6.2 mm, length: 122.5 mm, "
        "throw distance: 25 mm}");
    EXPECT_DOUBLE_EQ(needle.errorMargin, 5.0);
    EXPECT_EQ(needle.gauge.value_or(0), 12.0);
    ASSERT_TRUE(needle.size);
    EXPECT_EQ(needle.size->throwDistance.value_or(0), 25.0);
    // Optional values that are not set are left out altogether, here the gauge and size, and below
    // the throw distance within the size.
    EXPECT_EQ(encodeYaml(NeedleGeometry{5.0, boost::none, boost::none}), "errorMargin: 5 mm");
    EXPECT_EQ(encodeYaml(NeedleGeometry{5.0, 9.0, NeedleSize{19, 7.5, 115, boost::none}}),
              "errorMargin: 5 mm\ngauge: 9\nsize: {aperture: 19 mm, tip: 7.5 mm, length: 115 mm}");

    // The size as a whole may be missing, but once given it needs its aperture, tip and length.
    // Key names must match in full: "throw" is not taken for "throw distance".
    expectCases<NeedleGeometry>({
        {"{errorMargin: 5}", "Node 'errorMargin': Cannot convert from unitless to mm"},
        {"{gauge: 12}", "Node 'errorMargin': Missing node 'errorMargin'"},
        {"{errorMargin: 5 mm, size: {aperture: 1 mm, length: 1 mm}}",
         "Node 'size': Node 'tip': Missing node 'tip'"},
        {"{errorMargin: 5 mm, colour: red}",
         "Node 'colour': Unexpected node, valid tags are: 'errorMargin', 'gauge', 'size'"},
        {"{errorMargin: 5 mm, size: {aperture: 1 mm, tip: 1 mm, length: 1 mm, throw: 1 mm}}",
         "Node 'size': Node 'throw': Unexpected node, valid tags are: 'aperture', 'tip', "
         "'length', 'throw distance'"},
    });

    // The angle can be read with the unit spelled out as "degrees", but is written with the degree
    // sign.
    const auto biopsy = decodeYaml<BiopsyGeometry>(
        "{x origin: 1 cm, y origin: -2 mm, width: 1.5 mm, angle: 30 degrees}");
    EXPECT_DOUBLE_EQ(biopsy.xOrigin, 10.0);
    EXPECT_EQ(biopsy.angle, 30.0);
    EXPECT_EQ(encodeYaml(BiopsyGeometry{1, 2, 3, 45}),
              "{x origin: 1 mm, y origin: 2 mm, width: 3 mm, angle: 45 °}");
    EXPECT_EQ(decodeError<BiopsyGeometry>("{x origin: 1 mm, y origin: 1 mm, width: 1 mm, angle: 1 "
                                          "°, depth: 1 mm}"),
              "Node 'depth': Unexpected node, valid tags are: 'x origin', 'y origin', 'width', "
              "'angle'");
}

} // namespace
} // namespace qov
