/*
 * Drives the export queue directly, without a delegator or a store, and checks the files it leaves
 * as well as the exact results and progress it reports. Requests are queued on the test's thread
 * and carried out by the queue's worker, so a test waits on the recorder for a number of results
 * before it looks at what was written. Pictures come from a stub that paints known colours, while
 * a fake DICOM writer logs its steps to a script shared with the test and throws at a chosen step.
 * The export folder lies in a temporary home throughout.
 */
#include "gui/file/ExportQueue.h"
#include "gui/file/tests/ExportFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <stdexcept>

namespace qov::file {
namespace {

using namespace testing;
using Reports = std::vector<std::pair<long long, long long>>;
using process::ExportFormat;
using process::OverlayChoice;
using process::OverlayChoices;

const QSize exportSize(800, 800);

/// Records its calls; fails where it is told to.
class FakeDicomWriter : public IDicomWriter {
public:
    // Shared, because the queue takes over the writer and the test still needs to read the calls
    // afterwards. throwIn and throwOther are read without the mutex, so they must be set before
    // the writer is handed to a queue.
    struct Script {
        std::mutex mutex;
        std::vector<std::string> calls;
        int throwIn = 0;         ///< 1: countSteps, 2: prepare, 3: first write, 4: second write
        bool throwOther = false; ///< a value that is no std::exception
    };

    explicit FakeDicomWriter(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    // One step for each image. A request with clean variants asks twice, so two images give 2 + 2
    // = 4 steps.
    std::int64_t countSteps(const std::vector<process::CaptureImage>& images,
                            const QSize&) override {
        record("count");
        if (script_->throwIn == 1) {
            fail();
        }
        return static_cast<std::int64_t>(images.size());
    }
    void prepare(const dicom::ExportInfo&, int seriesIndex) override {
        record("prepare " + std::to_string(seriesIndex));
        if (script_->throwIn == 2) {
            fail();
        }
    }
    void write(const exam::Capture&, const dicom::ExportInfo&, int captureIndex,
               const std::vector<process::CaptureImage>& images, const QSize&, const QString& path,
               const OverlayChoices& choices, const process::HeaderDemographics& fields, bool clean,
               const Progress& progress) override {
        // Counted over the writer's whole life: with throwIn 3 the first write fails (2 + 1), with
        // 4 the second (2 + 2). The call is recorded before the throw, so a failing write is in
        // the list too.
        ++writes_;
        record("write " + QFileInfo(path).fileName().toStdString() + " " +
               std::to_string(captureIndex) + " " + std::to_string(int(choices)) + " " +
               std::to_string(int(fields)) + " " + (clean ? "clean" : "normal"));
        if (script_->throwIn == 2 + writes_) {
            fail();
        }
        const auto n = static_cast<long long>(images.size());
        // Counts from 1 to n within this write alone; shifting the numbers of a second write by
        // the steps already done is left to the queue.
        for (long long i = 1; i <= n; ++i) {
            progress(i, n);
        }
    }

private:
    void record(std::string call) {
        std::lock_guard<std::mutex> lock(script_->mutex);
        script_->calls.push_back(std::move(call));
    }
    [[noreturn]] void fail() const {
        if (script_->throwOther) {
            throw 42;
        }
        throw std::runtime_error("disk full");
    }

    std::shared_ptr<Script> script_;
    int writes_ = 0;
};

class ExportQueueTest : public ::testing::Test {
protected:
    ExportQueueTest()
        : script(std::make_shared<FakeDicomWriter::Script>()),
          queue(std::make_unique<FakeDicomWriter>(script), render.function()) {}

