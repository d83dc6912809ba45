// A send cancelled while its files are still being written: the writes queued for it are
// dropped unrun, so that the next exam's are written and sent at once. The drawing of the
// cancelled exam's first file is held until after the cancel, so that the others wait in
// the writer's queue.

#include "core/testsupport/EventLoop.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/dicomupload/tests/StoringPeer.h"
#include "gui/file/tests/ExportFixtures.h"

#include <QSignalSpy>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

namespace qov::dicom {
namespace {

/// Draws a grey picture; holds the first drawing until released; remembers whose capture
/// each drawing was for.
class HeldRender {
public:
    file::RenderImage function() {
        return [this](const process::CaptureImage& image, const QSize& size,
                      const process::OverlayChoices&, bool) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                drawn_.push_back(image.captureId);
                if (drawn_.size() == 1) {
                    changed_.wait(lock, [this] { return released_; });
                }
            }
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::gray);
            return picture;
        };
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<QUuid> drawn() {
        std::lock_guard<std::mutex> lock(mutex_);
        return drawn_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::vector<QUuid> drawn_;
};

/// How one cancels the send of `uploadID`.
struct Cancel {
    const char* name;
    std::function<void(Uploader&, const ExamPtr&, const cloud::DicomServer&, const QUuid&)> act;
};

void PrintTo(const Cancel& cancel, std::ostream* os) {
    *os << cancel.name;
}

const Cancel cancels[] = {
    {"aRemovedRow",
     [](Uploader& u, const ExamPtr& exam, const cloud::DicomServer& server, const QUuid& id) {
         u.cancelDicomUpload(exam->id, server.application_entity, server.ip_address, id);
     }},
    {"aChangeOfUser",
     [](Uploader& u, const ExamPtr&, const cloud::DicomServer&, const QUuid&) {
         auto other = std::make_shared<cloud::UserInfo>();
         other->id = 2;
         u.onNewUserInfo(other);
     }},
};

class DroppedWrites : public test::StoringPeerTest, public ::testing::WithParamInterface<Cancel> {
protected:
    void SetUp() override {
        StoringPeerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        network = std::make_unique<Network>(
            sources.cloud, nullptr,
            NetworkOptions{QStringLiteral("TESTSCU"), Timeout{30}, Timeout{300}});
        UploaderOptions options;
        options.render = render.function();
        options.stagedRemoved = [this](const QString&) {
            std::lock_guard<std::mutex> lock(mutex);
            ++removed;
        };
        uploader = std::make_unique<Uploader>(
            *network, sources.cloud, &store,
            [](const exam::Series&, const patient::LoadedImagesPtr&,
               const process::HeaderDemographics&,
               const QUuid& id) { return *file::testing::stubImages(id, {0}); },
            options);
        auto first = std::make_shared<cloud::UserInfo>();
        first->id = 1;
        uploader->onNewUserInfo(first);
        added = std::make_unique<QSignalSpy>(uploader.get(), &Uploader::addDicomItem);
        progress = std::make_unique<QSignalSpy>(uploader.get(), &Uploader::progress);
        succeeded = std::make_unique<QSignalSpy>(uploader.get(), &Uploader::succeeded);
        failed = std::make_unique<QSignalSpy>(uploader.get(), &Uploader::failed);
    }

    void TearDown() override {
        render.release();
        uploader.reset();
        network.reset();
    }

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

    /// The captures of `exam` among `ids`, each once.
    static std::set<QUuid> of(const ExamPtr& exam, const std::vector<QUuid>& ids) {
        std::set<QUuid> out;
        for (const exam::Capture& c : exam->sessions[0].captures) {
            if (std::find(ids.begin(), ids.end(), c.id) != ids.end()) {
                out.insert(c.id);
            }
        }
        return out;
    }

    /// The captures whose write is queued (its steps counted) for the upload.
    std::set<QUuid> queued(const QUuid& uploadID) const {
        std::set<QUuid> out;
        for (const QList<QVariant>& call : *progress) {
            if (call[0].toUuid() == uploadID && call[4].toLongLong() > 0) {
                out.insert(call[2].toUuid());
            }
        }
        return out;
    }

    /// The reports of any kind the upload got.
    int reportsOf(const QUuid& uploadID) const {
        int n = 0;
        for (const QSignalSpy* spy : {progress.get(), succeeded.get(), failed.get()}) {
            for (const QList<QVariant>& call : *spy) {
                n += call[0].toUuid() == uploadID ? 1 : 0;
            }
        }
        return n;
    }

    int succeededFor(const ExamPtr& exam) const {
        int n = 0;
        for (const QList<QVariant>& call : *succeeded) {
            n += call[1].toUuid() == exam->id ? 1 : 0;
        }
        return n;
    }

    int removedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return removed;
    }

    test::HoldingStore store;
    HeldRender render;
    std::mutex mutex;
    int removed = 0;
    std::unique_ptr<Network> network;
    std::unique_ptr<Uploader> uploader;
    std::unique_ptr<QSignalSpy> added;
    std::unique_ptr<QSignalSpy> progress;
    std::unique_ptr<QSignalSpy> succeeded;
    std::unique_ptr<QSignalSpy> failed;
};

// Of the cancelled exam's four writes only the one under way runs; it reports nothing, its
// staged files go, and the next exam's two files are written and stored.
TEST_P(DroppedWrites, theCancelledExamsQueuedWritesAreDroppedAndTheNextExamIsSent) {
    const ExamPtr cancelled = storedExam(4);
    const ExamPtr next = storedExam(2);
    uploader->dicomUpload(cancelled, server);
    ASSERT_EQ(added->size(), 1);
    const QUuid uploadID = added->at(0)[0].toUuid();
    ASSERT_TRUE(test::processUntil(
        [&] { return queued(uploadID).size() == 4 && !render.drawn().empty(); }, 30000));
    const int reportsAtCancel = reportsOf(uploadID);

    GetParam().act(*uploader, cancelled, server, uploadID);
    uploader->dicomUpload(next, server);
    render.release();
    const bool sent =
        test::processUntil([&] { return succeededFor(next) == 2 && removedCount() == 2; }, 60000);

    EXPECT_TRUE(sent);
    EXPECT_EQ(of(cancelled, render.drawn()).size(), 1u);
    EXPECT_EQ(of(next, render.drawn()).size(), 2u);
    EXPECT_EQ(reportsOf(uploadID), reportsAtCancel);
    EXPECT_EQ(succeededFor(cancelled), 0);
    EXPECT_EQ(storedFiles().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cancels, DroppedWrites, ::testing::ValuesIn(cancels),
                         [](const ::testing::TestParamInfo<Cancel>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qov::dicom
