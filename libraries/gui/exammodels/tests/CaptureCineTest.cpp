// The capture model over the real cine, capturing into the exam in progress, wired as the
// application wires them.

#include "gui/capturemodels/Capture.h"

#include "FakeDriver.h"
#include "core/cine/Cine.h"
#include "core/cine/CineCapture.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/facade/Core.h"
#include "core/parameter/Collection.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/exammodels/tests/ExamSources.h"
#include "gui/measure/labels/PinnedLabels.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace qov::model {
namespace {

using cine::test::ms;
using cine::test::sec;

// Takes the two arguments Core::FrameSize is called with, ignores them and returns a
// value-initialised result. Deriving the return type from Core::FrameSize keeps the signature in
// step with it, so its address can be handed to Core.
std::invoke_result_t<Core::FrameSize, const unsigned char*, unsigned long>
noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

// Owns the one false property that the fixture passes to Capture, twice, and to PinnedLabels. The
// fixture declares it first, so it is destroyed after both of them.
class Flags : public QObject {
    Q_OBJECT
public:
    PropertyQt<bool> off{this, &Flags::changed, false};
signals:
    void changed(bool value);
};

/// The exam in progress over the fake store and the capture model over a real cine that
/// keeps and records 20 s, showing a 400 × 300 B image.
class CaptureIntoExam : public ::testing::Test {
protected:
    // Wires both directions before a test can start an exam, since a signal sent earlier would be
    // lost. The exam tells the capture model where captures go and when a recording must end. The
    // capture model hands back captures, raw data and the start and end of a recording.
    CaptureIntoExam() {
        capture.setPinnedLabels(&pinned);
        QObject::connect(&exam, &CurrentExam::examStartedOrResumed, &capture,
                         &Capture::examStartedOrResumed);
        QObject::connect(&exam, &CurrentExam::captureTargetChanged, &capture,
                         &Capture::setCaptureTarget);
        QObject::connect(&exam, &CurrentExam::endRecording, &capture, &Capture::endRecording);
        QObject::connect(&capture, &Capture::newCapture, &exam, &CurrentExam::newCapture);
        QObject::connect(&capture, &Capture::newRawData, &exam, &CurrentExam::newRawData);
        QObject::connect(&capture, &Capture::recordingStarted, &exam,
                         &CurrentExam::recordingStarted);
        QObject::connect(&capture, &Capture::recordingEnded, &exam, &CurrentExam::recordingEnded);
        // Keeps the texts the user would see. Tests that expect an undisturbed filing check that
        // the list stays empty.
        QObject::connect(&exam, &CurrentExam::notify,
                         [this](NotificationType, const QString& text) { notes << text; });

        // The geometry is filled in before newParameters() hands the collection to the capture
        // model, so the model starts from a complete image area.
        for (const char* name : {"top", "bottom", "horizontal offset"}) {
            parameters->parameter(name)->setValue(Quantity(1000.0, UnitType::um));
        }
        parameters->parameter("b/color x")->setValue(Quantity(0.0));
        parameters->parameter("b/color y")->setValue(Quantity(0.0));
        parameters->parameter("b/color width")->setValue(Quantity(400.0));
        parameters->parameter("b/color height")->setValue(Quantity(300.0));
        capture.newParameters(CollectionWrapper{parameters});
        // stream() builds its images on this same map, so the cine has to know it before the first
        // image is added.
        cine.addInfo(map);
    }

    /// B frames from `time` on, `step` apart, until the screen showed them.
    void stream(std::uint64_t time, std::uint64_t step, int count) {
        // The counter runs on through the whole test, so the wait is for `count` images more than
        // at entry. Without this, a second call could return on the images of the first.
        const int before = shown;
        for (int i = 0; i < count; ++i, time += step) {
            // The IDs run on across calls and start at 1. A first stream(100 * sec, 100 * ms, 3)
            // gives images 1, 2 and 3 at 100.0, 100.1 and 100.2 s, which is what the range checks
            // count on.
            const auto image = cine::test::image(map, 1, nextID++, time);
            cine.addImage(image, image);
        }
        ASSERT_TRUE(test::processUntil([&] { return shown >= before + count; }));
    }

