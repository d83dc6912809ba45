// The purge of uploaded exams over the folder store, with the transfers of the upload road
// reading the same exam: a DICOM send succeeds while another transfer of the exam is asked
// for, queued or running, or the list's load purges an exam it resumes a transfer of. The
// exam stays until that transfer has read all it needs; the next check after it ends purges it.

#include "tools/examstore/ExamStore.h"
#include "tools/examstore/tests/Sources.h"
#include "tools/examstore/tests/StoreFixtures.h"

#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/dicomupload/tests/StoringPeer.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/ExportDelegator.h"
#include "gui/file/ExportQueue.h"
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

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace qov::examstore::test {
namespace {

using qov::test::FakeCloud;
using Store = qov::test::Holding<ExamStore>;

class Purge;

/// One transfer that must keep the exam: how it is asked for, how it is let run to its
/// end, when it is done and what it must have delivered.
struct Case {
    const char* name;
    std::int32_t storedCode; ///< the exam's cloud code when the list is loaded
    bool online;
    std::function<void(Purge&)> ask;
    std::function<void(Purge&)> finish;
    std::function<bool(Purge&)> done;
    std::function<void(Purge&)> delivered;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Purge : public qov::test::StoringPeerTest,
              public ::testing::WithParamInterface<Case>,
              protected StockCaptures {
public:
    using StoringPeerTest::server;
    using StoringPeerTest::storedFiles;

    static void SetUpTestSuite() { resources::initialise(); }

    void SetUp() override {
        StoringPeerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        s3.trustAuthority();
        stockExam(GetParam().storedCode);
        if (HasFatalFailure()) {
            return;
        }
        road.online.set(GetParam().online);
        sources.user.set(qov::test::userOf({}));

        network = std::make_unique<dicom::Network>(
            sources.cloud, nullptr,
            dicom::NetworkOptions{QStringLiteral("TESTSCU"), dicom::Timeout{30}});
        dicom::UploaderOptions options;
        options.render = render.function();
        uploader =
            std::make_unique<dicom::Uploader>(*network, sources.cloud, &store, builder(), options);
        exporter = std::make_unique<file::ExportDelegator>(road.clean, queue, &store, builder(),
                                                           process::OverlayChoices(),
                                                           process::HeaderDemographics());
        exportQueue = std::make_unique<file::ExportQueue>(
            std::make_unique<file::DicomWriter>(render.function()), render.function());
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
        delegator = std::make_unique<upload::CloudDelegator>(road.online, queue, cloud, &store,
                                                             nullptr, 20);
        wire();
    }

    void TearDown() override {
        // Sends and writes end before the store and the peers go.
        delegator.reset();
        uploader.reset();
        exportQueue.reset();
        exporter.reset();
        network.reset();
    }

    static QString plain(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

    /// The stock captures' exam, stored with its frames and raw data; finished, under `code`.
    void stockExam(std::int32_t code) {
        const exam::Exam e = stockRecord();
        exam = shared(e);
        ASSERT_FALSE(ask.update(exam));
        ASSERT_FALSE(ask.images(e.id, frozen, frames({1000, 2000, 3000})));
        ASSERT_FALSE(ask.images(e.id, other, frames({5000, 6000})));
        ASSERT_FALSE(ask.raw(e.id, frozen, "17rawdata.tar", QByteArray("raw data")));
        ASSERT_FALSE(ask.status(e.id, code, QDateTime::currentDateTime()));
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

    /// The road as the application wires it, reduced to what reads the exam.
    void wire() {
        using upload::CompletedController;
        using upload::CompletedModel;
        dicom::connectUpload(*uploader, servers, dicomProgress, list, controller, completed);
        QObject::connect(&controller, &CompletedController::replaceExams, &completed,
                         &CompletedModel::replaceExams);
        QObject::connect(&controller, &CompletedController::updateExamStatus, &completed,
                         &CompletedModel::updateExamStatus);
        QObject::connect(&controller, &CompletedController::updateDicomStatus, &completed,
                         &CompletedModel::updateDicomStatus);
        QObject::connect(&controller, &CompletedController::updateExportStatus, &completed,
                         &CompletedModel::updateExportStatus);
        QObject::connect(&controller, &CompletedController::examDeleted, &completed,
                         &CompletedModel::onExamDeleted);
        QObject::connect(&completed, &CompletedModel::deleteExams, &controller,
                         &CompletedController::deleteSelectedExams);

        upload::CloudDelegator* d = delegator.get();
        QObject::connect(&controller, &CompletedController::uploadQueuedExam, d,
                         &upload::CloudDelegator::uploadExam);
        QObject::connect(&completed, &CompletedModel::cloudUpload, d,
                         &upload::CloudDelegator::uploadExam);
        QObject::connect(d, &upload::CloudDelegator::queueCineUpload, &s3Queue,
                         &upload::CloudQueue::queueCineUpload);
        QObject::connect(d, &upload::CloudDelegator::queueRawUpload, &s3Queue,
                         &upload::CloudQueue::queueRawUpload);
        QObject::connect(d, &upload::CloudDelegator::succeeded,
                         [this](QUuid, QUuid, QUuid item) { cloudSent.insert(item); });
        QObject::connect(d, &upload::CloudDelegator::failed,
                         [this](QUuid, QUuid, QUuid item) { cloudFailed.insert(item); });
        QObject::connect(d, &upload::CloudDelegator::transferBegun, &completed,
                         &CompletedModel::transferBegun);
        QObject::connect(d, &upload::CloudDelegator::transferEnded, &completed,
                         &CompletedModel::transferEnded);

        file::ExportDelegator* x = exporter.get();
        QObject::connect(&completed, &CompletedModel::mediaExport, x,
                         &file::ExportDelegator::mediaExport);
        QObject::connect(x, &file::ExportDelegator::queueExport, exportQueue.get(),
                         &file::ExportQueue::queueExport);
        QObject::connect(x, &file::ExportDelegator::queueDicomExport, exportQueue.get(),
                         &file::ExportQueue::queueDicomExport);
        QObject::connect(x, &file::ExportDelegator::queueRaw, exportQueue.get(),
                         &file::ExportQueue::queueRaw);
        QObject::connect(x, &file::ExportDelegator::succeeded,
                         [this](QUuid, QUuid, QUuid item) { exported.insert(item); });
        QObject::connect(x, &file::ExportDelegator::failed,
                         [this](QUuid, QUuid, QUuid item) { exportFailed.insert(item); });
        QObject::connect(x, &file::ExportDelegator::transferBegun, &completed,
                         &CompletedModel::transferBegun);
        QObject::connect(x, &file::ExportDelegator::transferEnded, &completed,
                         &CompletedModel::transferEnded);

        // What runs, by upload id.
        const auto begun = [this](QUuid upload, QUuid) { running.insert(upload); };
        const auto ended = [this](QUuid upload, QUuid) { running.erase(upload); };
        QObject::connect(d, &upload::CloudDelegator::transferBegun, begun);
        QObject::connect(d, &upload::CloudDelegator::transferEnded, ended);
        QObject::connect(x, &file::ExportDelegator::transferBegun, begun);
        QObject::connect(x, &file::ExportDelegator::transferEnded, ended);
        QObject::connect(uploader.get(), &dicom::Uploader::transferBegun, begun);
        QObject::connect(uploader.get(), &dicom::Uploader::transferEnded, ended);
    }

    /// Every answer the store owes has been delivered.
    void settle() {
        ask.space();
        qov::test::drainEvents();
    }

    bool inStore() { return ask.ids({3, 1, 2, 4}) == std::vector<QUuid>{exam->id}; }

    int completedDicomStatus() {
        return completed.rowCount() == 1
                   ? completed.index(0, 0)
                         .data(static_cast<int>(upload::CompletedRoles::dicomUploadStatus))
                         .toInt()
                   : -1;
    }

    /// The case's transfer runs to its end and has delivered everything; the next check
    /// then purges the exam, from the list and from the store.
    void endThenPurge(const Case& c) {
        c.finish(*this);
        ASSERT_TRUE(
            qov::test::processUntil([&] { return c.done(*this) && running.empty(); }, 30000));
        c.delivered(*this);
        // A send's reports reach the list through the accumulator's thread, after the send
        // ends: until its success arrives, the row shows that send in progress, no upload.
        ASSERT_TRUE(qov::test::processUntil(
            [&] { return completedDicomStatus() == 3 || completed.rowCount() == 0; }, 30000));

        // A send's own success report is such a check.
        completed.appStartResume(Qt::ApplicationActive);
        EXPECT_EQ(completed.rowCount(), 0);
        ASSERT_TRUE(qov::test::processUntil([&] {
            settle();
            return ask.ids({3, 1, 2, 4}).empty();
        }));
    }

    /// Lets the next image loads wait: the transfer asked now has begun, and reads the exam.
    void holdUntil(std::size_t loads, const std::function<void()>& asking) {
        store.holdLoads();
        asking();
        ASSERT_TRUE(qov::test::processUntil([&] { return store.heldLoads() == loads; }));
        store.passLoads();
    }

    /// A second storage peer, the second server of the list.
    void addSecondServer() {
        QDir(dir.path()).mkpath("second");
        secondPeer = std::make_unique<qov::test::ToolPeer>(
            "storescp",
            QStringList{"--aetitle", "SECOND", "--output-directory", dir.filePath("second")});
        ASSERT_TRUE(secondPeer->started());
        second = server;
        second.id = server.id + 1;
        second.port = QString::number(secondPeer->port());
        second.application_entity = "SECOND";
        sources.cloud.set(qov::test::servers({server, second}));
    }

    int secondStored() {
        return static_cast<int>(QDir(dir.filePath("second")).entryList(QDir::Files).size());
    }

    /// Each item arrived whole at the object store.
    void cloudDelivered() {
        EXPECT_TRUE(cloudFailed.empty());
        for (const QUuid& item : {frozen.id, other.id, whole.id}) {
            SCOPED_TRACE(plain(item).toStdString());
            EXPECT_EQ(cloudSent.count(item), 1u);
            bool arrived = false;
            for (const auto& request : s3.requests()) {
                if (request.path == "/s3/" + plain(item).toUtf8() && request.md5Matches == true) {
                    arrived = true;
                    if (item == whole.id) {
                        EXPECT_EQ(request.parts.back().body, "raw data");
                    }
                }
            }
            EXPECT_TRUE(arrived);
        }
    }

    file::testing::TemporaryHome home;
    QTemporaryDir folder;
    Store store{folder.path()};
    Answers answers;
    Ask ask{store, answers};
    Sources road;
    qov::test::PatientFolder patientDir;
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    ExamPtr exam;

    cloudpeer::CloudPeer s3;
    FakeCloud cloud;
    file::testing::StubRender render;
    std::unique_ptr<qov::test::ToolPeer> secondPeer;
    cloud::DicomServer second;
    upload::UploadModel list{patientDir.dir};
    upload::Accumulator dicomProgress{queue};
    upload::CompletedController controller{patientDir.dir, queue, &store};
    dicom::InstitutionServers servers{sources.cloud};
    upload::CompletedModel completed{[] { return true; },
                                     [](const ConfirmMessage&) { return true; }, sources.user,
                                     [](const cloud::MaybeID&) { return QVariant(); }, 0};
    upload::CloudQueue s3Queue;
    std::unique_ptr<dicom::Network> network;
    std::unique_ptr<dicom::Uploader> uploader;
    std::unique_ptr<file::ExportDelegator> exporter;
    std::unique_ptr<file::ExportQueue> exportQueue;
    std::unique_ptr<upload::CloudDelegator> delegator;

    std::set<QUuid> running;
    std::set<QUuid> cloudSent;
    std::set<QUuid> cloudFailed;
    std::set<QUuid> exported;
    std::set<QUuid> exportFailed;
};

TEST_P(Purge, AnExamStaysWhileATransferOfItLastsAndGoesAtTheNextCheckAfter) {
    const Case& c = GetParam();
    // The completed list as loaded from the store, purging at once.
    patientDir.dir.set(QStringLiteral("/patients"));
    ASSERT_TRUE(qov::test::processUntil([&] { return completed.rowCount() == 1; }));
    settle();
    c.ask(*this);
    ASSERT_FALSE(HasFatalFailure());

    // One DICOM send succeeds and the purge check runs.
    completed.dicomUploadExam(exam->id, server.id);
    ASSERT_TRUE(qov::test::processUntil(
        [&] { return completedDicomStatus() == 3 || completed.rowCount() == 0; }, 30000));
    settle();
    EXPECT_EQ(completed.rowCount(), 1);
    EXPECT_TRUE(inStore());
    EXPECT_FALSE(running.empty());

    // The other transfer runs to its end and has everything it needed.
    endThenPurge(c);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

const auto release = [](Purge& p) { p.store.releaseLoads(); };
const auto goOnline = [](Purge& p) { p.road.online.set(true); };
const auto cloudDone = [](Purge& p) { return p.cloudSent.size() + p.cloudFailed.size() >= 3; };
const auto cloudDelivered = [](Purge& p) { p.cloudDelivered(); };

INSTANTIATE_TEST_SUITE_P(
    Transfers, Purge,
    ::testing::Values(
        Case{"cloud upload running", 1, true,
             [](Purge& p) { p.holdUntil(1, [&] { p.completed.cloudUploadExam(p.exam->id); }); },
             release, cloudDone, cloudDelivered},
        Case{"cloud upload queued from before, offline", 2, false,
             [](Purge& p) { EXPECT_EQ(p.running.size(), 1u); }, goOnline, cloudDone,
             cloudDelivered},
        Case{"end-of-exam upload asked, not started", 1, false,
             [](Purge& p) { p.delegator->uploadExam(p.exam); }, goOnline, cloudDone,
             cloudDelivered},
        Case{"export running", 1, true,
             [](Purge& p) {
                 p.holdUntil(3, [&] {
                     p.completed.mediaExportExam(p.exam->id,
                                                 static_cast<int>(process::ExportFormat::png));
                 });
             },
             release, [](Purge& p) { return p.exported.size() + p.exportFailed.size() >= 4; },
             [](Purge& p) {
                 EXPECT_TRUE(p.exportFailed.empty());
                 EXPECT_EQ(p.exported.size(), 4u);
                 QDirIterator files(p.home.path(), {QStringLiteral("17rawdata.tar")}, QDir::Files,
                                    QDirIterator::Subdirectories);
                 ASSERT_TRUE(files.hasNext());
                 QFile raw(files.next());
                 ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
                 EXPECT_EQ(raw.readAll(), "raw data");
             }},
        Case{"a second DICOM server still sending", 1, true,
             [](Purge& p) {
                 p.addSecondServer();
                 ASSERT_FALSE(p.HasFatalFailure());
                 p.holdUntil(3, [&] { p.completed.dicomUploadExam(p.exam->id, p.second.id); });
             },
             release, [](Purge& p) { return p.secondStored() == 3; },
             [](Purge& p) { EXPECT_EQ(p.secondStored(), 3); }}),
    caseName);

/// A transfer that a load of the list resumes: `ask` stores what the last run left behind,
/// before the load.
class ResumedAtLoad : public Purge {};

// The list's load answers in three parts (cloud, DICOM and export status), each of which runs
// a purge check. None of them purges an exam whose transfer another part of the same load
// resumes: the resumed transfer reads the whole exam, and the next check after it purges it.
TEST_P(ResumedAtLoad, AnExamStaysUntilTheTransferItsLoadResumedEnds) {
    const Case& c = GetParam();
    c.ask(*this);
    ASSERT_FALSE(HasFatalFailure());
    store.holdLoads();
    patientDir.dir.set(QStringLiteral("/patients"));
    ASSERT_TRUE(qov::test::processUntil([&] { return store.heldLoads() > 0; }, 30000));
    settle();
    EXPECT_EQ(completed.rowCount(), 1);
    ASSERT_TRUE(inStore());
    EXPECT_FALSE(running.empty());

    endThenPurge(c);
}

/// Stores the destination of the one server with that status, as the last run left it.
std::function<void(Purge&)> destinationLeft(std::int32_t code) {
    return [code](Purge& p) {
        ASSERT_FALSE(p.ask.dicomStatus(p.exam->id, p.server.application_entity, p.server.ip_address,
                                       code, QDateTime::currentDateTime()));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Loads, ResumedAtLoad,
    ::testing::Values(Case{"uploaded, DICOM send cut off", 3, true, destinationLeft(1), release,
                           [](Purge& p) { return p.storedFiles().size() == 3; },
                           [](Purge& p) { EXPECT_EQ(p.storedFiles().size(), 3); }},
                      Case{"queued for the cloud, sent to DICOM", 2, true, destinationLeft(3),
                           release, cloudDone, cloudDelivered}),
    caseName);

} // namespace
} // namespace qov::examstore::test
