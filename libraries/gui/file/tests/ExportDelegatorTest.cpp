/*
 * Tests the way from a list of exams to export requests, tagged results and finally files on disk.
 * The fixture puts a delegator between a stub store and a stub image builder, and a recorder notes
 * every signal it connects to. A test calls mediaExport, spins the event loop until enough
 * requests or failures are in, and then often calls the recorded callbacks itself, in the place of
 * the queue. The last test connects a real ExportQueue instead and looks at the written files.
 * Results arrive through the event loop, so the environment at the end has to create the
 * application object before any test runs.
 */
#include "gui/file/ExportDelegator.h"
#include "gui/file/ExportQueue.h"
#include "gui/file/SanitizePathPart.h"
#include "gui/file/tests/CleanSetting.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/file/tests/ExportStore.h"

#include "core/testsupport/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace qov::file {
namespace {

using namespace testing;
using process::ExportFormat;
using process::OverlayChoice;
using process::OverlayChoices;

// Each UTF-16 unit that is not kept becomes one underscore, so the length never changes: the u
// with umlaut gives one, the emoji, a surrogate pair, gives two. Spaces, dots, hyphens and braces
// stay, which leaves timestamps and QUuid strings as they are.
TEST(SanitizePathPart, KeepsOnlySafeCharacters) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"Doe, John", "Doe_ John"},
        {"OB/GYN", "OB_GYN"},
        {"Plantar / Achilles", "Plantar _ Achilles"},
        {QString::fromUtf8("M\u00fcller"), "M_ller"},
        {QString::fromUtf8("a\U0001F600b"), "a__b"},
        {"..\\x:y*z", ".._x_y_z"},
        {"20240305 140709.123", "20240305 140709.123"},
        {"{0a1b2c3d-4e5f-6789-abcd-ef0123456789}", "{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(sanitizePathPart(text), expected) << text.toStdString();
    }
}

// Without an argument the capture has no raw file, so it adds images to an export but no raw copy.
exam::Capture capture(const boost::optional<QString>& rawData = boost::none) {
    exam::Capture c;
    c.id = QUuid::createUuid();
    c.rawData = rawData;
    return c;
}

// The fixed start is what the folder tests expect as "20240305 140709.123"; the random identifier
// keeps the series folders of different sessions apart.
exam::Session session(const QString& application, std::vector<exam::Capture> captures) {
    exam::Session s;
    s.id = QUuid::createUuid();
    s.application = application;
    s.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    s.captures = std::move(captures);
    return s;
}

/// Doe, John: an OB/GYN session with two captures (the first with raw data) and a
/// Plantar / Achilles session with one, a day later.
ExamPtr doeExam() {
    auto e = std::make_shared<exam::Exam>();
    e->id = QUuid::createUuid();
    e->patient.texts = {{"last name", "Doe"}, {"first name", "John"}};
    e->sessions = {session("obgyn", {capture(QString("cine-1/raw.bin")), capture()}),
                   session("plantar", {capture()})};
    // The study folder is named after the first session's start for both series, so this later day
    // must not show up in any expected path.
    e->sessions[1].start = e->sessions[1].start.addDays(1);
    return e;
}

/// Everything the delegator emits, in order.
struct Signals {
    // One shape for both kinds of request, told apart by kind. An image request leaves info at its
    // default; a DICOM request has no quality and records 0.
    struct Request {
        std::string kind;
        CaptureImagesPtr images;
        dicom::ExportInfo info;
        int choices = 0;
        int demographics = 0;
        QString location;
        QSize size;
        int quality = 0;
        bool clean = false;
        ExportFormat format = ExportFormat::dicom;
        upload::CallbackPtr callback;
        upload::ProgressCallbackPtr progress;
    };

