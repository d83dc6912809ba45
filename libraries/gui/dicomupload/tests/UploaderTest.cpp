#include "gui/dicomupload/Uploader.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicom/tests/DicomPeers.h"
#include "gui/dicommodels/tests/DicomSources.h"
#include "gui/dicomupload/tests/AnsweringPeer.h"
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
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace qov::dicom {
namespace {

using file::DicomWriter;

/// The export store that also keeps the DICOM statuses written to it.
class StatusStore : public test::HoldingStore {
public:
    struct Entry {
        QString ae;
        QString ip;
        std::int32_t status;
        boost::optional<QString> reason;
    };

    void setDicomStatus(const QUuid& examID, const QString& ae, const QString& ip,
                        std::int32_t status, const QDateTime&,
                        const boost::optional<QString>& reason, Done done) override {
        {
            std::lock_guard<std::mutex> lock(statusesMutex_);
            statuses_[examID].push_back({ae, ip, status, reason});
        }
        done(boost::none);
    }

    std::vector<Entry> statuses(const QUuid& examID) {
        std::lock_guard<std::mutex> lock(statusesMutex_);
        return statuses_[examID];
    }

    std::vector<std::int32_t> codes(const QUuid& examID) {
        std::vector<std::int32_t> out;
        for (const Entry& e : statuses(examID)) {
            out.push_back(e.status);
        }
        return out;
    }

private:
    std::mutex statusesMutex_;
    std::map<QUuid, std::vector<Entry>> statuses_;
};

using test::doeExam;

std::string text(DcmDataset& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

/// The upload road as the application wires it: the uploader feeds the transfer list
/// through the accumulator, and the list's success is stored by the completed controller.
class DicomUpload : public test::StoringPeerTest {
protected:
    void SetUp() override {
        StoringPeerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        build(NetworkOptions{QStringLiteral("TESTSCU"), Timeout{30}});
    }

    /// The network and the uploader, wired as the application wires them.
    void build(NetworkOptions networkOptions,
               std::function<void(const QString&)> stagedRemoved = {}) {
        uploader.reset();
        network.reset();
        network = std::make_unique<Network>(sources.cloud, nullptr, std::move(networkOptions));
        UploaderOptions options;
        options.render = render.function();
        options.stagedRemoved = std::move(stagedRemoved);
        uploader = std::make_unique<Uploader>(
            *network, sources.cloud, &store,
            [](const exam::Series&, const patient::LoadedImagesPtr&,
               const process::HeaderDemographics&, const QUuid& id) {
                // The first capture of the exam is a cine, the rest stills.
                const bool cine = id == firstCapture;
                return *file::testing::stubImages(
                    id, cine ? std::vector<std::uint64_t>{0, 33333333, 66666666}
                             : std::vector<std::uint64_t>{0});
            },
            options);
        connectUpload(*uploader, servers, accumulator, list, controller, completed);
    }

    void TearDown() override {
        // Writes and sends end before the store and peer go.
        uploader.reset();
        network.reset();
    }

    upload::Status statusOfRow(int row) {
        return static_cast<upload::Status>(
            list.index(row, 0).data(static_cast<int>(upload::UploadRoles::status)).toInt());
    }

    /// The completed list's DICOM status of the exam's row.
    int completedStatus(const ExamPtr& exam) {
        for (int row = 0; row < completed.rowCount(); ++row) {
            const QModelIndex index = completed.index(row, 0);
            if (index.data(static_cast<int>(upload::CompletedRoles::examID)).toUuid() == exam->id) {
                return index.data(static_cast<int>(upload::CompletedRoles::dicomUploadStatus))
                    .toInt();
            }
        }
        return -100;
    }

    static inline QUuid firstCapture;
    std::unique_ptr<test::ToolPeer> refusing;
    StatusStore store;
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
};

TEST_F(DicomUpload, filesArriveAndTheDestinationGoesFromStartedToSucceeded) {
    const ExamPtr exam = doeExam();
    firstCapture = exam->sessions[0].captures[0].id;
    QSignalSpy added(uploader.get(), &Uploader::addDicomItem);
    QSignalSpy failed(uploader.get(), &Uploader::failed);
    completed.addExam(exam);
    completed.dicomUploadExam(exam->id, server.id);

    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][2].toString(), "STORESCP");
    EXPECT_EQ(added[0][3].toString(), "127.0.0.1");
    ASSERT_TRUE(test::processUntil([&] { return store.codes(exam->id).size() == 2; }));
    EXPECT_EQ(store.codes(exam->id), (std::vector<std::int32_t>{1, 3}));
    for (const auto& entry : store.statuses(exam->id)) {
        EXPECT_EQ(entry.ae, "STORESCP");
        EXPECT_EQ(entry.ip, "127.0.0.1");
    }
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(statusOfRow(0), upload::Status::succeeded);
    ASSERT_TRUE(test::processUntil([&] { return completedStatus(exam) == 3; }));

    // What the peer stored: both captures, as written for it.
    std::map<std::string, std::string> classes;
    for (const QString& path : storedFiles()) {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good()) << path.toStdString();
        DcmDataset& data = *file.getDataset();
        classes[text(data, DCM_SOPInstanceUID)] = text(data, DCM_SOPClassUID);
        EXPECT_EQ(text(data, DCM_PatientName), "Doe^John");
        EXPECT_EQ(text(data, DCM_Rows), "800");
    }
    const std::map<std::string, std::string> expected = {
        {DicomWriter::uidOf(exam->sessions[0].captures[0].id),
         UID_UltrasoundMultiframeImageStorage},
        {DicomWriter::uidOf(exam->sessions[0].captures[1].id), UID_UltrasoundImageStorage},
    };
    EXPECT_EQ(classes, expected);
}

