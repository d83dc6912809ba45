// The whole fixture script seen from its processing sections (27 to 47): every one of them
// with its equations parses, writes and parses back to the same script and the same texts.

#include "ScriptFixture.h"

#include "core/meta/Codec.h"
#include "core/sequence/Script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>
#include <utility>
#include <vector>

namespace qov::sequence::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Pair;

/// Every equation of a tree with the path that leads to it (indices and keys).
void collectEquations(const meta::FetchNode& node, const std::string& path,
                      std::vector<std::pair<std::string, std::string>>& out) {
    // A node is recorded before its children, so the list has a fixed depth-first order and two
    // lists can be compared directly.
    if (const std::string* text = node.equationText()) {
        out.emplace_back(path, *text);
    }
    for (const auto& child : node.children) {
        // Indices stay bare and keys are quoted, which keeps index 1 and key '1' apart in the
        // path.
        const std::string step =
            child->index ? std::to_string(*child->index) : "'" + child->key + "'";
        collectEquations(*child, path + "/" + step, out);
    }
}

std::vector<std::pair<std::string, std::string>> equationsOf(const ScriptProducer& producer) {
    std::vector<std::pair<std::string, std::string>> out;
    collectEquations(*producer.tree, "", out);
    return out;
}

// Passing the tree makes the encoder write the equations; the value alone holds placeholders for
// those fields.
std::string written(const ScriptProducer& producer) {
    YAML::Node node;
    encodeScript(producer.value, node, producer.tree.get());
    YAML::Emitter out;
    out << node;
    return out.c_str();
}

// Parses the fixture, writes it and parses the result. Value, equations and second text must match
// the first round, because an equation lost on writing could go unnoticed in the values alone.
TEST(ProcessingSections, FixtureScriptRoundTripsWithEveryEquation) {
    const auto first = parseScript(fullScriptText());
    const std::string text = written(first);
    const auto second = parseScript(text);
    EXPECT_EQ(second.value, first.value);
    EXPECT_EQ(equationsOf(second), equationsOf(first));
    EXPECT_EQ(written(second), text);

    const YAML::Node source = YAML::Load(fullScriptText());
    const YAML::Node again = YAML::Load(text);
    const auto& names = meta::fieldNames<Script>();
    // The sizes compare the entries directly under each section, not the keys inside a block,
    // since defaulted keys may be dropped on writing.
    for (std::size_t i = 27; i < names.size(); ++i) {
        ASSERT_TRUE(source[names[i]]) << names[i] << " is missing from the fixture";
        ASSERT_TRUE(again[names[i]]) << names[i] << " was not written";
        EXPECT_EQ(again[names[i]].size(), source[names[i]].size()) << names[i];
    }

    // Equations on defaulted fields come back too.
    const auto equations = equationsOf(first);
    // A path reads as section index, map key, then field index: /31/'pw'/0 is field 0 of entry pw
    // in section 31.
    EXPECT_THAT(equations, Contains(Pair("/31/'pw'/0", "{pwFft}")));
    EXPECT_THAT(equations,
                Contains(Pair("/40/'1'/0", "{testStimulus} ? 100% : {match_confidence}")));
    EXPECT_THAT(equations, Contains(Pair("/43/'1'/1", "{pluginIo}")));
    // Here the entry b is a list, so the path has an extra step: element 1, then field 2.
    EXPECT_THAT(equations, Contains(Pair("/45/'b'/1/2", "{rawDataEnabled} && !{rfModeEnabled}")));
    // No quoted step appears because this section has no map key between it and its field.
    EXPECT_THAT(equations, Contains(Pair("/47/0", "{imuEnabled}")));

    // Both producers get the same inputs and must give equal scripts, which shows that the
    // rewritten equations also evaluate alike. The checks that follow sample the sections of that
    // result.
    const Script made = first.produce(fullScriptInputs());
    EXPECT_EQ(second.produce(fullScriptInputs()), made);
    EXPECT_EQ(made.cfilf.at("cfi").ensemble, 12);
    EXPECT_EQ(made.cfiwfac.at("cfi"), (CfiWfAcInfo{12, 4, 200, 4000, 14, false}));
    EXPECT_EQ(made.cfiproc.at("cfi").output, CfiType::velocity);
    EXPECT_EQ(made.pwwf.at("pw").prf, 2000);
    EXPECT_EQ(made.pwfft.at("pw"), (PwFftInfo{128, 35, 20}));
    EXPECT_EQ(made.needle.at("35").minStillTime, 2000u);
    EXPECT_EQ(made.vibro.at("ve").prf, 2);
    EXPECT_EQ(made.vibro.at("ve").shakeFreq, 60);
    EXPECT_EQ(made.strain.at("1").noiseFloor, 15);
    EXPECT_EQ(made.spatialfilter.at("cfi").datatype, SpatialDataType::velocity);
    EXPECT_EQ(made.imagebuffer.at("1").size, 32);
    EXPECT_EQ(made.inject.at("1"), (InjectInfo{10, 100}));
    EXPECT_EQ(made.match.at("1"), (MatchInfo{0, 95, 30}));
    EXPECT_EQ(made.elements.at("1").consecutive, 2);
    EXPECT_EQ(made.noise.at("cfi"), NoiseInfo{});
    EXPECT_EQ(made.plugin.at("1").iotype, IoType::iq16env8);
    EXPECT_EQ(std::string(made.plugin.at("1").name), "speckle");
    EXPECT_EQ(made.stream.at("ve"), (SendStreamInfo{false, 20, 0}));
    EXPECT_TRUE(made.imageprocessing.at("b").at(1).enabled);
    EXPECT_FALSE(made.imageprocessing.at("b").at(4).enabled);
    // An empty list keeps its key after producing, so at() finds it instead of throwing.
    EXPECT_TRUE(made.imageprocessing.at("empty").empty());
    EXPECT_THAT(made.imaging,
                ElementsAre(ImageConfig{"center", "b", true}, ImageConfig{"regular", "cfi", true},
                            ImageConfig{"pw", "pw", false}));
    EXPECT_FALSE(made.inertial.enabled);
}

} // namespace
} // namespace qov::sequence::test