    /// Runs what the cine answered so far, the store's answers and the posts they made.
    void settle() {
        // Atomic, as are the reads in the wait below, so the callback may set it from another
        // thread.
        std::atomic<bool> answered{false};
        cine.fetchProcessed([&](const cine::ImageSet&) { answered = true; });
        ASSERT_TRUE(test::processUntil([&] { return answered.load(); }));
        // The order follows the path of a clip: the cine's posts run first and may call the store,
        // then the store answers, then the posts made by those answers run. Stopping after the
        // first step would leave the exam without the store's outcome.
        test::drainEvents();
        storage.drain();
        test::drainEvents();
    }

    // Copies the captures of the last session of the published exam, or gives none when no exam is
    // in progress. After a change of application this is the new session, so a clip filed in the
    // earlier one does not show here.
    std::vector<exam::Capture> captures() const {
        return exam.published() ? exam.published()->sessions.back().captures
                                : std::vector<exam::Capture>();
    }

    Flags flags;
    test::UserSource users;
    test::FakeStorage storage;
    // The first argument is the answer to the deletion question. It is true here, so discardExam()
    // goes ahead even with captures in the exam.
    CurrentExam exam{[] { return true; }, &storage, FunctionQueue::create(&users), users.user};
    // Core gets the driver wrapped in a DriverPtr. This plain pointer stays behind so that a test
    // can set the driver's answers later, and it must be declared before `core`, whose initialiser
    // reads it.
    test::FakeDriver* driver = new test::FakeDriver;
    Core core{driver::DriverPtr(driver), &noFrameSize};
    Cine cine{20, 20};
    CineCapture frames{cine};
    QObject target;
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    Capture capture{core, queue, frames.frames(), flags.off, flags.off};
    measure::PinnedLabels pinned{flags.off};
    std::atomic<int> shown{0};
    // A scoped connection disconnects when destroyed. Being declared after the cine, the capture
    // model and the counter, it goes before them, so no image is delivered to a member already
    // destroyed.
    boost::signals2::scoped_connection live = cine.connectImages(
        ContextType::bColor, WeakFunctionPost(std::weak_ptr<const FunctionQueue>(queue), &capture,
                                              [this](Capture* self, const cine::ImageSet& set) {
                                                  // The counter rises after newImage() has returned,
                                                  // so once stream() sees its count, the capture model
                                                  // has taken those images too.
                                                  self->newImage(ImageWrapper(set));
                                                  ++shown;
                                              }));
    std::shared_ptr<parameter::Collection> parameters =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    // Key 1 is the stream number that stream() passes with its images.
    const std::shared_ptr<const InfoMap> map =
        InfoMap::make({{1, cine::test::stream(DataType::bPreScan)}});
    std::uint32_t nextID = 1;
    QStringList notes;
};

// Takes a still and then a trimmed clip from one frozen cine and checks both in the published exam
// and in the store. Waiting for the still before asking for the clip fixes the order, so all[0] is
// the still and all[1] the clip.
TEST_F(CaptureIntoExam, FrozenImageAndCineCapturesReachTheExamInProgress) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    stream(100 * sec, 100 * ms, 3);
    cine.setFrozen(true);
    capture.setFrozen(true);

    capture.captureImage();
    ASSERT_TRUE(test::processUntil([&] { return captures().size() == 1; }));
    // Both limits are inclusive: of the images at 100.0, 100.1 and 100.2 s, the second and third
    // remain. Image 1 lies before the start and is left out, so the clip stores two images.
    capture.setTrimTimes(100 * sec + 100 * ms, 100 * sec + 200 * ms);
    capture.captureCine();
    ASSERT_TRUE(test::processUntil([&] { return captures().size() == 2; }));

    const std::vector<exam::Capture> all = captures();
    const exam::Capture& image = all[0];
    ASSERT_EQ(image.contexts.size(), 1u);
    const std::vector<exam::ImageRef> last{{3, std::int64_t(100 * sec + 200 * ms)}};
    EXPECT_EQ(image.contexts[0].images, last) << "the image shown last";
    EXPECT_FALSE(image.isCine());
    const exam::Capture& movie = all[1];
    ASSERT_TRUE(movie.isCine());
    const exam::ImageRange& range = *movie.contexts[0].range;
    EXPECT_EQ(range.first, (exam::ImageRef{2, std::int64_t(100 * sec + 100 * ms)}));
    EXPECT_EQ(range.last, (exam::ImageRef{3, std::int64_t(100 * sec + 200 * ms)}));
    EXPECT_EQ(movie.contexts[0].cine, image.contexts[0].cine) << "one cine until unfrozen";