    // The lambdas hold this, so the recorder must stay at its address as long as the delegator
    // emits. Connected without a context object, they run directly inside the emission, which
    // makes the order in events the true order.
    explicit Signals(ExportDelegator& d) {
        QObject::connect(&d, &ExportDelegator::addUploadItem,
                         [this](QUuid id, ExamPtr exam, ExportFormat format) {
                             events.push_back("add");
                             uploads.emplace_back(id, exam);
                             // The announcement is made while mediaExport runs, so a test that
                             // exports another format than PNG has to set expectedFormat before
                             // that call.
                             EXPECT_EQ(format, expectedFormat);
                         });
        QObject::connect(&d, &ExportDelegator::queueExport,
                         [this](CaptureImagesPtr images, OverlayChoices choices,
                                process::HeaderDemographics fields, QString location, QSize size,
                                int quality, bool clean, ExportFormat format,
                                upload::CallbackPtr callback,
                                upload::ProgressCallbackPtr progress) {
                             events.push_back("queueExport");
                             requests.push_back({"image",
                                                 images,
                                                 {},
                                                 int(choices),
                                                 int(fields),
                                                 location,
                                                 size,
                                                 quality,
                                                 clean,
                                                 format,
                                                 callback,
                                                 progress});
                         });
        QObject::connect(
            &d, &ExportDelegator::queueDicomExport,
            [this](CaptureImagesPtr images, dicom::ExportInfo info, OverlayChoices choices,
                   process::HeaderDemographics fields, QString location, QSize size, bool clean,
                   upload::CallbackPtr callback, upload::ProgressCallbackPtr progress) {
                events.push_back("queueDicomExport");
                requests.push_back({"dicom", images, info, int(choices), int(fields), location,
                                    size, 0, clean, ExportFormat::dicom, callback, progress});
            });
        QObject::connect(&d, &ExportDelegator::queueRaw,
                         [this](QString source, QString location, upload::CallbackPtr callback) {
                             events.push_back("queueRaw");
                             raws.push_back({source, location, callback});
                         });
        QObject::connect(&d, &ExportDelegator::progress,
                         [this](QUuid u, QUuid e, QUuid c, qlonglong done, qlonglong total) {
                             events.push_back("progress");
                             progress.push_back({u, e, c, done, total});
                         });
        QObject::connect(&d, &ExportDelegator::succeeded, [this](QUuid u, QUuid e, QUuid c) {
            events.push_back("succeeded");
            succeeded.push_back({u, e, c});
        });
        QObject::connect(&d, &ExportDelegator::failed, [this](QUuid u, QUuid e, QUuid c) {
            events.push_back("failed");
            failed.push_back({u, e, c});
        });
    }

    struct Raw {
        QString source;
        QString location;
        upload::CallbackPtr callback;
    };
    // Names one item of an export. The capture field is not always a capture's identifier: a raw
    // copy has a generated one, and an exam without sessions reports its own.
    struct Tag {
        QUuid upload, exam, capture;
    };
    // The same three identifiers with a count of steps; a total of 0 stands for a capture whose
    // images are not known yet.
    struct Progress {
        QUuid upload, exam, capture;
        long long done, total;
    };

    ExportFormat expectedFormat = ExportFormat::png;
    // Keeps the order across different signals, which the separate vectors below cannot show.
    std::vector<std::string> events;
    std::vector<std::pair<QUuid, ExamPtr>> uploads;
    std::vector<Request> requests;
    std::vector<Raw> raws;
    std::vector<Progress> progress;
    std::vector<Tag> succeeded;
    std::vector<Tag> failed;
};

class ExportDelegatorTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, not of this list: the anchor,
    // queue, store and setting must be declared before the delegator that receives them, and seen
    // after the delegator it connects to. The overlay choice given here reads as 2 in a recorded
    // request, as does the demographic field.
    ExportDelegatorTest()
        : functionQueue(FunctionQueue::create(&anchor)),
          delegator(setting.clean, functionQueue, &store, builder(),
                    OverlayChoices(OverlayChoice::annotations),
                    process::HeaderDemographics(process::HeaderDemographic(2))),
          seen(delegator) {}

    // Stands in for the rendering of images. The lambda looks at throwFor only when it is called,
    // so a test can still fill it after the delegator has been constructed with it.
    ExportDelegator::BuildImages builder() {
        return [this](const exam::Series& series, const patient::LoadedImagesPtr& loaded,
                      const process::HeaderDemographics& fields, const QUuid& captureId) {
            EXPECT_TRUE(loaded);
            // Noted before the possible throw, so failed builds are counted as well.
            builds.push_back({series.sessionId, int(fields)});
            if (throwFor.count(captureId) != 0) {
                throw std::runtime_error("cannot render");
            }
            // A capture without an entry gets the list {0}, which makes one image, the number the
            // tests expect in a request.
            const auto found = stamps.find(captureId);
            return *stubImages(captureId, found == stamps.end() ? std::vector<std::uint64_t>{0}
                                                                : found->second);
        };
    }

    /// Delivers the store's answers until `n` signals of results came.
    void waitForResults(std::size_t n) {
        // The comparison accepts more than n, so a surplus result ends the wait too; tests that
        // need an exact number assert it afterwards.
        EXPECT_TRUE(test::processUntil(
            [&] { return seen.succeeded.size() + seen.failed.size() >= n; }, 30000));
    }
    // Failures count as well, because an item that fails early never becomes a request. With three
    // captures and a raw file of unknown path in two series, 3 requests and 2 failures make the 5
    // waited for.
    void waitForRequests(std::size_t n) {
        EXPECT_TRUE(test::processUntil(
            [&] { return seen.requests.size() + seen.raws.size() + seen.failed.size() >= n; },
            30000));
    }

    // Declared first and so destroyed last: it outlives the function queue created on it and the
    // delegator that uses that queue.
    QObject anchor;
    std::shared_ptr<const FunctionQueue> functionQueue;
    ExportStore store;
    CleanSetting setting{false};
    // The session of each built series and the demographic fields as a number.
    std::vector<std::pair<QUuid, int>> builds;
    std::set<QUuid> throwFor;
    std::map<QUuid, std::vector<std::uint64_t>> stamps;
    ExportDelegator delegator;
    Signals seen;
};

TEST_F(ExportDelegatorTest, AnEmptyListDoesNothing) {
    delegator.mediaExport({}, ExportFormat::png);
    // Work may be posted rather than done at once, so the checks for nothing mean something only
    // after the pending events have run.
    test::drainEvents();
    EXPECT_TRUE(seen.events.empty());
    EXPECT_TRUE(store.requests().empty());
}

