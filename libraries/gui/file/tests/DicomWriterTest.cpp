/*
 * Writes captures as DICOM files with stubbed drawing, reads them back with the toolkit and
 * compares the attributes, pixels and regions with what went in. Most tests build an exam and a
 * set of images, call the writer's prepare and then write, and load the result from a temporary
 * folder; others go through the export queue and wait for its callback. Stub images are recognised
 * by the colour at a frame's centre, while images built from real contexts supply the axes and
 * types that the region and image type tests need. The expected values are partly fixed numbers
 * and partly the capture image's own regions, so both the writer and the description it copies
 * from are checked.
 */
#include "gui/file/DicomWriter.h"
#include "core/image/FrameTag.h"
#include "core/log/Hub.h"
#include "gui/file/ExportQueue.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/file/tests/RegionReadBack.h"
#include "gui/process/tests/Fixtures.h"
#include "gui/render/tests/Fixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace qov::file {
namespace {

using namespace testing;

// The pixel offsets in frameColours are written out for 800 × 800, so changing this size means
// changing them too.
const QSize exportSize(800, 800);

// Gives an empty string for a missing attribute as well as for an empty one, since the lookup's
// result is not checked; a test that must tell them apart asks tagExists. Several values come back
// joined by backslashes.
std::string text(DcmDataset& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

// A missing attribute, or one that is not an unsigned 16-bit number, fails the test and gives 0.
Uint16 number(DcmDataset& data, const DcmTagKey& tag) {
    Uint16 value = 0;
    EXPECT_TRUE(data.findAndGetUint16(tag, value).good());
    return value;
}

/// The stub colour index shown at the centre of each frame (-1 for none).
std::vector<int> frameColours(DcmDataset& data, int frames) {
    // Points into the dataset's own memory, so it is valid only while the file object lives.
    const Uint8* pixels = nullptr;
    unsigned long count = 0;
    EXPECT_TRUE(data.findAndGetUint8Array(DCM_PixelData, pixels, &count).good());
    // 1,920,000 bytes a frame: three bytes for each pixel, with no padding between rows or frames.
    const unsigned long frameBytes = 800ul * 800ul * 3ul;
    EXPECT_EQ(count, frameBytes * static_cast<unsigned long>(frames));
    std::vector<int> colours;
    // Without pixel data the loop does not run, and the empty result then fails the caller's
    // comparison.
    for (int f = 0; f < frames && pixels; ++f) {
        // Row 400, column 400 of frame f: (400 × 800 + 400) × 3 = 961,200 bytes past the frame's
        // start.
        const Uint8* centre = pixels + f * frameBytes + (400ul * 800ul + 400ul) * 3ul;
        int found = -1;
        for (int i = 0; i < 5; ++i) {
            const QColor c = stubColour(i);
            // Compares exactly, which works because the pixels are stored uncompressed and a frame
            // keeps the very colour it was drawn in.
            if (centre[0] == c.red() && centre[1] == c.green() && centre[2] == c.blue()) {
                found = i;
            }
        }
        colours.push_back(found);
    }
    return colours;
}

// The ids are new on each call, while times, names and indexes are fixed so that tests can compare
// them with literal text. No study time is set here.
dicom::ExportInfo exportInfo() {
    dicom::ExportInfo info;
    info.series.examId = QUuid::createUuid();
    info.series.sessionId = QUuid::createUuid();
    info.series.sessionTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    info.series.fields.texts = {
        {"last name", "Doe"}, {"first name", "John"}, {"patient id", "P-17"}, {"gender", "male"}};
    info.series.fields.dates = {{"date of birth", QDate(1980, 1, 31)}};
    info.capture.id = QUuid::createUuid();
    // Indexes count from 0 and the numbers in the file from 1: series 1 is written as 2 and
    // capture 4 as 5.
    info.seriesIndex = 1;
    info.captureIndex = 4;
    return info;
}

/// Writes `images` as one file at `path` with no overlays; the header when asked.
void writeFile(DicomWriter& writer, const dicom::ExportInfo& info,
               const std::vector<process::CaptureImage>& images, const QSize& size,
               const QString& path, bool withHeader = false, bool clean = false) {
    // The writer is prepared with the exam before the write, as in every test here that calls it
    // directly.
    writer.prepare(info, info.seriesIndex);
    writer.write(info.capture, info, info.captureIndex, images, size, path,
                 process::OverlayChoices(),
                 withHeader ? process::HeaderDemographics(process::HeaderDemographic(1))
                            : process::HeaderDemographics(),
                 clean, [](long long, long long) {});
}

/// One context of a picture: where it sat on the capturing display, its type, and its axes
/// when they are not the B view's own (0 to 5 cm down the picture's height).
struct Drawn {
    exam::Viewport viewport;
    int type = 0;
    // Left empty, the context keeps the axes it was constructed with.
    process::CaptureContext::AxesFunction axes;
};

/// An image of real contexts that the stub draws: their regions and image type bits are the
/// capture image's own, every context showing one B frame.
process::CaptureImage describedImage(const QUuid& id, std::uint64_t stamp,
                                     const std::vector<Drawn>& drawn) {
    // The tag's stream and the information map below both use stream 1, which ties the frame to
    // its B information.
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = 1;
    tag->timestamp = stamp;
    const auto frames = std::make_shared<const std::vector<LoadedImage>>(std::vector<LoadedImage>{
        LoadedImage(0, tag, 1, InfoMap::make({{1, test::bInfo()}}), nullptr)});
    auto contexts = std::make_shared<std::vector<process::CaptureContext>>();
    // Starts null and grows to enclose every viewport; with nothing drawn it stays null, which is
    // the "no context" case of the region test.
    QRect bounds;
    for (const Drawn& d : drawn) {
        exam::Context context;
        context.viewport = d.viewport;
        // The depth is in micrometres: 50000 is the 5 cm that the region test finds down the
        // picture's height.
        context.view = exam::ViewSettings{Flip::none, {0.0, 50000.0, 0.0}, 0.0};
        contexts->emplace_back(nullptr, nullptr, Probe{}, context);
        // Set after construction, as the constructor is not given the type.
        contexts->back().type = d.type;
        if (d.axes) {
            contexts->back().axes = d.axes;
        }
        bounds |= QRect(d.viewport.x, d.viewport.y, d.viewport.width, d.viewport.height);
    }
    // One set of frames serves as both the images and the sweep.
    StoredReplay replay;
    replay.images = frames;
    replay.sweep = frames;
    return process::CaptureImage(contexts, bounds, exam::Device{}, QUuid(), id, stamp, replay, {},
                                 {}, {}, false);
}

/// A strip's axes: 2 ms and 0.5 cm/s per pixel.
measure::Axes stripAxes(const QSize&, const StoredReplay&) {
    return {{0.0, 2.0, UnitType::ms}, {0.0, 0.5, UnitType::cmPerS}};
}

using test::ReadRegion;
using test::readRegions;

// The last digits 10a are 266 in decimal. The largest id has 39 digits, which with the 5
// characters of "2.25." makes 44, within the 64 that a UID may have. The clean file's id must
// differ from the capture's but come out the same each time, so that exporting again names the
// same instance.
TEST(DicomWriter, UidsAreTheIdentifiersInDecimalBelowTheUuidRoot) {
    EXPECT_EQ(DicomWriter::uidOf(QUuid()), "2.25.0");
    EXPECT_EQ(DicomWriter::uidOf(QUuid("{00000000-0000-0000-0000-00000000010a}")), "2.25.266");
    EXPECT_EQ(DicomWriter::uidOf(QUuid("{ffffffff-ffff-ffff-ffff-ffffffffffff}")),
              "2.25.340282366920938463463374607431768211455");
    const QUuid id = QUuid::createUuid();
    EXPECT_LE(DicomWriter::uidOf(id).size(), 64u);
    EXPECT_NE(DicomWriter::cleanIdOf(id), id);
    EXPECT_EQ(DicomWriter::cleanIdOf(id), DicomWriter::cleanIdOf(id));
}

TEST(DicomWriter, FilesReadBackWithPatientStudyAndPictures) {
    struct Case {
        std::vector<std::uint64_t> stamps;
        const char* sopClass;
    };
    // One image gives the single-frame class and several the multi-frame class; the number of
    // stamps alone makes the difference.
    const Case cases[] = {{{0}, UID_UltrasoundImageStorage},
                          {{0, 33333333, 66666666}, UID_UltrasoundMultiframeImageStorage}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        StubRender render;
        DicomWriter writer(render.function());
        const dicom::ExportInfo info = exportInfo();
        const auto images = stubImages(info.capture.id, c.stamps);
        const int frames = static_cast<int>(c.stamps.size());
        // One step for each image, the same total that the progress reports must end on.
        EXPECT_EQ(writer.countSteps(*images, exportSize), frames);
        writer.prepare(info, info.seriesIndex);
        std::vector<std::pair<long long, long long>> reports;
        const QString path = dir.filePath(info.capture.id.toString() + ".dcm");
        // Written twice: the second file replaces the first.
        for (int pass = 0; pass < 2; ++pass) {
            writer.write(
                info.capture, info, info.captureIndex, *images, exportSize, path,
                process::OverlayChoices(0x1f),
                process::HeaderDemographics(process::HeaderDemographic(1)), false,
                [&](long long done, long long total) { reports.emplace_back(done, total); });
        }
        // Both passes add to the same list, and each reports once for every frame.
        EXPECT_EQ(static_cast<int>(reports.size()), 2 * frames);
        EXPECT_EQ(reports.back(), (std::pair<long long, long long>(frames, frames)));
        // Hidden files are listed too, so a temporary file left beside the result would show.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(path).fileName()});

        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
        DcmDataset& data = *file.getDataset();
        // The transfer syntax the file was stored in. Uncompressed little endian is what lets
        // frameColours read the pixels by offset.
        EXPECT_EQ(file.getDataset()->getOriginalXfer(), EXS_LittleEndianExplicit);
        EXPECT_EQ(text(data, DCM_SOPClassUID), c.sopClass);
        EXPECT_EQ(text(data, DCM_SOPInstanceUID), DicomWriter::uidOf(info.capture.id));
        EXPECT_EQ(text(data, DCM_StudyInstanceUID), DicomWriter::uidOf(info.series.examId));
        EXPECT_EQ(text(data, DCM_SeriesInstanceUID), DicomWriter::uidOf(info.series.sessionId));
        EXPECT_EQ(text(data, DCM_Modality), "US");
        EXPECT_EQ(text(data, DCM_PatientName), "Doe^John");
        EXPECT_EQ(text(data, DCM_PatientID), "P-17");
        EXPECT_EQ(text(data, DCM_PatientBirthDate), "19800131");
        EXPECT_EQ(text(data, DCM_PatientSex), "M");
        EXPECT_EQ(text(data, DCM_StudyDate), "20240305");
        // The exam has no study time of its own, so the session's start is expected here; its
        // milliseconds are left out.
        EXPECT_EQ(text(data, DCM_StudyTime), "140709");
        EXPECT_EQ(text(data, DCM_SeriesDate), "20240305");
        EXPECT_EQ(text(data, DCM_SeriesTime), "140709");
        EXPECT_EQ(text(data, DCM_SeriesNumber), "2");
        EXPECT_EQ(text(data, DCM_InstanceNumber), "5");
        EXPECT_EQ(text(data, DCM_PhotometricInterpretation), "RGB");
        EXPECT_EQ(number(data, DCM_Rows), 800);
        EXPECT_EQ(number(data, DCM_Columns), 800);
        EXPECT_EQ(number(data, DCM_SamplesPerPixel), 3);
        if (frames > 1) {
            EXPECT_EQ(text(data, DCM_NumberOfFrames), std::to_string(frames));
            // The stamps are in nanoseconds: 66,666,666 over 2 intervals is 33.333333 ms.
            EXPECT_NEAR(std::atof(text(data, DCM_FrameTime).c_str()), 33.333333, 1e-9);
        }
        std::vector<int> expected;
        for (int i = 0; i < frames; ++i) {
            // The stub colours of a clip count from 1, so three frames show 1, 2, 3; a frame
            // repeated or out of order would break the sequence.
            expected.push_back(i + 1);
        }
        EXPECT_EQ(frameColours(data, frames), expected);
        const auto calls = render.taken();
        ASSERT_FALSE(calls.empty());
        // The overlay choices and the header flag must reach the drawing unchanged, as the stub
        // recorded them.
        EXPECT_EQ(calls.front().choices, 0x1f);
        EXPECT_TRUE(calls.front().withHeader);
    }
}

// The order's attributes that a PACS matches the images by, from the exam's fields.
TEST(DicomWriter, StudyAttributesComeFromTheExamsFields) {
    // Holds the fields laid over those of exportInfo and the text expected for each attribute.
    struct Case {
        const char* name;
        std::map<std::string, QString> texts;
        std::string accession, studyId, referring, studyUid; // empty uid: the derived one
        std::string sex;
    };
    // The later cases show what is dropped: the part of a name from "=" on, a study UID with a
    // letter in it, and a gender given as "F", which is written as empty although "female" gives
    // F.
    const Case cases[] = {
        {"from a worklist entry",
         {{"accession number", "ACC-9"},
          {"study id", "S42"},
          {"referring physician", "Smith^Anna^B"},
          {"study instance uid", "1.2.826.0.1.3680043.2.1125.7"},
          {"gender", "female"}},
         "ACC-9",
         "S42",
         "Smith^Anna^B",
         "1.2.826.0.1.3680043.2.1125.7",
         "F"},
        {"typed in the form",
         {{"referring physician", "Dr. Anna Smith"}, {"gender", "Other"}},
         "",
         "",
         "Dr. Anna Smith",
         "",
         "O"},
        {"a name with a second group, no gender",
         {{"referring physician", "Yamada^Tarou=YAMADA^TAROU"}, {"gender", ""}},
         "",
         "",
         "Yamada^Tarou",
         "",
         ""},
        {"a study uid that is no UID",
         {{"study instance uid", "1.2.x3"}, {"gender", "F"}},
         "",
         "",
         "",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        StubRender render;
        DicomWriter writer(render.function());
        dicom::ExportInfo info = exportInfo();
        for (const auto& [key, value] : c.texts) {
            // Replaces the field if exportInfo set it: an empty gender here takes the place of
            // "male".
            info.series.fields.texts[key] = value;
        }
        writer.prepare(info, info.seriesIndex);
        const QString path = dir.filePath("x.dcm");
        writer.write(info.capture, info, 0, *stubImages(info.capture.id, {0}), exportSize, path,
                     process::OverlayChoices(), process::HeaderDemographics(), false,
                     [](long long, long long) {});
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
        DcmDataset& data = *file.getDataset();
        EXPECT_EQ(text(data, DCM_AccessionNumber), c.accession);
        EXPECT_EQ(text(data, DCM_StudyID), c.studyId);
        EXPECT_EQ(text(data, DCM_ReferringPhysicianName), c.referring);
        // With no usable UID in the fields, the study is identified by the exam's id, so the file
        // still has a valid study UID.
        EXPECT_EQ(text(data, DCM_StudyInstanceUID),
                  c.studyUid.empty() ? DicomWriter::uidOf(info.series.examId) : c.studyUid);
        EXPECT_EQ(text(data, DCM_PatientSex), c.sex);
        // Present even when empty: the study's type 2 attributes.
        for (const DcmTagKey& tag :
             {DCM_AccessionNumber, DCM_StudyID, DCM_ReferringPhysicianName, DCM_PatientSex}) {
            // Needed beside the comparisons above, because text gives the same empty string for a
            // missing attribute.
            EXPECT_TRUE(data.tagExists(tag)) << tag.toString().c_str();
        }
    }
}

// One request for two frames with the clean file asked for gives two files and four drawings.
TEST(DicomWriter, TheQueueWritesTheNormalAndCleanFiles) {
    // Declared first and so destroyed last, after the queue that exports into the folder.
    TemporaryHome home;
    StubRender render;
    Recorder recorder;
    // The writer and the queue get drawing functions of the same stub, so all drawings are
    // recorded in one list.
    ExportQueue queue(std::make_unique<DicomWriter>(render.function()), render.function());
    const dicom::ExportInfo info = exportInfo();
    queue.queueDicomExport(stubImages(info.capture.id, {0, 40000000}), info,
                           process::OverlayChoices(0x6), process::HeaderDemographics(), "dicom",
                           exportSize, true, recorder.callback(), recorder.progress());
    // The files may be opened only after the result has arrived. An empty result means success;
    // otherwise it holds the error text.
    const auto results = recorder.waitFor(1);
    ASSERT_FALSE(results[0]) << *results[0];
    const QDir folder(QDir(ExportQueue::exportFolder()).absoluteFilePath("dicom"));
    std::vector<std::string> instances;
    for (const QString& name :
         {info.capture.id.toString() + ".dcm", info.capture.id.toString() + "_clean.dcm"}) {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(folder.absoluteFilePath(name).toStdString().c_str()).good())
            << name.toStdString();
        // Collected in the order of the names above: the normal file first, then the clean one.
        instances.push_back(text(*file.getDataset(), DCM_SOPInstanceUID));
        EXPECT_EQ(frameColours(*file.getDataset(), 2), (std::vector<int>{1, 2}));
    }
    // The clean file is a different instance, with an id derived from the capture's, so the two
    // cannot be taken for one image.
    EXPECT_EQ(instances[1], DicomWriter::uidOf(DicomWriter::cleanIdOf(info.capture.id)));
    EXPECT_NE(instances[0], instances[1]);
    // The total covers both files: 2 frames × 2 files = 4 steps, after a first report of 0.
    EXPECT_EQ(recorder.reports(), (std::vector<std::pair<long long, long long>>{
                                      {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    const auto calls = render.taken();
    ASSERT_EQ(calls.size(), 4u);
    // Drawings 0 and 1 belong to the normal file and use the choices of the request; 2 and 3
    // belong to the clean file, which has its own choices whatever was asked for.
    EXPECT_EQ(calls[0].choices, 6);
    EXPECT_EQ(calls[2].choices, 1);
}

// Covers two ways to fail: an error in the drawing, reported through the queue's callback, and an
// error in opening the file, thrown by the writer itself.
TEST(DicomWriter, FailuresReachTheRequestNamingTheCapture) {
    TemporaryHome home;
    Recorder recorder;
    ExportQueue queue(
        std::make_unique<DicomWriter>(
            [](const process::CaptureImage&, const QSize&, const process::OverlayChoices&,
               bool) -> QImage { throw std::runtime_error("no GL context"); }),
        StubRender().function());
    const dicom::ExportInfo info = exportInfo();
    queue.queueDicomExport(stubImages(info.capture.id, {0}), info, process::OverlayChoices(),
                           process::HeaderDemographics(), "dicom", exportSize, false,
                           recorder.callback(), recorder.progress());
    const auto results = recorder.waitFor(1);
    // Here a result that is set is the wanted outcome, as it carries the error.
    ASSERT_TRUE(results[0]);
    // The queue puts the capture's id before the text the drawing threw, so that text must pass
    // through unaltered.
    EXPECT_EQ(*results[0], "Failed to create DICOM file for capture " +
                               info.capture.id.toString().toStdString() + " : no GL context");

    // A folder that is not there: the toolkit's own failure, and nothing left behind.
    StubRender render;
    DicomWriter writer(render.function());
    QTemporaryDir dir;
    writer.prepare(info, 0);
    // The drawing works this time and only the parent folder is missing; the writer must throw and
    // not create it.
    EXPECT_THROW(writer.write(info.capture, info, 0, *stubImages(info.capture.id, {0}), exportSize,
                              dir.filePath("missing/x.dcm"), process::OverlayChoices(),
                              process::HeaderDemographics(), false, [](long long, long long) {}),
                 std::runtime_error);
    EXPECT_TRUE(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A viewer plays a cine in Frame Time × (frames − 1): the time its images' stamps span,
// whatever the scanner's rate and whatever frames the link lost.
TEST(DicomWriter, ACinePlaysInTheTimeItWasRecorded) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> stamps;
    };
    // Gives stamps in nanoseconds for frames at a rate, leaving out the last of each group of
    // skipEvery: with 5 it drops frames 4, 9, 14 and so on, so 40 of 50 remain. Zero keeps every
    // frame, and testing it first avoids a remainder by zero.
    const auto stampsAt = [](std::uint64_t rate, std::uint64_t frames, std::uint64_t skipEvery) {
        std::vector<std::uint64_t> stamps;
        for (std::uint64_t k = 0; k < frames; ++k) {
            if (skipEvery == 0 || k % skipEvery != skipEvery - 1) {
                // Multiplies before dividing, so each stamp is rounded once and the error does not
                // add up along the clip.
                stamps.push_back(k * 1000000000 / rate);
            }
        }
        return stamps;
    };
    // The first two span 150 / 75 and 200 / 100 = 2 s. In the third the last frame kept is 48, so
    // 39 intervals span 1.6 s: about 41.03 ms a frame and not the scanner's 33.3.
    const Case cases[] = {
        {"2 s at 75 frames per second", stampsAt(75, 151, 0)},
        {"2 s at 100 frames per second", stampsAt(100, 201, 0)},
        {"30 frames per second, every fifth lost", stampsAt(30, 50, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        StubRender render;
        DicomWriter writer(render.function());
        const dicom::ExportInfo info = exportInfo();
        const QString path = dir.filePath("cine.dcm");
        writeFile(writer, info, *stubImages(info.capture.id, c.stamps), QSize(4, 4), path);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
        DcmDataset& data = *file.getDataset();
        Float64 frameTime = 0;
        ASSERT_TRUE(data.findAndGetFloat64(DCM_FrameTime, frameTime).good());
        EXPECT_EQ(text(data, DCM_NumberOfFrames), std::to_string(c.stamps.size()));
        // From nanoseconds to milliseconds, the unit of Frame Time.
        const double recordedMs = static_cast<double>(c.stamps.back() - c.stamps.front()) / 1e6;
        const double playedMs = frameTime * static_cast<double>(c.stamps.size() - 1);
        // One millisecond is allowed for the whole cine, not for each frame. At 75 frames per
        // second a Frame Time rounded to 13 ms would play in 150 × 13 = 1950 ms and miss the 2000
        // by 50.
        EXPECT_NEAR(playedMs, recordedMs, 1.0);
    }
}

// Image Type: how the picture came, the kind of examination the application declares, and
// what the picture shows (DICOM's ultrasound image type bits: 1 for 2D imaging).
TEST(DicomWriter, ImageTypeNamesTheExaminationAndWhatThePictureShows) {
    struct Case {
        const char* name;
        QString application;
        bool described; // an image of a B context, or one that shows nothing known
        bool clean;
        std::string expected;
    };
    // The expected text has four values joined by backslashes. Two backslashes in a row mean an
    // empty third value, which keeps the picture's bits in fourth place when the application
    // declares no examination.
    const Case cases[] = {
        {"declared", "abdomen", true, false, "ORIGINAL\\PRIMARY\\ABDOMINAL\\0001"},
        {"the clean file", "abdomen", true, true, "DERIVED\\SECONDARY\\ABDOMINAL\\0001"},
        {"an application that declares none", "plantar", true, false, "ORIGINAL\\PRIMARY\\\\0001"},
        {"an unknown application", "gone", true, false, "ORIGINAL\\PRIMARY\\\\0001"},
        {"a picture of no known stream", "abdomen", false, false,
         "ORIGINAL\\PRIMARY\\ABDOMINAL\\0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        StubRender render;
        DicomWriter writer(render.function());
        dicom::ExportInfo info = exportInfo();
        info.series.application = c.application;
        // The described image is one B context filling a 400 × 400 picture; the other comes from
        // the stub. Both branches give a vector by value, so the images do not depend on the
        // pointer that stubImages returned.
        const std::vector<process::CaptureImage> images =
            c.described ? std::vector<process::CaptureImage>{describedImage(info.capture.id, 0,
                                                                            {{{0, 0, 400, 400}}})}
                        : *stubImages(info.capture.id, {0});
        const QString path = dir.filePath("x.dcm");
        writeFile(writer, info, images, QSize(64, 64), path, false, c.clean);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
        DcmDataset& data = *file.getDataset();
        EXPECT_EQ(text(data, DCM_ImageType), c.expected);
    }
}

// Each file describes its picture for measuring: one region for each context drawn, with
// every field of the capture image's region; a picture whose units are unknown is written
// without them, and says why in the log.
TEST(DicomWriter, RegionsDescribeEachDrawnContext) {
    // A mass on both axes, for which there is no physical unit code in a region; this provokes the
    // warning looked for below.
    const auto kilograms = [](const QSize&, const StoredReplay&) {
        return measure::Axes{{0.0, 1.0, UnitType::kg}, {0.0, 1.0, UnitType::kg}};
    };
    struct Case {
        const char* name;
        std::vector<Drawn> drawn;
        bool withHeader;
        std::size_t regions;
        bool warned;
    };
    // The two cases without regions differ in the warning: units that cannot be converted are
    // logged, while a picture with no context has nothing to describe and stays quiet.
    const Case cases[] = {
        {"a B picture", {{{0, 0, 400, 400}}}, false, 1, false},
        {"a B picture under the header", {{{0, 0, 400, 400}}}, true, 1, false},
        {"a B picture over a strip",
         {{{0, 0, 400, 400}}, {{0, 400, 400, 200}, 1, stripAxes}},
         true,
         2,
         false},
        {"units a viewer cannot measure in", {{{0, 0, 400, 400}, 0, kilograms}}, false, 0, true},
        {"no context", {}, false, 0, false},
    };
    const QSize size(640, 500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the list of warnings, which the log callback fills and the test reads. Both are
        // declared before the connection, so they outlive it.
        std::mutex mutex;
        std::vector<std::string> warnings;
        const log::Connection connection =
            log::connect(log::Level::warn,
                         [&](const log::Info&, const std::shared_ptr<const std::string>& line) {
                             const std::lock_guard<std::mutex> lock(mutex);
                             // Copies the line, so the list does not depend on how long the log
                             // keeps it.
                             warnings.push_back(*line);
                         });
        QTemporaryDir dir;
        StubRender render;
        DicomWriter writer(render.function());
        const dicom::ExportInfo info = exportInfo();
        // A cine: the regions of its first image stand for all.
        const std::vector<process::CaptureImage> images{
            describedImage(info.capture.id, 0, c.drawn),
            describedImage(info.capture.id, 40000000, c.drawn)};
        const QString path = dir.filePath("x.dcm");
        writeFile(writer, info, images, size, path, c.withHeader);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
        DcmDataset& data = *file.getDataset();
        const std::vector<ReadRegion> read = readRegions(data);
        ASSERT_EQ(read.size(), c.regions);
        // With no regions the sequence must be missing altogether, not present and empty.
        EXPECT_EQ(data.tagExists(DCM_SequenceOfUltrasoundRegions), c.regions > 0);
        if (c.regions > 0) {
            // Asks the capture image for its regions at the size and header setting the file was
            // written with; other arguments would give other rectangles and steps.
            const auto expected = images.front().regions(640, 500, 1, c.withHeader);
            ASSERT_EQ(expected.size(), read.size());
            for (std::size_t i = 0; i < read.size(); ++i) {
                const process::ImageRegion& e = expected[i];
                const ReadRegion& r = read[i];
                // Compares all whole-number fields at once, so a failure prints both lists.
                EXPECT_EQ(std::vector<long>({r.x0, r.y0, r.x1, r.y1, r.unitsX, r.unitsY, r.format,
                                             r.data, r.flags}),
                          std::vector<long>({e.x0, e.y0, e.x1, e.y1, e.unitsX, e.unitsY,
                                             e.regionFormat, e.regionData, e.regionFlags}))
                    << "region " << i;
                // Exact equality holds because the file stores these steps as binary doubles, not
                // as decimal text.
                EXPECT_EQ(r.deltaX, e.deltaX);
                EXPECT_EQ(r.deltaY, e.deltaY);
            }
            // The B picture: 0 to 5 cm down its height, centimetres both ways, 2D tissue.
            EXPECT_EQ(read[0].unitsX, 3);
            EXPECT_EQ(read[0].unitsY, 3);
            // Both edges belong to the region, hence the + 1: rows times centimetres per row is
            // the full depth.
            EXPECT_NEAR(read[0].deltaY * (read[0].y1 - read[0].y0 + 1), 5.0, 1e-9);
            EXPECT_EQ(read[0].format, 1);
            EXPECT_EQ(read[0].data, 1);
        }
        if (c.regions == 2) {
            // The strip: seconds across, cm/s down.
            EXPECT_EQ(read[1].unitsX, 4);
            // The axes give 2 ms a pixel and the region counts in seconds, so the step is 0.002.
            EXPECT_DOUBLE_EQ(read[1].deltaX, 0.002);
            EXPECT_EQ(read[1].unitsY, 7);
            EXPECT_DOUBLE_EQ(read[1].deltaY, 0.5);
            EXPECT_EQ(read[1].format, 2);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        // Looks for this one message only, so an unrelated warning does not disturb the result.
        const bool warned = std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
            return w.find("without ultrasound regions: Cannot convert from kg to any known "
                          "physical units") != std::string::npos;
        });
        EXPECT_EQ(warned, c.warned);
    }
}

/// A B picture (400 × 400) over a 233-row strip of `strip`'s stream whose range the user left
/// at `gate`, as a capture stores it.
process::CaptureImage stripImage(const QUuid& id, const ImageInfo& strip, const GateInfo& gate) {
    // The B context goes in first and the strip second, which fixes the order of the regions read
    // back: 0 is the picture and 1 the strip.
    exam::Context b;
    b.viewport = {0, 0, 400, 400};
    b.view = exam::ViewSettings{Flip::none, {0.0, 50000.0, 0.0}, 0.0};
    exam::Context s;
    s.context = ContextType::spectrum;
    // Starts where the B picture ends, at row 400; 400 + 233 = 633 is the height of the bounds
    // below.
    s.viewport = {0, 400, 400, 233};
    // The gate holds the velocities at the strip's top and bottom edges, so moving it moves the
    // row of zero velocity.
    s.spectrum = exam::SpectrumLayout{gate, TimeFrame{0.0, 1.0}, boost::none};
    auto contexts = std::make_shared<std::vector<process::CaptureContext>>();
    contexts->emplace_back(nullptr, nullptr, Probe{}, b);
    contexts->emplace_back(nullptr, nullptr, Probe{}, s);
    StoredReplay replay;
    replay.images =
        test::loadedSet({test::uniformImage(InfoMap::make({{1, test::bInfo()}}), 1, 9)});
    // The strip's data goes into the sweep, while the B picture is the replay's only image.
    replay.sweep = test::loadedSet(test::spectralFrames(test::mapOf(strip), 1, 8));
    return process::CaptureImage(contexts, QRect(0, 0, 400, 633), exam::Device{}, QUuid(), id, 0,
                                 replay, {}, {}, {}, false);
}

// A viewer measures a peak velocity on a PW strip from the row where the velocity is zero:
// the spectral region gives that row (from the region's top) at time 0 as its reference,
// wherever the user moved the baseline. Neither the B picture nor an M strip has one.
TEST(DicomWriter, ASpectralStripGivesItsBaselineToAViewer) {
    struct Case {
        const char* name;
        ImageInfo strip;
        // Velocities at the upper and lower edge; they lie 77 cm/s apart in each case, so only the
        // baseline moves.
        double top, bottom; // cm/s; the sample stream's range is 77 cm/s
        QSize size;
        bool withHeader;
    };
    // Zero lies at top / 77 of the height: 38.5 gives half, 57.75 three quarters and 19.25 one
    // quarter. The 640 × 500 case also scales the strip and puts a header above it, so the row
    // must be counted from the region's top in the drawn picture. The M strip gets a gate too, but
    // must not gain a reference from it.
    const Case cases[] = {
        {"baseline centred", test::pwInfo(), 38.5, -38.5, QSize(400, 633), false},
        {"baseline moved down", test::pwInfo(), 57.75, -19.25, QSize(400, 633), false},
        {"baseline moved up, under the header", test::pwInfo(), 19.25, -57.75, QSize(640, 500),
         true},
        {"an M strip", test::mInfo(), 38.5, -38.5, QSize(400, 633), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool spectral = c.strip.type == DataType::pwSpectrum;
        QTemporaryDir dir;
        StubRender render;
        DicomWriter writer(render.function());
        const dicom::ExportInfo info = exportInfo();
        const GateInfo gate{Quantity(c.top, UnitType::cmPerS),
                            Quantity(c.bottom, UnitType::cmPerS)};
        const QString path = dir.filePath("x.dcm");
        writeFile(writer, info, {stripImage(info.capture.id, c.strip, gate)}, c.size, path,
                  c.withHeader);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
        DcmDataset& data = *file.getDataset();
        const std::vector<ReadRegion> regions = readRegions(data);
        ASSERT_EQ(regions.size(), 2u);
        // Region format 3 is a spectral strip and 2 an M-mode strip.
        EXPECT_EQ(regions[1].format, spectral ? 3 : 2);
        // The items belong to the dataset; these pointers are only borrowed while the file is
        // loaded.
        std::vector<DcmItem*> items(2, nullptr);
        for (long i = 0; i < 2; ++i) {
            ASSERT_TRUE(
                data.findAndGetSequenceItem(DCM_SequenceOfUltrasoundRegions, items[i], i).good());
        }
        for (const DcmTagKey& tag :
             {DCM_ReferencePixelX0, DCM_ReferencePixelY0, DCM_ReferencePixelPhysicalValueX,
              DCM_ReferencePixelPhysicalValueY}) {
            EXPECT_FALSE(items[0]->tagExists(tag)) << "B picture " << tag.toString().c_str();
            EXPECT_EQ(items[1]->tagExists(tag), spectral) << "strip " << tag.toString().c_str();
        }
        if (!spectral) {
            // An M strip has no reference to read, so its case ends once the absence is checked.
            continue;
        }
        // Starts at -1, as do the others, so that a value that was never read cannot pass for the
        // expected 0.
        Sint32 x0 = -1;
        Sint32 y0 = -1;
        Float64 valueX = -1;
        Float64 valueY = -1;
        EXPECT_TRUE(items[1]->findAndGetSint32(DCM_ReferencePixelX0, x0).good());
        EXPECT_TRUE(items[1]->findAndGetSint32(DCM_ReferencePixelY0, y0).good());
        EXPECT_TRUE(items[1]->findAndGetFloat64(DCM_ReferencePixelPhysicalValueX, valueX).good());
        EXPECT_TRUE(items[1]->findAndGetFloat64(DCM_ReferencePixelPhysicalValueY, valueY).good());
        EXPECT_EQ(x0, 0);
        EXPECT_EQ(valueX, 0.0);
        EXPECT_EQ(valueY, 0.0);
        // Rows from the top of the range to zero, of the strip's height as drawn.
        const double height = regions[1].y1 - regions[1].y0 + 1.0;
        // For a strip drawn 233 rows high with 57.75 at the top: 233 × 57.75 / 77 = 174.75, so row
        // 174 or 175 passes.
        const double zeroRow = height * c.top / (c.top - c.bottom);
        EXPECT_NEAR(y0, zeroRow, 1.0) << "strip of " << height << " rows";
        // The velocity a viewer reads at a row: (row − Y0) × delta, negative downwards here.
        EXPECT_NEAR(-y0 * regions[1].deltaY, c.top, std::abs(regions[1].deltaY));
    }
}

} // namespace
} // namespace qov::file
