// The three roads that load images from the exam store, over the folder store: the cloud
// upload asks for cines and uploads one bundle per cine; export and the DICOM upload ask
// for captures and draw each from the frames it names.

#include "tools/examstore/ExamStore.h"
#include "tools/examstore/tests/Sources.h"
#include "tools/examstore/tests/StoreFixtures.h"

#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/file/ExportDelegator.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/testing/FakeCloud.h"
#include "resources/Resources.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qov::examstore::test {
namespace {

using Times = std::vector<std::uint64_t>;

// Lists the frame times in stored order. A null pointer gives an empty list, so a capture built
// without loaded images shows up as a mismatch in the comparison instead of a crash.
Times timesOf(const patient::LoadedImagesPtr& images) {
    Times times;
    for (const LoadedImage& image : images ? images->images : std::vector<LoadedImage>()) {
        times.push_back(image.time());
    }
    return times;
}

// Stores one exam and fixes what each capture must be drawn from. Each test then runs one road
// over that store, with its delegator or uploader as a local, so that goes before the store does.
class Roads : public ::testing::Test, protected StockCaptures {
protected:
    static void SetUpTestSuite() { resources::initialise(); }

    void SetUp() override {
        const exam::Exam e = stockRecord();
        exam = shared(e);
        // Each of these calls yields an error, so false means the write succeeded. A failed write
        // ends the set-up here, and the test body does not run.
        ASSERT_FALSE(ask.update(exam));
        // The frozen cine is written twice, first with 2000 alone and then with 1000, 2000 and
        // 3000. The tests expect 2000 once, in its place between the other two.
        ASSERT_FALSE(ask.images(e.id, frozen, frames({2000}, 2)));
        ASSERT_FALSE(ask.images(e.id, frozen, frames({1000, 2000, 3000})));
        ASSERT_FALSE(ask.images(e.id, other, frames({5000, 6000})));
        ASSERT_FALSE(ask.raw(e.id, frozen, "17rawdata.tar", QByteArray("raw data")));
        // Two captures draw on the frozen cine: one names only its frame 2000, the other all three
        // frames. The third capture draws on the other cine.
        perCapture = {{first.id, {2000}}, {whole.id, {1000, 2000, 3000}}, {clip.id, {5000, 6000}}};
    }

    /// The capture pictures' builder: records the frames it was given per capture.
    file::ExportDelegator::BuildImages recordingBuilder() {
        return [this](const exam::Series&, const patient::LoadedImagesPtr& loaded,
                      const process::HeaderDemographics&, const QUuid& id) {
            // Keyed by capture id, so building a capture again replaces its entry, and the size of
            // the map counts distinct captures.
            built[id] = timesOf(loaded);
            return *file::testing::stubImages(id, timesOf(loaded));
        };
    }

