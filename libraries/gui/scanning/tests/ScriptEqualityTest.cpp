/*
 * Checks that == notices a change to any member the script walks visit. The three parts each
 * return the members that still compared equal, and the combined list must be empty. The minimum
 * for the summed counts keeps a walk that visits too little from passing.
 */
#include "gui/scanning/tests/ScriptMutations.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(RecordEquality, EveryMemberOfTheScriptTakesPart) {
    std::size_t count = 0;
    std::vector<std::string> equal;
    // Each part's count is read once its walk has returned.
    std::size_t partCount = 0;
    const auto add = [&](const std::vector<std::string>& part) {
        equal.insert(equal.end(), part.begin(), part.end());
        count += partCount;
    };
    add(test::scriptMutationsLeftEqual<0>(partCount));
    add(test::scriptMutationsLeftEqual<1>(partCount));
    add(test::scriptMutationsLeftEqual<2>(partCount));
    static_assert(test::scriptParts == 3, "every part is walked");
    EXPECT_TRUE(equal.empty()) << "members ignored by ==: " << ::testing::PrintToString(equal);
    EXPECT_GE(count, 400u);
}

} // namespace
} // namespace qov
