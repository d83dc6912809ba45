// DICOM sends stopped part way through their files, by the removal of their row or by a
// change of user: the association ends there, and the next send does not wait for it.
// The first peer sits behind a slow link that the tests hold while they look; the peer
// takes one association at a time, so once a later send to it has been stored, the stopped
// one has ended there.

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/SlowRelay.h"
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

/// The peer's view: how many of the exam's captures it stored.
std::size_t storedOf(const QStringList& files, const ExamPtr& exam) {
    std::set<std::string> mine;
    for (const exam::Capture& c : exam->sessions[0].captures) {
        mine.insert(file::DicomWriter::uidOf(c.id));
    }
    std::set<std::string> stored;
    for (const QString& path : files) {
        DcmFileFormat file;
        if (file.loadFile(path.toStdString().c_str()).good()) {
            OFString uid;
            file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
            if (mine.count(uid.c_str()) != 0) {
                stored.insert(uid.c_str());
            }
        }
    }
    return stored.size();
}

class StoppedSends : public test::StoringPeerTest {
protected:
    // A file of the exam takes about two seconds over the link.
    static constexpr std::size_t rate = 16 * 1024;
    static constexpr int side = 112;

    void SetUp() override {
        StoringPeerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(fastDir.isValid());
        fastPeer = std::make_unique<test::ToolPeer>(
            "storescp", QStringList{"--aetitle", "FASTSCP", "--output-directory", fastDir.path()});
        ASSERT_TRUE(fastPeer->started());
        relay = std::make_unique<test::SlowRelay>("127.0.0.1", peer->port(),
                                                  test::SlowRelay::Options{rate, 0});
        slow = server;
        slow.port = QString::number(relay->port());
        slow.image_width = side;
        slow.image_height = side;
        fast = slow;
        fast.id = 6;
        fast.port = QString::number(fastPeer->port());
        fast.application_entity = QStringLiteral("FASTSCP");
        sources.cloud.set(test::servers({slow, fast}));

        // Limits far beyond any wait of the tests: only a cancel ends a held send.
        network = std::make_unique<Network>(
            sources.cloud, nullptr,
            NetworkOptions{QStringLiteral("TESTSCU"), Timeout{30}, Timeout{300}});
        UploaderOptions options;
        options.render = render.function();
        uploader = std::make_unique<Uploader>(
            *network, sources.cloud, &store,
            [](const exam::Series&, const patient::LoadedImagesPtr&,
               const process::HeaderDemographics&,
               const QUuid& id) { return *file::testing::stubImages(id, {0}); },
            options);
        connectUpload(*uploader, servers, accumulator, list, controller, completed);
        succeeded = std::make_unique<QSignalSpy>(uploader.get(), &Uploader::succeeded);
    }

    void TearDown() override {
        if (relay) {
            relay->resume();
        }
        uploader.reset();
        network.reset();
    }

    /// A finished exam of `captures` stills, in the store.
    ExamPtr storedExam(int captures) {
        const auto exam = test::doeExam();
        exam->sessions[0].captures.resize(static_cast<std::size_t>(captures));
        for (exam::Capture& c : exam->sessions[0].captures) {
            c.id = QUuid::createUuid();
        }
        store.updateExam(exam, [](const patient::MaybeError&) {});
        store.drain();
        return exam;
    }

    /// The DICOM statuses stored for the exam, in order, once `count` have been.
    std::vector<test::FakeStorage::Call> statusCalls(const ExamPtr& exam, std::size_t count) {
        std::vector<test::FakeStorage::Call> out;
        test::processUntil([&] {
            store.drain();
            out.clear();
            for (const auto& call : store.callsOf("setDicomStatus")) {
                if (call.examID == exam->id) {
                    out.push_back(call);
                }
            }
            return out.size() >= count;
        });
        return out;
    }
    std::vector<std::int32_t> statuses(const ExamPtr& exam, std::size_t count) {
        std::vector<std::int32_t> out;
        for (const auto& call : statusCalls(exam, count)) {
            out.push_back(call.status);
        }
        return out;
    }

    bool succeededFor(const ExamPtr& exam) const {
        for (const QList<QVariant>& call : *succeeded) {
            if (call[1].toUuid() == exam->id) {
                return true;
            }
        }
        return false;
    }

    std::size_t atSlowPeer(const ExamPtr& exam) { return storedOf(storedFiles(), exam); }

    /// Sends `exam` over the link and holds the link once the peer has stored its first
    /// file; the count the peer holds then.
    std::size_t holdPartWay(const ExamPtr& exam) {
        uploader->dicomUpload(exam, slow);
        const bool moved = test::processUntil([&] { return atSlowPeer(exam) >= 1; }, 60000);
        relay->pause();
        return moved ? atSlowPeer(exam) : 0;
    }

