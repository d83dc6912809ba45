// DICOM sends across a restart: a send the program stopped in the middle of is sent again
// at the next start; a send the user cancelled waits for the user; the quit does not wait
// for a send that the link holds.

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/SlowRelay.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicom/tests/DicomPeers.h"
#include "gui/dicom/tests/RelayWatch.h"
#include "gui/dicommodels/tests/DicomSources.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/dicomupload/tests/StoringPeer.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/CompletedModel.h"
#include "gui/upload/UploadModel.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QSignalSpy>

#include <set>

namespace qov::dicom {
namespace {

using test::HoldingStore;
using test::PatientFolder;

/// One start of the application's DICOM road, over the store that outlives it.
struct Start {
    Start(patient::IStorage& store, test::DicomSources& sources, const QString& patientDir,
          file::testing::StubRender& render)
        : folder(patientDir),
          network(sources.cloud, nullptr, NetworkOptions{QStringLiteral("TESTSCU"), Timeout{30}}),
          uploader(
              network, sources.cloud, &store,
              [](const exam::Series&, const patient::LoadedImagesPtr&,
                 const process::HeaderDemographics&,
                 const QUuid& id) { return *file::testing::stubImages(id, {0}); },
              options(render)),
          list(folder.dir), controller(folder.dir, queue, &store), servers(sources.cloud),
          completed([] { return true; }, [](const ConfirmMessage&) { return true; }, sources.user,
                    [](const cloud::MaybeID&) { return QVariant(); }, 864000) {
        // The spy sees every send, the resumed ones included.
        added = std::make_unique<QSignalSpy>(&uploader, &Uploader::addDicomItem);
        connectUpload(uploader, servers, accumulator, list, controller, completed);
        using upload::CompletedController;
        using upload::CompletedModel;
        QObject::connect(&controller, &CompletedController::replaceExams, &completed,
                         &CompletedModel::replaceExams);
        QObject::connect(&controller, &CompletedController::updateDicomStatus, &completed,
                         &CompletedModel::updateDicomStatus);
    }

    static UploaderOptions options(file::testing::StubRender& render) {
        UploaderOptions o;
        o.render = render.function();
        return o;
    }

    std::set<QUuid> sentExams() const {
        std::set<QUuid> exams;
        for (const QList<QVariant>& call : *added) {
            exams.insert(call[1].value<ExamPtr>()->id);
        }
        return exams;
    }

    PatientFolder folder;
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    Network network;
    Uploader uploader;
    upload::UploadModel list;
    upload::Accumulator accumulator{queue};
    upload::CompletedController controller;
    InstitutionServers servers;
    upload::CompletedModel completed;
    std::unique_ptr<QSignalSpy> added;
};

class ResumedSends : public test::StoringPeerTest {
protected:
    /// A finished exam in the store, not queued for the cloud.
    ExamPtr storedExam() {
        const ExamPtr exam = test::doeExam();
        store.updateExam(exam, [](const patient::MaybeError&) {});
        store.setExamStatus(exam->id, 1, QDateTime::currentDateTime(), boost::none,
                            [](const patient::MaybeError&) {});
        store.drain();
        return exam;
    }

    /// The DICOM statuses stored for the exam, in order.
    std::vector<std::int32_t> statuses(const ExamPtr& exam) {
        std::vector<std::int32_t> out;
        for (const auto& call : store.callsOf("setDicomStatus")) {
            if (call.examID == exam->id) {
                out.push_back(call.status);
            }
        }
        return out;
    }

    /// How many files the server has stored whole so far.
    std::size_t storedWhole() {
        std::size_t whole = 0;
        for (const QString& path : storedFiles()) {
            DcmFileFormat file;
            whole += file.loadFile(path.toStdString().c_str()).good() ? 1 : 0;
        }
        return whole;
    }

    /// Whether the store holds the exam as sent to the server.
    bool sent(const ExamPtr& exam) {
        for (const auto& call : store.callsOf("setDicomStatus")) {
            if (call.examID == exam->id && call.status == 3) {
                return true;
            }
        }
        return false;
    }

    /// The instance UIDs of the files the server stored.
    std::set<std::string> storedInstances() {
        std::set<std::string> uids;
        for (const QString& path : storedFiles()) {
            DcmFileFormat file;
            EXPECT_TRUE(file.loadFile(path.toStdString().c_str()).good());
            OFString uid;
            file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
            uids.insert(uid.c_str());
        }
        return uids;
    }

