/*
 * Checks the split of an exam into one series per session and the join that builds an exam from
 * such series again. A shared fixture holds two sessions with trash and with used and unused
 * groups. The tests compare the split with it, join the result back, and alter one series to see
 * which of them the join reads. Exams and series without content cover the edges.
 */
#include "gui/patient/SplitExam.h"

#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

namespace qov::exam {
namespace {

// The fresh id is what a session's trash list refers to, and it tells otherwise equal captures
// apart.
Capture capture() {
    Capture c;
    c.id = QUuid::createUuid();
    return c;
}

// Without an argument the measurement belongs to no group and so keeps no group in use.
Measurement measurement(boost::optional<GroupRef> group = boost::none) {
    Measurement m;
    m.id = QUuid::createUuid();
    m.label = QStringLiteral("Length");
    m.group = std::move(group);
    return m;
}

// The names count from one and the index from zero: group("lesion", 0) holds "lesion1", "le1",
// "lesion" and 0. A GroupRef gives the tag and the zero-based index.
Group group(const QString& tag, int index) {
    return Group{tag + QString::number(index + 1), tag.left(2) + QString::number(index + 1), tag,
                 index};
}

// The fields get values that are not empty, so that one dropped in the split or the join shows in
// a comparison.
Session session(const QString& application) {
    Session s;
    s.id = QUuid::createUuid();
    s.application = application;
    s.workflowID = QUuid::createUuid();
    s.probeSerial = QStringLiteral("SN-1");
    s.probeModel = QStringLiteral("L7");
    s.start = QDateTime(QDate(2026, 3, 4), QTime(10, 0));
    s.institutionID = 12;
    s.end = QDateTime(QDate(2026, 3, 4), QTime(10, 30));
    s.location = Location{47.5, 8.25};
    s.namedValues.push_back(NamedEquationValue{QStringLiteral("len"), boost::none, {}, 3.0, 1});
    s.equationValues.push_back(
        EquationValue{QUuid::createUuid(), QStringLiteral("GA"), {}, {}, {}, 12.0, boost::none});
    return s;
}

// Two sessions; session A trashes a capture, a measurement and a measurement of the only
// group that nobody else uses; session B keeps a measurement whose id A's trash also names.
struct Fixture {
    Exam exam;
    // These members are initialised before the constructor body copies them into the exam. The
    // copies therefore have the same ids, and the tests can compare results with the members.
    Capture keptA = capture(), trashedA = capture(), keptB = capture();
    Measurement usesLesion0 = measurement(GroupRef{"lesion", 0});
    Measurement trashedLesion1 = measurement(GroupRef{"lesion", 1});
    Measurement plain = measurement();
    Measurement inB = measurement(GroupRef{"nodule", 0});

