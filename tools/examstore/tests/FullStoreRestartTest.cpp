// The upload road over the folder store on a small disk of the test's own, kept full while
// an exam leaves it, then a restart: the lists, the transfers and the store torn down and
// built again over the same folder. What ended is not sent again, what the user asked for
// is resumed, and the list reads what the last run showed.

#include "tools/examstore/ExamStore.h"
#include "tools/examstore/tests/Sources.h"
#include "tools/examstore/tests/StoreFixtures.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/SmallDisk.h"
#include "core/thread/FunctionQueue.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/dicomupload/tests/StoringPeer.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CloudCallbacks.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/CloudQueue.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/CompletedModel.h"
#include "gui/upload/UploadModel.h"
#include "gui/upload/testing/FakeCloud.h"
#include "resources/Resources.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace qov::examstore::test {
namespace {

using qov::test::FakeCloud;
using Store = qov::test::Holding<ExamStore>;

class FullStoreRestart : public qov::test::StoringPeerTest, protected StockCaptures {
protected:
    static void SetUpTestSuite() { resources::initialise(); }

    void SetUp() override {
        StoringPeerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        disk =
            std::make_unique<qov::test::SmallDisk>(folder.filePath("phone"), std::size_t(16) << 20);
        if (!disk->mounted()) {
            QOV_SKIP_UNLESS_REQUIRED("no small filesystem: " + disk->why());
        }
        s3.trustAuthority();
        sources.user.set(qov::test::userOf({}));
        cloud.setCreate([base = s3.url("/s3/")](const exam::Series& series,
                                                const std::vector<exam::CineRef>& cines) {
            std::vector<cloud::S3Info> infos;
            for (const exam::CineRef& cine : cines) {
                infos.push_back(FakeCloud::infoFor(cine.id, base + plain(cine.id)));
            }
            for (const auto& raw : exam::rawCaptures(series)) {
                infos.push_back(FakeCloud::infoFor(raw.first, base + plain(raw.first)));
            }
            return FakeCloud::Answer{boost::none, infos};
        });
        openStore();
        const exam::Exam e = stockRecord();
        exam = shared(e);
        ASSERT_FALSE(ask->update(exam));
        ASSERT_FALSE(ask->images(e.id, frozen, frames({1000, 2000, 3000})));
        ASSERT_FALSE(ask->images(e.id, other, frames({5000, 6000})));
        ASSERT_FALSE(ask->raw(e.id, frozen, "17rawdata.tar", QByteArray("raw data")));
        ASSERT_FALSE(ask->status(e.id, 1, QDateTime::currentDateTime()));
        start();
    }

    void TearDown() override {
        app.reset();
        ask.reset();
        store.reset();
        disk.reset();
    }

