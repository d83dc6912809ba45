/*
 * Drives CurrentExam directly through an exam's life: start or resume, fields, captures, trash,
 * calculated values, and the ways to end it. The tests look at the published record, at the
 * signals through QSignalSpy, and at the calls that reached the fake store. The published record
 * changes at once while the store answers later, so settle() has to run before a test judges the
 * outcome of a store call. failNext() makes the next call of a named operation fail and must be
 * set before that call. hold() and release() keep answers back so that the exam can change or
 * vanish in between.
 */
#include "gui/exammodels/CurrentExam.h"

#include "core/log/Log.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/thread/DroppedCalls.h"
#include "gui/exammodels/tests/ExamSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

// Adds a signed-in user to the inherited exam, store and notes, so that an exam started in a test
// is stamped with the operator's name. GoogleTest builds a new fixture for each test, so no exam
// carries over.
class CurrentExamTest : public test::ExamInProgressTest {
protected:
    CurrentExamTest() {
        auto signedIn = std::make_shared<cloud::UserInfo>();
        signedIn->email = "op@example.org";
        signedIn->first_name = QString("Ann");
        signedIn->last_name = QString("Lee");
        users.user.set(signedIn);
    }
};

// Separates stamped fields from content. The station and operator names are filled in at the start
// and do not make the exam worth storing, whereas a value the user typed does.
TEST_F(CurrentExamTest, AnExamWithOnlyStampedFieldsIsPublishedButNeverStored) {
    QSignalSpy updated(&exam, &CurrentExam::examUpdated);
    QSignalSpy stored(&exam, &CurrentExam::examStored);
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "Station 4");
    ASSERT_EQ(updated.count(), 1);
    const exam::FieldInfo& patient = published()->patient;
    EXPECT_EQ(patient.text("station name"), "Station 4");
    EXPECT_EQ(patient.text("operator first name"), "Ann");
    EXPECT_EQ(patient.text("operator last name"), "Lee");
    EXPECT_EQ(stored.count(), 0);
    settle();
    EXPECT_TRUE(storage.calls().empty());

    // A field the user typed is content; the same value again changes nothing.
    exam.fieldChanged(exam::FieldCategory::patient, "patient id", QString("P-1"));
    // The start gave one update and the first "P-1" the second. The repetition adds neither an
    // update nor a store, hence the counts of 2 and 1 below.
    exam.fieldChanged(exam::FieldCategory::patient, "patient id", QString("P-1"));
    EXPECT_EQ(updated.count(), 2);
    EXPECT_EQ(stored.count(), 1);
    // Clearing the text removes the key, so the exam equals one that never had it.
    exam.fieldChanged(exam::FieldCategory::patient, "patient id", QString());
    EXPECT_EQ(published()->patient.texts.count("patient id"), 0u);
    // A typed value under a stamped tag that differs from the stamp is content too.
    exam.fieldChanged(exam::FieldCategory::patient, "station name", QString("Other"));
    settle();
    const auto writes = storage.callsOf("updateExam");
    // The patient ID, its removal and the station name are three changes, yet two writes are
    // expected, the last of them with the typed station name.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes.back().exam->patient.text("station name"), "Other");
}

// Starts a second exam over the first without ending it. Each start reports activeChanged(true),
// even when an exam was already active, and the replaced exam is neither deleted nor given a
// status.
TEST_F(CurrentExamTest, EveryStartAnnouncesItselfAndDropsTheOldExamSilently) {
    QSignalSpy active(&exam, &CurrentExam::activeChanged);
    QSignalSpy institution(&exam, &CurrentExam::institutionIDChanged);
    QSignalSpy started(&exam, &CurrentExam::examStartedOrResumed);
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    const QUuid first = exam.examID();
    exam.fieldChanged(exam::FieldCategory::patient, "patient id", QString("P-1"));
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    EXPECT_NE(exam.examID(), first);
    ASSERT_EQ(active.count(), 2);
    EXPECT_TRUE(active.at(1).at(0).toBool());
    EXPECT_EQ(institution.count(), 1); // only when the value changes
    EXPECT_EQ(started.count(), 2);
    settle();
    EXPECT_TRUE(storage.callsOf("deleteExam").empty());
    EXPECT_TRUE(storage.callsOf("setExamStatus").empty());

    QSignalSpy ended(&exam, &CurrentExam::examEnded);
    exam.closeExam();
    EXPECT_FALSE(exam.active());
    EXPECT_EQ(published(), nullptr);
    exam.finishExam(); // idle: only the end
    // closeExam() and the idle finishExam() report one end each. The active signal goes from 2 to
    // 3 through the close alone, as the idle finish changes no state.
    EXPECT_EQ(ended.count(), 2);
    EXPECT_EQ(active.count(), 3);
}