TEST_F(ExportDelegatorTest, EachExamIsAnnouncedBeforeAnyRequestAndEveryCaptureIsQueued) {
    const ExamPtr first = doeExam();
    const ExamPtr second = doeExam();
    // Without a known path the raw copies would end as failures and never reach queueRaw.
    store.setPath("cine-1/raw.bin", "/stored/raw.bin");
    std::vector<std::size_t> storeAsked;
    // Samples how many requests the store has had at the moment of each announcement, which the
    // list of events alone cannot tell.
    QObject::connect(&delegator, &ExportDelegator::progress,
                     [&] { storeAsked.push_back(store.requests().size()); });
    delegator.mediaExport({first, second}, ExportFormat::png);
    // Nothing but the announcements before the slot returns: each exam, then each of its
    // three captures and its raw file's copy into each of its two series' folders, all
    // before the store is asked for anything of that exam.
    std::vector<std::string> oneExam{"add"};
    oneExam.insert(oneExam.end(), 5, "progress");
    std::vector<std::string> both = oneExam;
    both.insert(both.end(), oneExam.begin(), oneExam.end());
    EXPECT_EQ(seen.events, both);
    // The first exam's five announcements see an untouched store. Its three image loads and two
    // path lookups follow, so the second exam's five announcements each see 5.
    EXPECT_EQ(storeAsked, (std::vector<std::size_t>{0, 0, 0, 0, 0, 5, 5, 5, 5, 5}));
    std::set<QUuid> captureIDs;
    for (const exam::Session& s : first->sessions) {
        for (const exam::Capture& c : s.captures) {
            captureIDs.insert(c.id);
        }
    }
    std::set<QUuid> announced;
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& p = seen.progress.at(i);
        EXPECT_EQ(p.exam, first->id);
        EXPECT_EQ(p.done, 0);
        // A capture's size is known once its images are; a raw copy has one step.
        EXPECT_EQ(p.total, captureIDs.count(p.capture) != 0 ? 0 : 1);
        announced.insert(p.capture);
    }
    // Three captures and two raw copies: the copies of the one raw file have different
    // identifiers, or the set would hold only 4.
    EXPECT_EQ(announced.size(), 5u);
    // std::includes needs sorted ranges, which the two sets provide.
    EXPECT_TRUE(
        std::includes(announced.begin(), announced.end(), captureIDs.begin(), captureIDs.end()));
    ASSERT_EQ(seen.uploads.size(), 2u);
    // Both exams show the same patient and time, yet each gets an upload identifier of its own.
    EXPECT_NE(seen.uploads[0].first, seen.uploads[1].first);
    EXPECT_EQ(seen.uploads[0].second, first);
    EXPECT_EQ(seen.uploads[1].second, second);

    // Three captures and one raw file per series of each exam.
    waitForRequests(2 * (3 + 2));
    EXPECT_EQ(seen.requests.size(), 6u);
    EXPECT_EQ(seen.raws.size(), 4u);
    const QString patientAndStudy = "Patient (Doe_ John)/Study (20240305 140709.123)/";
    std::set<QString> locations;
    for (const auto& r : seen.requests) {
        EXPECT_EQ(r.kind, "image");
        EXPECT_EQ(r.size, QSize(800, 800));
        EXPECT_EQ(r.quality, 100);
        EXPECT_EQ(r.format, ExportFormat::png);
        // The number of OverlayChoice::annotations, as given in the fixture's constructor.
        EXPECT_EQ(r.choices, 2);
        EXPECT_EQ(r.demographics, 2);
        EXPECT_FALSE(r.clean);
        ASSERT_TRUE(r.images && r.images->size() == 1);
        locations.insert(r.location);
    }
    const exam::Session& s0 = first->sessions[0];
    const exam::Session& s1 = first->sessions[1];
    EXPECT_EQ(locations.count(patientAndStudy + "Series " + s0.id.toString() + " (OB_GYN)"), 1u);
    EXPECT_EQ(
        locations.count(patientAndStudy + "Series " + s1.id.toString() + " (Plantar _ Achilles)"),
        1u);
    // Six requests share four folders, as the two captures of a first series go into the same one.
    // Both exams have the same patient and study folder; only the session identifier in the series
    // name keeps their files apart.
    EXPECT_EQ(locations.size(), 4u);
    // The raw file goes into every series' folder of its exam.
    std::multiset<QString> rawLocations;
    for (const auto& raw : seen.raws) {
        EXPECT_EQ(raw.source, "/stored/raw.bin");
        rawLocations.insert(raw.location);
    }
    EXPECT_EQ(rawLocations.count(patientAndStudy + "Series " + s1.id.toString() +
                                 " (Plantar _ Achilles)"),
              1u);
    // Four copies in four different folders, so each series has exactly one and no folder exists
    // for a raw file alone.
    EXPECT_EQ(std::set<QString>(rawLocations.begin(), rawLocations.end()), locations);
    const auto requests = store.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(),
                         "loadImages " + first->id.toString().toStdString() + " " +
                             s0.captures[1].id.toString().toStdString() + " true"),
              1);
}

