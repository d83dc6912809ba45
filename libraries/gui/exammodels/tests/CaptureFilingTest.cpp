// Where what a capture brings is filed: a measurement captured again after its first
// picture was trashed, a capture that arrives after its exam ended or after the exam
// resumed, and raw data that arrives after the exam changed.

#include "gui/exammodels/CurrentExam.h"

#include "core/log/Log.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/exammodels/tests/ExamSources.h"
#include "gui/measure/calculation/SessionCalculations.h"
#include "gui/patient/SplitExam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qov::model {
namespace {

class CaptureFiling : public test::ExamInProgressTest {
protected:
    void capture(const exam::Capture& capture, const measure::VisibleMap& shown = {}) {
        captureFor(target(), capture, shown);
    }

    /// A capture taken when `taken` was current.
    void captureFor(const CaptureTarget& taken, const exam::Capture& capture,
                    const measure::VisibleMap& shown = {}) {
        exam.newCapture(CaptureType::movie, capture, shown, cine, test::probe(), {}, taken);
    }

    const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
};

/// A tagged distance of 30 mm on the B image, with its result.
measure::VisibleMap distanceShown(const QUuid& id) {
    auto input = std::make_shared<measure::InputQ>();
    input->id = id;
    input->label = "AC";
    input->tag = QString("AC");
    auto result = std::make_shared<measure::Result>();
    result->id = id;
    result->label = "AC";
    result->outputs = {{"AC",
                        "AC",
                        {{static_cast<std::int32_t>(measure::OutputType::distance),
                          Quantity(30.0, UnitType::mm)}}}};
    return {{ContextType::bColor, {{input, result}}}};
}

exam::Capture bCaptureShowing(const QUuid& measurement) {
    exam::Capture capture = test::captureShowing({measurement});
    capture.contexts[0].context = ContextType::bColor;
    return capture;
}

TEST_F(CaptureFiling, ACaptureTakesWhatItShowsOutOfTheTrash) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    const QUuid distance = QUuid::createUuid();
    const exam::Capture first = bCaptureShowing(distance);
    capture(first, distanceShown(distance));
    exam.trashCapture(first.id);
    ASSERT_EQ(published()->sessions[0].trash, (std::vector<QUuid>{first.id, distance}));

    // The user captures again with the distance still on the screen.
    const exam::Capture second = bCaptureShowing(distance);
    capture(second, distanceShown(distance));
    const exam::Session& session = published()->sessions[0];
    EXPECT_EQ(session.trash, std::vector<QUuid>{first.id}) << "the first picture stays trashed";

    // The distance reaches the table calculations and the exported series.
    const measure::EquationUpdate update =
        measure::SessionCalculations().update(published()->groups, session, {});
    const auto average = std::find_if(update.averages.begin(), update.averages.end(),
                                      [](const exam::Average& a) { return a.name == "AC"; });
    ASSERT_NE(average, update.averages.end());
    EXPECT_DOUBLE_EQ(average->value, 30.0);
    const std::vector<exam::Series> series = exam::splitExam(*published());
    ASSERT_EQ(series[0].measurements.size(), 1u);
    EXPECT_EQ(series[0].measurements[0].id, distance);
    ASSERT_EQ(series[0].captures.size(), 1u);
    EXPECT_EQ(series[0].captures[0].id, second.id);

    // Trashing the second picture trashes the distance again; restoring the first brings
    // both back.
    exam.trashCapture(second.id);
    EXPECT_EQ(published()->sessions[0].trash, (std::vector<QUuid>{first.id, second.id, distance}));
    exam.restoreCapture(first.id);
    EXPECT_EQ(published()->sessions[0].trash, std::vector<QUuid>{second.id});
}

