// The inertial unit's section: texts, enum names and written form.

#include "core/sequence/InertialInfo.h"
#include "core/testsupport/YamlRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::sequence::inertialtest {

struct Document {
    InertialInfo inertial;
};

inline auto qovFields(const Document*) {
    return meta::fields(meta::field("inertial", &Document::inertial).required());
}

namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// The keys are appended right after "enabled: true", so a non-empty argument has to begin with a
// comma.
InertialInfo read(const std::string& keys) {
    return qov::test::decodeYaml<Document>("inertial: {enabled: true" + keys + "}").inertial;
}

std::string inertialSectionError(const std::string& text) {
    return qov::test::decodeError<Document>(text);
}

TEST(InertialSectionTexts, AbsenceNamesAndUnits) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A list in place of the map is reported as lacking "enabled". The rate is held as whole
    // milliseconds, and its failures come from different stages: "1.5 ms" and the spelled-out
    // "milliseconds" do not parse, "20 Hz" parses but has the wrong kind of unit, and "-1 ms" has
    // the right unit but does not fit an unsigned field.
    const std::vector<Case> cases = {
        {"inertial: {enabled: ~}", "Node 'inertial': Node 'enabled': Missing node 'enabled'"},
        {"inertial: [enabled]", "Node 'inertial': Node 'enabled': Missing node 'enabled'"},
        {"inertial: {enabled: '{imuEnabled}'}",
         "Node 'inertial': Node 'enabled': Equation '{imuEnabled}' cannot be added to a null "
         "list of equations."},
        {"inertial: {enabled: true, debug: maybe}",
         "Node 'inertial': Node 'debug': Cannot parse 'maybe' as equation or boolean"},
        {"inertial: {enabled: true, rate: 1.5 ms}",
         "Node 'inertial': Node 'rate': Could not parse constant value: '1.5 ms'"},
        {"inertial: {enabled: true, rate: 20 milliseconds}",
         "Node 'inertial': Node 'rate': Could not parse constant value: '20 milliseconds'"},
        {"inertial: {enabled: true, rate: 20 Hz}",
         "Node 'inertial': Node 'rate': Cannot convert from Hz to ms"},
        {"inertial: {enabled: true, rate: -1 ms}",
         "Node 'inertial': Node 'rate': Failed to convert -1 to uint32: bad numeric conversion: "
         "negative overflow"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inertialSectionError(c.text), c.error) << c.text;
    }
    // The key differs from "aodr" by case alone. Both ends of the tag list are checked and the
    // middle is left open, so a field added there does not break this test.
    const std::string unexpected = inertialSectionError("inertial: {enabled: true, AODR: '119'}");
    EXPECT_THAT(unexpected, StartsWith("Node 'inertial': Node 'AODR': Unexpected node, valid tags "
                                       "are: 'enabled', 'debug', 'applyBias', 'rate', 'aodr', "));
    EXPECT_THAT(unexpected, EndsWith("'mxyperf', 'mzperf', 'mlowpower', 'mtempcomp'"));

    // A null value gives the field its default, which is not the same for both flags: debug falls
    // back to false and applyBias to true.
    EXPECT_FALSE(read(", debug: ~").debug);
    EXPECT_TRUE(read(", applyBias: ~").applyBias);
    EXPECT_EQ(read(", rate: 10ms").rate, 10u);
    EXPECT_EQ(read(", rate: 10 ms").rate, 10u);

    // Names that look like numbers are texts, and the two rate tables differ.
    EXPECT_EQ(read(", aodr: '10'").aodr, inertial::AOdr::v10);
    // The cast checks the enumerator's stored number: the name '15' stands for value 1, so name
    // and number must not be confused.
    EXPECT_EQ(static_cast<int>(read(", godr: '15'").godr), 1);
    EXPECT_THAT(inertialSectionError("inertial: {enabled: true, godr: '10'}"),
                StartsWith("Node 'inertial': Node 'godr': Unrecognized GOdr: '10'; valid values "
                           "are: "));
    EXPECT_THAT(inertialSectionError("inertial: {enabled: true, aodr: '15'}"),
                StartsWith("Node 'inertial': Node 'aodr': Unrecognized AOdr: '15'; valid values "
                           "are: "));
    // Names are compared by spelling, not by numeric value, so 119.0 does not match the name 119.
    EXPECT_THAT(inertialSectionError("inertial: {enabled: true, aodr: 119.0}"),
                StartsWith("Node 'inertial': Node 'aodr': Unrecognized AOdr: '119.0'"));
    EXPECT_THAT(inertialSectionError("inertial: {enabled: true, mxyperf: Ultra}"),
                StartsWith("Node 'inertial': Node 'mxyperf': Unrecognized MPerf: 'Ultra'"));
}

TEST(InertialSectionTexts, WrittenInIndexOrderWithoutDefaults) {
    // The keys are given out of order on purpose. Of these, mzperf is the one missing from the
    // output, because ultra is its default; "aenx: false" is written, so that flag defaults to
    // true.
    const InertialInfo info = read(", mtempcomp: true, gscale: 2000, modr: 0.625, rate: 1 s, "
                                   "mzperf: ultra, aenx: false, ghpf: medium2");
    EXPECT_EQ(qov::test::encodeYaml(info), "enabled: true\nrate: 1000 ms\naenx: false\n"
                                           "gscale: 2000\nghpf: medium2\nmodr: 0.625\n"
                                           "mtempcomp: true");
    Document doc{info};
    EXPECT_EQ(qov::test::decodeYaml<Document>(qov::test::encodeYaml(doc)).inertial, info);
    // Changing a single flag, the last in field order, must make the records differ. Otherwise the
    // round-trip comparison above could pass with a lost field.
    InertialInfo other = info;
    other.mtempcomp = false;
    EXPECT_NE(other, info);
    // Both values given here equal their defaults, so nothing but the required key remains.
    EXPECT_EQ(qov::test::encodeYaml(read(", rate: 10 ms, mxyperf: ultra")), "enabled: true");
}

TEST(InertialSectionTexts, EquationsAreKeptAndTakeNamesOnly) {
    const auto producer = meta::makeProducer<Document>(
        YAML::Load("inertial: {enabled: '{imuEnabled}', aodr: '{odr}'}"));
    // While its equation is pending, the enum holds the default v119, which by value alone would
    // not be written.
    EXPECT_EQ(producer.value.inertial.aodr, inertial::AOdr::v119);
    // The first index selects the section and the second its first field, "enabled".
    EXPECT_EQ(producer.tree->childByIndex(0)->childByIndex(0)->equationText() != nullptr, true);
    // The "aodr" equation is written back although the field holds its default.
    EXPECT_EQ(qov::test::encodeYaml(producer.value, producer.tree.get()),
              "inertial:\n  enabled: \"{imuEnabled}\"\n  aodr: \"{odr}\"");
    // The result has to be text that names an entry, just as in the document. The quantity 952
    // below is refused and not turned into the name "952".
    EXPECT_EQ(producer.produce({{"imuEnabled", true}, {"odr", std::string("952")}}).inertial.aodr,
              inertial::AOdr::v952);
    EXPECT_THAT(qov::test::produceError(producer, {{"imuEnabled", true}, {"odr", Quantity(952)}}),
                StartsWith("Attempt to retrieve parameter 'equation' as type string when type is "
                           "quantity when evaluating equation '{odr}'"));
}

} // namespace
} // namespace qov::sequence::inertialtest
