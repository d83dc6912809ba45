/*
 * Compares the version functions with one another instead of with fixed values, so a new version
 * number needs no change here.
 */
#include "core/util/Version.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace qov::version {
namespace {

TEST(BuildVersion, TextsAgreeWithEachOther) {
    const std::string text = versionText();
    EXPECT_EQ(text, std::to_string(major()) + "." + std::to_string(minor()) + "." +
                        std::to_string(patch()));
    EXPECT_EQ(std::string(fullVersion()), text + "-" + build() + "+" + shortCommit());
    // regex_match must cover the whole text, so an id that is longer, shorter or in upper case
    // fails.
    EXPECT_TRUE(std::regex_match(commitId(), std::regex("[0-9a-f]{40}"))) << commitId();
    EXPECT_EQ(std::string(commitId()).substr(0, 9), shortCommit());
    EXPECT_TRUE(std::regex_match(build(), std::regex("[0-9]+"))) << build();
    EXPECT_TRUE(std::regex_match(year(), std::regex("[0-9]{4}"))) << year();
}

} // namespace
} // namespace qov::version
