// The exam in progress on a store that fills up: a capture taken while it refuses every
// write, then space freed, another capture, the exam finished and sent to a storage peer.
// The peer gets the captures the store holds, and the send succeeds.

#include "core/testsupport/EventLoop.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/dicomupload/tests/StoringPeer.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/tests/ExportFixtures.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QSignalSpy>

#include <algorithm>
#include <mutex>
#include <set>

namespace qov::dicom {
namespace {

// Runs an exam from its first capture to a storage peer over a store that can be switched to
// refuse writes. FillingStore sits on top of FakeStorage and remembers the last exam record and
// the cine ids it accepted; CurrentExam writes to it, and the Uploader later loads from the same
// object. An accepted write is therefore what makes a capture loadable. The test compares the
// finished exam, the stored record and the peer's files against the same two captures. Each
// capture must be settled before the store is switched, or its writes could meet the wrong state.
const QString fullDisk = QStringLiteral("No space left on device");

/// The tests' store with a disk that can be full: then every write is refused and keeps
/// nothing. Its image loads read what it kept, as the exam store does: a capture of the
/// stored record whose cines were all stored loads; any other is an error.
class FillingStore : public test::FakeStorage {
public:
    void setFull(bool full) {
        std::lock_guard<std::mutex> lock(mutex_);
        full_ = full;
    }

    void updateExam(ExamPtr exam, Done done) override {
        // A refused write is still passed on: refuse() has only armed the failure, and the base
        // call is what uses it up and answers done. record_ keeps the last accepted exam.
        if (refuse("updateExam")) {
            FakeStorage::updateExam(std::move(exam), std::move(done));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            record_ = exam;
        }
        FakeStorage::updateExam(std::move(exam), std::move(done));
    }

    void storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                     ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms, Done done,
                     Extra extra) override {
        // The cine id is noted only when the write is accepted, while the base call below runs
        // either way so that done is answered. The lock ends with this block, before that call.
        if (!refuse("storeImages")) {
            std::lock_guard<std::mutex> lock(mutex_);
            cines_.insert(cine.id);
        }
        FakeStorage::storeImages(examID, cine, probe, std::move(images), std::move(pictograms),
                                 std::move(done), std::move(extra));
    }

    void loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool,
                    ImagesDone done) override {
        patient::MaybeError error;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const QUuid& id : ids) {
                // With no record yet, or a record of another exam, the capture is null and counts
                // as not stored.
                const exam::Capture* capture =
                    record_ && record_->id == examID ? exam::findCapture(*record_, id) : nullptr;
                // The check for empty contexts is needed because all_of is true for an empty
                // range, which would let a capture without cines pass as stored.
                const bool stored =
                    capture && !capture->contexts.empty() &&
                    std::all_of(capture->contexts.begin(), capture->contexts.end(),
                                [&](const exam::Context& c) { return cines_.count(c.cine.id); });
                if (!stored) {
                    error = QStringLiteral("No images for capture ") + id.toString();
                    break;
                }
            }
        }
        // On an error the list is empty; otherwise it has one entry per requested id, all sharing
        // a single empty LoadedImages. That is enough here, because the uploader's image function
        // below ignores them and builds its stubs from the id.
        const std::vector<patient::LoadedImagesPtr> images(
            error ? 0 : ids.size(), std::make_shared<const patient::LoadedImages>());
        // Answered on the store's worker, after what was asked before.
        spaceUsed(
            [done, error, images](const patient::MaybeError&, long long) { done(error, images); });
    }

    ExamPtr record() {
        std::lock_guard<std::mutex> lock(mutex_);
        return record_;
    }

private:
    /// While full, the next call of `op` is refused.
    bool refuse(const std::string& op) {
        // Takes the mutex itself, so callers must not hold it: std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        if (full_) {
            failNext(op, fullDisk);
        }
        return full_;
    }

    // Guards full_, record_ and cines_.
    std::mutex mutex_;
    bool full_ = false;
    ExamPtr record_;
    std::set<QUuid> cines_;
};

std::set<std::string> storedInstances(const QStringList& files) {
    std::set<std::string> out;
    for (const QString& path : files) {
        DcmFileFormat file;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a failed load the loop goes on.
        EXPECT_TRUE(file.loadFile(path.toStdString().c_str()).good()) << path.toStdString();
        OFString uid;
        file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
        out.insert(uid.c_str());
    }
    return out;
}

