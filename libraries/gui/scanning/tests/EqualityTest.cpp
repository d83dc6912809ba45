/*
 * Checks that comparing records takes each member into account, using the mutation walk for whole
 * records and hand-made values for special cases: bytes behind a string's end, map order, NaN,
 * signed zero and heap use.
 */
#include "core/parameter/Map.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/PluginInfo.h"
#include "core/sequence/Script.h"
#include "core/testsupport/AllocationCounter.h"
#include "gui/scanning/tests/Mutations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qov {
namespace {

using test::expectEveryMemberCounts;

// The walks of the script (ScriptEqualityTest.cpp) and of the sequences and blocks
// (SequencesEqualityTest.cpp) are compiled in units of their own: they are the largest.
TEST(RecordEquality, EveryMemberOfTheProbeAndTheUserControlsTakesPart) {
    // The number is a lower bound on the changes tried, so a walk that visits next to nothing
    // cannot pass.
    expectEveryMemberCounts<Probe>(25);
    expectEveryMemberCounts<UserControlsCalc>(6);
}

TEST(RecordEquality, PluginNamesCompareEveryByte) {
    sequence::PluginInfo a{};
    std::strcpy(a.name, "ab");
    sequence::PluginInfo b = a;
    EXPECT_EQ(a, b);
    // The text ends at index 2, so a string comparison would still find the two names equal.
    b.name[5] = 'z';
    EXPECT_NE(a, b) << "bytes after the terminating zero count";
}

TEST(RecordEquality, ParameterMapsAndTextsCompareExactly) {
    parameter::Map a{{"a", "1"}, {"b", "2"}};
    parameter::Map b;
    b["b"] = "2";
    b["a"] = "1";
    EXPECT_EQ(a, b);
    b["a"] = "1 ";
    EXPECT_NE(a, b);
    // Comparing raw bytes would fail both ways here: NaN would equal itself and -0.0 would differ
    // from 0.0.
    UserControlsCalc nan{};
    nan.gammaOffset = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(nan, nan);
    UserControlsCalc zero{}, negativeZero{};
    negativeZero.topGain = -0.0;
    EXPECT_EQ(zero, negativeZero);
}

TEST(RecordEquality, EqualScriptsCompareWithoutAllocating) {
    sequence::Script a;
    test::populate(a);
    const sequence::Script b = a;
    const long before = testsupport::allocationCount();
    // The result is stored first, so that the count is read before the assertion on it can
    // allocate.
    const bool equal = a == b;
    EXPECT_EQ(testsupport::allocationCount(), before);
    EXPECT_TRUE(equal);
}

} // namespace
} // namespace qov