TEST_F(ExportDelegatorTest, TrashedCapturesLeaveNothingInTheExport) {
    // A copy that can be changed: the trash and the added capture must be in place before the exam
    // is handed over.
    auto exam = std::make_shared<exam::Exam>(*doeExam());
    exam::Session& first = exam->sessions[0];
    exam::Session& second = exam->sessions[1];
    first.captures[1].rawData = QString("cine-2/raw.bin");
    second.captures.push_back(capture(QString("cine-3/raw.bin")));
    // The raw-data capture of the first series and the new one of the second are trashed.
    first.trash = {first.captures[0].id};
    second.trash = {second.captures[1].id};
    // All three paths are known, so a trashed file that was exported by mistake would turn up
    // among the raw requests instead of hiding as a failed lookup.
    store.setPath("cine-1/raw.bin", "/stored/raw-1.bin");
    store.setPath("cine-2/raw.bin", "/stored/raw-2.bin");
    store.setPath("cine-3/raw.bin", "/stored/raw-3.bin");

    delegator.mediaExport({exam}, ExportFormat::png);
    // The store is asked synchronously: only for what is kept.
    const auto load = [&](const exam::Capture& c) {
        return "loadImages " + exam->id.toString().toStdString() + " " +
               c.id.toString().toStdString() + " true";
    };
    // Session by session, the kept capture's images come first and then the raw file. cine-2 is
    // looked up twice because it goes into both series' folders, although only the first session
    // has it.
    const std::vector<std::string> expected = {load(first.captures[1]), "filePath cine-2/raw.bin",
                                               load(second.captures[0]), "filePath cine-2/raw.bin"};
    // Compared before any event is processed, and as a whole list, so an extra request for a
    // trashed item fails here too.
    EXPECT_EQ(store.requests(), expected);

    waitForRequests(2 + 2);
    std::set<QUuid> imaged;
    for (const auto& r : seen.requests) {
        imaged.insert(r.images->front().captureId);
    }
    EXPECT_EQ(imaged, (std::set<QUuid>{first.captures[1].id, second.captures[0].id}));
    ASSERT_EQ(seen.raws.size(), 2u);
    for (const auto& raw : seen.raws) {
        EXPECT_EQ(raw.source, "/stored/raw-2.bin");
    }
}

TEST_F(ExportDelegatorTest, DicomRequestsCarryWhereTheCaptureSits) {
    const ExamPtr exam = doeExam();
    seen.expectedFormat = ExportFormat::dicom;
    delegator.mediaExport({exam}, ExportFormat::dicom);
    // No path is set for the raw file: the last two of the five are failed copies, and only the
    // three captures arrive as requests.
    waitForRequests(3 + 2);
    std::map<QUuid, dicom::ExportInfo> infos;
    for (const auto& r : seen.requests) {
        EXPECT_EQ(r.kind, "dicom");
        EXPECT_EQ(r.size, QSize(800, 800));
        infos[r.info.capture.id] = r.info;
    }
    // Both indices count from 0, and the capture index starts again in each series: the only
    // capture of the second session is expected at 1 and 0.
    const auto check = [&](int s, int c) {
        const exam::Capture& wanted = exam->sessions[s].captures[c];
        const dicom::ExportInfo& info = infos.at(wanted.id);
        EXPECT_EQ(info.seriesIndex, s);
        EXPECT_EQ(info.captureIndex, c);
        EXPECT_EQ(info.capture, wanted);
        EXPECT_EQ(info.series.sessionId, exam->sessions[s].id);
        EXPECT_EQ(info.series.examId, exam->id);
    };
    check(0, 0);
    check(0, 1);
    check(1, 0);
}

TEST_F(ExportDelegatorTest, SettingsAreReadWhenTheImagesArrive) {
    seen.expectedFormat = ExportFormat::jpeg;
    delegator.mediaExport({doeExam()}, ExportFormat::jpeg);
    // Changed after mediaExport has returned but before the event loop delivers any images, so the
    // requests must carry these values and not those from the constructor.
    delegator.setOverlayOptions(OverlayChoices(OverlayChoice::scales | OverlayChoice::pictograms));
    delegator.setDemographicFields(process::HeaderDemographics(process::HeaderDemographic(1)));
    setting.clean.set(true);
    waitForRequests(3 + 2);
    for (const auto& r : seen.requests) {
        // Scales and pictograms combined, in place of the 2 that the fixture began with.
        EXPECT_EQ(r.choices, 5);
        EXPECT_EQ(r.demographics, 1);
        EXPECT_TRUE(r.clean);
    }
    // The builder receives the new demographic fields too, so the images and the request that
    // carries them agree.
    for (const auto& b : builds) {
        EXPECT_EQ(b.second, 1);
    }
}

