/*
 * Exercises the exam records as plain values: equality down to nested members and list order, the
 * rule that tells a cine from an image, lookup by capture id, a session's trash, the content check
 * and the ordering of groups. The tests build their records in memory, partly through two helpers,
 * and mostly change one thing in a copy and compare it with the untouched original. No state is
 * kept between tests.
 */
#include "core/exam/Exam.h"

#include <gtest/gtest.h>

namespace qov::exam {
namespace {

// A range on the single context is what makes isCine() true for the result; without it the capture
// counts as an image.
Capture captureWith(const QUuid& id, bool cine) {
    Capture capture;
    capture.id = id;
    Context context;
    if (cine) {
        context.range = ImageRange{{1, 100}, {1, 900}, boost::none};
    }
    capture.contexts = {context};
    return capture;
}

Exam twoSessions(const QUuid& shared) {
    Exam exam;
    exam.id = QUuid::createUuid();
    for (int i = 0; i < 2; ++i) {
        Session session;
        session.id = QUuid::createUuid();
        // Both sessions hold the shared id as their second capture, an image when i is 0 and a
        // cine when i is 1, so a lookup's result shows which session it came from.
        session.captures = {captureWith(QUuid::createUuid(), false), captureWith(shared, i == 1)};
        exam.sessions.push_back(session);
    }
    return exam;
}

TEST(ExamRecords, EqualityFollowsEveryMemberAndItsOrder) {
    const Exam exam = twoSessions(QUuid::createUuid());
    Exam copy = exam;
    EXPECT_EQ(copy, exam);

    std::swap(copy.sessions[0], copy.sessions[1]);
    EXPECT_NE(copy, exam);
    copy = exam;
    std::swap(copy.sessions[1].captures[0], copy.sessions[1].captures[1]);
    EXPECT_NE(copy, exam);

    // Deep members count: a measurement id in a context, a pictogram's probe, an end time.
    copy = exam;
    copy.sessions[0].captures[0].contexts[0].measurementIds.push_back(QUuid::createUuid());
    EXPECT_NE(copy, exam);
    copy = exam;
    copy.sessions[0].captures[0].pictograms.push_back(CapturePictogram{});
    // Both exams hold the new pictogram, so they differ in the probe alone: an absent probe must
    // not equal a default one.
    Exam withProbe = copy;
    withProbe.sessions[0].captures[0].pictograms[0].probe = PictogramProbe{};
    EXPECT_NE(withProbe, copy);
    copy = exam;
    copy.sessions[1].end = QDateTime::currentDateTimeUtc();
    EXPECT_NE(copy, exam);
    copy.sessions[1].end = boost::none;
    EXPECT_EQ(copy, exam);

    // The three field categories are distinct.
    copy = exam;
    // The same key and text go into two categories, so equality must look at where a text is
    // stored.
    copy.indications.texts["history"] = "pain";
    Exam other = exam;
    other.impressions.texts["history"] = "pain";
    EXPECT_NE(copy, other);
}

TEST(ExamRecords, CineIsDecidedByTheFirstContextsRange) {
    Capture capture;
    capture.rawData = QString("cine/raw.tar");
    EXPECT_FALSE(capture.isCine()); // no contexts: an image, whatever else it holds
    capture.contexts.resize(2);
    capture.contexts[1].range = ImageRange{};
    EXPECT_FALSE(capture.isCine());
    capture.contexts[0].range = ImageRange{};
    EXPECT_TRUE(capture.isCine());
}

TEST(ExamRecords, LookupsTakeTheFirstMatchAndTheSessionsTrash) {
    const QUuid shared = QUuid::createUuid();
    Exam exam = twoSessions(shared);
    const Capture* found = findCapture(exam, shared);
    ASSERT_NE(found, nullptr);
    // Comparing addresses shows that the lookup points into the exam itself and does not return a
    // copy.
    EXPECT_EQ(found, &exam.sessions[0].captures[1]);
    EXPECT_FALSE(found->isCine());
    EXPECT_EQ(findCapture(exam, QUuid::createUuid()), nullptr);

    exam.sessions[1].trash = {shared};
    EXPECT_FALSE(isTrashed(exam.sessions[0], shared));
    EXPECT_TRUE(isTrashed(exam.sessions[1], shared));
}

TEST(ExamRecords, SessionContentCountsEveryStoredList) {
    Session session;
    session.start = QDateTime::currentDateTimeUtc();
    session.location = Location{1.0, 2.0};
    EXPECT_FALSE(session.hasContent());
    const std::vector<void (*)(Session&)> fills = {
        [](Session& s) { s.captures.emplace_back(); },
        [](Session& s) { s.measurements.emplace_back(); },
        [](Session& s) { s.namedValues.emplace_back(); },
        [](Session& s) { s.equationValues.emplace_back(); },
        [](Session& s) { s.trash.push_back(QUuid::createUuid()); },
    };
    for (std::size_t i = 0; i < fills.size(); ++i) {
        // A fresh copy each time, so one filled list alone must be enough; the start and location
        // set above do not count.
        Session filled = session;
        fills[i](filled);
        EXPECT_TRUE(filled.hasContent()) << i;
    }
}

TEST(ExamRecords, GroupsOrderByTagThenIndex) {
    const GroupRef a{"lesion", 2};
    const GroupRef b{"lesion", 10};
    const GroupRef c{"node", 1};
    // With equal tags the index decides, compared as a number: 2 comes before 10, though as text
    // it would not.
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE((GroupRef{"Lesion", 0} < GroupRef{"lesion", 1})); // case-sensitive
    // As map keys, an absent group comes before every present one.
    const boost::optional<GroupRef> none;
    EXPECT_TRUE(none < boost::make_optional(GroupRef{"", 0}));
    EXPECT_EQ((Group{"Lesion 2", "L2", "lesion", 2}.ref()), a);
    EXPECT_NE((Group{"Lesion 2", "L2", "lesion", 2}), (Group{"Lesion two", "L2", "lesion", 2}));
}

} // namespace
} // namespace qov::exam
