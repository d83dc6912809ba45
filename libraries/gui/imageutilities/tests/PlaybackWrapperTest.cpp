/*
 * Checks that a PlaybackWrapper compares by value and survives the trip through a QVariant. Both
 * matter for its optional times, where an unset value has to stay distinct from a set one.
 */
#include "gui/imageutilities/PlaybackWrapper.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace qov::cine {
namespace {

TEST(PlaybackWrapperTest, EqualityComparesEveryFieldIncludingWhetherTimesAreSet) {
    const PlaybackWrapper base(Playback{true, 10u, 20u});
    struct Case {
        const char* name;
        Playback other;
        bool equal;
    };
    // Each unequal case differs from the base in a single field, so a comparison that left that
    // field out would fail under its name.
    const std::vector<Case> cases{
        {"same", {true, 10u, 20u}, true},
        {"not playing", {false, 10u, 20u}, false},
        {"end unset", {true, 10u, boost::none}, false},
        {"other start", {true, 11u, 20u}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base == PlaybackWrapper(c.other), c.equal) << c.name;
        EXPECT_EQ(base != PlaybackWrapper(c.other), !c.equal) << c.name;
    }
    // With both ends unset, the starts 1 and 2 must still decide.
    EXPECT_NE(PlaybackWrapper(Playback{false, 1u, boost::none}),
              PlaybackWrapper(Playback{false, 2u, boost::none}));
    EXPECT_EQ(PlaybackWrapper(), PlaybackWrapper(Playback{}));
}

TEST(PlaybackWrapperTest, TravelsAsAQtValueUnderItsQualifiedName) {
    registerPlaybackWrapper();
    // QMetaType::type returns 0 for a name it doesn't know, so this depends on the registration
    // above.
    EXPECT_NE(QMetaType::type("qov::cine::PlaybackWrapper"), 0);
    const PlaybackWrapper value(Playback{true, 5u, boost::none});
    const QVariant variant = QVariant::fromValue(value);
    EXPECT_TRUE(variant.value<PlaybackWrapper>() == value);
    EXPECT_TRUE(variant.value<PlaybackWrapper>().toPlayback() == value.toPlayback());
}

} // namespace
} // namespace qov::cine