TEST_F(ExportDelegatorTest, ResultsAndProgressAreTaggedWithTheItem) {
    const ExamPtr exam = doeExam();
    store.setPath("cine-1/raw.bin", "/stored/raw.bin");
    delegator.mediaExport({exam}, ExportFormat::png);
    waitForRequests(3 + 2);
    const QUuid upload = seen.uploads.at(0).first;
    // All five requests are in by now, so the vector no longer grows and this reference stays
    // valid.
    const auto& request = seen.requests.at(0);
    const QUuid captureID = request.images->front().captureId;
    seen.progress.clear(); // the announcements
    (*request.progress)(0, 0);
    (*request.progress)(1, 2);
    (*request.callback)(boost::none);
    (*seen.requests.at(1).callback)(std::string("disk full"));
    (*seen.raws.at(0).callback)(boost::none);
    waitForResults(3);
    // The report of 0 of 0 is swallowed and only 1 of 2 is passed on. A total of 0 thus keeps its
    // one meaning, that of an announcement.
    ASSERT_EQ(seen.progress.size(), 1u);
    EXPECT_EQ(seen.progress[0].upload, upload);
    EXPECT_EQ(seen.progress[0].exam, exam->id);
    EXPECT_EQ(seen.progress[0].capture, captureID);
    EXPECT_EQ(seen.progress[0].done, 1);
    EXPECT_EQ(seen.progress[0].total, 2);
    ASSERT_EQ(seen.succeeded.size(), 2u);
    // Successes keep the order in which the callbacks were called, so the image comes first and
    // the raw copy second.
    EXPECT_EQ(seen.succeeded[0].capture, captureID);
    EXPECT_EQ(seen.succeeded[0].upload, upload);
    // A raw copy is tagged with an identifier of its own.
    std::set<QUuid> captureIDs;
    for (const exam::Session& s : exam->sessions) {
        for (const exam::Capture& c : s.captures) {
            captureIDs.insert(c.id);
        }
    }
    EXPECT_FALSE(seen.succeeded[1].capture.isNull());
    EXPECT_EQ(captureIDs.count(seen.succeeded[1].capture), 0u);
    ASSERT_EQ(seen.failed.size(), 1u);
    // The signal carries identifiers only; the text "disk full" is not part of it.
    EXPECT_EQ(seen.failed[0].capture, seen.requests.at(1).images->front().captureId);
}

TEST_F(ExportDelegatorTest, EveryFailureEndsItsItemWithFailed) {
    const ExamPtr exam = doeExam();
    auto broken = std::make_shared<exam::Exam>(*exam);
    // The captures keep their identifiers in the copy, so this new one ensures that the failures
    // below are matched to the broken exam.
    broken->id = QUuid::createUuid();
    // An application that is not known makes the whole series impossible to export: its capture
    // fails without being announced, and no raw copy is tried for it.
    broken->sessions[1].application = "no such application";
    const QUuid loadFails = broken->sessions[0].captures[0].id;
    const QUuid buildFails = broken->sessions[0].captures[1].id;
    store.failLoad(loadFails, "gone");
    throwFor.insert(buildFails);
    // No path is known for the raw file.
    auto empty = std::make_shared<exam::Exam>();
    empty->id = QUuid::createUuid();

    delegator.mediaExport({broken, empty}, ExportFormat::png);
    // The series that can be exported announces its two captures and its raw copy.
    EXPECT_EQ(seen.events,
              (std::vector<std::string>{"add", "progress", "progress", "progress", "add"}));
    // The unknown application's capture, the failed load and build, the raw file whose
    // path is unknown (only in the first series' folder) and the exam without sessions.
    waitForResults(5);
    // Lets a surplus failure or a late request arrive, so that the exact counts below can catch
    // it.
    test::drainEvents();
    EXPECT_TRUE(seen.requests.empty());
    EXPECT_TRUE(seen.raws.empty());
    std::map<QUuid, std::pair<QUuid, QUuid>> failedItems; // capture: upload, exam
    for (const auto& f : seen.failed) {
        failedItems[f.capture] = {f.upload, f.exam};
    }
    ASSERT_EQ(seen.failed.size(), 5u);
    // Five different keys mean that no item failed twice. The raw copy is covered only by this
    // count, because its generated identifier is not known here.
    ASSERT_EQ(failedItems.size(), 5u);
    const std::pair<QUuid, QUuid> brokenItem{seen.uploads.at(0).first, broken->id};
    EXPECT_EQ(failedItems.at(loadFails), brokenItem);
    EXPECT_EQ(failedItems.at(buildFails), brokenItem);
    EXPECT_EQ(failedItems.at(broken->sessions[1].captures[0].id), brokenItem);
    // With no capture to name, the exam's own identifier takes that place, and the upload is the
    // second one.
    EXPECT_EQ(failedItems.at(empty->id), std::make_pair(seen.uploads.at(1).first, empty->id));
}