TEST_F(DicomUpload, failuresStoreFailedWithTheReasonAndFailTheRowOnce) {
    struct Case {
        const char* name;
        std::function<void(cloud::DicomServer&, exam::Exam&)> spoil;
    };
    const std::vector<Case> cases = {
        {"refused connection",
         [](cloud::DicomServer& s, exam::Exam&) { s.port = QString::number(test::freePort()); }},
        {"refused association",
         [this](cloud::DicomServer& s, exam::Exam&) {
             s.port = QString::number(refusing->port());
         }},
        {"exam without captures",
         [](cloud::DicomServer&, exam::Exam& e) { e.sessions[0].captures.clear(); }},
    };
    refusing = std::make_unique<test::ToolPeer>(
        "storescp",
        QStringList{"--aetitle", "STORESCP", "--refuse", "--output-directory", dir.path()});
    ASSERT_TRUE(refusing->started());
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto exam = doeExam();
        firstCapture = exam->sessions[0].captures[0].id;
        cloud::DicomServer target = server;
        c.spoil(target, *exam);
        QSignalSpy failed(uploader.get(), &Uploader::failed);
        QSignalSpy succeeded(uploader.get(), &Uploader::succeeded);
        uploader->dicomUpload(exam, target);
        ASSERT_TRUE(test::processUntil([&] { return store.codes(exam->id).size() == 2; }));
        const auto statuses = store.statuses(exam->id);
        EXPECT_EQ(statuses[0].status, 1);
        EXPECT_EQ(statuses[1].status, 2);
        EXPECT_TRUE(statuses[1].reason && !statuses[1].reason->isEmpty());
        ASSERT_TRUE(test::processUntil([&] { return statusOfRow(row) == upload::Status::failed; }));
        EXPECT_EQ(failed.count(), 1);
        EXPECT_EQ(succeeded.count(), 0);
        ++row;
    }
    EXPECT_TRUE(storedFiles().isEmpty());
}

// Removing the row cancels the upload: nothing more is reported or sent, and the
// destination is not left marked as started.
TEST_F(DicomUpload, removedRowCancelsTheUpload) {
    const ExamPtr exam = doeExam();
    firstCapture = exam->sessions[0].captures[0].id;
    QObject::connect(&list, &upload::UploadModel::cancelDicomUpload, uploader.get(),
                     &Uploader::cancelDicomUpload);
    QSignalSpy failed(uploader.get(), &Uploader::failed);
    QSignalSpy succeeded(uploader.get(), &Uploader::succeeded);
    store.holdLoads();
    uploader->dicomUpload(exam, server);
    // Another destination of the same exam goes on.
    cloud::DicomServer other = server;
    other.ip_address = "localhost";
    uploader->dicomUpload(exam, other);
    ASSERT_EQ(list.rowCount(), 2);
    list.removeUploadItem(
        list.index(0, 0).data(static_cast<int>(upload::UploadRoles::uploadID)).toUuid());
    store.releaseLoads();

    ASSERT_TRUE(test::processUntil(
        [&] { return succeeded.count() >= 2 && store.codes(exam->id).size() >= 4; }));
    const auto statuses = store.statuses(exam->id);
    ASSERT_EQ(statuses.size(), 4u);
    const std::vector<std::pair<QString, std::int32_t>> expected = {
        {"127.0.0.1", 1}, {"localhost", 1}, {"127.0.0.1", 2}, {"localhost", 3}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(statuses[i].ip, expected[i].first);
        EXPECT_EQ(statuses[i].status, expected[i].second);
    }
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(succeeded.count(), 2);
    EXPECT_EQ(storedFiles().size(), 2);
}

