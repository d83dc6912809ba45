// A DICOM send that meets captures the store cannot read (their files lost after the exam
// was stored): the others reach the peer, and the send ends failed, its log naming each
// capture it could not read.

#include "gui/dicomupload/Uploader.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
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

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace qov::dicom {
namespace {

/// The export store that keeps the DICOM statuses written to it.
class StatusKeepingStore : public test::HoldingStore {
public:
    // One status write; the test reads them back by position, so their order in the vector
    // matters.
    struct Entry {
        std::int32_t status;
        boost::optional<QString> reason;
    };

    // Keeps the write in memory and does not hand it on to the base store. The write is reported
    // as successful before this returns, on the caller's own thread.
    void setDicomStatus(const QUuid& examID, const QString&, const QString&, std::int32_t status,
                        const QDateTime&, const boost::optional<QString>& reason,
                        Done done) override {
        {
            // The lock ends with this block, before done runs: a callback that came back to
            // statuses() would otherwise block on the mutex, which is not recursive.
            std::lock_guard<std::mutex> lock(mutex_);
            statuses_[examID].push_back({status, reason});
        }
        done(boost::none);
    }

    // Returns a copy, so the caller can look at it while later writes arrive. An exam without
    // writes gets an empty list, which lets the test poll before the first status is there.
    std::vector<Entry> statuses(const QUuid& examID) {
        std::lock_guard<std::mutex> lock(mutex_);
        return statuses_[examID];
    }

private:
    std::mutex mutex_;
    std::map<QUuid, std::vector<Entry>> statuses_;
};

/// The SOP instance UIDs of the files the peer stored.
std::set<std::string> storedInstances(const QStringList& files) {
    std::set<std::string> out;
    for (const QString& path : files) {
        DcmFileFormat file;
        EXPECT_TRUE(file.loadFile(path.toStdString().c_str()).good()) << path.toStdString();
        OFString uid;
        file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
        out.insert(uid.c_str());
    }
    return out;
}

class UnreadableCapture : public test::StoringPeerTest {
protected:
    void SetUp() override {
        StoringPeerTest::SetUp();
        // A skip or a fatal failure in the base only leaves the base's SetUp. Without this check
        // the rest would run with no peer started and no server configured.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        network = std::make_unique<Network>(sources.cloud, nullptr,
                                            NetworkOptions{QStringLiteral("TESTSCU"), Timeout{30}});
        UploaderOptions options;
        options.render = render.function();
        // The images drawn depend on the capture's id, not on what was loaded, so the store's
        // loads decide alone which captures can be sent.
        uploader = std::make_unique<Uploader>(
            *network, sources.cloud, &store,
            [](const exam::Series&, const patient::LoadedImagesPtr&,
               const process::HeaderDemographics&,
               const QUuid& id) { return *file::testing::stubImages(id, {0}); },
            options);
        connectUpload(*uploader, servers, accumulator, list, controller, completed);
    }

    // The uploader was built on a reference to the network, so it goes first. Both go while the
    // store and the lists they were wired to still exist.
    void TearDown() override {
        uploader.reset();
        network.reset();
    }

    upload::Status statusOfRow(int row) {
        return static_cast<upload::Status>(
            list.index(row, 0).data(static_cast<int>(upload::UploadRoles::status)).toInt());
    }

    // Members are built in this order and several take a reference or pointer to an earlier one:
    // the controller needs the store and the queue, the queue its anchor, the list the patient
    // folder.
    StatusKeepingStore store;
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

TEST_F(UnreadableCapture, TheOthersAreSentAndTheSendEndsFailedNamingIt) {
    const struct {
        const char* name;
        std::vector<std::size_t> unreadable; ///< of the exam's three captures
    } cases[] = {
        {"the middle capture", {1}},
        {"the first and the last", {0, 2}},
        {"every capture", {0, 1, 2}},
    };
    // The peer's folder and the upload list live through all three cases, so what the peer already
    // held and the row to look at are carried from one case to the next.
    std::set<std::string> sentBefore;
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto exam = test::doeExam();
        // The exam comes with two captures; this third one needs an id of its own, as a default
        // QUuid is null.
        exam->sessions[0].captures.push_back(exam::Capture{});
        exam->sessions[0].captures.back().id = QUuid::createUuid();
        const auto& captures = exam->sessions[0].captures;
        std::vector<QUuid> lost;
        std::set<std::string> readable;
        // Splits the captures by index: for {0, 2}, lost gets the first and third ids and readable
        // the second's UID. lost keeps the exam's order, so its front is the first capture that
        // fails.
        for (std::size_t i = 0; i < captures.size(); ++i) {
            if (std::find(c.unreadable.begin(), c.unreadable.end(), i) != c.unreadable.end()) {
                lost.push_back(captures[i].id);
                store.failLoad(captures[i].id, QStringLiteral("No images for capture ") +
                                                   captures[i].id.toString());
            } else {
                readable.insert(file::DicomWriter::uidOf(captures[i].id));
            }
        }
        // Made anew for each case and before the send, so that the records and the signal counts
        // below belong to this exam alone.
        const test::LogRecords errors(log::Level::error);
        QSignalSpy failed(uploader.get(), &Uploader::failed);
        QSignalSpy succeeded(uploader.get(), &Uploader::succeeded);
        uploader->dicomUpload(exam, server);
        // Two writes are expected, 1 as the send starts and 2 as it ends. The row is waited for
        // separately, since it need not have changed by the time the store was written.
        ASSERT_TRUE(test::processUntil([&] { return store.statuses(exam->id).size() == 2; }));
        ASSERT_TRUE(test::processUntil([&] { return statusOfRow(row) == upload::Status::failed; }));
        ++row;

        const auto statuses = store.statuses(exam->id);
        EXPECT_EQ(statuses[0].status, 1);
        EXPECT_EQ(statuses[1].status, 2);
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(statuses[1].reason);
        EXPECT_TRUE(statuses[1].reason->contains(lost.front().toString()))
            << statuses[1].reason->toStdString();
        // One failure is reported for the whole send, even with two or three captures lost, and it
        // carries the first lost id. Successes come per capture: 2, 1 and 0 over the three cases.
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed[0][2].toUuid(), lost.front());
        EXPECT_EQ(succeeded.count(), static_cast<int>(readable.size()));
        // The stored reason is checked for the first lost capture only; the log has to name the
        // others too.
        for (const QUuid& id : lost) {
            const auto texts = errors.texts();
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                    [&](const std::string& t) {
                                        return t.find(id.toString().toStdString()) !=
                                               std::string::npos;
                                    }))
                << "the log names " << id.toString().toStdString();
        }

        // The peer holds the readable captures, each once.
        std::set<std::string> now = storedInstances(storedFiles());
        std::set<std::string> sent;
        // What this case added to the folder. Over the three cases the peer holds 2, 3 and 3
        // files, so the differences are 2, 1 and 0. Both ranges must be sorted, which std::set
        // ensures.
        std::set_difference(now.begin(), now.end(), sentBefore.begin(), sentBefore.end(),
                            std::inserter(sent, sent.end()));
        EXPECT_EQ(sent, readable);
        sentBefore = now;
    }
}

} // namespace
} // namespace qov::dicom
