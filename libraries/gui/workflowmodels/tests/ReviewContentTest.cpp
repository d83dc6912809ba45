/*
 * Checks the three lists a review page shows for a session: its captures, the combined report
 * images and its measurements. Each test builds an exam and session from the fixtures, creates a
 * model, then edits the session and passes it to update(), comparing the recorded signals with the
 * smallest change expected. Trash membership decides which items the review and trash modes show.
 * The models differ in how they match old and new rows, and the expected signals depend on that.
 */
#include "gui/workflowmodels/review/ReviewImages.h"
#include "gui/workflowmodels/review/ReviewMeasurements.h"
#include "gui/workflowmodels/review/ReviewReportImages.h"

#include "ReviewFixtures.h"

#include "core/testsupport/ModelLog.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

using test::capture;
using test::fixedId;
using test::measurement;

// Reads one role over all rows as strings, so that order and content are compared together.
QStringList contentColumn(const QAbstractItemModel& model, int role) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values << model.data(model.index(row, 0), role).toString();
    }
    return values;
}

TEST(ReviewImages, AddressesNameExamSessionAndCaptureAndTheModesSplitTheTrash) {
    exam::Exam e;
    e.id = fixedId(900);
    exam::Session s = test::session(1);
    s.captures = {capture(1), capture(2, true), capture(3)};
    s.trash = {fixedId(2)};
    ReviewImages kept(e, s, ReviewMode::review);
    const auto checks = test::checkModel(&kept);
    const QString prefix = e.id.toString() + "/" + s.id.toString() + "/";
    // Spells out the ids once in full: exam 900 is hexadecimal 384, and session 1 has id 101,
    // which is hexadecimal 65.
    EXPECT_EQ(prefix,
              "{00000384-0000-0000-0000-000000000001}/{00000065-0000-0000-0000-000000000001}/");
    EXPECT_EQ(contentColumn(kept, ReviewImages::imageUrlRole),
              (QStringList{prefix + fixedId(1).toString(), prefix + fixedId(3).toString()}));
    ReviewImages trashed(e, s, ReviewMode::trash);
    ASSERT_EQ(trashed.rowCount(), 1);
    // Capture 2 stays in the session's captures and is only listed by id in the trash. The trash
    // mode shows it and the review mode leaves it out.
    EXPECT_EQ(trashed.data(trashed.index(0), ReviewImages::imageIDRole).toUuid(), fixedId(2));
    EXPECT_TRUE(trashed.data(trashed.index(0), ReviewImages::isCineRole).toBool());
    EXPECT_FALSE(trashed.data(trashed.index(0), 260).isValid());
    EXPECT_EQ(kept.roleNames().value(258), "imageUrl");
}

TEST(ReviewImages, UpdatesMergeByCaptureAndAnotherSessionResets) {
    exam::Exam e;
    exam::Session s = test::session(1);
    s.captures = {capture(1), capture(3)};
    ReviewImages images(e, s, ReviewMode::review);
    const auto checks = test::checkModel(&images);
    test::SignalLog log(&images);

    images.update(e, s, ReviewMode::review);
    EXPECT_TRUE(log.take().isEmpty());

    s.captures.insert(s.captures.begin() + 1, capture(2));
    images.update(e, s, ReviewMode::review);
    // Rows are matched by capture, so adding capture 2 between 1 and 3 is a single insertion at
    // row 1 and the other rows stay untouched.
    EXPECT_EQ(log.take(), QStringList{"insert 1"});

    s.trash = {fixedId(1)};
    images.update(e, s, ReviewMode::review);
    EXPECT_EQ(log.take(), QStringList{"remove 0"});

    // Another session id means other content altogether, so the list is reset instead of merged.
    // Session 2 has no captures and leaves it empty.
    images.update(e, test::session(2), ReviewMode::review);
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_EQ(images.rowCount(), 0);
}

class ReviewReportImagesTest : public ::testing::Test {
protected:
    ReviewReportImagesTest() {
        auto w = std::make_shared<workflow::Workflow>();
        w->application = "sample";
        // Group G combines pictograms A and B, while H uses only C. A capture counts for a group
        // when it stores one of the group's pictograms.
        w->combinedPictograms = {{"G", {{"A"}, {"B"}}}, {"H", {{"C"}}}};
        workflow = w;
        e.id = fixedId(900);
    }

    WorkflowLookup lookup() {
        // Reads the member at each call, so a test can replace or reset the workflow after
        // construction. The arguments are ignored.
        return [this](const QString&, const QUuid&) { return workflow; };
    }

    QString address(const exam::Session& s, const QString& group, uint hash) const {
        return e.id.toString() + "/" + s.id.toString() + "/" + group + "/" + QString::number(hash);
    }

    workflow::WorkflowPtr workflow;
    exam::Exam e;
};