// A capture whose frames arrive after its exam or its session ended is filed nowhere else,
// and the user is told.
TEST_F(CaptureFiling, ACaptureWhoseExamOrSessionEndedIsFiledNowhereElse) {
    const struct {
        const char* name;
        std::function<void(CurrentExam&)> meanwhile;
    } cases[] = {
        {"the exam was finished and a next one started",
         [](CurrentExam& e) {
             e.finishExam();
             e.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
         }},
        {"the exam was closed", [](CurrentExam& e) { e.closeExam(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
        const CaptureTarget taken = target();
        c.meanwhile(exam);
        settle();
        const std::size_t stored = storage.callsOf("storeImages").size();

        captureFor(taken, test::captureShowing({}));
        settle();
        EXPECT_EQ(storage.callsOf("storeImages").size(), stored) << "nothing stored";
        if (published()) {
            for (const exam::Session& session : published()->sessions) {
                EXPECT_TRUE(session.captures.empty());
            }
        }
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].first, NotificationType::error);
        EXPECT_EQ(notes[0].second,
                  "Cannot capture movie: The exam session it was taken in has ended.");
    }
}

// A capture in flight when the exam in progress resumes (the application chosen again, or
// another one) is filed in the session it was taken in, which the resume kept for it.
TEST_F(CaptureFiling, ACaptureInFlightAtAResumeIsFiledInItsSession) {
    const struct {
        const char* name;
        CaptureType type;
        bool sameApplication;
    } cases[] = {
        {"a still, the same application", CaptureType::image, true},
        {"a still, another application", CaptureType::image, false},
        {"a frozen clip, the same application", CaptureType::movie, true},
        {"a frozen clip, another application", CaptureType::movie, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        const auto abdomen = test::workflowOf("abdomen");
        exam.startNewExam(abdomen, test::probe(), {}, "");
        const CaptureTarget taken = target();
        exam.captureInFlight(taken);
        exam.resumeExam(c.sameApplication ? abdomen : test::workflowOf("cardiac"), test::probe(),
                        {}, published(), "");
        settle();
        const std::size_t stored = storage.callsOf("storeImages").size();

        const exam::Capture capture = test::captureShowing({});
        exam.newCapture(c.type, capture, {}, cine, test::probe(), {}, taken);
        exam.captureLanded(taken);
        settle();
        const auto images = storage.callsOf("storeImages");
        ASSERT_EQ(images.size(), stored + 1);
        EXPECT_EQ(images.back().examID, taken.examID);
        const ExamPtr filed = published();
        ASSERT_TRUE(filed);
        EXPECT_EQ(filed->id, taken.examID);
        ASSERT_EQ(filed->sessions.size(), c.sameApplication ? 1u : 2u);
        const exam::Session& session = filed->sessions[0];
        EXPECT_EQ(session.id, taken.sessionID);
        ASSERT_EQ(session.captures.size(), 1u);
        EXPECT_EQ(session.captures[0].id, capture.id);
        if (!c.sameApplication) {
            EXPECT_EQ(filed->sessions[1].application, "cardiac");
            EXPECT_TRUE(filed->sessions[1].captures.empty());
        }
        EXPECT_TRUE(notes.empty()) << notes[0].second.toStdString();
    }
}

// Once a capture in flight has landed, filed or failed, its session is as any other: a
// resume drops it while it holds nothing.
TEST_F(CaptureFiling, ASessionWhoseCaptureFailedGoesAtTheNextResume) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    const CaptureTarget taken = target();
    exam.captureInFlight(taken);
    exam.captureInFlight(taken);
    const auto cardiac = test::workflowOf("cardiac");
    exam.resumeExam(cardiac, test::probe(), {}, published(), "");
    ASSERT_EQ(published()->sessions.size(), 2u);
    exam.captureLanded(taken);
    exam.resumeExam(cardiac, test::probe(), {}, published(), "");
    ASSERT_EQ(published()->sessions.size(), 2u) << "a capture is still in flight";
    exam.captureLanded(taken);
    exam.resumeExam(cardiac, test::probe(), {}, published(), "");
    ASSERT_EQ(published()->sessions.size(), 1u);
    EXPECT_EQ(published()->sessions[0].application, "cardiac");
}

// Raw data whose capture the current exam no longer holds is not written anywhere: the
// download outlived its exam, or a next exam started meanwhile.
TEST_F(CaptureFiling, RawDataOfACaptureNoLongerInTheExamIsReportedAndNotWritten) {
    const struct {
        const char* name;
        std::function<void(CurrentExam&)> meanwhile;
        bool nextExam;
    } cases[] = {
        {"the exam ended", [](CurrentExam& e) { e.finishExam(); }, false},
        {"the exam was closed", [](CurrentExam& e) { e.closeExam(); }, false},
        {"a next exam started",
         [](CurrentExam& e) { e.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, ""); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
        const exam::Capture movie = test::captureShowing({});
        capture(movie);
        settle();
        const std::size_t writesBefore = storage.callsOf("storeRawData").size();

        c.meanwhile(exam);
        const QUuid current = exam.examID();
        test::LogRecords fatal(log::Level::fatal);
        exam.newRawData(movie.id, cine, "17rawdata.tar",
                        std::make_shared<const std::vector<unsigned char>>(4, 'r'));
        settle();

        EXPECT_EQ(storage.callsOf("storeRawData").size(), writesBefore) << "nothing written";
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].first, NotificationType::error);
        EXPECT_EQ(notes[0].second, "Capture failed due to internal error.");
        ASSERT_EQ(fatal.texts().size(), 1u);
        EXPECT_NE(
            fatal.texts()[0].find("Could not find capture " + movie.id.toString().toStdString()),
            std::string::npos)
            << fatal.texts()[0];
        if (c.nextExam) {
            EXPECT_TRUE(exam.active());
            EXPECT_EQ(exam.examID(), current);
            for (const exam::Session& session : published()->sessions) {
                for (const exam::Capture& held : session.captures) {
                    EXPECT_FALSE(held.rawData);
                }
            }
        }
    }
}

// After the user switched application mid-exam, raw data of a capture of the earlier
// session joins that capture, under the exam's ID.
TEST_F(CaptureFiling, RawDataJoinsItsCaptureInAnEarlierSession) {
    const auto abdomen = test::workflowOf("abdomen");
    exam.startNewExam(abdomen, test::probe(), {}, "");
    const exam::Capture movie = test::captureShowing({});
    capture(movie);
    settle();
    exam.resumeExam(test::workflowOf("cardiac"), test::probe(), {}, published(), "");
    ASSERT_EQ(published()->sessions.size(), 2u);

    exam.newRawData(movie.id, cine, "17rawdata.tar",
                    std::make_shared<const std::vector<unsigned char>>(4, 'r'));
    settle();
    const auto writes = storage.callsOf("storeRawData");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].examID, exam.examID());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].second, "Raw data captured.");
    const exam::Session& earlier = published()->sessions[0];
    EXPECT_EQ(earlier.application, "abdomen");
    ASSERT_EQ(earlier.captures.size(), 1u);
    EXPECT_TRUE(earlier.captures[0].rawData ==
                boost::make_optional(cine.id.toString() + "/17rawdata.tar"));
    EXPECT_TRUE(published()->sessions[1].captures.empty());
}

} // namespace
} // namespace qov::model