    static std::set<std::string> instancesOf(const ExamPtr& exam) {
        std::set<std::string> uids;
        for (const exam::Capture& c : exam->sessions[0].captures) {
            uids.insert(file::DicomWriter::uidOf(c.id));
        }
        return uids;
    }

    HoldingStore store;
    file::testing::StubRender render;
};

TEST_F(ResumedSends, ACutOffSendIsSentAtTheNextStartAndACancelledOneOnlyWhenTheUserAsks) {
    const ExamPtr cutOff = storedExam();
    const ExamPtr cancelled = storedExam();
    {
        Start first(store, sources, QString(), render);
        // The program stops while this send is under way.
        store.setDicomStatus(cutOff->id, "STORESCP", "127.0.0.1", 1, QDateTime::currentDateTime(),
                             boost::none, [](const patient::MaybeError&) {});
        // The user cancels the other send at once, by removing its row.
        first.uploader.dicomUpload(cancelled, server);
        ASSERT_EQ(first.list.rowCount(), 1);
        first.list.removeUploadItem(
            first.list.index(0, 0).data(static_cast<int>(upload::UploadRoles::uploadID)).toUuid());
        test::drainEvents();
        store.drain();
    }
    EXPECT_TRUE(storedInstances().empty());

    // The next start takes the cut-off send up again.
    store.holdLoads();
    Start second(store, sources, QStringLiteral("/patients"), render);
    ASSERT_TRUE(test::processUntil([&] { return second.added->count() > 0; }));
    // The completed exams are read again while that send waits: it is not started twice.
    QSignalSpy reread(&second.controller, &upload::CompletedController::updateDicomStatus);
    second.controller.onPatientDirChanged(QStringLiteral("/patients"));
    ASSERT_TRUE(test::processUntil([&] { return reread.count() > 0; }));
    store.releaseLoads();
    ASSERT_TRUE(test::processUntil([&] { return sent(cutOff); }, 30000));
    EXPECT_EQ(second.added->count(), 1);
    EXPECT_EQ(storedInstances(), instancesOf(cutOff));
    // Both destinations were read in one answer: the cancelled one was not taken up.
    EXPECT_EQ(second.sentExams(), std::set<QUuid>{cutOff->id});
    EXPECT_FALSE(sent(cancelled));

    // The user sends it again from the completed list.
    ASSERT_TRUE(test::processUntil([&] { return second.completed.rowCount() == 2; }));
    second.completed.dicomUploadExam(cancelled->id, server.id);
    ASSERT_TRUE(test::processUntil([&] { return sent(cancelled); }, 30000));
    std::set<std::string> both = instancesOf(cutOff);
    const std::set<std::string> more = instancesOf(cancelled);
    both.insert(more.begin(), more.end());
    EXPECT_EQ(storedInstances(), both);
}

// The quit while the link holds a send part way through its files: the close returns while
// the link still holds it, the send is stored neither as sent nor as failed, and the next
// start sends it whole.
TEST_F(ResumedSends, TheQuitEndsASendTheLinkHoldsAndTheNextStartResumesIt) {
    test::SlowRelay relay("127.0.0.1", peer->port(), test::SlowRelay::Options{16 * 1024, 0});
    cloud::DicomServer slow = server;
    slow.port = QString::number(relay.port());
    // A file takes about two seconds over the link.
    slow.image_width = 112;
    slow.image_height = 112;
    sources.cloud.set(test::servers({slow}));
    const ExamPtr exam = storedExam();
    bool partWay = false;
    bool closedWhileHeld = false;
    {
        auto first = std::make_unique<Start>(store, sources, QString(), render);
        first->uploader.dicomUpload(exam, slow);
        partWay = test::processUntil([&] { return storedWhole() >= 1; }, 60000);
        relay.pause();
        test::RelayWatch watch(relay);
        first.reset();
        closedWhileHeld = watch.endedWhileHeld();
    }
    store.drain();
    ASSERT_TRUE(partWay);
    EXPECT_TRUE(closedWhileHeld);
    EXPECT_EQ(statuses(exam), std::vector<std::int32_t>{1});

    relay.setUpRate(0);
    relay.resume();
    Start second(store, sources, QStringLiteral("/patients"), render);
    ASSERT_TRUE(test::processUntil([&] { return sent(exam); }, 60000));
    EXPECT_EQ(second.sentExams(), std::set<QUuid>{exam->id});
    EXPECT_EQ(storedInstances(), instancesOf(exam));
}

} // namespace
} // namespace qov::dicom