    QTemporaryDir folder;
    // Declared after the folder and so destroyed before it: the directory is removed only once the
    // store is gone.
    ExamStore store{folder.path()};
    Answers answers;
    Ask ask{store, answers};
    Sources sources;
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    ExamPtr exam;
    std::map<QUuid, Times> perCapture;
    std::map<QUuid, Times> built;
};

TEST_F(Roads, TheCloudUploadSendsEachCineWithEveryFrameStoredUnderIt) {
    qov::test::FakeCloud cloud;
    upload::CloudDelegator delegator(sources.online, queue, cloud, &store, nullptr, 10);
    std::vector<std::pair<QUuid, patient::LoadedImagesPtr>> cines;
    std::vector<QString> raws;
    // These slots take the place of the upload queue. They keep what they are handed and never
    // call the callbacks, so the test sees what was loaded, not a finished transfer.
    QObject::connect(&delegator, &upload::CloudDelegator::queueCineUpload,
                     [&](QUuid id, patient::LoadedImagesPtr images, cloud::S3InfoPtr,
                         cloud::CallbackProgress,
                         cloud::Callback) { cines.emplace_back(id, images); });
    QObject::connect(&delegator, &upload::CloudDelegator::queueRawUpload,
                     [&](QString path, cloud::S3InfoPtr, cloud::CallbackProgress, cloud::Callback) {
                         raws.push_back(path);
                     });
    QSignalSpy failed(&delegator, &upload::CloudDelegator::failed);
    delegator.uploadExam(exam);

    // One item per cine the captures name: the frozen cine once, though two captures show it.
    ASSERT_TRUE(qov::test::processUntil([&] { return cines.size() == 2 && raws.size() == 1; }));
    // Without this check, the same cine queued twice would pass the loop below, as each id is only
    // looked up there.
    EXPECT_NE(cines[0].first, cines[1].first);
    const std::map<QUuid, Times> perCine = {{frozen.id, {1000, 2000, 3000}},
                                            {other.id, {5000, 6000}}};
    for (const auto& [id, images] : cines) {
        // Checked first because at() throws for an id that is not in the map.
        ASSERT_EQ(perCine.count(id), 1u);
        EXPECT_EQ(timesOf(images), perCine.at(id));
        EXPECT_EQ(images->probe.name, "L7");
    }
    QFile raw(raws[0]);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), "raw data");
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(Roads, ExportDrawsEachCaptureFromTheFramesItNames) {
    file::ExportDelegator delegator(sources.clean, queue, &store, recordingBuilder(), {}, {});
    std::vector<QString> raws;
    // Only the raw data signal is caught. The drawn captures are observed through the recording
    // builder instead, which fills the map of built frames.
    QObject::connect(&delegator, &file::ExportDelegator::queueRaw,
                     [&](QString source, QString, upload::CallbackPtr) { raws.push_back(source); });
    QSignalSpy failed(&delegator, &file::ExportDelegator::failed);
    delegator.mediaExport({exam}, process::ExportFormat::png);

    ASSERT_TRUE(qov::test::processUntil([&] { return built.size() == 3 && raws.size() == 1; }));
    // Compares capture ids, frame times and their order at once: the capture that names only 2000
    // must not receive 1000 or 3000 from its cine.
    EXPECT_EQ(built, perCapture);
    EXPECT_EQ(failed.count(), 0);
    QFile raw(raws[0]);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), "raw data");
}

TEST_F(Roads, TheDicomUploadDrawsEachCaptureAndTheStoreKeepsTheOutcome) {
    // An address on which nothing listens: the files are written, the send is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before closing, since a server that no longer listens reports port 0. The system picked
    // this port as a free one.
    const QString port = QString::number(closed.serverPort());
    closed.close();
    const cloud::DicomServer server{1,           1,           "127.0.0.1", port,       "NOBODY",
                                    boost::none, boost::none, "storage",   boost::none};
    sources.servers.set(std::make_shared<const std::vector<cloud::DicomServer>>(
        std::vector<cloud::DicomServer>{server}));
    dicom::Network network(sources.servers, nullptr,
                           dicom::NetworkOptions{QStringLiteral("TESTSCU"), dicom::Timeout{2}});
    file::testing::StubRender render;
    dicom::UploaderOptions options;
    options.render = render.function();
    dicom::Uploader uploader(network, sources.servers, &store, recordingBuilder(), options);
    QSignalSpy failed(&uploader, &dicom::Uploader::failed);
    uploader.dicomUpload(exam, server);

    ASSERT_TRUE(qov::test::processUntil([&] { return failed.count() == 1; }));
    // By the time the failure is reported all three captures have been drawn, so no further wait
    // is needed.
    EXPECT_EQ(built, perCapture);
    // Asks the store itself, not the uploader, so the entry found is the one that was saved for
    // this exam.
    auto [error, statuses] = answers.ask<std::map<QUuid, std::vector<dicom::StatusEntry>>>(
        [&](auto done) { store.loadDicomStatus({exam->id}, done); });
    ASSERT_FALSE(error);
    // If the exam had no entry, the lookup would insert an empty list and this check would stop
    // the test before element 0 is read.
    ASSERT_EQ(statuses[exam->id].size(), 1u);
    const dicom::StatusEntry& stored = statuses[exam->id][0];
    EXPECT_EQ(stored.appEntityTitle, "NOBODY");
    EXPECT_EQ(stored.ipAddress, "127.0.0.1");
    EXPECT_EQ(stored.status, 2);
    // Only the presence of a reason is checked, not what it says.
    EXPECT_TRUE(stored.reason);
}

} // namespace
} // namespace qov::examstore::test