    /// Lets the link go at full speed, sends `probe` over it and waits until the peer has
    /// stored it: whatever was stopped has ended at the peer then.
    bool settle(const ExamPtr& probe) {
        relay->setUpRate(0);
        relay->resume();
        uploader->dicomUpload(probe, slow);
        return test::processUntil([&] { return succeededFor(probe); }, 60000);
    }

    QTemporaryDir fastDir;
    std::unique_ptr<test::ToolPeer> fastPeer;
    std::unique_ptr<test::SlowRelay> relay;
    cloud::DicomServer slow;
    cloud::DicomServer fast;
    test::HoldingStore store;
    file::testing::StubRender render;
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    test::PatientFolder patientDir;
    upload::UploadModel list{patientDir.dir};
    upload::Accumulator accumulator{queue};
    upload::CompletedController controller{patientDir.dir, queue, &store};
    InstitutionServers servers{sources.cloud};
    upload::CompletedModel completed{[] { return true; },
                                     [](const ConfirmMessage&) { return true; }, sources.user,
                                     [](const cloud::MaybeID&) { return QVariant(); }, 864000};
    std::unique_ptr<Network> network;
    std::unique_ptr<Uploader> uploader;
    std::unique_ptr<QSignalSpy> succeeded;
};

// The row removed while the peer holds one of four files: the send ends there (the file
// under way may still land), is stored as cancelled without a success, and the next exam,
// sent to another peer, is stored while the link still holds the removed one.
TEST_F(StoppedSends, aRowRemovedPartWayEndsItsSendAndTheNextExamDoesNotWait) {
    const ExamPtr removed = storedExam(4);
    const ExamPtr next = storedExam(2);
    const ExamPtr probe = storedExam(1);
    const std::size_t atRemoval = holdPartWay(removed);
    ASSERT_EQ(list.rowCount(), 1);
    list.removeUploadItem(
        list.index(0, 0).data(static_cast<int>(upload::UploadRoles::uploadID)).toUuid());
    uploader->dicomUpload(next, fast);
    const bool nextWhileHeld = test::processUntil([&] { return succeededFor(next); }, 30000);
    const std::size_t atNext = atSlowPeer(removed);
    ASSERT_TRUE(settle(probe));

    ASSERT_GE(atRemoval, 1u);
    ASSERT_LT(atRemoval, 3u);
    EXPECT_TRUE(nextWhileHeld);
    EXPECT_LE(atNext, atRemoval + 1);
    EXPECT_LE(atSlowPeer(removed), atRemoval + 1);
    EXPECT_FALSE(succeededFor(removed));
    const auto calls = statusCalls(removed, 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].status, 1);
    EXPECT_EQ(calls[1].status, 2);
    EXPECT_TRUE(calls[1].note == upload::cancelledSendReason());
    EXPECT_EQ(statuses(next, 2), (std::vector<std::int32_t>{1, 3}));
}

// Another user signs in while the peer holds one of four files of the last user's exam:
// that send ends there, its status stays "sending", and the next user's first send is
// stored while the link still holds it. The last user's next sign-in sends it whole.
TEST_F(StoppedSends, aChangeOfUserPartWayEndsTheLastUsersSendAndKeepsItsStatus) {
    auto ann = std::make_shared<cloud::UserInfo>();
    ann->id = 1;
    auto bea = std::make_shared<cloud::UserInfo>();
    bea->id = 2;
    uploader->onNewUserInfo(ann);
    const ExamPtr anns = storedExam(4);
    const ExamPtr beas = storedExam(2);
    const ExamPtr probe = storedExam(1);
    const std::size_t atChange = holdPartWay(anns);
    uploader->onNewUserInfo(bea);
    uploader->dicomUpload(beas, fast);
    const bool nextWhileHeld = test::processUntil([&] { return succeededFor(beas); }, 30000);
    const std::size_t atNext = atSlowPeer(anns);
    ASSERT_TRUE(settle(probe));

    ASSERT_GE(atChange, 1u);
    ASSERT_LT(atChange, 3u);
    EXPECT_TRUE(nextWhileHeld);
    EXPECT_LE(atNext, atChange + 1);
    EXPECT_LE(atSlowPeer(anns), atChange + 1);
    EXPECT_FALSE(succeededFor(anns));
    EXPECT_EQ(statuses(anns, 1), std::vector<std::int32_t>{1});

    // Ann's next sign-in: her list arrives, and her send is resumed with it.
    uploader->onNewUserInfo(ann);
    uploader->matchDicomServer(anns, slow.application_entity, slow.ip_address);
    uploader->setDicomServers(test::servers({slow, fast}));
    ASSERT_TRUE(test::processUntil([&] { return succeededFor(anns); }, 60000));
    EXPECT_EQ(atSlowPeer(anns), 4u);
    EXPECT_EQ(statuses(anns, 3), (std::vector<std::int32_t>{1, 1, 3}));
}

} // namespace
} // namespace qov::dicom