    Fixture() {
        exam.id = QUuid::createUuid();
        exam.patient.texts = {{"last name", "Doe"}};
        exam.indications.texts = {{"notes", "pain"}};
        exam.impressions.flags = {{"normal", true}};
        // "ovary" 0 is used by no measurement, though fields may name it.
        exam.groups = {group("lesion", 0), group("lesion", 1), group("ovary", 0),
                       group("nodule", 0)};
        Session a = session("abdomen");
        a.captures = {keptA, trashedA};
        a.measurements = {usesLesion0, trashedLesion1, plain};
        a.trash = {trashedA.id, trashedLesion1.id, inB.id};
        Session b = session("thyroid");
        b.captures = {keptB};
        b.measurements = {inB};
        exam.sessions = {a, b};
    }
};

TEST(SplitExam, SeriesCarryTheSessionTheExamFieldsAndTheUsedGroups) {
    const Fixture f;
    const std::vector<Series> series = splitExam(f.exam);
    ASSERT_EQ(series.size(), 2u);
    // Use is counted over the whole exam once the trash is out: session A keeps lesion 0 in use
    // and session B nodule 0. Lesion 1 has only a trashed user and ovary 0 has none. Both series
    // are expected to carry the full list, including the group that only the other session uses.
    const std::vector<Group> used = {f.exam.groups[0], f.exam.groups[3]};
    for (std::size_t i = 0; i < 2; ++i) {
        const Session& s = f.exam.sessions[i];
        const Series& r = series[i];
        EXPECT_EQ(r.sessionId, s.id);
        EXPECT_EQ(r.examId, f.exam.id);
        EXPECT_EQ(r.application, s.application);
        EXPECT_EQ(r.workflowID, s.workflowID);
        EXPECT_EQ(r.probeSerial, s.probeSerial);
        EXPECT_EQ(r.probeModel, s.probeModel);
        EXPECT_EQ(r.sessionTime, s.start);
        EXPECT_TRUE(r.institutionID == s.institutionID);
        EXPECT_TRUE(r.end == s.end);
        EXPECT_TRUE(r.location == s.location);
        EXPECT_EQ(r.fields, f.exam.patient);
        EXPECT_EQ(r.indications, f.exam.indications);
        EXPECT_EQ(r.impressions, f.exam.impressions);
        EXPECT_EQ(r.groups, used);
        EXPECT_EQ(r.namedValues, s.namedValues);
        EXPECT_EQ(r.equationValues, s.equationValues);
    }
    EXPECT_EQ(series[0].captures, std::vector<Capture>{f.keptA});
    EXPECT_EQ(series[0].measurements, (std::vector<Measurement>{f.usesLesion0, f.plain}));
    // A's trash names inB, but each session's trash filters only its own items.
    EXPECT_EQ(series[1].captures, std::vector<Capture>{f.keptB});
    EXPECT_EQ(series[1].measurements, std::vector<Measurement>{f.inB});
}

TEST(SplitExam, JoinAfterSplitGivesTheExamWithoutTrashAndUnusedGroups) {
    const Fixture f;
    Exam expected = f.exam;
    expected.groups = {f.exam.groups[0], f.exam.groups[3]};
    expected.sessions[0].captures = {f.keptA};
    expected.sessions[0].measurements = {f.usesLesion0, f.plain};
    // The split drops trashed items for good, so the joined sessions have nothing left to list as
    // trash.
    for (Session& s : expected.sessions) {
        s.trash.clear();
    }
    EXPECT_EQ(joinSeries(splitExam(f.exam)), expected);
}

TEST(SplitExam, AllTrashedStillGivesASeriesWithTheSessionAndFields) {
    Exam exam;
    exam.id = QUuid::createUuid();
    exam.patient.texts = {{"patient id", "77"}};
    exam.groups = {group("lesion", 0)};
    Session s = session("cardiac");
    const Measurement m = measurement(GroupRef{"lesion", 0});
    s.captures = {capture()};
    s.measurements = {m};
    // The capture has no variable of its own, so its id is read back from the session; the
    // captures must be filled in before this.
    s.trash = {s.captures[0].id, m.id};
    exam.sessions = {s};

    const std::vector<Series> series = splitExam(exam);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_TRUE(series[0].captures.empty());
    EXPECT_TRUE(series[0].measurements.empty());
    // The group's only user is in the trash, so the group goes too, while the session data and
    // exam fields below stay.
    EXPECT_TRUE(series[0].groups.empty());
    EXPECT_EQ(series[0].sessionTime, s.start);
    EXPECT_EQ(series[0].probeSerial, s.probeSerial);
    EXPECT_EQ(series[0].fields, exam.patient);
}

TEST(SplitExam, JoinTakesIdGroupsAndFieldsFromTheFirstSeriesOnly) {
    const Fixture f;
    std::vector<Series> series = splitExam(f.exam);
    // The second series now disagrees with the first in id, fields and groups. The join is
    // expected to accept this without an error and let the first series win.
    series[1].examId = QUuid::createUuid();
    series[1].fields.texts = {{"last name", "Other"}};
    series[1].groups.clear();
    const Exam joined = joinSeries(series);
    EXPECT_EQ(joined.id, f.exam.id);
    EXPECT_EQ(joined.patient, f.exam.patient);
    EXPECT_EQ(joined.groups.size(), 2u);
    ASSERT_EQ(joined.sessions.size(), 2u);
    // The sessions themselves still come from both series, in order.
    EXPECT_EQ(joined.sessions[1].id, f.exam.sessions[1].id);
}

TEST(SplitExam, FailuresNameTheirCase) {
    Exam exam;
    exam.id = QUuid::createUuid();
    EXPECT_EQ(test::errorOf([&] { splitExam(exam); }), "Cannot split exam " +
                                                           exam.id.toString().toStdString() +
                                                           " since it has no sessions");
    // The expected text above is built with the same toString() call, so only this line pins down
    // that the id is shown in braces.
    EXPECT_EQ(exam.id.toString().front(), '{');
    EXPECT_EQ(test::errorOf([] { joinSeries({}); }), "Cannot join empty series list");
}

} // namespace
} // namespace qov::exam