// Removing a row cancels only the send it stands for, and only while that send runs: a
// failed row removed while the exam is sent again to the same server, or an earlier running
// send removed beside a later one, leaves the later send to complete.
TEST_F(DicomUpload, removingARowLeavesALaterSendToTheSameServerAlone) {
    const auto uploadOf = [this](int row) {
        return list.index(row, 0).data(static_cast<int>(upload::UploadRoles::uploadID)).toUuid();
    };
    const ExamPtr exam = doeExam();
    firstCapture = exam->sessions[0].captures[0].id;
    completed.addExam(exam);
    // The same title and address, but nothing listens on the port: the first send fails.
    cloud::DicomServer closed = server;
    closed.port = QString::number(test::freePort());
    uploader->dicomUpload(exam, closed);
    ASSERT_TRUE(test::processUntil([&] { return statusOfRow(0) == upload::Status::failed; }));
    store.holdLoads();
    completed.dicomUploadExam(exam->id, server.id);
    ASSERT_EQ(list.rowCount(), 2);
    list.removeUploadItem(uploadOf(0));
    store.releaseLoads();
    ASSERT_TRUE(test::processUntil([&] { return store.codes(exam->id).size() == 4; }));
    EXPECT_EQ(store.codes(exam->id), (std::vector<std::int32_t>{1, 2, 1, 3}));
    ASSERT_TRUE(test::processUntil([&] { return completedStatus(exam) == 3; }));
    EXPECT_EQ(storedFiles().size(), 2);

    const ExamPtr again = doeExam();
    firstCapture = again->sessions[0].captures[0].id;
    store.holdLoads();
    uploader->dicomUpload(again, server);
    uploader->dicomUpload(again, server);
    ASSERT_EQ(list.rowCount(), 3);
    const QUuid later = uploadOf(2);
    list.removeUploadItem(uploadOf(1));
    store.releaseLoads();
    ASSERT_TRUE(test::processUntil([&] { return store.codes(again->id).size() == 4; }));
    const auto statuses = store.statuses(again->id);
    EXPECT_EQ(store.codes(again->id), (std::vector<std::int32_t>{1, 1, 2, 3}));
    EXPECT_TRUE(statuses[2].reason == upload::cancelledSendReason());
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(uploadOf(1), later);
    EXPECT_EQ(statusOfRow(1), upload::Status::succeeded);
    EXPECT_EQ(storedFiles().size(), 4);
}

