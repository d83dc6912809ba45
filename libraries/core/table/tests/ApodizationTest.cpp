/*
 * Checks the apodization table by building it from small maps of names to shapes and comparing the
 * stored curves with weights worked out by hand, where 128 is full weight. The cases cover
 * rounding, the limits on the weight count, curve order, clearing of unused curves and the state
 * left by a failed build. Each test makes its own tables, so none depends on another.
 */
#include "core/table/Apodization.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qov::table {
namespace {

using qov::test::errorOf;
using sequence::ApodizationInfo;
using sequence::ApodizationSection;
using sequence::ApodizationType;

// Copies out one curve; the curves lie back to back, 512 samples each, so index 1 covers entries
// 512 to 1023.
std::vector<std::int16_t> curve(const Apodization& table, int index) {
    const auto& v = table.entries();
    return {v.begin() + 512 * index, v.begin() + 512 * (index + 1)};
}

// Extends the rising part to a full curve by repeating `tail`, so the expectations only spell out
// the samples that differ.
std::vector<std::int16_t> withTail(std::vector<std::int16_t> head, std::int16_t tail) {
    head.resize(512, tail);
    return head;
}

TEST(Apodization, OneMillimetreHalfWindows) {
    // size 0.1 cm: n = round(0.1 / 0.0064) = round(15.625) = 16 weights, angle pi i / 15 = 12° i.
    // cos(12° i), i = 0..15: 1, .978148, .913545, .809017, .669131, .5, .309017, .104528 and
    // their negatives in reverse order.
    Apodization table;
    const auto indices = table.build(
        {{"a", {ApodizationType::hamming, 0.1}}, {"b", {ApodizationType::hanning, 0.1}}});
    EXPECT_EQ(indices, (std::map<std::string, std::int32_t>{{"a", 0}, {"b", 1}}));

    // hamming 128 (0.54 - 0.46 c): i=1 128 × .090052 = 11.53 -> 12; i=2 × .119769 = 15.33 -> 15;
    // i=3 × .167852 = 21.48 -> 21; i=4 × .232200 = 29.72 -> 30; i=5 × .31 = 39.68 -> 40;
    // i=6 × .397852 = 50.93 -> 51; i=7 × .491917 = 62.97 -> 63; i=8 × .588083 = 75.27 -> 75;
    // i=9 × .682148 = 87.31 -> 87; i=10 × .77 = 98.56 -> 99; i=11 × .8478 = 108.52 -> 109;
    // i=12 × .912148 = 116.75 -> 117; i=13 × .960231 = 122.91 -> 123;
    // i=14 × .989948 = 126.71 -> 127; i=15 × 1 = 128; sample 0 forced to 0; 128 to the end.
    EXPECT_EQ(curve(table, 0),
              withTail({0, 12, 15, 21, 30, 40, 51, 63, 75, 87, 99, 109, 117, 123, 127, 128}, 128));
    // hanning 128 (0.5 - 0.5 c): i=1 × .010926 = 1.40 -> 1; i=2 × .043227 = 5.53 -> 6;
    // i=3 × .095491 = 12.22 -> 12; i=4 × .165435 = 21.18 -> 21; i=5 × .25 = 32;
    // i=6 × .345492 = 44.22 -> 44; i=7 × .447736 = 57.31 -> 57; i=8 × .552264 = 70.69 -> 71;
    // i=9 × .654508 = 83.78 -> 84; i=10 × .75 = 96; i=11 × .834565 = 106.82 -> 107;
    // i=12 × .904509 = 115.78 -> 116; i=13 × .956773 = 122.47 -> 122;
    // i=14 × .989074 = 126.60 -> 127; i=15 -> 128.
    EXPECT_EQ(curve(table, 1),
              withTail({0, 1, 6, 12, 21, 32, 44, 57, 71, 84, 96, 107, 116, 122, 127, 128}, 128));
    // Only two shapes were given, so the two remaining curves must read as zeros.
    EXPECT_EQ(curve(table, 2), std::vector<std::int16_t>(512, 0));
    EXPECT_EQ(curve(table, 3), std::vector<std::int16_t>(512, 0));
}

TEST(Apodization, FlatShapesDifferOnlyInTheFirstSample) {
    Apodization table;
    table.build({{"1ones", {ApodizationType::ones, 1.0}},
                 {"2rect", {ApodizationType::rectangular, 1.0}},
                 {"3zero", {ApodizationType::zero, 1.0}}});
    // "ones" keeps full weight at sample 0, while "rectangular" has that sample forced to 0 and
    // matches from sample 1 on.
    EXPECT_EQ(curve(table, 0), std::vector<std::int16_t>(512, 128));
    EXPECT_EQ(curve(table, 1), withTail({0}, 128));
    EXPECT_EQ(curve(table, 2), std::vector<std::int16_t>(512, 0));
}

TEST(Apodization, WeightCountIsClampedToTwoAndFiveHundredTwelve) {
    Apodization table;
    // 0.01 cm: round(1.5625) = 2 weights: w(0) forced 0, w(1) = 1.
    // 100 cm: 15625 weights clamp to 512: triangular i / 511, so sample 1 is 128 / 511 = 0.25 -> 0
    // and sample 256 is 128 × 256 / 511 = 64.13 -> 64, sample 511 is 128.
    table.build({{"a", {ApodizationType::hamming, 0.01}},
                 {"b", {ApodizationType::triangular, 0.01}},
                 {"c", {ApodizationType::triangular, 100.0}}});
    // With two weights the slope has no inner samples, so hamming and triangular give the same
    // curve: 0, then 128 to the end.
    EXPECT_EQ(curve(table, 0), withTail({0}, 128));
    EXPECT_EQ(curve(table, 1), withTail({0}, 128));
    const auto wide = curve(table, 2);
    EXPECT_EQ(wide[1], 0);
    // Together with sample 1, where 0.25 gives 0, this shows rounding to the nearest integer
    // rather than truncation.
    EXPECT_EQ(wide[3], 1); // 128 × 3 / 511 = 0.75 -> 1
    EXPECT_EQ(wide[256], 64);
    EXPECT_EQ(wide[510], 128); // 127.75 -> 128
    EXPECT_EQ(wide[511], 128);
    // Covers the samples between the spot checks: a dip anywhere in the slope would fail here.
    EXPECT_TRUE(std::is_sorted(wide.begin(), wide.end()));
}

TEST(Apodization, CurvesFollowByteWiseNameOrderAndEmptyMapClearsAll) {
    Apodization table;
    const auto indices =
        table.build({{"2", {ApodizationType::ones, 1.0}}, {"10", {ApodizationType::zero, 1.0}}});
    // Names compare as text, not as numbers: '1' sorts before '2', so "10" takes curve 0 although
    // "2" is listed first.
    EXPECT_EQ(indices, (std::map<std::string, std::int32_t>{{"10", 0}, {"2", 1}}));
    EXPECT_EQ(curve(table, 0), std::vector<std::int16_t>(512, 0));
    EXPECT_EQ(curve(table, 1), std::vector<std::int16_t>(512, 128));

    EXPECT_TRUE(table.build({}).empty());
    // All four curves of 512 samples are zero again, including the one that held 128 before.
    EXPECT_EQ(table.entries(), std::vector<std::int16_t>(2048, 0));
}

TEST(Apodization, SameInputsGiveSameBytesWhateverCameBefore) {
    const ApodizationSection apod{{"x", {ApodizationType::hanning, 0.5}}};
    Apodization fresh;
    fresh.build(apod);
    Apodization reused;
    // Fills all four curves with non-zero weights first, so anything the second, single-shape
    // build failed to overwrite would show up in the byte comparison.
    reused.build({{"a", {ApodizationType::ones, 2.0}},
                  {"b", {ApodizationType::ones, 2.0}},
                  {"c", {ApodizationType::ones, 2.0}},
                  {"d", {ApodizationType::ones, 2.0}}});
    reused.build(apod);
    ASSERT_EQ(fresh.size(), reused.size());
    EXPECT_EQ(std::memcmp(fresh.data(), reused.data(), fresh.size()), 0);
}

TEST(Apodization, Errors) {
    const ApodizationInfo ones{ApodizationType::ones, 1.0};
    struct Case {
        ApodizationSection apod;
        const char* message;
    };
    // The first case has one shape more than the table can hold. The casts make kinds that the
    // table does not know, one above and one below the accepted values, and the message must quote
    // the raw number.
    const Case cases[] = {
        {{{"a", ones}, {"b", ones}, {"c", ones}, {"d", ones}, {"e", ones}},
         "Table error: 5 apodizations are used when only 4 will fit"},
        {{{"a", {static_cast<ApodizationType>(6), 1.0}}}, "Unknown apodization window type 6"},
        {{{"a", {static_cast<ApodizationType>(-1), 1.0}}}, "Unknown apodization window type -1"},
    };
    for (const Case& c : cases) {
        // A new table for each case keeps one failure from influencing the next.
        Apodization table;
        EXPECT_EQ(errorOf([&] { table.build(c.apod); }), c.message);
    }
}

TEST(Apodization, ABadShapeKeepsTheCurvesBeforeItAndTheOlderRest) {
    Apodization table;
    // The starting values are chosen to tell the curves apart after the failure: "a" begins at 0
    // and is then asked to become 128.
    table.build({{"a", {ApodizationType::zero, 1.0}},
                 {"b", {ApodizationType::ones, 1.0}},
                 {"c", {ApodizationType::ones, 1.0}}});
    EXPECT_ANY_THROW(table.build(
        {{"a", {ApodizationType::ones, 1.0}}, {"b", {static_cast<ApodizationType>(9), 1.0}}}));
    // Curve 0 changed from 0 to 128, so it was written before the bad shape threw. Curve 1 keeps
    // its old 128, and curve 2 was not cleared although the second map has no third entry.
    EXPECT_EQ(curve(table, 0), std::vector<std::int16_t>(512, 128));
    EXPECT_EQ(curve(table, 1), std::vector<std::int16_t>(512, 128));
    EXPECT_EQ(curve(table, 2), std::vector<std::int16_t>(512, 128));
}

} // namespace
} // namespace qov::table
