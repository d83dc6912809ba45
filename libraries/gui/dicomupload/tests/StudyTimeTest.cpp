// One study, one study date: an exam of two sessions exported to files and sent to the
// storage peer, whose earliest session is not its first (a same-day return to an application
// moves that session last).

#include "core/testsupport/EventLoop.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/dicomupload/tests/StoringPeer.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/ExportDelegator.h"
#include "gui/file/ExportQueue.h"
#include "gui/file/tests/CleanSetting.h"
#include "gui/file/tests/ExportFixtures.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDirIterator>
#include <QSignalSpy>

#include <cstdio>
#include <map>

namespace qov::dicom {
namespace {

using file::DicomWriter;

std::string attribute(DcmDataset& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

/// `value` as `width` decimal digits.
std::string padded(int value, int width) {
    char out[16];
    std::snprintf(out, sizeof out, "%0*d", width, value);
    return out;
}

/// DICOM's date (DA) and time (TM) of a moment, spelt out by the test.
std::pair<std::string, std::string> dicomDateTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return {padded(d.year(), 4) + padded(d.month(), 2) + padded(d.day(), 2),
            padded(h.hour(), 2) + padded(h.minute(), 2) + padded(h.second(), 2)};
}

/// Doe, John: OB at 10:15 with two captures, then abdomen begun at 10:00 and reopened after
/// the OB session, with one.
ExamPtr returnedExam() {
    auto e = std::make_shared<exam::Exam>();
    e->id = QUuid::createUuid();
    e->patient.texts = {{"last name", "Doe"}, {"first name", "John"}};
    const auto session = [](const char* application, QTime start, int captures) {
        exam::Session s;
        s.id = QUuid::createUuid();
        s.application = application;
        s.start = QDateTime(QDate(2024, 3, 5), start);
        for (int i = 0; i < captures; ++i) {
            exam::Capture c;
            c.id = QUuid::createUuid();
            c.time = s.start.addSecs(60 * (i + 1));
            s.captures.push_back(c);
        }
        return s;
    };
    e->sessions = {session("obgyn", QTime(10, 15, 30, 250), 2),
                   session("abdomen", QTime(10, 0, 12, 500), 1)};
    return e;
}

class StudyTime : public test::StoringPeerTest {
protected:
    /// Stills the stub draws.
    static std::vector<process::CaptureImage> stub(const exam::Series&,
                                                   const patient::LoadedImagesPtr&,
                                                   const process::HeaderDemographics&,
                                                   const QUuid& id) {
        return *file::testing::stubImages(id, {0});
    }

    /// Each of the exam's three files, written for its series: the one study began when the
    /// exam's earliest session did, each series when its own session did.
    void expectOneStudy(const QStringList& paths, const ExamPtr& exam) {
        const auto study = dicomDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 12, 500)));
        std::map<std::string, QDateTime> seriesStart;
        for (const exam::Session& s : exam->sessions) {
            seriesStart[DicomWriter::uidOf(s.id)] = s.start;
        }
        ASSERT_EQ(paths.size(), 3);
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString());
            DcmFileFormat file;
            ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
            DcmDataset& data = *file.getDataset();
            EXPECT_EQ(attribute(data, DCM_StudyDate), study.first);
            EXPECT_EQ(attribute(data, DCM_StudyTime), study.second);
            const auto own = seriesStart.find(attribute(data, DCM_SeriesInstanceUID));
            ASSERT_NE(own, seriesStart.end());
            const auto series = dicomDateTime(own->second);
            EXPECT_EQ(attribute(data, DCM_SeriesDate), series.first);
            EXPECT_EQ(attribute(data, DCM_SeriesTime), series.second);
        }
    }

    file::testing::TemporaryHome home;
    file::testing::StubRender render;
    file::testing::ExportStore store;
    QObject anchor;
    std::shared_ptr<const FunctionQueue> queue{FunctionQueue::create(&anchor)};
};

TEST_F(StudyTime, EveryFileCarriesWhenTheExamBeganAndEachSeriesItsOwnStart) {
    const ExamPtr exam = returnedExam();

    // Exported to media.
    file::testing::CleanSetting clean(false);
    file::ExportDelegator delegator(clean.clean, queue, &store, &StudyTime::stub,
                                    process::OverlayChoices(), process::HeaderDemographics());
    file::ExportQueue writer(std::make_unique<DicomWriter>(render.function()), render.function());
    QObject::connect(&delegator, &file::ExportDelegator::queueDicomExport, &writer,
                     &file::ExportQueue::queueDicomExport);
    QSignalSpy exported(&delegator, &file::ExportDelegator::succeeded);
    delegator.mediaExport({exam}, process::ExportFormat::dicom);
    ASSERT_TRUE(test::processUntil([&] { return exported.count() == 3; }, 30000));
    QStringList files;
    QDirIterator found(file::ExportQueue::exportFolder(), {QStringLiteral("*.dcm")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (found.hasNext()) {
        files << found.next();
        // The study's folder is dated when the exam began too.
        EXPECT_TRUE(files.back().contains("/Study (20240305 100012.500)/"))
            << files.back().toStdString();
    }
    expectOneStudy(files, exam);

    // Sent to the storage peer.
    Network network(sources.cloud, nullptr, NetworkOptions{QStringLiteral("TESTSCU"), Timeout{30}});
    UploaderOptions options;
    options.render = render.function();
    Uploader uploader(network, sources.cloud, &store, &StudyTime::stub, options);
    QSignalSpy sent(&uploader, &Uploader::succeeded);
    QSignalSpy failed(&uploader, &Uploader::failed);
    uploader.dicomUpload(exam, server);
    ASSERT_TRUE(test::processUntil([&] { return sent.count() == 3 || failed.count() > 0; }, 30000));
    ASSERT_EQ(failed.count(), 0);
    expectOneStudy(storedFiles(), exam);
}

} // namespace
} // namespace qov::dicom