TEST_F(DicomUpload, unfinishedDestinationsResumeOnlyWithAConfiguredServer) {
    const ExamPtr exam = doeExam();
    firstCapture = exam->sessions[0].captures[0].id;
    QSignalSpy notFound(uploader.get(), &Uploader::serverNotFound);
    QSignalSpy added(uploader.get(), &Uploader::addDicomItem);

    // The title and the address must both match; the completed list shows the miss.
    completed.addExam(exam);
    ASSERT_EQ(completedStatus(exam), 0);
    uploader->matchDicomServer(exam, "STORESCP", "10.0.0.9");
    uploader->matchDicomServer(exam, "OTHER", "127.0.0.1");
    ASSERT_EQ(notFound.count(), 2);
    EXPECT_EQ(completedStatus(exam), 2);
    EXPECT_EQ(notFound[0][0].value<ExamPtr>(), exam);
    EXPECT_EQ(added.count(), 0);
    EXPECT_TRUE(store.codes(exam->id).empty());

    uploader->matchDicomServer(exam, "STORESCP", "127.0.0.1");
    EXPECT_EQ(added.count(), 1);
    ASSERT_TRUE(test::processUntil([&] { return store.codes(exam->id).size() == 2; }));
    EXPECT_EQ(store.codes(exam->id), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(storedFiles().size(), 2);

    // Without a list there is nothing to match.
    sources.cloud.set(nullptr);
    uploader->matchDicomServer(exam, "STORESCP", "127.0.0.1");
    EXPECT_EQ(notFound.count(), 3);
}

TEST_F(DicomUpload, aChangeOfUserDropsTheLastUsersSendsAndResumesWithTheNextUsersList) {
    const ExamPtr exam = doeExam();
    firstCapture = exam->sessions[0].captures[0].id;
    auto ann = std::make_shared<cloud::UserInfo>();
    ann->id = 1;
    auto bea = std::make_shared<cloud::UserInfo>();
    bea->id = 2;
    uploader->onNewUserInfo(ann);
    QSignalSpy added(uploader.get(), &Uploader::addDicomItem);
    QSignalSpy ended(uploader.get(), &Uploader::transferEnded);
    QSignalSpy notFound(uploader.get(), &Uploader::serverNotFound);

    // A send of Ann's is under way when Bea signs in: it ends there, reporting nothing, and
    // its destination stays as it was stored, in progress.
    store.holdLoads();
    uploader->matchDicomServer(exam, "STORESCP", "127.0.0.1");
    ASSERT_EQ(added.count(), 1);
    uploader->onNewUserInfo(bea);
    EXPECT_EQ(ended.count(), 1);
    store.releaseLoads();
    test::drainEvents();
    EXPECT_EQ(store.codes(exam->id), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(storedFiles().size(), 0);

    // The list held is the last user's: a resume waits for Bea's own, then goes with it.
    uploader->matchDicomServer(exam, "STORESCP", "127.0.0.1");
    uploader->matchDicomServer(exam, "STORESCP", "127.0.0.1");
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(notFound.count(), 0);
    auto beas = std::make_shared<std::vector<cloud::DicomServer>>(*sources.cloud.get());
    beas->front().id += 100;
    sources.cloud.set(beas);
    EXPECT_EQ(added.count(), 2);
    ASSERT_TRUE(test::processUntil([&] { return store.codes(exam->id).size() == 3; }));
    EXPECT_EQ(store.codes(exam->id), (std::vector<std::int32_t>{1, 1, 3}));
}

// A patient name typed with letters beyond ASCII reaches the server as typed: each stored
// file declares a character set that holds the name, and the name decoded in that set is
// the typed one.
TEST_F(DicomUpload, anAccentedNameArrivesWithItsCharacterSet) {
    const auto exam = doeExam();
    exam->patient.texts = {{"last name", QStringLiteral("Müller")},
                           {"first name", QStringLiteral("Zoë")}};
    firstCapture = QUuid();
    QSignalSpy succeeded(uploader.get(), &Uploader::succeeded);
    QSignalSpy failed(uploader.get(), &Uploader::failed);
    uploader->dicomUpload(exam, server);
    ASSERT_TRUE(test::processUntil([&] { return succeeded.count() + failed.count() > 0; }));
    ASSERT_EQ(failed.count(), 0);

    const QStringList files = storedFiles();
    ASSERT_EQ(files.size(), 2);
    for (const QString& path : files) {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good()) << path.toStdString();
        DcmDataset& data = *file.getDataset();
        EXPECT_EQ(text(data, DCM_SpecificCharacterSet), "ISO_IR 192");
        // Decoded by the set the file declares, as a receiving system reads it.
        ASSERT_TRUE(data.convertToUTF8().good());
        EXPECT_EQ(text(data, DCM_PatientName), QStringLiteral("Müller^Zoë").toStdString());
    }
}

/// A DIMSE status as DICOM writes it.
std::string statusText(std::uint16_t status) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", status);
    return text;
}