TEST_F(ReviewReportImagesTest, OneAddressPerUsedGroupHashedOverItsKeptCaptures) {
    exam::Session s = test::session(1);
    s.captures = {capture(1, false, {"B"})};
    ReviewReportImages images(e, s, nullptr, lookup());
    const auto checks = test::checkModel(&images);
    EXPECT_EQ(contentColumn(images, 257), QStringList{address(s, "G", qHash(fixedId(1), 0))});
    test::SignalLog log(&images);
    s.captures = {capture(2, false, {"B"})};
    images.update(e, s);
    // G keeps its row, but its hash now comes from capture 2 instead of 1, so the address changes.
    EXPECT_EQ(log.take(), QStringList{"change 0 [257]"});

    // Per use of the group, each kept capture that stores it enters the hash, seeded with the
    // hash so far; capture 2 stores both A and B and so enters twice, which cancels out.
    s.captures = {capture(1, false, {"A"}), capture(2, false, {"A", "B"}),
                  capture(3, false, {"C"})};
    // A takes in captures 1 and 2, then B takes in capture 2 again, hence the three nested calls.
    const uint g = qHash(fixedId(2), qHash(fixedId(2), qHash(fixedId(1), 0u)));
    EXPECT_EQ(g, qHash(fixedId(1), 0u));
    images.update(e, s);
    EXPECT_EQ(log.take(), (QStringList{"change 0 [257]", "insert 1"}));
    EXPECT_EQ(contentColumn(images, 257),
              (QStringList{address(s, "G", g), address(s, "H", qHash(fixedId(3), 0))}));

    s.trash = {fixedId(1), fixedId(2)};
    images.update(e, s);
    // With captures 1 and 2 in the trash, G has nothing left. Rows are matched by position here:
    // row 0 takes over the address of H and the last row goes, instead of row 0 being removed.
    EXPECT_EQ(log.take(), (QStringList{"change 0 [257]", "remove 1"}));
    EXPECT_EQ(contentColumn(images, 257), QStringList{address(s, "H", qHash(fixedId(3), 0))});
}

TEST_F(ReviewReportImagesTest, WithoutAWorkflowTheListIsEmpty) {
    exam::Session s = test::session(1);
    s.captures = {capture(1, false, {"A"})};
    // Reset before construction, so the lookup returns null. The second model below covers a
    // lookup that throws: the exception must not leave the constructor, and the list is empty as
    // well.
    workflow.reset();
    ReviewReportImages images(e, s, nullptr, lookup());
    EXPECT_EQ(images.rowCount(), 0);
    const ReviewReportImages failing(e, s, nullptr,
                                     [](const QString&, const QUuid&) -> workflow::WorkflowPtr {
                                         throw std::runtime_error("no workflows");
                                     });
    EXPECT_EQ(failing.rowCount(), 0);
}

exam::LabelValue value(int type, double v) {
    return {type, v, 1}; // mm
}

TEST(ReviewMeasurements, ModesFilterByTagAndTrashAndRowsComposeTheOutputs) {
    exam::Session s = test::session(1);
    s.measurements = {
        measurement(1, "Single", {{value(0, 2)}}),
        measurement(2, "Three", {{value(0, 1), value(3, 2), value(4, 3)}}),
        measurement(3, "Two", {{value(0, 1)}, {value(0, 2)}}),
        measurement(4, "Tagged", {{value(0, 1)}}, QString("t")),
        measurement(5, "Trashed", {{value(0, 1)}}),
        measurement(6, "Tagged trashed", {{value(0, 1)}}, QString("t")),
        measurement(7, "Odd type", {{value(0, 1), value(99, 2)}}),
    };
    // Measurement 6 is both tagged and trashed. The review mode hides tagged as well as trashed
    // rows, but the trash mode lists trashed ones with or without a tag.
    s.trash = {fixedId(5), fixedId(6)};
    ReviewMeasurements kept(s, ReviewMode::review);
    const auto checks = test::checkModel(&kept);
    EXPECT_EQ(contentColumn(kept, measure::labelRole),
              (QStringList{"Single", "Three", "Two", "Odd type"}));
    const auto row = [&](int r) {
        return kept.data(kept.index(r), measure::otherLabelsRole).toStringList();
    };
    // A single value needs no further label, so the list is empty.
    EXPECT_EQ(row(0), QStringList());
    // One output with several values is labelled by the type of each value: 0, 3 and 4 here.
    EXPECT_EQ(row(1), (QStringList{"Distance", "Area", "Circumference"}));
    // Several outputs with one value each are labelled by the outputs' own names instead, which
    // the fixture numbers from 1.
    EXPECT_EQ(row(2), (QStringList{"Out 1", "Out 2"}));
    // A value of an output type without a display name keeps its row, under no label.
    EXPECT_EQ(row(3), (QStringList{"Distance", ""}));

    ReviewMeasurements trashed(s, ReviewMode::trash);
    EXPECT_EQ(contentColumn(trashed, measure::labelRole),
              (QStringList{"Trashed", "Tagged trashed"}));

    test::SignalLog log(&kept);
    // The first measurement keeps its id and label, so only one role of row 0 is reported.
    s.measurements[0].labels[0].values[0].value = 5;
    kept.update(s, ReviewMode::review);
    EXPECT_EQ(log.take(), QStringList{"change 0 [260]"});
}

} // namespace
} // namespace qov
