/*
 * Pins down which channel choice texts count as 2.4 GHz, using a table of accepted and rejected
 * strings.
 */
#include "core/probe/ChannelChoice.h"

#include <gtest/gtest.h>

namespace qov::probe {
namespace {

TEST(ChannelChoice, OnlyAutomatic24AndChannelsOneToFourteenAre24GHz) {
    // Channels 1, 14 and 15 probe the range's edges; " 6" passes despite its space, whereas "6a"
    // and "0x6" do not.
    const struct {
        const char* choice;
        bool expected;
    } cases[] = {{"pref2", true}, {"1", true},      {"14", true},     {"6", true},   {"15", false},
                 {"0", false},    {"6a", false},    {"pref5", false}, {"36", false}, {"-1", false},
                 {"", false},     {"Pref2", false}, {" 6", true},     {"0x6", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(is24GHzChoice(QString::fromLatin1(c.choice)), c.expected) << c.choice;
    }
}

} // namespace
} // namespace qov::probe