// A change of user is judged by the id. A new record with the same id leaves the exam alone, while
// another id closes it and withdraws the capture target.
TEST_F(CurrentExamTest, AnotherUserClosesTheExamInProgressUnfinished) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    exam.fieldChanged(exam::FieldCategory::patient, "patient id", QString("P-1"));
    const QUuid first = exam.examID();
    QSignalSpy ended(&exam, &CurrentExam::examEnded);
    QSignalSpy targets(&exam, &CurrentExam::captureTargetChanged);
    // The same user's refreshed record keeps the exam.
    auto same = std::make_shared<cloud::UserInfo>(*users.user.get());
    // The copy keeps the id and changes the name, as a refreshed profile would.
    same->first_name = QString("Anne");
    users.user.set(same);
    EXPECT_EQ(exam.examID(), first);
    EXPECT_EQ(ended.count(), 0);

    auto other = std::make_shared<cloud::UserInfo>();
    // Derived from the current id, so it differs whatever value that has.
    other->id = users.user.get()->id + 1;
    users.user.set(other);
    EXPECT_FALSE(exam.active());
    EXPECT_EQ(ended.count(), 1);
    ASSERT_EQ(targets.count(), 1);
    // A null exam ID tells the capture model that there is nothing to capture into.
    EXPECT_TRUE(qvariant_cast<CaptureTarget>(targets.at(0).at(0)).examID.isNull());
    // Closed, not finished nor discarded: it stays in the store as it was.
    settle();
    EXPECT_TRUE(storage.callsOf("setExamStatus").empty());
    EXPECT_TRUE(storage.callsOf("deleteExam").empty());
    EXPECT_EQ(storage.callsOf("updateExam").back().exam->id, first);
}

// Resuming looks for a session of today with the same workflow and probe. It reopens that session
// as the last one, or appends a new one, and drops sessions without content.
TEST_F(CurrentExamTest, ResumingReopensTodaysMatchingSessionOrAppendsOne) {
    const auto workflow = test::workflowOf("abdomen");
    exam::Exam stored;
    stored.id = QUuid::createUuid();
    // The sessions share application, workflow and probe model, so the serial number, the day and
    // the content are what decides between them. Each is given an end 60 s after its start, which
    // lets the test see a reopening clear it.
    const auto session = [&](const char* serial, QDateTime start, bool content) {
        exam::Session s;
        s.id = QUuid::createUuid();
        s.application = workflow->application;
        s.workflowID = workflow->id;
        s.probeModel = "L7";
        s.probeSerial = serial;
        s.start = start;
        s.end = start.addSecs(60);
        if (content) {
            s.captures.push_back(test::captureShowing({}));
        }
        return s;
    };
    const QDateTime now = QDateTime::currentDateTime();
    stored.sessions = {session("S1", now, true), session("S2", now, true),
                       session("S1", now, false)};
    const auto given = std::make_shared<const exam::Exam>(stored);

    exam.resumeExam(workflow, test::probe("S1"), 7, given, "");
    ASSERT_EQ(published()->sessions.size(), 2u); // the empty one is gone
    // The given order is S1, S2 and an empty S1. The empty session goes and the matching S1 moves
    // to the end, which leaves S2 first and S1 second.
    EXPECT_EQ(published()->sessions[0].id, stored.sessions[1].id);
    const exam::Session& reopened = published()->sessions[1];
    EXPECT_EQ(reopened.id, stored.sessions[0].id);
    // A session in progress has no end, so reopening removes the stored one. The institution of
    // the resume is entered at the same time.
    EXPECT_FALSE(reopened.end);
    EXPECT_TRUE(reopened.institutionID == cloud::MaybeID(7));

    exam.resumeExam(workflow, test::probe("S9"), 7, given, "");
    // `given` still holds its three sessions, because a resume works on a copy. Without the empty
    // one, S1 and S2 remain and a new session for S9 follows, which makes three.
    ASSERT_EQ(published()->sessions.size(), 3u);
    EXPECT_EQ(published()->sessions[2].probeSerial, "S9");
    EXPECT_TRUE(published()->sessions[2].captures.empty());

    // With its start moved to yesterday, S1 matches the probe but not the day. It is kept as it
    // was and a new session is appended: S1, S2 and the new one.
    stored.sessions[0].start = now.addDays(-1);
    exam.resumeExam(workflow, test::probe("S1"), 7, std::make_shared<const exam::Exam>(stored), "");
    EXPECT_EQ(published()->sessions.size(), 3u);
}