    storage.drain();
    const auto stored = storage.callsOf("storeImages");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].images->size(), 1u);
    EXPECT_EQ(stored[1].images->size(), 2u);
    EXPECT_EQ(stored[1].cine, image.contexts[0].cine);
}

/// A live recording while the user ends the exam; the end of an exam starts the next one
/// at once, as the list of unfinished exams does.
class EndingWhileRecording : public CaptureIntoExam,
                             public ::testing::WithParamInterface<const char*> {};

// Starts a live recording, ends the exam in one of three ways, and streams on. The clip must go to
// the first exam alone, or nowhere if that exam was discarded, while the next exam, started from
// examEnded, stays free of captures.
TEST_P(EndingWhileRecording, TheClipStaysWithItsExamAndNeverReachesTheNext) {
    // Made a std::string so that the comparisons below look at the characters. On the const char*
    // parameter, == would compare addresses.
    const std::string ending = GetParam();
    // The driver has raw data to give and the parameter below turns raw data on. The later check
    // that nothing was stored would mean little if there were none to be had.
    driver->rawResponse = {true, 'B', 4, "rawdata.tar"};
    driver->memory = {1, 2, 3, 4};
    parameters->parameter("rawDataEnabled")->setValue(true);
    QObject::connect(&exam, &CurrentExam::examEnded, [this] {
        exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    });
    QSignalSpy completed(&exam, &CurrentExam::examCompleted);
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    const QUuid first = exam.examID();
    // The image is not frozen, so this starts a live recording. It comes before the first frame,
    // so all five frames fall into the clip.
    capture.captureCine();
    stream(100 * sec, sec, 5);
    // The recording may last 20 s and the frames run from 100 to 104 s, so 20 - 4 = 16 s remain.
    // Reaching 16 shows that the fifth frame was counted before the exam ends.
    ASSERT_TRUE(test::processUntil([&] { return capture.remainingCaptureTime() == 16; }));

    if (ending == "finish") {
        exam.finishExam();
    } else if (ending == "close") {
        exam.closeExam();
    } else {
        exam.discardExam();
    }
    // The new ID may come later than the call above: a finish waits for the clip of the running
    // recording before it ends the exam.
    ASSERT_TRUE(test::processUntil([&] { return exam.examID() != first; }))
        << "the next exam starts";
    // Frames at 105, 106 and 107 s arrive after the ending. They belong to no clip, which the
    // range check up to 104 s confirms.
    stream(105 * sec, sec, 3);
    settle();
    ASSERT_TRUE(test::processUntil([&] { return !capture.downloading(); }));
    // The end of a download can itself cause posts and store calls, so everything is run once more
    // before the checks that something did not happen.
    settle();

    const QUuid next = exam.examID();
    EXPECT_TRUE(captures().empty()) << "the next exam holds no capture";
    for (const auto& call : storage.calls()) {
        EXPECT_NE(call.examID, next) << call.op << " under the next exam";
        // The record is null for calls that carry none. A record of the next exam would be
        // acceptable only without captures.
        EXPECT_TRUE(!call.exam || call.exam->id != next || call.exam->sessions[0].captures.empty())
            << call.op << " of the next exam with a capture";
    }
    EXPECT_TRUE(storage.callsOf("storeRawData").empty());
    const auto images = storage.callsOf("storeImages");
    if (ending == "discard") {
        EXPECT_TRUE(images.empty()) << "a discarded exam drops its clip";
        EXPECT_EQ(completed.count(), 0);
        return;
    }
    // The clip with the five frames before the end is in the exam's last stored version,
    // which the completed record (after a finish) is.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].examID, first);
    ASSERT_TRUE(images[0].images);
    EXPECT_EQ(images[0].images->size(), 5u);
    // Later writes replace earlier ones, so the loop keeps overwriting and ends with the last
    // version stored for the first exam.
    ExamPtr last;
    for (const auto& call : storage.callsOf("updateExam")) {
        if (call.exam->id == first) {
            last = call.exam;
        }
    }
    ASSERT_TRUE(last);
    ASSERT_EQ(last->sessions.size(), 1u);
    ASSERT_EQ(last->sessions[0].captures.size(), 1u);
    const exam::Capture& clip = last->sessions[0].captures[0];
    ASSERT_TRUE(clip.isCine());
    EXPECT_EQ(clip.contexts[0].range->first.time, std::int64_t(100 * sec));
    EXPECT_EQ(clip.contexts[0].range->last.time, std::int64_t(104 * sec));
    if (ending == "finish") {
        ASSERT_EQ(completed.count(), 1);
        const auto done = qvariant_cast<ExamPtr>(completed.at(0).at(0));
        EXPECT_EQ(done->id, first);
        // Compares the records by value: what examCompleted announces must equal the last version
        // written, clip included.
        EXPECT_EQ(*done, *last);
        const auto status = storage.callsOf("setExamStatus");
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].examID, first);
    } else {
        EXPECT_EQ(completed.count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingWhileRecording,
                         ::testing::Values("finish", "close", "discard"));

// Changes the application during a recording. The clip must end at the change and land in the
// first session, although the second is the current one when its images arrive.
TEST_F(CaptureIntoExam, ARecordingEndedByAChangeOfApplicationStaysInItsSession) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    capture.captureCine();
    stream(100 * sec, sec, 5);
    ASSERT_TRUE(test::processUntil([&] { return capture.remainingCaptureTime() == 16; }));

    // The user changes application: the exam in progress goes on in a session of its own.
    exam.resumeExam(test::workflowOf("cardiac"), test::probe(), 7, exam.published(), "");
    stream(105 * sec, sec, 3);
    settle();

    const ExamPtr published = exam.published();
    ASSERT_EQ(published->sessions.size(), 2u);
    const exam::Session& recorded = published->sessions[0];
    EXPECT_EQ(recorded.application, "abdomen");
    ASSERT_EQ(recorded.captures.size(), 1u);
    // The five frames before the change end at 104 s. Those from 105 s on were streamed into the
    // new session and are not part of the clip.
    EXPECT_EQ(recorded.captures[0].contexts[0].range->last.time, std::int64_t(104 * sec));
    EXPECT_EQ(published->sessions[1].application, "cardiac");
    EXPECT_TRUE(published->sessions[1].captures.empty());
    EXPECT_TRUE(notes.isEmpty()) << notes.join("; ").toStdString();
}

