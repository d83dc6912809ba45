// Exports again over earlier files, with the export folder on a small filesystem that is
// full, or nearly: each writer reports the failure, and the earlier file stays byte for byte,
// with nothing left beside it. Files small enough to sit in a buffer until the end are the
// ones a failed last flush used to empty.

#include "gui/file/DicomWriter.h"
#include "gui/file/ExportQueue.h"
#include "gui/file/tests/ExportFixtures.h"

#include "core/testsupport/DamagedFiles.h"
#include "core/testsupport/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace qov::file {
namespace {

using namespace testing;

TEST(ExportOnAFullDisk, AFailedReExportReportsItAndLeavesTheEarlierFileWhole) {
    TemporaryHome home;
    qov::test::SmallDisk disk(ExportQueue::exportFolder());
    QOV_REQUIRE_SMALL_DISK(disk);
    StubRender render;
    ExportQueue queue(std::make_unique<DicomWriter>(render.function()), render.function());
    const QDir folder(QDir(disk.folder()).absoluteFilePath("again"));
    const QString rawSource = QDir(home.path()).filePath("17rawdata.tar");
    const QUuid id = QUuid::createUuid();

    struct Case {
        const char* name;
        QString file;
        /// Bytes left free: a write that needs more runs out part way.
        off_t leave;
        /// Queues the export; `colour` tells one run's content from the other's.
        std::function<void(int colour, Recorder&)> run;
    };
    const std::vector<Case> cases = {
        {"a small picture", id.toString() + ".jpeg", 0,
         [&](int colour, Recorder& recorder) {
             queue.queueExport(stubImages(id, {0}, {colour}), process::OverlayChoices(),
                               process::HeaderDemographics(), "again", QSize(400, 400), 100, false,
                               process::ExportFormat::jpeg, recorder.callback(),
                               recorder.progress());
         }},
        {"a raw data copy", "17rawdata.tar", 0,
         [&](int colour, Recorder& recorder) {
             QFile source(rawSource);
             ASSERT_TRUE(source.open(QIODevice::WriteOnly));
             source.write(QByteArray(10000, static_cast<char>('a' + colour)));
             source.close();
             queue.queueRaw(rawSource, "again", recorder.callback());
         }},
        // Room for the first part of the file only.
        {"a DICOM file", id.toString() + ".dcm", 4096,
         [&](int colour, Recorder& recorder) {
             dicom::ExportInfo info;
             info.capture.id = id;
             queue.queueDicomExport(stubImages(id, {0}, {colour}), info, process::OverlayChoices(),
                                    process::HeaderDemographics(), "again", QSize(40, 40), false,
                                    recorder.callback(), recorder.progress());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        c.run(1, recorder);
        ASSERT_FALSE(recorder.waitFor(1).at(0));
        const QString path = folder.absoluteFilePath(c.file);
        const QByteArray before = qov::test::fileBytes(path);
        ASSERT_GT(before.size(), c.leave);
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);

        ASSERT_TRUE(disk.fill(c.leave));
        c.run(2, recorder);
        const auto results = recorder.waitFor(2);
        EXPECT_TRUE(results.at(1));
        EXPECT_EQ(qov::test::fileBytes(path), before);
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), files);

        // With room again, the export replaces the file.
        disk.release();
        c.run(2, recorder);
        ASSERT_FALSE(recorder.waitFor(3).at(2));
        EXPECT_NE(qov::test::fileBytes(path), before);
    }
}

} // namespace
} // namespace qov::file