    // The order of the members matters: `queue` is built last, from `script` and `render`, and is
    // destroyed first, while the objects its requests refer to are still alive.
    TemporaryHome home;
    StubRender render;
    Recorder recorder;
    std::shared_ptr<FakeDicomWriter::Script> script;
    ExportQueue queue;
};

// Nothing appears among the user's pictures until something is exported.
TEST_F(ExportQueueTest, CreatesTheExportFolderBelowThePicturesAtTheFirstExport) {
    const QString folder = ExportQueue::exportFolder();
    EXPECT_EQ(folder, QDir(home.path()).absoluteFilePath("Pictures/Quorvel Export"));
    // The queue already exists at this point, so building it must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(folder));
    queue.queueExport(stubImages(QUuid::createUuid(), {0}), OverlayChoices(),
                      process::HeaderDemographics(), "first", exportSize, 100, false,
                      ExportFormat::png, recorder.callback(), recorder.progress());
    const auto results = recorder.waitFor(1);
    ASSERT_FALSE(results[0]) << *results[0];
    EXPECT_TRUE(QDir(folder).exists("first"));
}

TEST_F(ExportQueueTest, StillsAndTheirCleanVariantsReadBackInEveryFormat) {
    struct Case {
        ExportFormat format;
        const char* suffix;
    };
    const Case cases[] = {
        {ExportFormat::jpeg, "jpeg"}, {ExportFormat::png, "png"}, {ExportFormat::bmp, "bmp"}};
    // The recorder is shared by all formats and keeps every result, so the number to wait for
    // grows with each request.
    std::size_t requests = 0;
    for (const Case& c : cases) {
        const QUuid id = QUuid::createUuid();
        const OverlayChoices choices(OverlayChoice::annotations | OverlayChoice::pictograms);
        // With clean set, one request writes both <id>.<suffix> and <id>_clean.<suffix>. Colour
        // index 2 is green in stubColour(), and the location has two levels that do not exist
        // before the first request.
        queue.queueExport(stubImages(id, {0}, {2}), choices,
                          process::HeaderDemographics(process::HeaderDemographic(1)),
                          "nested/still", exportSize, 100, true, c.format, recorder.callback(),
                          recorder.progress());
        const auto results = recorder.waitFor(++requests);
        ASSERT_FALSE(results.back()) << *results.back();
        for (const QString& name :
             {id.toString() + "." + c.suffix, id.toString() + "_clean." + c.suffix}) {
            QImageReader reader(
                QDir(ExportQueue::exportFolder()).absoluteFilePath("nested/still/" + name));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << name.toStdString() << " " << c.suffix;
            EXPECT_EQ(image.size(), exportSize);
            const QColor centre = image.pixelColor(400, 400);
            // JPEG is lossy, so the pure green (0, 255, 0) may come back a few values off; the
            // lossless formats share the same tolerance.
            EXPECT_NEAR(centre.green(), 255, 4) << c.suffix;
            EXPECT_NEAR(centre.red(), 0, 4) << c.suffix;
        }
    }
    // The normal pass draws with the request's choices, the clean one with scales only;
    // both under the header.
    const auto calls = render.taken();
    ASSERT_EQ(calls.size(), 6u);
    // annotations is 2 and pictograms 4, so the normal pass shows 6, while the clean pass shows 1
    // in spite of them.
    EXPECT_EQ(calls[0].choices, 6);
    EXPECT_EQ(calls[1].choices, 1);
    EXPECT_TRUE(calls[0].withHeader && calls[1].withHeader);
    // Calling thread, then the worker's start, the clean pass and the end.
    EXPECT_EQ(recorder.reports(), (Reports{{0, 2},
                                           {0, 2},
                                           {1, 2},
                                           {2, 2},
                                           {0, 2},
                                           {0, 2},
                                           {1, 2},
                                           {2, 2},
                                           {0, 2},
                                           {0, 2},
                                           {1, 2},
                                           {2, 2}}));
}

TEST_F(ExportQueueTest, RequestsThatCannotBeWrittenEndWithTheirText) {
    const QUuid id = QUuid::createUuid();
    // The folder does not exist before a first export, so it is made here to hold the obstacles.
    ASSERT_TRUE(QDir().mkpath(ExportQueue::exportFolder()));
    QFile blocker(QDir(ExportQueue::exportFolder()).absoluteFilePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder where the still should go makes the encoder fail.
    ASSERT_TRUE(QDir(ExportQueue::exportFolder()).mkpath("refused/" + id.toString() + ".png"));

    struct Case {
        CaptureImagesPtr images;
        QString location;
        ExportFormat format;
        std::string expected;
    };
    const std::string root = ExportQueue::exportFolder().toStdString();
    // The cases differ in where they fail: no images, unknown format, folder, encoder. The format
    // error names the location as it was passed in, the folder and encoder errors the full path.
    const std::vector<Case> cases = {
        {nullptr, "a", ExportFormat::png, "Empty or null images received for saving"},
        {std::make_shared<const std::vector<process::CaptureImage>>(), "a", ExportFormat::png,
         "Empty or null images received for saving"},
        {stubImages(id, {0}), "loc", ExportFormat(7), "Failed to save invalid format (7) to loc"},
        {stubImages(id, {0}), "blocker/sub", ExportFormat::png,
         "Unable to create the folder for saving capture: " + root + "/blocker/sub"},
        {stubImages(id, {0}), "refused", ExportFormat::png,
         "Failed to save png to " + root + "/refused/" + id.toString().toStdString() + ".png"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        queue.queueExport(cases[i].images, OverlayChoices(), process::HeaderDemographics(),
                          cases[i].location, exportSize, 100, false, cases[i].format,
                          recorder.callback(), recorder.progress());
        const auto results = recorder.waitFor(i + 1);
        ASSERT_TRUE(results[i]) << i;
        EXPECT_EQ(*results[i], cases[i].expected) << i;
    }
    EXPECT_FALSE(QDir(ExportQueue::exportFolder()).exists("a"));
    // The empty requests report only on the calling thread.
    EXPECT_EQ(recorder.reports().front(), std::make_pair(0LL, 0LL));
    EXPECT_EQ(recorder.reports().at(1), std::make_pair(0LL, 0LL));
    // The third report already belongs to the third request, with 0 of 1 step, which shows that
    // the two empty requests gave one report each.
    EXPECT_EQ(recorder.reports().at(2), std::make_pair(0LL, 1LL));
}

TEST(ExportQueueFailures, ExceptionsOfAnyKindEndTheTaskAndTheWorkerGoesOn) {
    TemporaryHome home;
    Recorder recorder;
    // With clean off each request draws once, so this count is also the number of the request
    // being run: the first throws a std::exception, the second an int, and the third gets its
    // picture.
    int calls = 0;
    ExportQueue queue(
        std::make_unique<FakeDicomWriter>(std::make_shared<FakeDicomWriter::Script>()),
        [&](const process::CaptureImage&, const QSize& size, const OverlayChoices&,
            bool) -> QImage {
            ++calls;
            if (calls == 1) {
                throw std::runtime_error("no context");
            }
            if (calls == 2) {
                throw 3;
            }
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::red);
            return picture;
        });
    // All three are queued without waiting, so the last one succeeds only if the worker is still
    // running after both throws.
    for (int i = 0; i < 3; ++i) {
        queue.queueExport(stubImages(QUuid::createUuid(), {0}), OverlayChoices(),
                          process::HeaderDemographics(), "x", exportSize, 90, false,
                          ExportFormat::jpeg, recorder.callback(), recorder.progress());
    }
    const auto results = recorder.waitFor(3);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], std::string("no context"));
    EXPECT_EQ(results[1], std::string("Unknown error"));
    EXPECT_FALSE(results[2]);
}

TEST_F(ExportQueueTest, DicomRequestsDriveTheWriterAndShiftItsProgress) {
    const QUuid id = QUuid::createUuid();
    dicom::ExportInfo info;
    info.seriesIndex = 2;
    info.captureIndex = 5;
    queue.queueDicomExport(stubImages(id, {0, 33333333}), info,
                           OverlayChoices(OverlayChoice::annotations),
                           process::HeaderDemographics(process::HeaderDemographic(3)), "dicom",
                           exportSize, true, recorder.callback(), recorder.progress());
    const auto results = recorder.waitFor(1);
    ASSERT_FALSE(results[0]) << *results[0];
    const std::string name = id.toString().toStdString();
    // Each variant is counted first, then prepare runs once with the series index. Both writes
    // share capture index 5 and fields 3, but the clean one gets choices 1 instead of the
    // requested 2.
    EXPECT_EQ(script->calls,
              (std::vector<std::string>{"count", "count", "prepare 2",
                                        "write " + name + ".dcm 5 2 3 normal",
                                        "write " + name + "_clean.dcm 5 1 3 clean"}));
    // Each write reports 1/2 and 2/2. The first pair becomes 1/4 and 2/4, the second, shifted by
    // the two steps before it, 3/4 and 4/4. Unlike a picture request, this one gives a single
    // report of 0 steps.
    EXPECT_EQ(recorder.reports(), (Reports{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST_F(ExportQueueTest, DicomFailuresNameTheCapture) {
    struct Case {
        int throwIn;
        bool other;
        std::string message;
        Reports reports;
    };
    // The reports show how far a request got. When counting throws there is no total, hence 0/0;
    // prepare and the first write fail after 0/1; the second write fails once the first has
    // brought 1/2.
    const std::vector<Case> cases = {
        {1, false, "disk full", {{0, 0}}},
        {2, false, "disk full", {{0, 1}}},
        {3, true, "Unknown error", {{0, 1}}},
        {4, false, "disk full", {{0, 2}, {1, 2}}},
    };
    for (const Case& c : cases) {
        auto failing = std::make_shared<FakeDicomWriter::Script>();
        failing->throwIn = c.throwIn;
        failing->throwOther = c.other;
        // Declared outside the block so that it outlives the queue, whose callbacks point to it.
        Recorder local;
        {
            ExportQueue q(std::make_unique<FakeDicomWriter>(failing), render.function());
            const QUuid id = QUuid::createUuid();
            // Clean is asked for only in the last case, since there is no second write without it;
            // this also raises the total from 1 to 2.
            q.queueDicomExport(stubImages(id, {0}), dicom::ExportInfo(), OverlayChoices(),
                               process::HeaderDemographics(), "d", exportSize, c.throwIn == 4,
                               local.callback(), local.progress());
            const auto results = local.waitFor(1);
            ASSERT_TRUE(results[0]) << c.throwIn;
            EXPECT_EQ(*results[0], "Failed to create DICOM file for capture " +
                                       id.toString().toStdString() + " : " + c.message)
                << c.throwIn;
        }
        EXPECT_EQ(local.reports(), c.reports) << c.throwIn;
    }
}

TEST_F(ExportQueueTest, RawCopiesReplaceEarlierCopies) {
    QTemporaryDir sources;
    const QString source = sources.filePath("raw.bin");
    const auto writeSource = [&](const QByteArray& bytes) {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    writeSource("first");
    queue.queueRaw(source, "Patient (A)/Series", recorder.callback());
    // Must come before the source is rewritten: the copy runs on the worker, which could otherwise
    // read "second copy" for the first request.
    recorder.waitFor(1);
    writeSource("second copy");
    queue.queueRaw(source, "Patient (A)/Series", recorder.callback());
    queue.queueRaw(sources.filePath("missing.bin"), "Patient (A)/Series", recorder.callback());
    // A folder in the way of the copy.
    ASSERT_TRUE(QDir(ExportQueue::exportFolder()).mkpath("blocked/raw.bin/inner"));
    // The target is a folder with something in it, so it cannot be replaced the way an earlier
    // copy is.
    queue.queueRaw(source, "blocked", recorder.callback());
    const auto results = recorder.waitFor(4);
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    // Results come in the order of the requests, so index 2 is the missing source. That failure
    // leaves the copy already in the folder as it was, as the read below shows.
    EXPECT_EQ(results[2],
              "Raw file does not exist: " + sources.filePath("missing.bin").toStdString());
    const QString blocked = QDir(ExportQueue::exportFolder()).absoluteFilePath("blocked/raw.bin");
    EXPECT_EQ(results[3],
              "Failed to copy '" + source.toStdString() + "' to '" + blocked.toStdString() + "'");
    QFile copy(QDir(ExportQueue::exportFolder()).absoluteFilePath("Patient (A)/Series/raw.bin"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("second copy"));
    EXPECT_EQ(QDir(ExportQueue::exportFolder()).absoluteFilePath("Patient (A)/Series"),
              QFileInfo(copy).absolutePath());
    EXPECT_EQ(QDir(QFileInfo(copy).absolutePath()).entryList(QDir::Files), QStringList{"raw.bin"});
    EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(ExportQueueTest, RequestsRunOneAfterTheOtherInOrder) {
    // Each request's first report comes from the calling thread and is left out: the rest
    // shows whether a request started before the one ahead of it had ended.
    std::mutex mutex;
    std::vector<std::string> events;
    // One flag for each request, guarded by `mutex` and set by its first report. That report comes
    // while the worker may be busy with another request, so its place among the events is not
    // fixed.
    std::vector<bool> reported(3, false);
    const auto callback = [&](int tag) {
        return std::make_shared<const std::function<void(const Recorder::Result&)>>(
            [&, tag, done = recorder.callback()](const Recorder::Result& r) {
                {
                    // The event is stored before the result is passed on, so all events are in the
                    // list once waitFor(3) returns. The lock is let go before the recorder takes
                    // its own.
                    std::lock_guard<std::mutex> lock(mutex);
                    events.push_back(std::to_string(tag) + (r ? " failed" : " done"));
                }
                (*done)(r);
            });
    };
    const auto progress = [&](int tag) {
        return std::make_shared<const std::function<void(long long, long long)>>(
            [&, tag](long long done, long long total) {
                std::lock_guard<std::mutex> lock(mutex);
                if (reported[tag]) {
                    events.push_back(std::to_string(tag) + " " + std::to_string(done) + "/" +
                                     std::to_string(total));
                }
                reported[tag] = true;
            });
    };
    queue.queueExport(stubImages(QUuid::createUuid(), {0}), OverlayChoices(),
                      process::HeaderDemographics(), "o", exportSize, 100, false, ExportFormat::png,
                      callback(0), progress(0));
    // The source does not exist, so this request fails between two that succeed: a failure must
    // neither overtake the one ahead nor stop the one behind.
    queue.queueRaw("/nonexistent/raw", "o", callback(1));
    queue.queueExport(stubImages(QUuid::createUuid(), {0}), OverlayChoices(),
                      process::HeaderDemographics(), "o", exportSize, 100, false, ExportFormat::bmp,
                      callback(2), progress(2));
    // The callbacks refer to locals that die before the fixture's queue does, so the test must not
    // return until all three requests have ended.
    recorder.waitFor(3);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(events, (std::vector<std::string>{"0 0/1", "0 1/1", "0 done", "1 failed", "2 0/1",
                                                "2 1/1", "2 done"}));
}

// Requests dropped while the worker is held in the first of them: that write runs to its end
// and reports nothing more, the dropped ones behind it are never written, and a request of
// another owner behind them is written and reports.
TEST_F(ExportQueueTest, DroppedDicomRequestsAreNotWrittenAndReportNothing) {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    int laterReports = 0;
    // The first report comes from the calling thread; the next, from the worker, holds it.
    auto held = std::make_shared<const std::function<void(long long, long long)>>(
        [&, calls = std::make_shared<int>(0)](long long, long long) {
            std::unique_lock<std::mutex> lock(mutex);
            // `calls` is a shared pointer because a lambda that is not mutable cannot change an
            // int it holds by value. The second call is the report of 1/3 from inside the write of
            // request 0, so the worker stops in the middle of that write.
            if (++*calls == 2) {
                entered = true;
                changed.notify_all();
                // Waiting gives up the mutex, so the test can take it to set `released`.
                changed.wait(lock, [&] { return released; });
            } else if (*calls > 2) {
                ++laterReports;
            }
        });
    // One flag for each owner: requests 0 to 2 share `dropped`, while request 3 has `kept`, which
    // stays false.
    const auto dropped = std::make_shared<std::atomic<bool>>(false);
    const auto kept = std::make_shared<std::atomic<bool>>(false);
    const auto request = [&](int index, const ExportQueue::Dropped& flag,
                             upload::ProgressCallbackPtr progress) {
        dicom::ExportInfo info;
        info.captureIndex = index;
        queue.queueDroppableDicomExport(stubImages(QUuid::createUuid(), {0, 1, 2}), info,
                                        OverlayChoices(), process::HeaderDemographics(), "d",
                                        exportSize, false, recorder.callback(), std::move(progress),
                                        flag);
    };
    request(0, dropped, held);
    request(1, dropped, recorder.progress());
    request(2, dropped, recorder.progress());
    request(3, kept, recorder.progress());
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    // Must be set while the worker is still held. After the release, requests 1 and 2 could be
    // written before the flag is seen.
    dropped->store(true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    // Request 3 is the last in the queue, so a result from an earlier one would already stand
    // before its own. The list must hold that one success and nothing else.
    EXPECT_EQ(recorder.waitFor(1), std::vector<Recorder::Result>{boost::none});
    std::vector<std::string> writes;
    {
        std::lock_guard<std::mutex> lock(script->mutex);
        for (const std::string& call : script->calls) {
            if (call.rfind("write ", 0) == 0) {
                // Position 6 is just behind "write ", so find() gives the blank after the file
                // name, and the character after it is the capture index. Taking one character
                // works only for indices below 10.
                writes.push_back(call.substr(call.find(' ', 6) + 1, 1));
            }
        }
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"0", "3"}));
    std::lock_guard<std::mutex> lock(mutex);
    // Would count the 2/3 and 3/3 of the held write if they were still passed on after the drop.
    EXPECT_EQ(laterReports, 0);
}

} // namespace
} // namespace qov::file
