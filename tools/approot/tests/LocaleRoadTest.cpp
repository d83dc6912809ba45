// The road on a phone set to Arabic (Egypt), whose digits are not ASCII (the test's main sets
// the language before Qt reads it): the scanner, the export's folders and the DICOM server
// read every date and time in ASCII digits.

#include "tools/approot/Road.h"
#include "tools/approot/ScannerSite.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/exam/ExamStart.h"
#include "core/testsupport/EventLoop.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/file/tests/AsciiDateText.h"
#include "gui/workflowmodels/entry/PatientModel.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDirIterator>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

namespace qov::approot {
namespace {

using test::dateDigits;
using test::digits;
using test::text;
using test::timeDigits;

/// Every DICOM file below `folder`: its study and series began when the exam's one session
/// did, its content date and time are ASCII digits, and the patient's birth date is the one
/// typed.
void readBackDates(const QString& folder, const QStringList& patterns, const QDateTime& began) {
    const std::string date = dateDigits(began.date());
    const std::string time = timeDigits(began.time());
    const QRegularExpression eight(QStringLiteral("^[0-9]{8}$"));
    const QRegularExpression six(QStringLiteral("^[0-9]{6}$"));
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        SCOPED_TRACE(path);
        ++files;
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        DcmDataset& data = *file.getDataset();
        EXPECT_EQ(text(data, DCM_StudyDate), date);
        EXPECT_EQ(text(data, DCM_StudyTime), time);
        EXPECT_EQ(text(data, DCM_SeriesDate), date);
        EXPECT_EQ(text(data, DCM_SeriesTime), time);
        EXPECT_TRUE(eight.match(QString::fromStdString(text(data, DCM_ContentDate))).hasMatch())
            << text(data, DCM_ContentDate);
        EXPECT_TRUE(six.match(QString::fromStdString(text(data, DCM_ContentTime))).hasMatch())
            << text(data, DCM_ContentTime);
        EXPECT_EQ(text(data, DCM_PatientBirthDate), "19800131");
    }
    // The image capture and the cine capture.
    EXPECT_GE(files, 2);
}

TEST(LocaleRoad, AnExamOnAPhoneInArabicLeavesItInAsciiDigits) {
    // Without the language's own digits there would be nothing to show.
    ASSERT_NE(QLocale::system().zeroDigit(), QLatin1Char('0')) << qgetenv("LC_ALL").constData();
    Road road;
    ASSERT_NO_FATAL_FAILURE(stages::scanAndCapture(road));
    // The secure channel gave the scanner the time in its form.
    EXPECT_TRUE(road.scanner().problems().isEmpty())
        << road.scanner().problems().join(QStringLiteral("; ")).toStdString();
    STAGE(road.captureCine());
    STAGE(road.fillPatientForm());
    model::CurrentExam& exam = road.composition().currentExam();
    road.composition().patientForm().setField(QStringLiteral("date of birth"),
                                              QVariant::fromValue(QDate(1980, 1, 31)));
    ASSERT_TRUE(test::processUntil([&] {
        const ExamPtr published = exam.published();
        return published && published->patient.date("date of birth").isValid();
    })) << "no date of birth in the exam";
    const QDateTime began = exam::examStart(*exam.published());
    ASSERT_TRUE(began.isValid());
    STAGE(road.finishExam());
    STAGE(road.exportExam());
    STAGE(road.sendToDicom());
    EXPECT_TRUE(road.scanner().problems().isEmpty())
        << road.scanner().problems().join(QStringLiteral("; ")).toStdString();

    // The study's folder.
    const std::string study = "Study (" + dateDigits(began.date()) + " " +
                              timeDigits(began.time()) + "." + digits(began.time().msec(), 3) + ")";
    QDirIterator folders(road.exportFolder(), QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    int studies = 0;
    while (folders.hasNext()) {
        const QString name = QFileInfo(folders.next()).fileName();
        if (name.startsWith(QStringLiteral("Study ("))) {
            ++studies;
            EXPECT_EQ(name.toStdString(), study);
        }
    }
    EXPECT_GE(studies, 1);

    // Tearing the composition down lets its export finish what it had queued.
    road.tearDown();
    readBackDates(road.exportFolder(), {QStringLiteral("*.dcm")}, began);
    readBackDates(road.dicomFolder(), {QStringLiteral("*")}, began);
}

} // namespace
} // namespace qov::approot