    static QString plain(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

    void openStore() {
        store = std::make_unique<Store>(disk->folder());
        ask = std::make_unique<Ask>(*store, answers);
    }

    /// Long enough that the list purges nothing while the test reads it.
    static constexpr int keepDays = 365;

    /// The lists and transfers of one run, wired as the application wires them, over the
    /// store of the run; the completed list loads at once.
    struct App {
        explicit App(FullStoreRestart& t)
            : network(t.sources.cloud, nullptr,
                      dicom::NetworkOptions{QStringLiteral("TESTSCU"), dicom::Timeout{30}}),
              uploader(network, t.sources.cloud, t.store.get(), builder(), options(t)),
              servers(t.sources.cloud), dicomProgress(t.queue), cloudProgress(t.queue),
              list(t.patientDir.dir), controller(t.patientDir.dir, t.queue, t.store.get()),
              completed([] { return true; }, [](const ConfirmMessage&) { return true; },
                        t.sources.user, [](const cloud::MaybeID&) { return QVariant(); },
                        keepDays * 24 * 3600),
              delegator(t.road.online, t.queue, t.cloud, t.store.get(), nullptr, 20) {
            using upload::Accumulator;
            using upload::CloudDelegator;
            using upload::CompletedController;
            using upload::CompletedModel;
            using upload::UploadModel;
            dicom::connectUpload(uploader, servers, dicomProgress, list, controller, completed);
            QObject::connect(&controller, &CompletedController::replaceExams, &completed,
                             &CompletedModel::replaceExams);
            QObject::connect(&controller, &CompletedController::updateExamStatus, &completed,
                             &CompletedModel::updateExamStatus);
            QObject::connect(&controller, &CompletedController::updateDicomStatus, &completed,
                             &CompletedModel::updateDicomStatus);

            QObject::connect(&controller, &CompletedController::uploadQueuedExam, &delegator,
                             &CloudDelegator::uploadExam);
            QObject::connect(&completed, &CompletedModel::cloudUpload, &delegator,
                             &CloudDelegator::uploadExam);
            QObject::connect(&delegator, &CloudDelegator::queueCineUpload, &s3Queue,
                             &upload::CloudQueue::queueCineUpload);
            QObject::connect(&delegator, &CloudDelegator::queueRawUpload, &s3Queue,
                             &upload::CloudQueue::queueRawUpload);
            QObject::connect(&delegator, &CloudDelegator::addUploadItem, &list,
                             &UploadModel::addCloudItem);
            QObject::connect(&delegator, &CloudDelegator::progress, &cloudProgress,
                             &Accumulator::itemProgress);
            QObject::connect(&delegator, &CloudDelegator::succeeded, &cloudProgress,
                             &Accumulator::itemSucceeded);
            QObject::connect(&delegator, &CloudDelegator::failed, &cloudProgress,
                             &Accumulator::itemFailed);
            QObject::connect(&delegator, &CloudDelegator::attemptEnded, &cloudProgress,
                             &Accumulator::removeUpload);
            QObject::connect(&cloudProgress, &Accumulator::completedSucceeded, &completed,
                             &CompletedModel::cloudSucceeded);
            QObject::connect(&cloudProgress, &Accumulator::completedSucceeded, &controller,
                             &CompletedController::cloudSucceeded);
            QObject::connect(&delegator, &CloudDelegator::succeeded,
                             [this](QUuid, QUuid, QUuid item) { cloudSent.insert(item); });

            const auto begun = [this](QUuid upload, QUuid) {
                running.insert(upload);
                ++transfers;
            };
            const auto ended = [this](QUuid upload, QUuid) { running.erase(upload); };
            QObject::connect(&delegator, &CloudDelegator::transferBegun, begun);
            QObject::connect(&delegator, &CloudDelegator::transferEnded, ended);
            QObject::connect(&uploader, &dicom::Uploader::transferBegun, begun);
            QObject::connect(&uploader, &dicom::Uploader::transferEnded, ended);
        }

        static dicom::UploaderOptions options(FullStoreRestart& t) {
            dicom::UploaderOptions options;
            options.render = t.render.function();
            return options;
        }

        /// The capture pictures: one stub image per loaded frame.
        static process::BuildImages builder() {
            return [](const exam::Series&, const patient::LoadedImagesPtr& loaded,
                      const process::HeaderDemographics&, const QUuid& id) {
                std::vector<std::uint64_t> stamps;
                for (std::size_t i = 0; i < (loaded ? loaded->images.size() : 0); ++i) {
                    stamps.push_back(i * 33333333);
                }
                return *file::testing::stubImages(id, stamps);
            };
        }

        /// The exam's row: its cloud and DICOM status; -1 without it.
        int status(upload::CompletedRoles role) {
            return completed.rowCount() == 1
                       ? completed.index(0, 0).data(static_cast<int>(role)).toInt()
                       : -1;
        }

        dicom::Network network;
        dicom::Uploader uploader;
        dicom::InstitutionServers servers;
        upload::Accumulator dicomProgress;
        upload::Accumulator cloudProgress;
        upload::UploadModel list;
        upload::CompletedController controller;
        upload::CompletedModel completed;
        upload::CloudQueue s3Queue;
        upload::CloudDelegator delegator;
        std::set<QUuid> running;
        std::set<QUuid> cloudSent;
        int transfers = 0;
    };

    /// A run over the patient folder; its list loaded, every answer owed delivered.
    void start() {
        patientDir.dir.set(QStringLiteral("/patients"));
        app = std::make_unique<App>(*this);
        ASSERT_TRUE(qov::test::processUntil([&] { return app->completed.rowCount() == 1; }));
        settle();
    }

    /// The application quits and starts again over the same folders, the disk still full.
    void restart() {
        app.reset();
        ask.reset();
        store.reset();
        qov::test::drainEvents();
        openStore();
        start();
    }

    void settle() {
        ask->space();
        qov::test::drainEvents();
    }

    int cloudStatus() { return app->status(upload::CompletedRoles::cloudUploadStatus); }
    int dicomStatus() { return app->status(upload::CompletedRoles::dicomUploadStatus); }

    bool uploadedWhole() {
        return app->cloudSent.size() == 3 && cloudStatus() == 3 && app->running.empty();
    }

    file::testing::TemporaryHome home;
    QTemporaryDir folder;
    std::unique_ptr<qov::test::SmallDisk> disk;
    std::unique_ptr<Store> store;
    Answers answers;
    std::unique_ptr<Ask> ask;
    Sources road;
    qov::test::PatientFolder patientDir;
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    cloudpeer::CloudPeer s3;
    FakeCloud cloud;
    file::testing::StubRender render;
    ExamPtr exam;
    std::unique_ptr<App> app;
};

// The send begins with room ("sending" stored); the phone fills while it runs, so the "sent"
// meets a full store. After the restart the exam reads sent and nothing is sent again.
TEST_F(FullStoreRestart, ASendThatEndedWhileTheStoreWasFullIsNotSentAgain) {
    store->holdLoads();
    app->completed.dicomUploadExam(exam->id, server.id);
    ASSERT_TRUE(qov::test::processUntil([&] { return store->heldLoads() == 3; }));
    settle();
    ASSERT_TRUE(disk->fill());
    store->releaseLoads();
    ASSERT_TRUE(qov::test::processUntil(
        [&] { return storedFiles().size() == 3 && dicomStatus() == 3 && app->running.empty(); },
        30000));
    settle();

    restart();
    EXPECT_EQ(dicomStatus(), 3);
    EXPECT_EQ(app->transfers, 0);
    EXPECT_EQ(app->list.rowCount(), 0);
}

// The user uploads to make room: the queue mark and the uploaded mark meet the full store.
// After the restart the exam reads uploaded, and nothing is sent again.
TEST_F(FullStoreRestart, AnUploadAskedOnAFullStoreReadsUploadedAfterARestart) {
    ASSERT_TRUE(disk->fill());
    app->completed.cloudUploadExam(exam->id);
    ASSERT_TRUE(qov::test::processUntil([&] { return uploadedWhole(); }, 30000));
    settle();

    restart();
    EXPECT_EQ(cloudStatus(), 3);
    EXPECT_EQ(app->transfers, 0);
}

// Asked with room, the upload is under way when the phone fills: each item arrives once,
// and after the restart the exam reads uploaded and nothing is sent again.
TEST_F(FullStoreRestart, AnUploadUnderWayWhenTheStoreFillsEndsUploaded) {
    store->holdLoads();
    app->completed.cloudUploadExam(exam->id);
    ASSERT_TRUE(qov::test::processUntil([&] { return store->heldLoads() > 0; }));
    settle();
    ASSERT_TRUE(disk->fill());
    store->releaseLoads();
    ASSERT_TRUE(qov::test::processUntil([&] { return uploadedWhole(); }, 30000));
    settle();
    for (const QUuid& item : {frozen.id, other.id, whole.id}) {
        int arrivals = 0;
        for (const auto& request : s3.requests()) {
            arrivals += request.path == "/s3/" + plain(item).toUtf8() ? 1 : 0;
        }
        EXPECT_EQ(arrivals, 1) << plain(item).toStdString();
    }

    restart();
    EXPECT_EQ(cloudStatus(), 3);
    EXPECT_EQ(app->transfers, 0);
}

// The same upload, cut by a quit before it moved: the next start resumes it, and it ends
// uploaded.
TEST_F(FullStoreRestart, AnUploadAskedOnAFullStoreAndCutByAQuitIsResumed) {
    ASSERT_TRUE(disk->fill());
    store->holdLoads();
    app->completed.cloudUploadExam(exam->id);
    ASSERT_TRUE(qov::test::processUntil([&] { return store->heldLoads() > 0; }));
    settle();
    EXPECT_TRUE(app->cloudSent.empty());

    restart();
    EXPECT_EQ(app->transfers, 1);
    ASSERT_TRUE(qov::test::processUntil([&] { return uploadedWhole(); }, 30000));
    settle();
    restart();
    EXPECT_EQ(cloudStatus(), 3);
    EXPECT_EQ(app->transfers, 0);
}

} // namespace
} // namespace qov::examstore::test