// Checks both refusals in order: first no exam at all, then an exam started with a probe that has
// no serial number. The second capture names a normal probe, so the refusal comes from the exam's
// own probe. The note names the capture type.
TEST_F(CurrentExamTest, CapturesAreRefusedWithoutAnExamOrAScanner) {
    const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
    exam.newCapture(CaptureType::image, test::captureShowing({}), {}, cine, test::probe(), {}, {});
    exam.startNewExam(test::workflowOf("abdomen"), ProbeRef("L7", "", boost::none), {}, "");
    exam.newCapture(CaptureType::movie, test::captureShowing({}), {}, cine, test::probe(), {},
                    target());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].second, "Cannot capture image: No exam has been started.");
    EXPECT_EQ(notes[1].second, "Cannot capture movie: No scanner is connected.");
    EXPECT_EQ(notes[1].first, NotificationType::error);
    settle();
    EXPECT_TRUE(storage.callsOf("storeImages").empty());
}

// Puts two failures into one capture. A measurement missing from the visible map is reported but
// does not stop the image from being stored; a refusal by the store takes the capture out of the
// exam again.
TEST_F(CurrentExamTest, AStoreErrorTakesTheCaptureOutAndABadVisibleMapStillStoresIt) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
    exam::Capture capture = test::captureShowing({QUuid::createUuid()});
    capture.pictograms = {exam::CapturePictogram{"arm_left", 0, {}, {}, {}, boost::none}};
    storage.failNext("storeImages", "disk full");
    test::LogRecords fatal(log::Level::fatal);
    // The capture lists a measurement the (empty) visible map does not hold.
    exam.newCapture(CaptureType::image, capture, {}, cine, test::probe(), {}, target());
    // The capture is in the published exam before the store has answered. The error reaches it
    // only in settle() below.
    ASSERT_EQ(published()->sessions[0].captures.size(), 1u);
    EXPECT_EQ(published()->sessions[0].captures[0].id, capture.id);
    settle();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].second, "Capture failed due to internal error."); // the snapshot
    EXPECT_EQ(notes[1].second, "Capture failed due to internal error."); // the store
    const auto images = storage.callsOf("storeImages");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(*images[0].pictograms, std::vector<QString>{"arm_left"});
    EXPECT_FALSE(images[0].extraGiven);
    // Stored with the capture first, then again without it once the store refused it.
    const auto writes = storage.callsOf("updateExam");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].exam->sessions[0].captures.size(), 1u);
    EXPECT_TRUE(writes[1].exam->sessions[0].captures.empty());
    EXPECT_TRUE(published()->sessions[0].captures.empty());
    // One fatal record for each of the two notes: the user reads a general text and the log gets
    // its own entry.
    EXPECT_EQ(fatal.texts().size(), 2u);
}

// Raw data is joined to its capture only when the store has answered, so the exam can end in
// between. The answer then finds no exam and becomes an error note.
TEST_F(CurrentExamTest, RawDataLandsInItsCaptureOrReportsTheMovieTextWhenLate) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
    const exam::Capture capture = test::captureShowing({});
    exam.newCapture(CaptureType::movie, capture, {}, cine, test::probe(), {}, target());
    exam.newRawData(capture.id, cine, "raw.tar", {});
    settle();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].second, "Raw data captured.");
    // The capture refers to the file by the cine's ID, a slash and the file name.
    EXPECT_TRUE(published()->sessions[0].captures[0].rawData ==
                boost::make_optional(cine.id.toString() + "/raw.tar"));

    // Holding the answers fixes the order: the write is asked for while the exam is active, the
    // exam closes, and the answer comes after that.
    storage.hold();
    exam.newRawData(capture.id, cine, "late.tar", {});
    exam.closeExam();
    storage.release();
    settle();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].second, "Cannot capture movie: No exam has been started.");
}

