#include "gui/file/DicomWriter.h"
#include "gui/file/ExportQueue.h"
#include "gui/file/tests/ExportFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace qov::file {
namespace {

using namespace testing;

const QSize exportSize(800, 800);

std::string text(DcmDataset& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

Uint16 number(DcmDataset& data, const DcmTagKey& tag) {
    Uint16 value = 0;
    EXPECT_TRUE(data.findAndGetUint16(tag, value).good());
    return value;
}

/// The stub colour index shown at the centre of each frame (-1 for none).
std::vector<int> frameColours(DcmDataset& data, int frames) {
    const Uint8* pixels = nullptr;
    unsigned long count = 0;
    EXPECT_TRUE(data.findAndGetUint8Array(DCM_PixelData, pixels, &count).good());
    const unsigned long frameBytes = 800ul * 800ul * 3ul;
    EXPECT_EQ(count, frameBytes * static_cast<unsigned long>(frames));
    std::vector<int> colours;
    for (int f = 0; f < frames && pixels; ++f) {
        const Uint8* centre = pixels + f * frameBytes + (400ul * 800ul + 400ul) * 3ul;
        int found = -1;
        for (int i = 0; i < 5; ++i) {
            const QColor c = stubColour(i);
            if (centre[0] == c.red() && centre[1] == c.green() && centre[2] == c.blue()) {
                found = i;
            }
        }
        colours.push_back(found);
    }
    return colours;
}

dicom::ExportInfo exportInfo() {
    dicom::ExportInfo info;
    info.series.examId = QUuid::createUuid();
    info.series.sessionId = QUuid::createUuid();
    info.series.sessionTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    info.series.fields.texts = {
        {"last name", "Doe"}, {"first name", "John"}, {"patient id", "P-17"}, {"gender", "male"}};
    info.series.fields.dates = {{"date of birth", QDate(1980, 1, 31)}};
    info.capture.id = QUuid::createUuid();
    info.seriesIndex = 1;
    info.captureIndex = 4;
    return info;
}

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
    const Case cases[] = {{{0}, UID_UltrasoundImageStorage},
                          {{0, 33333333, 66666666}, UID_UltrasoundMultiframeImageStorage}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        StubRender render;
        DicomWriter writer(render.function());
        const dicom::ExportInfo info = exportInfo();
        const auto images = stubImages(info.capture.id, c.stamps);
        const int frames = static_cast<int>(c.stamps.size());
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
        EXPECT_EQ(static_cast<int>(reports.size()), 2 * frames);
        EXPECT_EQ(reports.back(), (std::pair<long long, long long>(frames, frames)));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(path).fileName()});

        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
        DcmDataset& data = *file.getDataset();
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
        EXPECT_EQ(text(data, DCM_StudyTime), "140709");
        EXPECT_EQ(text(data, DCM_SeriesNumber), "2");
        EXPECT_EQ(text(data, DCM_InstanceNumber), "5");
        EXPECT_EQ(text(data, DCM_PhotometricInterpretation), "RGB");
        EXPECT_EQ(number(data, DCM_Rows), 800);
        EXPECT_EQ(number(data, DCM_Columns), 800);
        EXPECT_EQ(number(data, DCM_SamplesPerPixel), 3);
        if (frames > 1) {
            EXPECT_EQ(text(data, DCM_NumberOfFrames), std::to_string(frames));
            EXPECT_EQ(std::atof(text(data, DCM_FrameTime).c_str()), 33.333);
        }
        std::vector<int> expected;
        for (int i = 0; i < frames; ++i) {
            expected.push_back(i + 1);
        }
        EXPECT_EQ(frameColours(data, frames), expected);
        const auto calls = render.taken();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().choices, 0x1f);
        EXPECT_TRUE(calls.front().withHeader);
    }
}

// The order's attributes that a PACS matches the images by, from the exam's fields.
TEST(DicomWriter, StudyAttributesComeFromTheExamsFields) {
    struct Case {
        const char* name;
        std::map<std::string, QString> texts;
        std::string accession, studyId, referring, studyUid; // empty uid: the derived one
        std::string sex;
    };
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
        EXPECT_EQ(text(data, DCM_StudyInstanceUID),
                  c.studyUid.empty() ? DicomWriter::uidOf(info.series.examId) : c.studyUid);
        EXPECT_EQ(text(data, DCM_PatientSex), c.sex);
        // Present even when empty: the study's type 2 attributes.
        for (const DcmTagKey& tag :
             {DCM_AccessionNumber, DCM_StudyID, DCM_ReferringPhysicianName, DCM_PatientSex}) {
            EXPECT_TRUE(data.tagExists(tag)) << tag.toString().c_str();
        }
    }
}

TEST(DicomWriter, TheQueueWritesTheNormalAndCleanFiles) {
    TemporaryHome home;
    StubRender render;
    Recorder recorder;
    ExportQueue queue(std::make_unique<DicomWriter>(render.function()), render.function());
    const dicom::ExportInfo info = exportInfo();
    queue.queueDicomExport(stubImages(info.capture.id, {0, 40000000}), info,
                           process::OverlayChoices(0x6), process::HeaderDemographics(), "dicom",
                           exportSize, true, recorder.callback(), recorder.progress());
    const auto results = recorder.waitFor(1);
    ASSERT_FALSE(results[0]) << *results[0];
    const QDir folder(QDir(ExportQueue::exportFolder()).absoluteFilePath("dicom"));
    std::vector<std::string> instances;
    for (const QString& name :
         {info.capture.id.toString() + ".dcm", info.capture.id.toString() + "_clean.dcm"}) {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(folder.absoluteFilePath(name).toStdString().c_str()).good())
            << name.toStdString();
        instances.push_back(text(*file.getDataset(), DCM_SOPInstanceUID));
        EXPECT_EQ(frameColours(*file.getDataset(), 2), (std::vector<int>{1, 2}));
    }
    EXPECT_EQ(instances[1], DicomWriter::uidOf(DicomWriter::cleanIdOf(info.capture.id)));
    EXPECT_NE(instances[0], instances[1]);
    EXPECT_EQ(recorder.reports(), (std::vector<std::pair<long long, long long>>{
                                      {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    const auto calls = render.taken();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].choices, 6);
    EXPECT_EQ(calls[2].choices, 1);
}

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
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(*results[0], "Failed to create DICOM file for capture " +
                               info.capture.id.toString().toStdString() + " : no GL context");

    // A folder that is not there: the toolkit's own failure, and nothing left behind.
    StubRender render;
    DicomWriter writer(render.function());
    QTemporaryDir dir;
    writer.prepare(info, 0);
    EXPECT_THROW(writer.write(info.capture, info, 0, *stubImages(info.capture.id, {0}), exportSize,
                              dir.filePath("missing/x.dcm"), process::OverlayChoices(),
                              process::HeaderDemographics(), false, [](long long, long long) {}),
                 std::runtime_error);
    EXPECT_TRUE(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace qov::file
