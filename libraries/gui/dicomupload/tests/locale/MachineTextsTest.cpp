// Dates and times written for other machines on a device set to a language whose digits are
// not ASCII (the test's main chooses it): a PACS, a worklist server, a file system and a
// scanner read them in ASCII digits, with the values the test spells out itself.

#include "core/testsupport/EventLoop.h"
#include "gui/dicom/WorklistFields.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/ExportDelegator.h"
#include "gui/file/tests/AsciiDateText.h"
#include "gui/file/tests/CleanSetting.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/file/tests/ExportStore.h"
#include "gui/records/TimeTexts.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QLocale>

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

using test::dateDigits;
using test::digits;
using test::text;
using test::timeDigits;

// Each test passes a known time through one writer (a DICOM file, a worklist query, an export
// folder name or a scanner timestamp) and compares the result with text built by the digit helpers
// or typed as a literal. The first test checks the condition the others rest on: the locale in
// force must write digits other than ASCII ones. The exam begins on 4 March and the session on 5
// March, so a study date taken from the session, or the reverse, shows up as a wrong day.
const QDateTime examBegan(QDate(2024, 3, 4), QTime(23, 30, 5, 250));
const QDateTime sessionBegan(QDate(2024, 3, 5), QTime(9, 10, 7, 125));

// What the device writes for a person is in its language's digits: without it the checks
// below would show nothing.
TEST(MachineTexts, TheDeviceWritesItsLanguagesDigitsForAPerson) {
    // Under a locale with ASCII digits this fails and prints LC_ALL, so a wrongly configured run
    // is not mistaken for a pass.
    EXPECT_NE(QLocale::system().zeroDigit(), QLatin1Char('0')) << qgetenv("LC_ALL").constData();
    EXPECT_NE(sessionBegan.toString(QStringLiteral("yyyyMMdd")).toStdString(),
              dateDigits(sessionBegan.date()));
}

TEST(MachineTexts, DicomDatesAndTimesAreAscii) {
    QTemporaryDir dir;
    file::testing::StubRender render;
    file::DicomWriter writer(render.function());
    dicom::ExportInfo info;
    info.series.examId = QUuid::createUuid();
    info.series.sessionId = QUuid::createUuid();
    // Three different times go in, one for each DICOM level: this one becomes the series date and
    // time, studyTime the study's, and capture.time the content's.
    info.series.sessionTime = sessionBegan;
    info.series.fields.texts = {{"last name", "Doe"}};
    info.series.fields.dates = {{"date of birth", QDate(1980, 1, 31)}};
    info.studyTime = examBegan;
    info.capture.id = QUuid::createUuid();
    info.capture.time = QDateTime(QDate(2024, 3, 5), QTime(9, 12, 48));
    const QString path = dir.filePath("x.dcm");
    writer.prepare(info, 0);
    writer.write(info.capture, info, 0, *file::testing::stubImages(info.capture.id, {0}),
                 QSize(8, 8), path, process::OverlayChoices(), process::HeaderDemographics(), false,
                 [](long long, long long) {});
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
    DcmDataset& data = *file.getDataset();
    EXPECT_EQ(text(data, DCM_StudyDate), "20240304");
    // The exam time carries 250 ms, but the expected text stops at whole seconds: 23:30:05.250 is
    // written as 233005.
    EXPECT_EQ(text(data, DCM_StudyTime), timeDigits(examBegan.time()));
    EXPECT_EQ(text(data, DCM_SeriesDate), dateDigits(sessionBegan.date()));
    EXPECT_EQ(text(data, DCM_SeriesTime), timeDigits(sessionBegan.time()));
    EXPECT_EQ(text(data, DCM_ContentDate), "20240305");
    EXPECT_EQ(text(data, DCM_ContentTime), "091248");
    EXPECT_EQ(text(data, DCM_PatientBirthDate), "19800131");
}

TEST(MachineTexts, TheWorklistQueryAsksForTheDayInAscii) {
    DcmDataset keys;
    // Read once and used for both the query and the expectation, so a midnight between the two
    // cannot make them differ.
    const QDate today = QDate::currentDate();
    dicom::fillWorklistQuery(keys, today, QStringLiteral("US"));
    DcmItem* step = nullptr;
    // The date key sits inside the sequence's item, not at the top level of the query. The item
    // still belongs to keys, so step must not be deleted here.
    ASSERT_TRUE(keys.findAndGetSequenceItem(DCM_ScheduledProcedureStepSequence, step).good());
    EXPECT_EQ(text(*step, DCM_ScheduledProcedureStepStartDate), dateDigits(today));
}

TEST(MachineTexts, TheExportFolderIsDatedInAscii) {
    file::testing::TemporaryHome home;
    QObject anchor;
    file::testing::ExportStore store;
    file::testing::CleanSetting clean(false);
    file::ExportDelegator delegator(
        clean.clean, FunctionQueue::create(&anchor), &store,
        [](const exam::Series&, const patient::LoadedImagesPtr&, const process::HeaderDemographics&,
           const QUuid& id) { return *file::testing::stubImages(id, {0}); },
        process::OverlayChoices(), process::HeaderDemographics());
    QStringList locations;
    // The folder is taken from the signal's location argument, so the test needs no exported file
    // on disk.
    QObject::connect(&delegator, &file::ExportDelegator::queueExport,
                     [&](file::CaptureImagesPtr, process::OverlayChoices,
                         process::HeaderDemographics, QString location) { locations << location; });
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    exam->patient.texts = {{"last name", "Doe"}};
    exam::Session session;
    session.id = QUuid::createUuid();
    session.application = "obgyn";
    session.start = examBegan;
    session.captures.resize(1);
    session.captures[0].id = QUuid::createUuid();
    exam->sessions = {session};
    delegator.mediaExport({exam}, process::ExportFormat::png);
    ASSERT_TRUE(test::processUntil([&] { return !locations.isEmpty(); }, 30000));
    // For this exam the text is Patient (Doe)/Study (20240304 233005.250)/, with the milliseconds
    // padded to three digits.
    const std::string study = "Patient (Doe)/Study (" + dateDigits(examBegan.date()) + " " +
                              timeDigits(examBegan.time()) + "." +
                              digits(examBegan.time().msec(), 3) + ")/";
    // Only the leading part is compared; whatever the delegator appends after the study folder is
    // left open.
    EXPECT_EQ(locations.front().left(static_cast<int>(study.size())).toStdString(), study);
}

TEST(MachineTexts, TheTimeSentToAScannerIsAscii) {
    // Spells a time as colon-separated fields padded with zeros, for example 2024:03:05:09:10:07.
    const auto spelt = [](const QDateTime& t) {
        const QDate d = t.date();
        const QTime h = t.time();
        return digits(d.year(), 4) + ":" + digits(d.month(), 2) + ":" + digits(d.day(), 2) + ":" +
               digits(h.hour(), 2) + ":" + digits(h.minute(), 2) + ":" + digits(h.second(), 2);
    };
    // The clock is read on both sides of the call because the second may change in between; the
    // sent text must then match one of the two readings.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const std::string sent = utcTimestamp().toStdString();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(sent == spelt(before) || sent == spelt(after)) << sent;
}

} // namespace
} // namespace qov