// Trashing a capture also trashes the measurements that no other live capture shows. Restoring it
// brings back the measurements it shows, whichever capture took them into the trash.
TEST_F(CurrentExamTest, TrashTakesTheMeasurementsNoLiveCaptureShows) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    const QUuid shared = QUuid::createUuid();
    const QUuid own = QUuid::createUuid();
    const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
    const exam::Capture first = test::captureShowing({shared, own});
    const exam::Capture second = test::captureShowing({shared});
    for (const exam::Capture& capture : {first, second}) {
        exam.blockSignals(true); // the visible map is not the subject here
        exam.newCapture(CaptureType::image, capture, {}, cine, test::probe(), {}, target());
        exam.blockSignals(false);
    }
    QSignalSpy updated(&exam, &CurrentExam::examUpdated);
    exam.trashCapture(first.id);
    // The second capture still shows `shared`, so only `own` follows the first one.
    EXPECT_EQ(published()->sessions[0].trash, (std::vector<QUuid>{first.id, own}));
    exam.trashCapture(first.id);
    exam.restoreCapture(second.id); // not trashed
    // Trashing again and restoring a live capture change nothing, so the count stays at the one
    // update of the first call.
    EXPECT_EQ(updated.count(), 1);
    exam.trashCapture(second.id);
    EXPECT_EQ(published()->sessions[0].trash,
              (std::vector<QUuid>{first.id, own, second.id, shared}));
    exam.restoreCapture(first.id);
    // Restoring the first capture frees `own` and also `shared`, although `shared` went in with
    // the second. The second capture itself stays trashed.
    EXPECT_EQ(published()->sessions[0].trash, (std::vector<QUuid>{second.id}));

    // Only live captures make the deletion check ask.
    exam.trashCapture(first.id);
    // Both captures are in the trash now, so the exam is discarded without the question, and the
    // count of questions stays 0.
    exam.discardExam();
    EXPECT_EQ(deletionAsked, 0);
}

// The exam ends at once and does not wait for the store. A failed deletion or status change
// therefore shows up as a note after the exam has gone, and does not bring it back.
TEST_F(CurrentExamTest, DiscardAsksFirstAndFailedEndingsNotify) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    exam.newCapture(CaptureType::image, test::captureShowing({}), {},
                    {QUuid::createUuid(), QDateTime()}, test::probe(), {}, target());
    settle();
    allowDeletion = false;
    QSignalSpy ended(&exam, &CurrentExam::examEnded);
    exam.discardExam();
    // The exam holds a live capture, so the question is asked. The answer no leaves the exam
    // active and sends no end.
    EXPECT_EQ(deletionAsked, 1);
    EXPECT_TRUE(exam.active());
    EXPECT_EQ(ended.count(), 0);

    allowDeletion = true;
    const QUuid id = exam.examID();
    storage.failNext("deleteExam", "locked");
    QSignalSpy discarded(&exam, &CurrentExam::examDiscarded);
    exam.discardExam();
    EXPECT_FALSE(exam.active());
    ASSERT_EQ(discarded.count(), 1);
    EXPECT_EQ(discarded.at(0).at(0).toUuid(), id);
    settle();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().second, "Failed to delete the exam.");

    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    storage.failNext("setExamStatus", "offline");
    QSignalSpy completed(&exam, &CurrentExam::examCompleted);
    exam.finishExam();
    // Checked before settle(): the completed exam is announced without waiting for the store,
    // which is set to refuse the status.
    ASSERT_EQ(completed.count(), 1);
    EXPECT_TRUE(qvariant_cast<ExamPtr>(completed.at(0).at(0))->sessions[0].end);
    settle();
    EXPECT_EQ(notes.back().second, "Failed to mark the exam as complete.");
    const auto status = storage.callsOf("setExamStatus");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].status, 1);
    EXPECT_FALSE(status[0].note);
}

// Three bad changes are logged with the field's name and the reason: no exam, an unknown category,
// and a type that is not accepted. Comparing the whole texts proves that the value is not in them.
TEST_F(CurrentExamTest, FieldErrorsAreLoggedWithoutTheirValues) {
    test::LogRecords errors(log::Level::error);
    exam.fieldChanged(exam::FieldCategory::patient, "patient id", QString("secret-id"));
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    QSignalSpy updated(&exam, &CurrentExam::examUpdated);
    exam.fieldChanged(static_cast<exam::FieldCategory>(5), "patient id", QString("secret-id"));
    exam.fieldChanged(exam::FieldCategory::patient, "weight", QVariant(72.5));
    EXPECT_EQ(updated.count(), 0);
    const auto texts = errors.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Unable to set field 'patient id' for unstarted exam");
    EXPECT_EQ(texts[1], "Unable to set field 'patient id' for unknown category 5");
    EXPECT_EQ(texts[2], "Unable to set field 'weight' for variant type: " +
                            std::to_string(QMetaType::Double));

    // A new false flag is kept but published only with the next change.
    exam.fieldChanged(exam::FieldCategory::indications, "urgent", false);
    EXPECT_EQ(updated.count(), 0);
    exam.fieldChanged(exam::FieldCategory::impressions, "seen", QDate(2026, 1, 2));
    // The date is what triggers this update, and the published record then also holds the flag set
    // before it.
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(published()->indications.flags.count("urgent"), 1u);
}