// An export reads its exam until every file of it has its result, failures included.
TEST_F(ExportDelegatorTest, AnExportLastsUntilEveryFileHasItsResult) {
    const ExamPtr exam = doeExam();
    store.setPath("cine-1/raw.bin", "/stored/raw.bin");
    auto empty = std::make_shared<exam::Exam>();
    empty->id = QUuid::createUuid();
    std::vector<std::string> held;
    std::vector<QUuid> uploads;
    // Records the kind of signal with its exam in held and the upload at the same index, so order
    // and identifiers can be checked separately.
    const auto named = [&](const char* what, const QUuid& upload, const QUuid& examID) {
        held.push_back(std::string(what) + (examID == exam->id ? " exam" : " empty"));
        uploads.push_back(upload);
    };
    QObject::connect(&delegator, &ExportDelegator::transferBegun,
                     [&](QUuid upload, QUuid examID) { named("begun", upload, examID); });
    QObject::connect(&delegator, &ExportDelegator::transferEnded,
                     [&](QUuid upload, QUuid examID) { named("ended", upload, examID); });
    delegator.mediaExport({exam, empty}, ExportFormat::png);
    // Both transfers begin before mediaExport returns, even that of the exam with nothing to
    // export.
    EXPECT_EQ(held, (std::vector<std::string>{"begun exam", "begun empty"}));

    // Three captures and the raw copy in each series' folder; the empty exam fails at once.
    waitForRequests(3 + 2 + 1);
    test::drainEvents();
    // The empty exam's only result, its failure, is in, so its transfer ends; the other waits for
    // five results.
    EXPECT_EQ(held, (std::vector<std::string>{"begun exam", "begun empty", "ended empty"}));
    (*seen.requests.at(0).callback)(boost::none);
    (*seen.requests.at(1).callback)(std::string("disk full"));
    (*seen.requests.at(2).callback)(boost::none);
    (*seen.raws.at(0).callback)(boost::none);
    // The empty exam's failure and four of the five results of the full one, a failed one among
    // them.
    waitForResults(1 + 4);
    test::drainEvents();
    // One raw copy is still open, so there must be no fourth entry. The events were drained first
    // so that an end signalled too early would be seen.
    EXPECT_EQ(held.size(), 3u);
    (*seen.raws.at(1).callback)(boost::none);
    waitForResults(1 + 5);
    test::drainEvents();
    EXPECT_EQ(held,
              (std::vector<std::string>{"begun exam", "begun empty", "ended empty", "ended exam"}));
    ASSERT_EQ(uploads.size(), 4u);
    // The indices follow held: 0 and 3 are the begin and end of the full exam, 1 and 2 those of
    // the empty one.
    EXPECT_EQ(uploads[0], seen.uploads.at(0).first);
    EXPECT_EQ(uploads[3], uploads[0]);
    EXPECT_EQ(uploads[2], uploads[1]);
}

