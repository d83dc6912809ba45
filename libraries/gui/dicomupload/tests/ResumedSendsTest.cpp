// DICOM sends across a restart: a send the program stopped in the middle of is sent again
// at the next start; a send the user cancelled waits for the user.

#include "core/testsupport/EventLoop.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicom/tests/DicomPeers.h"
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

} // namespace
} // namespace qov::dicom
