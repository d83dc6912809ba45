// DICOM sends across a restart: a send the program stopped in the middle of is sent again
// at the next start; a send the user cancelled waits for the user.

#include "core/testsupport/EventLoop.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicom/tests/DicomPeers.h"
#include "gui/dicommodels/tests/DicomSources.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/file/tests/ExportStore.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/CompletedModel.h"
#include "gui/upload/UploadModel.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <set>

namespace qov::dicom {
namespace {

class PatientFolder : public QObject {
    Q_OBJECT
public:
    explicit PatientFolder(const QString& value) : dir(this, &PatientFolder::dirChanged, value) {}
    PropertyQt<QString> dir;
Q_SIGNALS:
    void dirChanged(QString dir);
};

/// The export store whose image loads can be held back.
class HoldingStore : public file::testing::ExportStore {
public:
    void loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool flag,
                    ImagesDone done) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (held_) {
            waiting_.push_back([=] { ExportStore::loadImages(examID, ids, flag, done); });
            return;
        }
        lock.unlock();
        ExportStore::loadImages(examID, ids, flag, done);
    }
    void holdLoads() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void releaseLoads() {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
            waiting.swap(waiting_);
        }
        for (const auto& load : waiting) {
            load();
        }
    }

private:
    std::mutex mutex_;
    bool held_ = false;
    std::vector<std::function<void()>> waiting_;
};

/// A finished exam of one session with two stills.
ExamPtr finishedExam() {
    auto e = std::make_shared<exam::Exam>();
    e->id = QUuid::createUuid();
    e->patient.texts = {{"last name", "Doe"}, {"first name", "John"}};
    exam::Session s;
    s.id = QUuid::createUuid();
    s.application = "obgyn";
    s.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    for (int i = 0; i < 2; ++i) {
        exam::Capture c;
        c.id = QUuid::createUuid();
        s.captures.push_back(c);
    }
    e->sessions = {s};
    return e;
}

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

class ResumedSends : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveTool("storescp")) {
            QOV_SKIP_UNLESS_REQUIRED("the dcmtk tools are not installed");
        }
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("stored");
        peer = std::make_unique<test::ToolPeer>(
            "storescp",
            QStringList{"--aetitle", "STORESCP", "--output-directory", dir.filePath("stored")});
        ASSERT_TRUE(peer->started());
        server = test::server(5, 7);
        server.ip_address = "127.0.0.1";
        server.port = QString::number(peer->port());
        server.application_entity = "STORESCP";
        sources.cloud.set(test::servers({server}));
    }

    /// A finished exam in the store, not queued for the cloud.
    ExamPtr storedExam() {
        const ExamPtr exam = finishedExam();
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
        const QDir stored(dir.filePath("stored"));
        for (const QString& name : stored.entryList(QDir::Files)) {
            DcmFileFormat file;
            EXPECT_TRUE(file.loadFile(stored.filePath(name).toStdString().c_str()).good());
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

    QTemporaryDir dir;
    std::unique_ptr<test::ToolPeer> peer;
    cloud::DicomServer server;
    test::DicomSources sources;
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

#include "ResumedSendsTest.moc"
