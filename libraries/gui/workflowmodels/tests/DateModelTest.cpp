/*
 * Checks how a date model maps years, months and days to list positions and back to dates. Each
 * test pins today, because the first year in the list moves with the current decade. Month and day
 * positions count from zero.
 */
#include "gui/workflowmodels/entry/DateModel.h"

#include "FormFixtures.h"
#include "gui/workflow/tests/Printers.h"

#include <gtest/gtest.h>

namespace qov::workflow {
namespace {

TEST(DateModel, ListsAndIndices) {
    const test::PinnedToday today(QDate(2024, 6, 1));
    DateModel model;
    const QStringList years = model.years();
    ASSERT_EQ(years.size(), 301);
    EXPECT_EQ(years.first(), "1770");
    EXPECT_EQ(years.last(), "2070");
    // The position is the distance from the first year: 1990 - 1770 = 220.
    EXPECT_EQ(model.yearIndex(QDate(1990, 6, 15)), 220);
    EXPECT_EQ(model.monthIndex(QDate(1990, 1, 31)), 0);
    EXPECT_EQ(model.dayIndex(QDate(1990, 7, 1)), 0);
    EXPECT_EQ(model.months().size(), 12);
    EXPECT_EQ(model.months().first(), "January");

    const int y2024 = model.yearIndex(QDate(2024, 1, 1));
    const int y2023 = model.yearIndex(QDate(2023, 1, 1));
    // Month position 1 is February, so the leap year 2024 gives 29 days and 2023 gives 28.
    // Position 12 lies past December and gives an empty list.
    EXPECT_EQ(model.getDays(y2024, 1).size(), 29);
    EXPECT_EQ(model.getDays(y2024, 1).last(), "29");
    EXPECT_EQ(model.getDays(y2023, 1).size(), 28);
    EXPECT_EQ(model.getDays(y2023, 3).size(), 30);
    EXPECT_EQ(model.getDays(y2023, 0).first(), "1");
    EXPECT_EQ(model.getDays(y2023, 0).size(), 31);
    EXPECT_TRUE(model.getDays(y2023, 12).isEmpty());

    EXPECT_EQ(model.createDate(220, 5, 14), QDate(1990, 6, 15).startOfDay());
    EXPECT_FALSE(model.createDate(220, 1, 29).isValid()); // 1990-02-30
    EXPECT_FALSE(model.createDate(220, 3, 30).isValid()); // 1990-04-31
    for (auto [y, m, d] : {std::tuple{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}) {
        EXPECT_FALSE(model.createDate(y, m, d).isValid());
    }
}

TEST(DateModel, TheFirstYearFollowsToday) {
    // The first year is the start of the current decade less 250: 2029 gives 2020 - 250 = 1770,
    // and 2030 gives 1780. The pairs sit on both sides of a decade's edges.
    for (auto [day, first] : {std::pair{QDate(2020, 1, 1), 1770},
                              {QDate(2029, 12, 31), 1770},
                              {QDate(2030, 1, 1), 1780},
                              {QDate(2019, 12, 31), 1760}}) {
        const test::PinnedToday today(day);
        EXPECT_EQ(DateModel::firstYear(), first);
        EXPECT_EQ(DateModel().createDate(0, 0, 0), QDate(first, 1, 1).startOfDay());
    }
}

} // namespace
} // namespace qov::workflow
