// The authored fixtures parse and hold what the table tests and the simulated scanner rely
// on: every processing step kind, the curve sections, repeats, blanks, duplex, fixed focus
// and the display groups of the parameter maps.

#include "SequenceFixtures.h"

#include "core/enums/Names.h"
#include "core/parameter/Groups.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <set>

namespace qov::table::test {
namespace {

TEST(FixturesTest, FullScriptUsesEveryStepKindAndEveryCurveSection) {
    const sequence::Script script = loadScript("script-full.yml");
    // Chains may use the same kind more than once; the set keeps one of each, so its size counts
    // distinct kinds.
    std::set<sequence::ProcessType> kinds;
    for (const auto& [name, chain] : script.imageprocessing) {
        for (const auto& step : chain) {
            kinds.insert(step.type);
        }
    }
    // Comparing with the enum's own value list, not a fixed number, makes this fail when that list
    // gains a kind the script has no step for.
    EXPECT_EQ(kinds.size(), enums::values<sequence::ProcessType>().size());
    EXPECT_FALSE(script.tgc.empty());
    EXPECT_FALSE(script.dtgc.empty());
    EXPECT_FALSE(script.lgc.empty());
    EXPECT_FALSE(script.tgcmax.empty());
    EXPECT_FALSE(script.sasb.empty());
    EXPECT_EQ(script.cfiwfac.size(), 2u);
    // A missing name makes at() throw, which fails the test instead of comparing a default entry.
    EXPECT_EQ(script.apod.at("ones").shape, sequence::ApodizationType::ones);
    EXPECT_EQ(script.apod.at("rect").shape, sequence::ApodizationType::rectangular);
    EXPECT_DOUBLE_EQ(script.setup.vsound, 1540.0);
}

TEST(FixturesTest, FullSequencesCoverRepeatsBlanksDuplexVibroAndFixedFocus) {
    const sequence::Sequences s = loadSequences("sequences-full.yml");
    const sequence::Script script = loadScript("script-full.yml");
    // Script and sequences are loaded from separate files and joined only by name, so renaming a
    // sequence in one breaks the link checked here.
    for (const auto& config : script.imaging) {
        EXPECT_EQ(s.seq.count(config.seq), 1u) << config.seq;
    }
    const auto& b = s.seq.at("b");
    // Fatal on purpose: repeat[0] is read next and must not be indexed in an empty list.
    ASSERT_EQ(b.repeat.size(), 1u);
    EXPECT_EQ(b.repeat[0].times, 8u);
    EXPECT_TRUE(b.events.back().blank);
    EXPECT_EQ(b.lgc, std::string("edges"));
    EXPECT_EQ(b.tgcmax, std::string("steer"));
    // The optional has to be set before the next line dereferences it.
    ASSERT_TRUE(s.seq.at("pw").duplex);
    EXPECT_TRUE(s.seq.at("pw").duplex->enabled);
    ASSERT_TRUE(s.seq.at("ve").vibro);
    EXPECT_EQ(s.seq.at("rf").output, sequence::OutputType::rf);
    const auto& cfi = s.rx.at("cfi");
    EXPECT_EQ(cfi.ftype, sequence::FocusType::fixed);
    EXPECT_EQ(cfi.fixedFocusDepth, 30.0);
    EXPECT_EQ(cfi.focusSwitchDepth, 10.0);
    // Every name a sequence uses exists in the script or the sequences.
    for (const auto& [name, seq] : s.seq) {
        for (const auto& event : seq.events) {
            // count() rather than at() records a missing name together with its sequence and lets
            // the loop go on to the others.
            EXPECT_EQ(s.tx.count(event.tx), 1u) << name;
            EXPECT_EQ(script.tgc.count(event.tgc), 1u) << name;
            for (const auto& mapping : event.rx) {
                // An unknown receive name throws here and ends the test, so it needs no
                // expectation of its own.
                const auto& rx = s.rx.at(mapping.rx);
                EXPECT_EQ(script.apod.count(rx.apod), 1u) << mapping.rx;
                EXPECT_EQ(script.dtgc.count(rx.dtgc), 1u) << mapping.rx;
            }
        }
    }
}

TEST(FixturesTest, ParameterMapsHoldTheColourAndStrainGroups) {
    const auto color = loadParameters("parameters-color.yml");
    ASSERT_TRUE(parameter::readColorMetrics(color));
    EXPECT_EQ(parameter::readColorMetrics(color)->lineDensity, 64u);
    ASSERT_TRUE(parameter::readColorRoi(color));
    EXPECT_EQ(parameter::readColorRoi(color)->endSample, 400u);
    ASSERT_TRUE(parameter::readColorMap(color));
    // ChainTest's envelope case needs both groups in this map to see compounding and biopsy filled
    // in.
    EXPECT_TRUE(parameter::readCompound(color));
    EXPECT_TRUE(parameter::readBiopsyGeometry(color));
    // An absent group reads as empty rather than as an error.
    EXPECT_FALSE(parameter::readStrainMetrics(color));

    const auto strain = loadParameters("parameters-strain.yml");
    ASSERT_TRUE(parameter::readStrainMetrics(strain));
    ASSERT_TRUE(parameter::readStrainRoi(strain));
    EXPECT_EQ(parameter::readStrainRoi(strain)->endLine, 112u);
    ASSERT_TRUE(parameter::readStrainMap(strain));
    EXPECT_DOUBLE_EQ(parameter::readStrainMap(strain)->mapOpacity, 0.6);
    EXPECT_TRUE(parameter::readNeedleMap(strain));
    EXPECT_TRUE(parameter::readVibroMap(strain));
    EXPECT_FALSE(parameter::readColorRoi(strain));
}

} // namespace
} // namespace qov::table::test
