/*
 * Checks that the read-only pictogram list shows what the live list stored. One test fills a live
 * model, loads its stored records into the read-only model and compares the two role by role. The
 * other feeds hand-made records to pin how many markers are needed and which record each marker
 * value comes from.
 */
#include "gui/capturemodels/PictogramsReadOnly.h"
#include "gui/workflow/PlacedPictograms.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

TEST(PictogramsReadOnlyTest, StoredPlacementsReadBackWithEqualRoles) {
    qov::Pictograms live;
    live.setImageArea({400, 300});
    live.setButtonHeight(20);
    live.newPictogram("uterus", 3, 45.0, {0.25, 0.75}, {0.1, 0.2}, {0.3, 0.4}, {0.6, 0.4},
                      {0.05, 0.05});
    live.resizePictogram("uterus", {80, 60});

    const std::vector<exam::CapturePictogram> stored = live.storedPictograms();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].markers.size(), 2u);
    EXPECT_EQ(stored[0].size, QSizeF(80, 60));

    PictogramsReadOnly review;
    QAbstractItemModelTester tester(&review, QAbstractItemModelTester::FailureReportingMode::Fatal);
    review.setPictograms(stored);
    ASSERT_EQ(review.rowCount(), 1);
    EXPECT_EQ(review.roleNames(), live.roleNames());
    // Roles are compared by number, so a role numbered above 268 goes unchecked until this bound
    // moves.
    for (int role = 257; role <= 268; ++role) {
        EXPECT_EQ(review.data(review.index(0), role), live.data(live.index(0), role))
            << "role " << role;
    }
}

TEST(PictogramsReadOnlyTest, MarkersNeedTwoRecordsAndNoCaptureEmptiesTheList) {
    exam::CapturePictogram entry;
    entry.name = "dog";
    entry.markers = {{{1, 2}, {3, 3}}};
    PictogramsReadOnly review;
    review.setPictograms({entry});
    EXPECT_FALSE(review.data(review.index(0), 264).toBool());
    EXPECT_FALSE(review.data(review.index(0), 263).toBool());

    entry.markers.push_back({{5, 2}, {4, 4}});
    entry.markers.push_back({{9, 9}, {9, 9}});
    review.setPictograms({entry, entry});
    ASSERT_EQ(review.rowCount(), 2);
    // The position comes from the second record, but the size (3, 3) from the first, not the
    // second's own (4, 4); the third record does not show here.
    EXPECT_EQ(review.data(review.index(1), 266).toPointF(), QPointF(5, 2));
    EXPECT_EQ(review.data(review.index(1), 267).toSizeF(), QSizeF(3, 3));

    review.setPictograms({});
    EXPECT_EQ(review.rowCount(), 0);
}

} // namespace
} // namespace qov::model