// Destroys an exam while the store still owes it answers. They must be dropped, not delivered to
// the destroyed object.
TEST_F(CurrentExamTest, StoreAnswersAfterDestructionAreDropped) {
    auto owned = std::make_unique<CurrentExam>([] { return true; }, &storage,
                                               FunctionQueue::create(&users), users.user);
    owned->startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    storage.hold();
    // Taken after the start and after hold(), so the difference at the end counts just the calls
    // whose answers were held back.
    const std::size_t asked = storage.calls().size();
    // This counter is shared by all CurrentExam objects in the process, so the test compares with
    // its earlier value and does not expect a fixed number.
    const unsigned dropped = qov::detail::droppedCalls<CurrentExam>.load();
    // An error answer would make a living exam take the capture out again, so this is an answer
    // that would touch the object's state.
    storage.failNext("storeImages", "gone");
    owned->newCapture(CaptureType::image, test::captureShowing({}), {},
                      {QUuid::createUuid(), QDateTime()}, test::probe(), {},
                      {owned->examID(), owned->published()->sessions.back().id});
    ASSERT_EQ(storage.callsOf("storeImages").size(), 1u);
    owned.reset();
    storage.release();
    settle();
    // Each answer to a call made while held came after the exam went.
    EXPECT_EQ(qov::detail::droppedCalls<CurrentExam>.load(),
              dropped + static_cast<unsigned>(storage.calls().size() - asked));
}

// Groups are identified by category and number, calculated values by equation and group, averages
// by name and group. A matching key replaces or removes an entry, and the same equation in another
// group is left alone.
TEST_F(CurrentExamTest, GroupsAndCalculatedValuesMatchTheirKeys) {
    exam.startNewExam(test::workflowOf("obstetrics"), test::probe(), {}, "");
    QSignalSpy updated(&exam, &CurrentExam::examUpdated);
    exam.addGroup({"Fetus 1", "F1", "fetus", 1});
    exam.addGroup({"Fetus 1", "F1", "fetus", 1});
    exam.addGroup({"Fetus A", "FA", "fetus", 1});
    ASSERT_EQ(published()->groups.size(), 1u);
    EXPECT_EQ(published()->groups[0].title, "Fetus A");
    // Three calls give two updates: the identical second call changes nothing, and the third
    // replaces the title because "fetus" and 1 match the group already there.
    EXPECT_EQ(updated.count(), 2);

    const QUuid session = published()->sessions[0].id;
    const QUuid equation = QUuid::createUuid();
    const exam::GroupRef one{"fetus", 1};
    const exam::GroupRef two{"fetus", 2};
    auto first = std::make_shared<std::map<QUuid, measure::EquationUpdate>>();
    (*first)[session].calculations = {{equation, "EFW", "efw", one, {}, 1.0, {}},
                                      {equation, "EFW", "efw", two, {}, 2.0, {}}};
    (*first)[session].averages = {{"bpd", one, {}, 3.0, {}}, {"bpd", two, {}, 4.0, {}}};
    (*first)[QUuid::createUuid()] = {};
    // The update also names a session that is not in the exam. That entry must do no harm, and the
    // values of the known session are taken over.
    exam.newEquationOutputs(first);
    auto second = std::make_shared<std::map<QUuid, measure::EquationUpdate>>();
    (*second)[session].removedCalculations = {{equation, two}};
    (*second)[session].removedAverages = {{"bpd", one}};
    (*second)[session].calculations = {{equation, "EFW", "efw", one, {}, 1.5, {}}};
    // Starting from calculations 1.0 and 2.0 and averages 3.0 and 4.0 for groups one and two, this
    // removes the calculation of two and the average of one, and sets the calculation of one to
    // 1.5. One entry of each kind remains.
    exam.newEquationOutputs(second);
    const exam::Session& values = published()->sessions[0];
    ASSERT_EQ(values.equationValues.size(), 1u);
    EXPECT_TRUE(values.equationValues[0].group == boost::make_optional(one));
    EXPECT_EQ(values.equationValues[0].value, 1.5);
    ASSERT_EQ(values.namedValues.size(), 1u);
    EXPECT_TRUE(values.namedValues[0].group == boost::make_optional(two));
}

} // namespace
} // namespace qov::model
