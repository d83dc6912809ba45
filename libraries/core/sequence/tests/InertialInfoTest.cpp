// The inertial unit's section: one required flag, the rest defaulted.

#include "core/sequence/InertialInfo.h"
#include "core/testsupport/YamlRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qov::sequence {
namespace {

using ::testing::StartsWith;

// Wraps the section so that it is read under its key and errors carry the "inertial" prefix.
struct InertialDocument {
    InertialInfo inertial;
};

// The pointer parameter only selects the overload by type. Marking the section required makes a
// document with a bare "inertial:" an error.
auto qovFields(const InertialDocument*) {
    return meta::fields(meta::field("inertial", &InertialDocument::inertial).required());
}

std::string inertialInfoError(const std::string& text) {
    return test::decodeError<InertialDocument>(text);
}

TEST(InertialSection, OnlyEnabledIsRequired) {
    EXPECT_EQ(test::decodeYaml<InertialDocument>("inertial: {enabled: false}").inertial,
              InertialInfo{});
    EXPECT_EQ(inertialInfoError("inertial: {debug: true}"),
              "Node 'inertial': Node 'enabled': Missing node 'enabled'");
    // The misspelt key is not what gets reported, because missing keys are looked for before
    // unexpected ones.
    EXPECT_EQ(inertialInfoError("inertial: {enable: true}"),
              "Node 'inertial': Node 'enabled': Missing node 'enabled'");
    EXPECT_EQ(inertialInfoError("inertial:"), "Node 'inertial': Missing node 'inertial'");

    const auto doc = test::decodeYaml<InertialDocument>(
        "inertial: {enabled: true, rate: 1 s, aodr: '10', godr: '952', modr: '0.625', "
        "mzperf: low, gflipy: yes}");
    // Starting from the defaults and changing just the keys given above shows that the read leaves
    // the other fields alone. The rate of 1 s is held as 1000 ms.
    InertialInfo expected;
    expected.enabled = true;
    expected.rate = 1000;
    expected.aodr = inertial::AOdr::v10;
    expected.godr = inertial::GOdr::v952;
    expected.modr = inertial::MOdr::v0_625;
    expected.mzperf = inertial::MPerf::low;
    expected.gflipy = true;
    EXPECT_EQ(doc.inertial, expected);

    EXPECT_THAT(inertialInfoError("inertial: {enabled: true, godr: '10'}"),
                StartsWith("Node 'inertial': Node 'godr': Unrecognized GOdr: '10'"));
    EXPECT_EQ(inertialInfoError("inertial: {enabled: true, rate: 10}"),
              "Node 'inertial': Node 'rate': Could not parse constant value: '10'");
    // The section is encoded without its wrapper here, so there is no "inertial:" line. Keys
    // follow field order, which puts gflipy ahead of modr although it was given last.
    EXPECT_EQ(test::encodeYaml(doc.inertial),
              "enabled: true\nrate: 1000 ms\naodr: 10\ngodr: 952\ngflipy: true\nmodr: 0.625\n"
              "mzperf: low");
    EXPECT_EQ(test::encodeYaml(InertialInfo{}), "enabled: false");
}

TEST(InertialSection, EnabledFollowsItsParameter) {
    const auto producer =
        meta::makeProducer<InertialDocument>(YAML::Load("inertial: {enabled: '{imuEnabled}'}"));
    // The flag stays false until the parameter is supplied. That equals the default, but a
    // required key is written regardless, here with its equation.
    EXPECT_FALSE(producer.value.inertial.enabled);
    EXPECT_TRUE(producer.produce({{"imuEnabled", true}}).inertial.enabled);
    EXPECT_EQ(test::encodeYaml(producer.value, producer.tree.get()),
              "inertial:\n  enabled: \"{imuEnabled}\"");
}

} // namespace
} // namespace qov::sequence
