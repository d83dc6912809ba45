/*
 * Checks how two shared pointers to settings compare: by the records they point to, with null
 * equal only to null. The variants are copies of one sample record with a single change each.
 */
#include "gui/usersettingscache/Settings.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace qov::user {
namespace {

Settings sample() {
    const QDateTime used(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    Settings s;
    s.probeUsage.push_back({"S1", used, boost::none});
    s.workflowUsage.push_back(
        {"sample", QUuid("{6f1c7d4e-2a3b-4c5d-8e9f-0a1b2c3d4e5f}"), used, QString("C3")});
    s.needleUsage.push_back({NeedleType::dovenna12, used});
    s.recentLiveCalls.push_back({"ana", used});
    return s;
}

TEST(UserSettingsPtr, EqualWhenSamePointerOrEqualRecords) {
    const auto a = std::make_shared<const Settings>(sample());
    const auto same = std::make_shared<const Settings>(sample());
    // The same instant written in another zone is the same last use.
    Settings shifted = sample();
    // 10:00 UTC becomes 11:00 at an offset of 3600 seconds. QDateTime compares instants, so the
    // records stay equal.
    shifted.needleUsage[0].used = shifted.needleUsage[0].used.toTimeZone(QTimeZone(3600));
    Settings otherModel = sample();
    otherModel.workflowUsage[0].probeModel = boost::none;
    Settings otherOrder = sample();
    // The added entry makes the two lists differ in length, one probe against two.
    otherOrder.probeUsage.push_back({"S2", {}, boost::none});

    using Eq = PropertyEqual<UserSettingsPtr>;
    EXPECT_TRUE(Eq::equal(a, a));
    EXPECT_TRUE(Eq::equal(a, same));
    EXPECT_TRUE(Eq::equal(nullptr, nullptr));
    EXPECT_TRUE(Eq::equal(a, std::make_shared<const Settings>(shifted)));
    EXPECT_FALSE(Eq::equal(a, nullptr));
    EXPECT_FALSE(Eq::equal(nullptr, a));
    EXPECT_FALSE(Eq::equal(a, std::make_shared<const Settings>(otherModel)));
    EXPECT_FALSE(Eq::equal(a, std::make_shared<const Settings>(otherOrder)));
    // A default record has empty usage lists, so it must not pass for a filled one.
    EXPECT_FALSE(Eq::equal(std::make_shared<const Settings>(), a));
}

} // namespace
} // namespace qov::user