// A peer that answers with a warning stored the image: the send goes on with the next file
// and succeeds, each warning logged with its capture and status. Any other status ends the
// send at the file it answered.
TEST_F(DicomUpload, aWarningStoresTheImageAndTheSendGoesOnWhileAFailureEndsIt) {
    struct Case {
        std::uint16_t status;
        bool stored;
    };
    const std::vector<Case> cases = {{0xB000, true},  {0xB006, true},  {0xB007, true},
                                     {0xBFFF, true},  {0x0001, true},  {0xA700, false},
                                     {0xC000, false}, {0x0122, false}, {0xFE00, false}};
    test::AnsweringPeer peer;
    ASSERT_TRUE(peer.started());
    cloud::DicomServer target = server;
    target.port = QString::number(peer.port());
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(statusText(c.status));
        peer.answer(c.status);
        const test::LogRecords warnings(log::Level::warn);
        const ExamPtr exam = doeExam();
        firstCapture = exam->sessions[0].captures[0].id;
        QSignalSpy failed(uploader.get(), &Uploader::failed);
        QSignalSpy succeeded(uploader.get(), &Uploader::succeeded);
        const std::size_t before = peer.received().size();
        uploader->dicomUpload(exam, target);
        ASSERT_TRUE(test::processUntil([&] { return store.codes(exam->id).size() == 2; }));
        EXPECT_EQ(store.codes(exam->id)[1], c.stored ? 3 : 2);
        EXPECT_EQ(succeeded.count(), c.stored ? 2 : 0);
        EXPECT_EQ(failed.count(), c.stored ? 0 : 1);
        ASSERT_TRUE(test::processUntil([&] {
            return statusOfRow(row) ==
                   (c.stored ? upload::Status::succeeded : upload::Status::failed);
        }));
        ++row;

        std::set<std::string> sent;
        const auto received = peer.received();
        sent.insert(received.begin() + static_cast<std::ptrdiff_t>(before), received.end());
        std::set<std::string> all;
        for (const exam::Capture& capture : exam->sessions[0].captures) {
            all.insert(DicomWriter::uidOf(capture.id));
        }
        if (c.stored) {
            EXPECT_EQ(sent, all);
            for (const exam::Capture& capture : exam->sessions[0].captures) {
                const std::string id = capture.id.toString().toStdString();
                const auto texts = warnings.texts();
                EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
                    return t.find(id) != std::string::npos &&
                           t.find(statusText(c.status)) != std::string::npos;
                })) << id;
            }
        } else {
            // The first file answered ends the send.
            EXPECT_EQ(sent.size(), 1u);
        }
    }
}

// A peer stores the whole object before it answers, which takes longer than connecting
// may: with the application's own limits the send waits for that answer.
TEST_F(DicomUpload, aPeerThatAnswersAfterMoreThanFiveSecondsGetsTheExam) {
    test::AnsweringPeer peer(STATUS_Success, std::chrono::seconds(6));
    ASSERT_TRUE(peer.started());
    build(NetworkOptions{QStringLiteral("TESTSCU")});
    const auto exam = doeExam();
    exam->sessions[0].captures.resize(1);
    firstCapture = QUuid();
    cloud::DicomServer target = server;
    target.port = QString::number(peer.port());
    QSignalSpy failed(uploader.get(), &Uploader::failed);
    QSignalSpy succeeded(uploader.get(), &Uploader::succeeded);
    uploader->dicomUpload(exam, target);
    ASSERT_TRUE(test::processUntil([&] { return succeeded.count() + failed.count() > 0; }, 120000));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(succeeded.count(), 1);
    EXPECT_EQ(peer.received(),
              std::vector<std::string>{DicomWriter::uidOf(exam->sessions[0].captures[0].id)});
}

// A send's staged files, gigabytes for long clips, are removed on a thread of their own,
// never on the GUI thread, and none is left once the uploader and the network have gone,
// whether the send succeeded or failed.
TEST_F(DicomUpload, stagedFilesGoOffTheGuiThreadBeforeTheUploaderHasGone) {
    struct Removal {
        QString folder;
        QThread* thread;
    };
    std::mutex mutex;
    std::vector<Removal> removals;
    const auto removed = [&](const QString& folder) {
        const std::lock_guard<std::mutex> lock(mutex);
        removals.push_back({folder, QThread::currentThread()});
    };
    cloud::DicomServer closed = server;
    closed.port = QString::number(test::freePort());
    for (const cloud::DicomServer& target : {server, closed}) {
        SCOPED_TRACE(target.port.toStdString());
        build(NetworkOptions{QStringLiteral("TESTSCU"), Timeout{30}}, removed);
        const ExamPtr exam = doeExam();
        firstCapture = exam->sessions[0].captures[0].id;
        QSignalSpy ended(uploader.get(), &Uploader::transferEnded);
        uploader->dicomUpload(exam, target);
        ASSERT_TRUE(test::processUntil([&] { return ended.count() == 1; }));
        uploader.reset();
        network.reset();
        const std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(removals.size(), 1u);
        EXPECT_FALSE(removals[0].folder.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(removals[0].folder));
        EXPECT_NE(removals[0].thread, QThread::currentThread());
        removals.clear();
    }
    EXPECT_EQ(storedFiles().size(), 2);
}

} // namespace
} // namespace qov::dicom
