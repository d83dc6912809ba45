/*
 * Checks how blocks under "enhance" and "cfienhance" are read, written back and evaluated. The
 * table tests wrap one YAML block in a document with oneBlock and compare the error from
 * bModeReadError, or the text from rewrittenBlock, with an exact string. The other tests keep what
 * readDocument returns: the read value together with a tree that holds the equations. That tree is
 * needed to write an equation back as text and to evaluate it with inputs.
 */
#include "core/sequence/tests/BModeDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <string>

namespace qov::sequence::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Limits are inclusive: iterations 2 passes and 3 fails. The two contrast rows that end in "int16"
// fail in parsing, ahead of the range check: 12.5 is not an integer and 40000 is above the int16
// maximum of 32767.
TEST(EnhanceInfoTest, BoundsUnitsAndTypes) {
    const struct {
        std::string block;
        std::string error;
    } cases[] = {
        {"{weight: 100%, scale: 0 %, signScale: 100%, velocity: 100 %}", ""},
        {"{weight: 101%}", "Node 'weight': Value 101 for weight is greater than max of 100"},
        {"{weight: 85}", "Node 'weight': Could not parse constant value: '85'"},
        {"{scalev: 101%}", "Node 'scalev': Value 101 for scalev is greater than max of 100"},
        {"{velocity: 101%}", "Node 'velocity': Value 101 for velocity is greater than max of 100"},
        {"{filterin: 24, filterout: 24, signFilter: 24, kernel: 10}", ""},
        {"{filterin: 25}", "Node 'filterin': Value 25 for filterin is greater than max of 24"},
        {"{signFilter: 25}",
         "Node 'signFilter': Value 25 for signFilter is greater than max of 24"},
        {"{kernel: 11}", "Node 'kernel': Value 11 for kernel is greater than max of 10"},
        {"{iterations: 1}", ""},
        {"{iterations: 2}", ""},
        {"{iterations: 0}", "Node 'iterations': Value 0 for iterations is less than min of 1"},
        {"{iterations: 3}", "Node 'iterations': Value 3 for iterations is greater than max of 2"},
        {"{contrast: -500, brightness: 500}", ""},
        {"{contrast: -501}", "Node 'contrast': Value -501 for contrast is less than min of -500"},
        {"{brightness: 501}",
         "Node 'brightness': Value 501 for brightness is greater than max of 500"},
        {"{contrast: 12.5}", "Node 'contrast': Cannot parse '12.5' as equation or int16"},
        {"{contrast: '40000'}", "Node 'contrast': Cannot parse '40000' as equation or int16"},
        {"{gamma: -2.5, tmax: 0, enabled: false}", ""},
        // A plain value beside equations is still checked while reading.
        {"{weight: '{smoothWeight}', scale: '{smoothScale}', iterations: 3}",
         "Node 'iterations': Value 3 for iterations is greater than max of 2"},
        // The fields are read before the key check.
        {"{kernel: 11, sharpness: 1}",
         "Node 'kernel': Value 11 for kernel is greater than max of 10"},
        {"{sharpness: 1}",
         "Node 'sharpness': Unexpected node, valid tags are: 'enabled', 'weight', 'scale', "
         "'scalev', 'filterin', 'filterout', 'contrast', 'brightness', 'gamma', 'iterations', "
         "'speckleSize', 'anisSmoothGain', 'isoSmoothGain', 'edgeContinuity', 'edgeDiffusion', "
         "'edgeGain', 'negEdgeSaturation', 'negEdgeFactor', 'posEdgeSaturation', "
         "'posEdgeFactor', 'tmax', 'kernel', 'cfitype', 'signScale', 'signFilter', 'velocity'"},
    };
    for (const char* section : {"enhance", "cfienhance"}) {
        for (const auto& c : cases) {
            // The outer path is added here so that one row serves both sections: a row starting
            // with "Node 'kernel'" is expected as "Node 'enhance': Node '1': Node 'kernel'" in the
            // first pass.
            const std::string prefix = std::string("Node '") + section + "': Node '1': ";
            EXPECT_EQ(bModeReadError(oneBlock(section, c.block)),
                      c.error.empty() ? "" : prefix + c.error)
                << section << " " << c.block;
        }
    }
    EXPECT_EQ(bModeReadError("cfienhance: 3"), "Node 'cfienhance': Expected map");
}

// A block that spells out weight 50 %, kernel 2 and so on comes back as {}, which pins those
// defaults; -0.0 is dropped too because it compares equal to 0. NaN is unequal to every number, so
// gamma: .nan is written. In the last row signScale 50 % is dropped as a default, and the
// remaining keys come out in the order of the tag list, not in the order given.
TEST(EnhanceInfoTest, OnlyFieldsThatDifferFromTheirDefaultsAreWritten) {
    const struct {
        std::string block;
        std::string written;
    } cases[] = {
        {"{}", "{}"},
        {"", "{}"},
        {"{weight: 50%, iterations: 1, kernel: 2, cfitype: velocity, gamma: 1.0, tmax: 28.23, "
         "isoSmoothGain: -0.0}",
         "{}"},
        {"{weight: 100%}", "weight: 100 %"},
        {"{iterations: 2}", "iterations: 2"},
        {"{contrast: -20}", "contrast: -20"},
        {"{kernel: 0}", "kernel: 0"},
        {"{enabled: false}", "enabled: false"},
        {"{edgeContinuity: 0.8}", "edgeContinuity: 0.80000000000000004"},
        {"{gamma: .nan}", "gamma: .nan"},
        {"{cfitype: power}", "cfitype: power"},
        {"{scalev: 0%}", "scalev: 0 %"},
        {"{signScale: 50%, signFilter: 8, velocity: 10%, cfitype: '{cfiMode}'}",
         "cfitype: \"{cfiMode}\"\nsignFilter: 8\nvelocity: 10 %"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewrittenBlock("enhance", c.block), c.written) << c.block;
    }
}

