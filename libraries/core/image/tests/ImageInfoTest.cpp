/*
 * Checks how an image description is read from YAML, validated and written back. Several tests
 * take a small valid description, swap one key through withKey, and pass the text to decodeYaml
 * for a value or to decodeError for a message. encodeYaml covers the opposite direction, compared
 * as exact text or by decoding again. Two further paths are a producer that fills in equations
 * from variables, and range checks called on plain values without YAML.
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

// Holds just the keys that reading demands. The final newline matters, because other tests append
// further keys directly to this text.
const std::string minimal =
    "size: {samples per line: 512, number of lines: 128, sample size: 2 bytes}\n"
    "type: B pre-scan\n"
    "compression: none\n"
    "sampling rate: 40 MHz\n"
    "delay samples: 12.5\n";

/// The minimal description with one key replaced (or added).
std::string withKey(const std::string& key, const std::string& value) {
    // Parses a fresh document on each call, so the shared text stays as it is. The value is parsed
    // as YAML too: "~" becomes a null and "{...}" a map, so a string that starts with a brace
    // needs quotes of its own.
    YAML::Node doc = YAML::Load(minimal);
    doc[key] = YAML::Load(value);
    YAML::Emitter out;
    out << doc;
    return out.c_str();
}

TEST(ImageInfoTest, DefaultRecordHoldsTheDefaults) {
    const ImageInfo info;
    EXPECT_EQ(info.size, (Size{0, 0, 0}));
    EXPECT_EQ(static_cast<int>(info.type), -1);
    EXPECT_EQ(static_cast<int>(info.compression), -1);
    EXPECT_EQ(info.vsound, 1540.0);
    EXPECT_TRUE(info.lines.empty());
    EXPECT_FALSE(info.color || info.spectral || info.audio || info.pwDoppler || info.map ||
                 info.compound || info.roi || info.scanConvert || info.needle || info.biopsy);
}

TEST(ImageInfoTest, MinimalDescriptionRoundTripsWithoutOptionalKeys) {
    const auto info = decodeYaml<ImageInfo>(minimal);
    EXPECT_EQ(info.size, (Size{512, 128, 2}));
    EXPECT_EQ(info.type, DataType::bPreScan);
    EXPECT_EQ(info.compression, CompressionType::none);
    EXPECT_EQ(info.samplingRate, 40.0);
    EXPECT_EQ(info.delaySamples, 12.5);
    EXPECT_EQ(info.vsound, 1540.0);
    EXPECT_TRUE(info.lines.empty());
    EXPECT_EQ(info, (ImageInfo{info.size, info.type, info.compression, 40.0, 12.5}));

    const std::string written = encodeYaml(info);
    // The text is compared whole, so it also fixes what is left out: vsound at its default of 1540
    // and the empty line list produce no key.
    EXPECT_EQ(written, "size: {samples per line: 512, number of lines: 128, sample size: 2 bytes}\n"
                       "type: B pre-scan\n"
                       "compression: none\n"
                       "sampling rate: 40 MHz\n"
                       "delay samples: 12.5");
    EXPECT_EQ(decodeYaml<ImageInfo>(written), info);
}

TEST(ImageInfoTest, ValuesConvertIntoTheFieldUnits) {
    auto info = decodeYaml<ImageInfo>(withKey("sampling rate", "40000 kHz"));
    EXPECT_DOUBLE_EQ(info.samplingRate, 40.0);

    // 148000 cm/s divided by 100 gives 1480 m/s. The unit may follow the number without a space,
    // and writing uses the field's unit, not the one that was read.
    info = decodeYaml<ImageInfo>(withKey("vsound", "148000cm/s"));
    EXPECT_DOUBLE_EQ(info.vsound, 1480.0);
    EXPECT_THAT(encodeYaml(info), HasSubstr("vsound: 1480 m/s"));

    // A vsound equal to the default is dropped on writing even when the input spelled it out. A
    // null reads as that default.
    info = decodeYaml<ImageInfo>(withKey("vsound", "1540 m/s"));
    EXPECT_THAT(encodeYaml(info), ::testing::Not(HasSubstr("vsound")));
    EXPECT_EQ(decodeYaml<ImageInfo>(withKey("vsound", "~")).vsound, 1540.0);

    info = decodeYaml<ImageInfo>(
        withKey("size", "{samples per line: 1, number of lines: 1, sample size: 4bytes}"));
    EXPECT_EQ(info.size.sampleSize, 4u);
}

TEST(ImageInfoTest, LimitsAndUnitsAreEnforcedWhenRead) {
    struct Case {
        std::string key;
        std::string value;
        std::string error; // empty: accepted
    };
    // Limits are inclusive: 1 and 200 MHz pass, 0.5 and 250 MHz fail. NaN is reported as below the
    // minimum, so the lower check must fail for a value whose ordered comparisons are false. A
    // field with a unit refuses a bare number such as 40. Messages gain one prefix per nesting
    // level, 'size' and then 'samples per line', but a list element adds no index.
    const Case cases[] = {
        {"sampling rate", "1 MHz", ""},
        {"sampling rate", "200MHz", ""},
        {"sampling rate", "0.5 MHz",
         "Node 'sampling rate': Value 0.5 for sampling rate is less "
         "than min of 1"},
        {"sampling rate", "250 MHz",
         "Node 'sampling rate': Value 250 for sampling rate is "
         "greater than max of 200"},
        {"sampling rate", "40", "Node 'sampling rate': Cannot convert from unitless to MHz"},
        {"sampling rate", "40 mm", "Node 'sampling rate': Cannot convert from mm to MHz"},
        {"delay samples", "4096", ""},
        {"delay samples", "-1",
         "Node 'delay samples': Value -1 for delay samples is less than "
         "min of 0"},
        {"delay samples", ".nan",
         "Node 'delay samples': Value nan for delay samples is less "
         "than min of 0"},
        {"delay samples", ".inf",
         "Node 'delay samples': Value inf for delay samples is greater "
         "than max of 4096"},
        {"vsound", "1540", "Node 'vsound': Cannot convert from unitless to m/s"},
        {"size", "{samples per line: 16384, number of lines: 16384, sample size: 1 bytes}", ""},
        {"size", "{samples per line: 0, number of lines: 1, sample size: 1 bytes}",
         "Node 'size': Node 'samples per line': Value 0 for samples per line is less than min "
         "of 1"},
        {"size", "{samples per line: 1, number of lines: 16385, sample size: 1 bytes}",
         "Node 'size': Node 'number of lines': Value 16385 for number of lines is greater than "
         "max of 16384"},
        {"size", "{samples per line: 1, number of lines: 1, sample size: 0 bytes}",
         "Node 'size': Node 'sample size': Value 0 for sample size is less than min of 1"},
        {"size", "{samples per line: 1, number of lines: 1, sample size: 5 bytes}",
         "Node 'size': Node 'sample size': Value 5 for sample size is greater than max of 4"},
        {"size", "{samples per line: 1, number of lines: 1, sample size: 2}",
         "Node 'size': Node 'sample size': Could not parse constant value: '2'"},
        {"size", "{samples per line: -1, number of lines: 1, sample size: 2 bytes}",
         "Node 'size': Node 'samples per line': Cannot parse '-1' as equation or uint32"},
        {"lines", "[{rx element: -1, tx element: 513, angle: 90 °}]", ""},
        {"lines", "[{rx element: 513.5, tx element: 0, angle: 0 °}]",
         "Node 'lines': Node 'rx element': Value 513.5 for rx element is greater than max of "
         "513"},
        {"lines", "[{rx element: 0, tx element: -1.5, angle: 0 °}]",
         "Node 'lines': Node 'tx element': Value -1.5 for tx element is less than min of -1"},
        {"lines", "[{rx element: 0, tx element: 0, angle: 91 degrees}]",
         "Node 'lines': Node 'angle': Value 91 for angle is greater than max of 90"},
        {"lines", "[{rx element: 0, tx element: 0, angle: 9}]",
         "Node 'lines': Node 'angle': Cannot convert from unitless to °"},
        {"lines", "[{rx element: 0, angle: 0 °}]",
         "Node 'lines': Node 'tx element': Missing node 'tx element'"},
        {"lines", "{rx element: 0, tx element: 0, angle: 0 °}",
         "Node 'lines': Expected sequence (using '-')"},
        {"lines", "3", "Node 'lines': Expected sequence (using '-')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + ": " + c.value);
        const std::string error = decodeError<ImageInfo>(withKey(c.key, c.value));
        // An accepted row needs the exact comparison, because every string starts with the empty
        // string and the prefix check would pass on a real error.
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_THAT(error, ::testing::StartsWith(c.error));
        }
    }
}

TEST(ImageInfoTest, RequiredKeysAndTheKeyList) {
    for (const char* key : {"size", "type", "compression", "sampling rate", "delay samples"}) {
        YAML::Node doc = YAML::Load(minimal);
        doc.remove(key);
        EXPECT_EQ(decodeError<ImageInfo>(YAML::Dump(doc)),
                  std::string("Node '") + key + "': Missing node '" + key + "'");
        // An explicit null counts as missing for a required key, with the same message, whereas
        // the optional vsound falls back to its default.
        doc[key] = YAML::Node(YAML::NodeType::Null);
        EXPECT_EQ(decodeError<ImageInfo>(YAML::Dump(doc)),
                  std::string("Node '") + key + "': Missing node '" + key + "'");
    }
    // Keys are case-sensitive: the valid 'size' is still present, and 'Size' is refused as an
    // extra key. The message lists the accepted keys in order, so adding, renaming or moving a
    // field changes this expectation.
    EXPECT_EQ(decodeError<ImageInfo>(withKey("Size", "{}")),
              "Node 'Size': Unexpected node, valid tags are: 'size', 'type', 'compression', "
              "'sampling rate', 'delay samples', 'vsound', 'lines', 'color', 'spectral', "
              "'audio', 'pwdoppler', 'map', 'compound', 'roi', 'scan convert', 'needle', "
              "'biopsy'");
    EXPECT_EQ(decodeError<ImageInfo>(withKey("size", "{samples per line: 1, number of lines: 1, "
                                                     "sample size: 1 bytes, depth: 1}")),
              "Node 'size': Node 'depth': Unexpected node, valid tags are: 'samples per line', "
              "'number of lines', 'sample size'");
    EXPECT_EQ(decodeError<ImageInfo>(
                  withKey("lines", "[{rx element: 0, tx element: 0, angle: 0 °, gain: 1}]")),
              "Node 'lines': Node 'gain': Unexpected node, valid tags are: 'rx element', "
              "'tx element', 'angle'");
}

TEST(ImageInfoTest, EnumsReadByExactName) {
    EXPECT_EQ(decodeYaml<ImageInfo>(withKey("type", "IQ")).type, DataType::iq);
    EXPECT_EQ(decodeYaml<ImageInfo>(withKey("compression", "jpeg")).compression,
              CompressionType::jpeg);
    // Differs from the accepted "B pre-scan" only in the case of one letter, so names are matched
    // without folding case.
    EXPECT_THAT(decodeError<ImageInfo>(withKey("type", "b pre-scan")),
                ::testing::StartsWith(
                    "Node 'type': Unrecognized DataType: 'b pre-scan'; valid values are: "));
    EXPECT_THAT(decodeError<ImageInfo>(withKey("compression", "gzip")),
                ::testing::StartsWith("Node 'compression': Unrecognized CompressionType: 'gzip'"));

    // 13 has no name to write, so encoding is expected to throw instead of putting a bare number
    // in the text.
    ImageInfo unset = decodeYaml<ImageInfo>(minimal);
    unset.type = static_cast<DataType>(13);
    EXPECT_THROW(encodeYaml(unset), std::runtime_error);
}

TEST(ImageInfoTest, AbsentOrNullEmptiesAPartAndPresentStartsAFreshOne) {
    ImageInfo info = decodeYaml<ImageInfo>(minimal);
    info.color = ColorInfo{CfiType::power, 4.0, 5.0};
    info.compound = CompoundSettings{0.5, 1.5, -1.0, 0.0, 0.1};
    info.vsound = 1480.0;
    info.lines = {LineInfo{0, 0, 0}};

    ImageInfo reread = info;
    // Decodes over a filled record. With only exponent given, the other four compound fields must
    // come back as the defaults 1.0, 2.0, 0.05 and 0.125, not as the earlier 0.5, -1.0, 0.0 and
    // 0.1: a part that is present is rebuilt, not merged.
    meta::decodeRecord<ImageInfo>(
        reread, YAML::Load(minimal + "color: ~\ncompound: {exponent: 2}\n"), nullptr);
    EXPECT_FALSE(reread.color);
    ASSERT_TRUE(reread.compound);
    EXPECT_EQ(*reread.compound, (CompoundSettings{1.0, 2.0, 2.0, 0.05, 0.125}));
    EXPECT_EQ(reread.vsound, 1540.0);
    EXPECT_TRUE(reread.lines.empty());

    reread = info;
    // A key with nothing after the colon is a null in YAML, the same as "~".
    meta::decodeRecord<ImageInfo>(reread, YAML::Load(minimal + "color:\nlines: []\n"), nullptr);
    EXPECT_FALSE(reread.color);
    EXPECT_TRUE(reread.lines.empty());
}

TEST(ImageInfoTest, EveryPartRoundTripsInFieldOrder) {
    // This has to be the writer's own layout, because the encoded result is compared with it
    // character by character. Digits matter too: 0.1 appears as 0.10000000000000001, since doubles
    // are written with up to 17 significant digits. vsound is away from its default, or it would
    // be dropped, while the required delay samples is written even at 0.
    const std::string full =
        "size: {samples per line: 256, number of lines: 64, sample size: 1 bytes}\n"
        "type: color pre-scan\n"
        "compression: png\n"
        "sampling rate: 20 MHz\n"
        "delay samples: 0\n"
        "vsound: 1480 m/s\n"
        "lines:\n"
        "  - {rx element: 0, tx element: 0.5, angle: -10 °}\n"
        "  - {rx element: 127.5, tx element: 128, angle: 10 °}\n"
        "color: {type: velocity, prf: 4 kHz, tx frequency: 5 MHz}\n"
        "spectral: {prp: 250 µs, lrp: 2000 µs, mode: mono}\n"
        "audio: {channels: 2, bits per sample: 16, sampling rate: 44100 Hz}\n"
        "pwdoppler: {tx frequency: 4.5 MHz, samples before fft: 128, angle correct: 60 °}\n"
        "map: {map id: vel/3.png, map invert: true, map opacity: 0.5, map cutoff: 9}\n"
        "compound:\n"
        "  exponent: 1.2\n"
        "  blend: -1\n"
        "  low scale: 0\n"
        "  high scale: 0.10000000000000001\n"
        "roi: {start line: 10, end line: 50, start sample: 0, end sample: 255}\n"
        "scan convert: {pixel size: 100 µm, origin x: -19200 µm, origin y: 0 µm}\n"
        "needle:\n"
        "  errorMargin: 5 mm\n"
        "  gauge: 12\n"
        "  size: {aperture: 22 mm, tip: 6.2000000000000002 mm, length: 122.5 mm}\n"
        "biopsy: {x origin: 1.5 mm, y origin: 0 mm, width: 2 mm, angle: 30 °}";
    const auto info = decodeYaml<ImageInfo>(full);
    // Stops the test if a part is missing, because the checks below dereference some of them.
    ASSERT_TRUE(info.color && info.spectral && info.audio && info.pwDoppler && info.map &&
                info.compound && info.roi && info.scanConvert && info.needle && info.biopsy);
    EXPECT_EQ(info.lines[1], (LineInfo{127.5, 128, 10}));
    EXPECT_EQ(info.spectral->mode, sequence::DuplexMode::mono);
    EXPECT_EQ(*info.biopsy, (BiopsyGeometry{1.5, 0, 2, 30}));
    EXPECT_FALSE(info.needle->size->throwDistance);

    EXPECT_EQ(encodeYaml(info), full);
    EXPECT_EQ(decodeYaml<ImageInfo>(encodeYaml(info)), info);
}

TEST(ImageInfoTest, EquationsAreEvaluatedCheckedAndWrittenBack) {
    // The inner quotes keep the braces from being parsed as a YAML map. The leading newline
    // separates color from the text of withKey, which does not end in one.
    const std::string text = withKey("type", "'{streamType}'") + "\ncolor: {type: velocity, prf: "
                                                                 "'{cfiPrf}', tx frequency: 5 MHz}";
    // The producer accepts the equations without evaluating them: value holds placeholders, -1 for
    // the type and 0 for prf, until produce is given the variables.
    const auto producer = meta::makeProducer<ImageInfo>(YAML::Load(text));
    EXPECT_EQ(static_cast<int>(producer.value.type), -1);
    EXPECT_EQ(producer.value.color->prf, 0.0);

    // Variables go through unit conversion as well, so 2500 Hz becomes 2.5 in a field kept in kHz.
    const ImageInfo made = producer.produce(
        {{"streamType", std::string("IQ")}, {"cfiPrf", Quantity(2500, UnitType::Hz)}});
    EXPECT_EQ(made.type, DataType::iq);
    EXPECT_DOUBLE_EQ(made.color->prf, 2.5);

    // The enum name can be checked only once the variable is known, so a bad one fails in produce
    // and not in makeProducer.
    EXPECT_THAT(test::produceError(producer, {{"streamType", std::string("bogus")},
                                              {"cfiPrf", Quantity(1, UnitType::kHz)}}),
                HasSubstr("Unrecognized DataType: 'bogus'"));

    // Passing the tree lets the writer put the equation text back; value alone holds just the
    // placeholders.
    const std::string written = encodeYaml(producer.value, producer.tree.get());
    EXPECT_THAT(written, HasSubstr("type: \"{streamType}\""));
    EXPECT_THAT(written, HasSubstr("prf: \"{cfiPrf}\""));
}

TEST(ImageInfoTest, SharedRangeChecksMatchTheReaders) {
    EXPECT_NO_THROW(checkSamplingRate(1.0));
    EXPECT_NO_THROW(checkDelaySamples(4096.0));
    // Returns the text of a runtime_error, or an empty string if the check passes. Another
    // exception type would escape and fail the test.
    const auto message = [](auto check, double value) {
        try {
            check(value);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(checkSamplingRate, 200.5),
              "Value 200.5 for sampling rate is greater than max of 200");
    EXPECT_EQ(message(checkSamplingRate, std::nan("")),
              "Value nan for sampling rate is less than min of 1");
    EXPECT_EQ(message(checkDelaySamples, -0.5),
              "Value -0.5 for delay samples is less than min of 0");
    // Applies the limits to a whole record without YAML; 0 lines is below the same minimum of 1
    // that reading enforces.
    EXPECT_THROW(meta::checkRanges(Size{512, 0, 2}), std::runtime_error);
    EXPECT_NO_THROW(meta::checkRanges(Size{512, 128, 2}));
}

} // namespace
} // namespace qov