/// The exam's capture ids, as text.
std::vector<std::string> captureIds(const exam::Exam& exam) {
    std::vector<std::string> ids;
    for (const exam::Session& session : exam.sessions) {
        for (const exam::Capture& capture : session.captures) {
            ids.push_back(capture.id.toString().toStdString());
        }
    }
    return ids;
}

std::vector<std::string> texts(const std::vector<QUuid>& ids) {
    std::vector<std::string> out;
    for (const QUuid& id : ids) {
        out.push_back(id.toString().toStdString());
    }
    return out;
}

using FullStoreSend = test::StoringPeerTest;

TEST_F(FullStoreSend, ACaptureRefusedByAFullStoreStaysOutOfTheExamThatIsSent) {
    FillingStore store;
    test::DicomSources owner;
    model::CurrentExam exam([] { return true; }, &store, FunctionQueue::create(&owner), owner.user);
    QStringList notes;
    QObject::connect(&exam, &model::CurrentExam::notify,
                     [&notes](NotificationType, const QString& text) { notes << text; });
    // The store's work is drained first, then the events its answers may have posted to this
    // thread; the other way round, those events could be left waiting.
    const auto settle = [&] {
        store.drain();
        test::drainEvents();
    };
    // Takes one capture in the exam's last session and returns its id whether or not the store
    // accepted it. An exam must have been started, since the published exam is dereferenced.
    const auto capture = [&] {
        const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
        exam::Capture taken;
        taken.id = QUuid::createUuid();
        exam::Context context;
        // The context must carry the same cine that is handed to newCapture: loadImages finds a
        // capture stored only if its contexts' cine ids were seen by storeImages.
        context.cine = cine;
        taken.contexts = {context};
        const ExamPtr current = exam.published();
        exam.newCapture(model::CaptureType::image, taken, {}, cine,
                        ProbeRef("L7", "S1", boost::none), {},
                        {current->id, current->sessions.back().id});
        settle();
        return taken.id;
    };

    exam.startNewExam(nullptr, ProbeRef("L7", "S1", boost::none), boost::none, QString());
    exam.fieldChanged(exam::FieldCategory::patient, "last name", QStringLiteral("Doe"));
    const QUuid before = capture();
    // Only the middle capture meets the full store.
    store.setFull(true);
    const QUuid refused = capture();
    EXPECT_TRUE(notes.contains(QStringLiteral("Capture failed due to internal error.")));
    store.setFull(false);
    const QUuid after = capture();
    QSignalSpy completed(&exam, &model::CurrentExam::examCompleted);
    exam.finishExam();
    settle();
    ASSERT_EQ(completed.count(), 1);
    const auto finished = completed[0][0].value<ExamPtr>();
    ASSERT_TRUE(finished);
    const std::vector<QUuid> stored{before, after};
    // These are vectors, so the order of the captures is checked as well as their presence.
    EXPECT_EQ(captureIds(*finished), texts(stored));
    ASSERT_TRUE(store.record());
    EXPECT_EQ(captureIds(*store.record()), texts(stored))
        << "refused: " << refused.toString().toStdString();

    Network network(sources.cloud, nullptr, NetworkOptions{QStringLiteral("TESTSCU"), Timeout{30}});
    file::testing::StubRender render;
    UploaderOptions options;
    options.render = render.function();
    Uploader uploader(
        network, sources.cloud, &store,
        [](const exam::Series&, const patient::LoadedImagesPtr&, const process::HeaderDemographics&,
           const QUuid& id) { return *file::testing::stubImages(id, {0}); },
        options);
    QSignalSpy succeeded(&uploader, &Uploader::succeeded);
    QSignalSpy failed(&uploader, &Uploader::failed);
    QSignalSpy ended(&uploader, &Uploader::transferEnded);
    // Had the refused capture stayed in this exam, loadImages would answer its id with an error
    // instead of images.
    uploader.dicomUpload(finished, server);
    ASSERT_TRUE(test::processUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(failed.count(), 0);
    // One success for each of the two captures, though there is a single transfer.
    EXPECT_EQ(succeeded.count(), 2);
    EXPECT_EQ(
        storedInstances(storedFiles()),
        (std::set<std::string>{file::DicomWriter::uidOf(before), file::DicomWriter::uidOf(after)}));
    settle();
}

} // namespace
} // namespace qov::dicom