TEST(ExportRoad, ExamsLandInPatientStudyAndSeriesFolders) {
    TemporaryHome home;
    QObject anchor;
    std::shared_ptr<const FunctionQueue> functionQueue = FunctionQueue::create(&anchor);
    ExportStore store;
    QTemporaryDir stored;
    const QString rawPath = stored.filePath("raw.bin");
    {
        // The block closes the file, which flushes its bytes to disk before the export copies it.
        QFile raw(rawPath);
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write("raw bytes");
    }
    store.setPath("cine-1/raw.bin", rawPath);
    // With the clean setting on, each capture is expected to leave a second image file beside the
    // normal one.
    CleanSetting setting(true);
    // Declared before the queue that is given its function, so it is destroyed after it.
    StubRender render;
    ExportDelegator delegator(
        setting.clean, functionQueue, &store,
        [](const exam::Series&, const patient::LoadedImagesPtr&, const process::HeaderDemographics&,
           const QUuid& id) { return *stubImages(id, {0}); },
        OverlayChoices(OverlayChoice::annotations), process::HeaderDemographics());
    ExportQueue queue(nullptr, render.function());
    // Queued, as between objects of different threads: the arguments travel as Qt values.
    QObject::connect(&delegator, &ExportDelegator::queueExport, &queue, &ExportQueue::queueExport,
                     Qt::QueuedConnection);
    QObject::connect(&delegator, &ExportDelegator::queueDicomExport, &queue,
                     &ExportQueue::queueDicomExport, Qt::QueuedConnection);
    QObject::connect(&delegator, &ExportDelegator::queueRaw, &queue, &ExportQueue::queueRaw,
                     Qt::QueuedConnection);
    // Only watches here: the real queue calls the callbacks, and the results come back through the
    // delegator.
    Signals seen(delegator);

    const ExamPtr exam = doeExam();
    delegator.mediaExport({exam}, ExportFormat::png);
    // Three captures and two raw copies. The check is fatal because the files need not be there
    // before all results are.
    ASSERT_TRUE(
        test::processUntil([&] { return seen.succeeded.size() + seen.failed.size() >= 5; }, 30000));
    EXPECT_EQ(seen.succeeded.size(), 5u);
    const QDir root(ExportQueue::exportFolder());
    const QString base = "Patient (Doe_ John)/Study (20240305 140709.123)/";
    const QString obgyn = base + "Series " + exam->sessions[0].id.toString() + " (OB_GYN)";
    const QString plantar =
        base + "Series " + exam->sessions[1].id.toString() + " (Plantar _ Achilles)";
    for (const exam::Capture& c : exam->sessions[0].captures) {
        EXPECT_TRUE(root.exists(obgyn + "/" + c.id.toString() + ".png"));
        EXPECT_TRUE(root.exists(obgyn + "/" + c.id.toString() + "_clean.png"));
    }
    EXPECT_TRUE(root.exists(plantar + "/" + exam->sessions[1].captures[0].id.toString() + ".png"));
    // The same raw file has to arrive with its full content in the folder of the series that owns
    // it and in that of the other one.
    for (const QString& folder : {obgyn, plantar}) {
        QFile copy(root.absoluteFilePath(folder + "/raw.bin"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << folder.toStdString();
        EXPECT_EQ(copy.readAll(), QByteArray("raw bytes"));
    }
    // Each item's first report announces it (a raw copy with its one step); the queue's
    // reports that follow never carry a total of 0.
    std::set<QUuid> announced;
    for (const auto& p : seen.progress) {
        EXPECT_EQ(p.exam, exam->id);
        // The insertion succeeds only for an identifier not seen before, which separates an item's
        // announcement from its later reports.
        if (announced.insert(p.capture).second) {
            EXPECT_EQ(p.done, 0);
            // 0 for a capture, whose steps are not known yet, or 1 for a raw copy.
            EXPECT_LE(p.total, 1);
        } else {
            EXPECT_GE(p.total, 1);
        }
    }
    EXPECT_EQ(announced.size(), 5u);
}

/// The delegator's completions come back through posted events.
class CoreApplication : public ::testing::Environment {
public:
    // Runs before the first test, and TearDown after the last, so one application object serves
    // them all.
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    // QCoreApplication keeps references to argc and argv, so they are members that outlive it
    // rather than locals of SetUp.
    int argc_ = 1;
    // Nine characters and the terminating zero; a longer name needs a larger array.
    char name_[10] = "test_file";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment, so it must not be deleted here.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new CoreApplication);

} // namespace
} // namespace qov::file
