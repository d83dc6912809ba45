/*
 * Checks how the raw data section of a script is read from YAML, written back and evaluated. A
 * small document record puts the section under its "rawdata" key. Most tests build the text of one
 * "iq" block, run it through the shared codec helpers and compare the record, the written text or
 * the exact error message. The last test keeps the equations of a block beside their placeholder
 * values and evaluates them with different inputs.
 */
#include "core/sequence/RawDataInfo.h"

#include "core/testsupport/YamlRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qov::sequence {
namespace {

using ::testing::HasSubstr;

/// Stands in for the script: the section under its key, read by the same codec.
struct RawDataDocument {
    // A map from block name to RawDataInfo; the tests look up "iq" and "env" in it.
    RawDataSection rawdata;
};

// The pointer argument carries no data and is left unnamed; its type alone selects this field list
// for RawDataDocument.
auto qovFields(const RawDataDocument*) {
    return meta::fields(meta::field("rawdata", &RawDataDocument::rawdata));
}

// The keys must come indented by four spaces and end in a newline, because "iq" already stands at
// two and the text is joined as it is.
std::string block(const std::string& keys) {
    return "rawdata:\n  iq:\n" + keys;
}

// Gives the message of the failed decode, or an empty string when the size is accepted. The id is
// always present, so a message can only concern the size.
std::string sizeError(const std::string& size) {
    return test::decodeError<RawDataDocument>(block("    id: 1\n    size: " + size + "\n"));
}

TEST(RawDataInfoTest, BlockWithIdAndSizeOnlyRoundTrips) {
    // The unit may follow the number directly when read; the writer below puts a space between
    // them.
    const auto doc = test::decodeYaml<RawDataDocument>(block("    id: 2\n    size: 192MB\n"));
    ASSERT_EQ(doc.rawdata.count("iq"), 1u);
    const RawDataInfo& iq = doc.rawdata.at("iq");
    EXPECT_EQ(iq, (RawDataInfo{2, 192}));
    // Fields left at their defaults, here storeImu, info, freq, focus and depth, do not appear in
    // the written block.
    EXPECT_EQ(test::encodeYaml(iq), "id: 2\nsize: 192 MB");

    RawDataInfo withImu = iq;
    withImu.storeImu = true;
    withImu.focus = 30.0;
    // The plain 30.0 is taken as millimetres, and the new keys come out in field order, not in the
    // order they were set.
    EXPECT_EQ(test::encodeYaml(withImu), "id: 2\nsize: 192 MB\nstoreImu: true\nfocus: 30 mm");
}

TEST(RawDataInfoTest, SizeIsAWholeNumberOfMegabytesUpTo512) {
    // Both ends of the range, 0 and 512, are accepted.
    EXPECT_EQ(sizeError("512MB"), "");
    EXPECT_EQ(sizeError("0 MB"), "");
    // The first value past the limit. The message carries one "Node" prefix for each level from
    // the section down to the key.
    EXPECT_EQ(sizeError("513MB"), "Node 'rawdata': Node 'iq': Node 'size': Value 513 for size is "
                                  "greater than max of 512");
    // A bare number is refused, since the unit is part of the value.
    EXPECT_EQ(sizeError("192"),
              "Node 'rawdata': Node 'iq': Node 'size': Could not parse constant value: '192'");
    // A fraction fails to parse; it is not rounded to 1 or 2.
    EXPECT_EQ(sizeError("1.5 MB"),
              "Node 'rawdata': Node 'iq': Node 'size': Could not parse constant value: '1.5 MB'");
    // A negative number gets past parsing and fails later, when it is converted to the field's
    // type, so the message differs from the two above. Only its start is compared.
    EXPECT_THAT(sizeError("-1 MB"),
                ::testing::StartsWith("Node 'rawdata': Node 'iq': Node 'size': Failed to convert"));
}

TEST(RawDataInfoTest, AcquisitionValuesConvertIntoTheirUnits) {
    // Both values use units other than those of their fields: 4500 kHz is kept as 4.5 MHz and 4 cm
    // as 40 mm.
    const auto doc = test::decodeYaml<RawDataDocument>(
        block("    id: 0\n    size: 8 MB\n    freq: 4500 kHz\n    depth: 4 cm\n"));
    const RawDataInfo& iq = doc.rawdata.at("iq");
    EXPECT_DOUBLE_EQ(*iq.freq, 4.5);
    EXPECT_DOUBLE_EQ(*iq.depth, 40.0);
    // Optional keys that were not given stay unset, which is distinct from holding zero.
    EXPECT_FALSE(iq.focus);
    EXPECT_FALSE(iq.info);
    // A number without a unit is not taken to be in MHz.
    EXPECT_THAT(
        test::decodeError<RawDataDocument>(block("    id: 0\n    size: 8 MB\n    freq: 5\n")),
        HasSubstr("Node 'freq': Cannot convert from unitless to MHz"));
}

TEST(RawDataInfoTest, ErrorsNameTheWholeKeyPath) {
    // The innermost key appears twice in the message, once as the end of the path and once in the
    // text of the error itself.
    EXPECT_EQ(test::decodeError<RawDataDocument>(
                  block("    id: 1\n    size: 8 MB\n    info:\n      size: {number of lines: 1, "
                        "sample size: 1 bytes}\n      type: IQ\n")),
              "Node 'rawdata': Node 'iq': Node 'info': Node 'size': Node 'samples per line': "
              "Missing node 'samples per line'");
    // With the inner size complete, the next missing key of info is reported.
    EXPECT_EQ(test::decodeError<RawDataDocument>(
                  block("    id: 1\n    size: 8 MB\n    info: {size: {samples per line: 1, number "
                        "of lines: 1, sample size: 1 bytes}}\n")),
              "Node 'rawdata': Node 'iq': Node 'info': Node 'type': Missing node 'type'");
    EXPECT_EQ(test::decodeError<RawDataDocument>(block("    size: 8 MB\n")),
              "Node 'rawdata': Node 'iq': Node 'id': Missing node 'id'");
    // Keys are case sensitive, so "storeimu" is unexpected although "storeImu" is valid. The tags
    // are listed in field order.
    EXPECT_EQ(test::decodeError<RawDataDocument>(block("    id: 1\n    size: 8 MB\n    storeimu: "
                                                       "true\n")),
              "Node 'rawdata': Node 'iq': Node 'storeimu': Unexpected node, valid tags are: 'id', "
              "'size', 'storeImu', 'info', 'freq', 'focus', 'depth'");
    EXPECT_EQ(test::decodeError<RawDataDocument>("rawdata: [iq]"), "Node 'rawdata': Expected map");
    // A null section reads as an empty map, while the sequence above is an error.
    EXPECT_TRUE(test::decodeYaml<RawDataDocument>("rawdata: ~").rawdata.empty());
}

TEST(RawDataInfoTest, SectionWithInfoRoundTripsInNameOrder) {
    // "iq" stands before "env" here so that the test can see the writer change the order.
    const std::string text = "rawdata:\n"
                             "  iq:\n"
                             "    id: 1\n"
                             "    size: 64 MB\n"
                             "    info:\n"
                             "      size: {samples per line: 512, number of lines: 128, sample "
                             "size: 2 bytes}\n"
                             "      type: IQ\n"
                             "      compression: none\n"
                             "      sampling rate: 40 MHz\n"
                             "      delay samples: 0\n"
                             "  env:\n"
                             "    id: 2\n"
                             "    size: 8 MB\n";
    const auto doc = test::decodeYaml<RawDataDocument>(text);
    ASSERT_TRUE(doc.rawdata.at("iq").info);
    EXPECT_EQ(doc.rawdata.at("iq").info->type, DataType::iq);

    // The blocks come back sorted by name, "env" first, whatever their order in the source, and
    // without a final newline.
    const std::string written = test::encodeYaml(doc);
    EXPECT_EQ(written, "rawdata:\n"
                       "  env:\n"
                       "    id: 2\n"
                       "    size: 8 MB\n"
                       "  iq:\n"
                       "    id: 1\n"
                       "    size: 64 MB\n"
                       "    info:\n"
                       "      size: {samples per line: 512, number of lines: 128, sample size: 2 "
                       "bytes}\n"
                       "      type: IQ\n"
                       "      compression: none\n"
                       "      sampling rate: 40 MHz\n"
                       "      delay samples: 0");
    // The records are compared instead of the texts, because the source and the written text order
    // their blocks differently.
    EXPECT_EQ(test::decodeYaml<RawDataDocument>(written).rawdata, doc.rawdata);
}

TEST(RawDataInfoTest, EquationsAreRangeCheckedWhenEvaluated) {
    // Parsing keeps each equation in a tree beside the record, so no inputs are needed yet.
    const auto producer = meta::makeProducer<RawDataDocument>(
        YAML::Load(block("    id: 1\n    size: '{rawBufferSize} / 4'\n    storeImu: "
                         "'{imuEnabled}'\n    freq: '{txfreq}'\n")));
    const RawDataInfo& read = producer.value.rawdata.at("iq");
    // Until evaluation an equation's field holds a placeholder. The optional freq is already set,
    // to 0.0, which shows that the key was present.
    EXPECT_EQ(read.size, 0u);
    ASSERT_TRUE(read.freq);
    EXPECT_EQ(*read.freq, 0.0);

    // Only the buffer size varies between the evaluations below; a quarter of it becomes the
    // block's size.
    const auto inputs = [](double megabytes) {
        return meta::Inputs{{"rawBufferSize", Quantity(megabytes, UnitType::MB)},
                            {"imuEnabled", true},
                            {"txfreq", Quantity(5000, UnitType::kHz)}};
    };
    // 64 MB / 4 gives 16, and 5000 kHz becomes 5 MHz.
    const RawDataInfo made = producer.produce(inputs(64)).rawdata.at("iq");
    EXPECT_EQ(made.size, 16u);
    EXPECT_TRUE(made.storeImu);
    EXPECT_DOUBLE_EQ(*made.freq, 5.0);

    // 2048 / 4 is exactly the limit of 512, while 2052 / 4 is 513 and fails. The range is
    // therefore checked on the result, not on the input.
    EXPECT_EQ(producer.produce(inputs(2048)).rawdata.at("iq").size, 512u);
    EXPECT_THAT(test::produceError(producer, inputs(2052)),
                ::testing::StartsWith("Value 513 for size is greater than max of 512 when "
                                      "evaluating equation '{rawBufferSize} / 4'"));

    // Given the tree, the writer puts the equations back in place of the placeholders 0, false and
    // 0.0.
    const std::string written = test::encodeYaml(producer.value, producer.tree.get());
    EXPECT_THAT(written, HasSubstr("size: \"{rawBufferSize} / 4\""));
    EXPECT_THAT(written, HasSubstr("storeImu: \"{imuEnabled}\""));
    EXPECT_THAT(written, HasSubstr("freq: \"{txfreq}\""));
}

} // namespace
} // namespace qov::sequence
