#include "core/parameter/Map.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Blocks.h"
#include "core/sequence/PluginInfo.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/testsupport/AllocationCounter.h"
#include "gui/scanning/tests/Mutations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qov {
namespace {

using test::expectEveryMemberCounts;

// The script's walk is compiled in its own unit (ScriptEqualityTest.cpp): it is the largest.
TEST(RecordEquality, EveryMemberOfTheOtherFamiliesTakesPart) {
    expectEveryMemberCounts<sequence::Sequences>(20);
    expectEveryMemberCounts<sequence::Blocks>(20);
    expectEveryMemberCounts<Probe>(25);
    expectEveryMemberCounts<UserControlsCalc>(6);
}

TEST(RecordEquality, PluginNamesCompareEveryByte) {
    sequence::PluginInfo a{};
    std::strcpy(a.name, "ab");
    sequence::PluginInfo b = a;
    EXPECT_EQ(a, b);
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
    const bool equal = a == b;
    EXPECT_EQ(testsupport::allocationCount(), before);
    EXPECT_TRUE(equal);
}

} // namespace
} // namespace qov