cloud::UserPtr userOf(int id, const char* first) {
    auto user = std::make_shared<cloud::UserInfo>();
    user->id = id;
    user->email = QString(first).toLower() + "@example.org";
    user->first_name = QString(first);
    user->last_name = QString("Lee");
    return user;
}

/// Who signs in, one after the other, while the exam's first capture records (null: a
/// sign-out); with `finishFirst`, the user finished the exam just before, and the finish still
/// waits for the clip.
struct UserChange {
    // Also the suffix of the test's name, so it must be unique in the list and hold only letters,
    // digits or underscores.
    const char* name;
    std::vector<cloud::UserPtr> next;
    bool finishFirst = false;
};

// GoogleTest finds this by its name and uses it to print the parameter in messages, in place of
// the raw bytes of the struct.
void PrintTo(const UserChange& change, std::ostream* out) {
    *out << change.name;
}

class UserChangeWhileRecording : public CaptureIntoExam,
                                 public ::testing::WithParamInterface<UserChange> {};

TEST_P(UserChangeWhileRecording, TheClipIsFiledWithItsExamAsTheLastUsersAndNowhereElse) {
    // Ann is signed in before the exam starts, so the exam carries her name. The check at the end
    // expects it to be still there after the change of user.
    users.user.set(userOf(1, "Ann"));
    // The list of unfinished exams starts the next user's exam at the end of one.
    QObject::connect(&exam, &CurrentExam::examEnded, [this] {
        exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    });
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    const QUuid first = exam.examID();
    capture.captureCine();
    stream(100 * sec, sec, 5);
    ASSERT_TRUE(test::processUntil([&] { return capture.remainingCaptureTime() == 16; }));

    // These spies begin after the start of the exam, so the zero counts expected below concern
    // what follows the recording.
    QSignalSpy stored(&exam, &CurrentExam::examStored);
    QSignalSpy completed(&exam, &CurrentExam::examCompleted);
    if (GetParam().finishFirst) {
        exam.finishExam();
        // A finish during a recording is put off: the exam keeps its ID until the clip has come,
        // and the user change below hits it in that state.
        ASSERT_EQ(exam.examID(), first) << "the finish did not wait for the clip";
    }
    // Created after the possible finish, so its first entry belongs to the first change of user.
    QSignalSpy targets(&exam, &CurrentExam::captureTargetChanged);
    // With two changes, a sign-out and then Bob, the checks run after each. The first exam must
    // still be listed as recording both times, even though the second change closes another exam.
    for (const cloud::UserPtr& user : GetParam().next) {
        users.user.set(user);
        // What the composition keeps in the folder being left, as the folder changes next.
        EXPECT_EQ(exam.examsLeftRecording(), std::vector<QUuid>{first});
        EXPECT_TRUE(!targets.isEmpty() &&
                    qvariant_cast<CaptureTarget>(targets.at(0).at(0)).examID.isNull())
            << "the capture target stays until the clip comes";
        EXPECT_NE(exam.examID(), first) << "the last user's exam is still in progress";
    }
    stream(105 * sec, sec, 3);
    settle();

    // The clip of the five frames before the change is stored under its exam, and the
    // exam's last record holds it, stamped with its own user.
    const auto images = storage.callsOf("storeImages");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].examID, first);
    ASSERT_TRUE(images[0].images);
    EXPECT_EQ(images[0].images->size(), 5u);
    ExamPtr last;
    for (const auto& call : storage.callsOf("updateExam")) {
        if (call.exam->id == first) {
            last = call.exam;
        }
    }
    ASSERT_TRUE(last) << "the exam was never stored";
    ASSERT_EQ(last->sessions.size(), 1u);
    ASSERT_EQ(last->sessions[0].captures.size(), 1u);
    EXPECT_TRUE(last->sessions[0].captures[0].isCine());
    EXPECT_EQ(last->patient.text("operator first name"), "Ann");
    // This holds for the cases with a waiting finish too: the change of user turns the finish into
    // a plain close.
    EXPECT_TRUE(storage.callsOf("setExamStatus").empty()) << "closed, not finished";
    EXPECT_EQ(completed.count(), 0) << "finished for the next user";
    EXPECT_TRUE(exam.examsLeftRecording().empty());

    // No list hears of it, no capture is filed in it from the change on, and the next
    // user's exam holds nothing of it.
    EXPECT_EQ(stored.count(), 0);
    for (const QList<QVariant>& target : targets) {
        EXPECT_NE(qvariant_cast<CaptureTarget>(target.at(0)).examID, first);
    }
    const QUuid next = exam.examID();
    EXPECT_NE(next, first);
    EXPECT_TRUE(captures().empty()) << "the next exam holds a capture";
    // Stricter than after an ordinary ending: the next exam has no content beyond its stamped
    // fields, so it must not appear in the store at all, not even as an empty record.
    for (const auto& call : storage.calls()) {
        EXPECT_NE(call.examID, next) << call.op << " under the next exam";
        EXPECT_TRUE(!call.exam || call.exam->id != next) << call.op << " of the next exam";
    }
    EXPECT_TRUE(notes.isEmpty()) << notes.join("; ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Users, UserChangeWhileRecording,
    ::testing::Values(UserChange{"SignOut", {nullptr}},
                      UserChange{"SignOutThenAnother", {nullptr, userOf(2, "Bob")}},
                      UserChange{"AnotherWithoutSignOut", {userOf(2, "Bob")}},
                      UserChange{"SignOutWhileTheFinishWaits", {nullptr}, true},
                      UserChange{"AnotherWhileTheFinishWaits", {userOf(2, "Bob")}, true}),
    [](const ::testing::TestParamInfo<UserChange>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qov::model

#include "CaptureCineTest.moc"