TEST(EnhanceInfoTest, ScalevIsEmptyUntilGivenAndItsEquationSitsOnTheValue) {
    // An absent scalev and a scalev of 0 % are different states: the first leaves the optional
    // empty, the second engages it with 0. This is why 0 % is written and not dropped as a
    // default.
    EXPECT_FALSE(readDocument(oneBlock("enhance", "{}")).value.enhance.at("1").scalev);
    EXPECT_EQ(readDocument(oneBlock("enhance", "{scalev: 0%}")).value.enhance.at("1").scalev,
              boost::optional<std::uint8_t>(0));

    // The equation engages the optional with 0 until it is evaluated, so the value alone cannot be
    // told from a given 0 %; the tree makes the difference.
    const auto producer = readDocument(oneBlock("enhance", "{scalev: '{smoothScaleV}'}"));
    EXPECT_EQ(producer.value.enhance.at("1").scalev, boost::optional<std::uint8_t>(0));
    // Index 3 is scalev, counted from 0 in tag order: enabled, weight, scale, scalev. A field
    // inserted ahead of it would shift the number. The equation hangs on the child below the
    // optional's own node, hence the further childByIndex(0).
    const meta::FetchNode* field = producer.tree->childByIndex(1)->childByKey("1")->childByIndex(3);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->childByIndex(0), nullptr);
    EXPECT_EQ(*field->childByIndex(0)->equationText(), "{smoothScaleV}");
    EXPECT_EQ(emitted(writeDocument(producer.value, producer.tree.get())["enhance"]["1"]),
              "scalev: \"{smoothScaleV}\"");

    // Evaluation engages the optional even in a copy whose scalev was emptied.
    BModeDocument emptied = producer.value;
    emptied.enhance.at("1").scalev = boost::none;
    // The target is passed in, so the tree can fill a copy of the document it was read with; the
    // input of 70 % arrives as 70.
    producer.tree->evaluate(&emptied, {{"smoothScaleV", Quantity(70, UnitType::percent)}});
    EXPECT_EQ(emptied.enhance.at("1").scalev, boost::optional<std::uint8_t>(70));
    EXPECT_THAT(evaluationError(producer, {{"smoothScaleV", Quantity(120, UnitType::percent)}}),
                StartsWith("Value 120 for scalev is greater than max of 100 when evaluating "
                           "equation '{smoothScaleV}'"));
}

TEST(EnhanceInfoTest, CfiTypeIsANameOrAnEquationThatYieldsOne) {
    EXPECT_EQ(
        readDocument(oneBlock("cfienhance", "{cfitype: power}")).value.cfienhance.at("1").cfitype,
        CfiType::power);
    const auto producer = readDocument(oneBlock("cfienhance", "{cfitype: '{cfiMode}'}"));
    // Until evaluation the field holds velocity, the default, whatever name the equation will
    // yield.
    EXPECT_EQ(producer.value.cfienhance.at("1").cfitype, CfiType::velocity);
    EXPECT_EQ(producer.produce({{"cfiMode", std::string("variance")}}).cfienhance.at("1").cfitype,
              CfiType::variance);
    EXPECT_THAT(evaluationError(producer, {{"cfiMode", std::string("speed")}}),
                HasSubstr("Unrecognized CfiType: 'speed'"));
    // A number is no name; the names are listed in the name table's own order.
    const std::string error = bModeReadError(oneBlock("cfienhance", "{cfitype: 1}"));
    EXPECT_THAT(error, StartsWith("Node 'cfienhance': Node '1': Node 'cfitype': Unrecognized "
                                  "CfiType: '1'; valid values are: '"));
    for (const char* name : {"'velocity'", "'power'", "'variance'", "'clutter'"}) {
        EXPECT_THAT(error, HasSubstr(name));
    }
    // The block under "cfienhance" leaves "enhance" empty.
    EXPECT_TRUE(producer.value.enhance.empty());
}

TEST(EnhanceInfoTest, ContrastEquationIsCheckedAsInt16WhenEvaluated) {
    const auto producer = readDocument(oneBlock("enhance", "{contrast: '{c}', iterations: 2}"));
    EXPECT_EQ(producer.produce({{"c", Quantity(-500)}}).enhance.at("1").contrast, -500);
    // 501 fits int16 and fails on the range, whereas 40000 fails earlier, in the conversion to
    // int16, so its message names the type and not the limit.
    EXPECT_THAT(evaluationError(producer, {{"c", Quantity(501)}}),
                StartsWith("Value 501 for contrast is greater than max of 500 when evaluating"));
    EXPECT_THAT(evaluationError(producer, {{"c", Quantity(40000)}}),
                StartsWith("Failed to convert 40000 to int16"));
}

} // namespace
} // namespace qov::sequence::test
