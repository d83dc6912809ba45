// An order picked from the worklist peer, then the patient retyped in the exam: the DICOM
// file of a capture carries the order only while the patient is the order's.

#include "core/testsupport/EventLoop.h"
#include "gui/dicom/Network.h"
#include "gui/dicom/tests/DicomPeers.h"
#include "gui/dicommodels/DicomWorklist.h"
#include "gui/dicommodels/tests/DicomSources.h"
#include "gui/dicomupload/tests/net/WorklistPeer.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/patient/SplitExam.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace qov::dicom {
namespace {

// Both the worklist server entry and the download call use this id, so the query and the server it
// is meant for name the same institution.
constexpr std::int32_t orderInstitution = 7;
// The test compares with this UID twice: in the exam right after the pick, and in the written
// file. There it tells the order's study apart from the UID derived from the exam id.
const char* const orderStudyUid = "1.2.826.0.1.3680043.2.1125.94";

/// Order A, scheduled for today, with its study, referring physician and step.
void writeOrderA(const QString& path) {
    // The patient id A-1 is the value that decides whether the order stays with the exam. The
    // referring physician and the study UID are the values whose presence or absence the test then
    // looks for.
    test::writeOrder(path,
                     {{DCM_PatientName, "Alpha^Ann"},
                      {DCM_PatientID, "A-1"},
                      {DCM_PatientBirthDate, "19700102"},
                      {DCM_AccessionNumber, "ACC-A"},
                      {DCM_ReferringPhysicianName, "Ref^Anna"},
                      {DCM_RequestedProcedureID, "RP-A"},
                      {DCM_StudyInstanceUID, orderStudyUid}},
                     {{DCM_ScheduledProcedureStepID, "SPS-A"}});
}

/// The exam's fields as the DICOM file of its first capture carries them.
std::map<std::string, std::string> exported(const exam::Exam& exam, const QString& folder) {
    // The exam needs at least one session with a capture, because front() is taken of both the
    // series and its captures without a check.
    const exam::Series series = exam::splitExam(exam).front();
    file::testing::StubRender render;
    file::DicomWriter writer(render.function());
    dicom::ExportInfo info;
    info.series = series;
    info.capture = series.captures.front();
    writer.prepare(info, 0);
    // The name comes from the capture id, which is new for each case, so the two cases can share
    // one folder without reading each other's file.
    const QString path = QDir(folder).filePath(info.capture.id.toString() + ".dcm");
    writer.write(info.capture, info, 0, *file::testing::stubImages(info.capture.id, {0}),
                 QSize(64, 64), path, process::OverlayChoices(), process::HeaderDemographics(),
                 false, [](long long, long long) {});
    DcmFileFormat file;
    // This is an EXPECT because a fatal googletest assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(file.loadFile(path.toStdString().c_str()).good());
    DcmDataset& data = *file.getDataset();
    return {{"patient id", test::attributeText(data, DCM_PatientID)},
            {"patient name", test::attributeText(data, DCM_PatientName)},
            {"study uid", test::attributeText(data, DCM_StudyInstanceUID)},
            {"referring", test::attributeText(data, DCM_ReferringPhysicianName)},
            {"accession", test::attributeText(data, DCM_AccessionNumber)}};
}

TEST(WorklistRetypedPatient, AnotherPatientsImagesLeaveThePickedOrder) {
    if (!test::haveTool("wlmscpfs")) {
        QOV_SKIP_UNLESS_REQUIRED("the dcmtk tools are not installed");
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    // An ASSERT inside a helper only leaves the helper; this wrapper makes its failure end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(test::makeWorklistFolder(root));
    writeOrderA(test::orderPath(root));
    const auto worklistPeer = test::worklistPeer(root);
    ASSERT_TRUE(worklistPeer->started());
    const cloud::DicomServer worklistServer =
        test::localServer(4, orderInstitution, "worklist", worklistPeer->port(), "WLSCP");
    test::DicomSources sources;
    sources.cloud.set(test::servers({worklistServer}));
    Network network(sources.cloud, nullptr, {QStringLiteral("TESTSCU"), Timeout{5}});
    model::DicomWorklist worklist;
    // The model is connected before the query starts, so that the answer cannot arrive unseen.
    QObject::connect(&network, &Network::worklistItemsDownloaded, &worklist,
                     &model::DicomWorklist::onWorklistItemsDownloaded);
    network.downloadWorklists(orderInstitution, true, true);
    // The answer arrives through the event loop, so the loop is run until the row is there.
    // Waiting for exactly one row also checks that the single order was delivered.
    ASSERT_TRUE(test::processUntil([&] { return worklist.rowCount() == 1; }));
    const QUuid itemID =
        worklist.data(worklist.index(0), static_cast<int>(WorklistRoles::itemID)).toUuid();

    // The retyped pairs are field tags and their new texts, applied in the order given; keepsOrder
    // says which set of expectations the written file must meet.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> retyped;
        bool keepsOrder;
    };
    // The first case changes the patient id from A-1 to B-2, which drops the order. The second
    // changes only the last name, so the id still matches and the order stays.
    const Case cases[] = {
        {"another patient", {{"patient id", "B-2"}, {"last name", "Beta"}}, false},
        {"the picked patient's name corrected", {{"last name", "Alfa"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own storage and exam. The exam is also the context object of the
        // connection below, so Qt removes that connection when the iteration ends, and the next
        // pick reaches only the next exam.
        test::FakeStorage storage;
        test::DicomSources owner;
        model::CurrentExam exam([] { return true; }, &storage, FunctionQueue::create(&owner),
                                owner.user);
        // The application hands a pick to the exam it was made for.
        QObject::connect(&worklist, &model::DicomWorklist::itemSelected, &exam,
                         [&exam](const QUuid& examID, const exam::FieldInfo& fields) {
                             if (examID == exam.examID()) {
                                 exam.replacePatientFields(fields);
                             }
                         });
        // The exam has to be running before the pick, because replacePatientFields ignores the
        // fields when there is none.
        exam.startNewExam(nullptr, ProbeRef("L7", "S1", boost::none), boost::none, QString());
        worklist.selectItem(exam.examID(), itemID);
        ASSERT_EQ(exam.published()->patient.text("study instance uid"), orderStudyUid);
        for (const auto& [tag, value] : c.retyped) {
            exam.fieldChanged(exam::FieldCategory::patient, tag, QString(value));
        }
        // A capture of the exam, as the export finds it.
        exam::Exam captured = *exam.published();
        // The capture goes into a copy of the published record, so the running exam stays as the
        // retyping left it.
        exam::Capture capture;
        capture.id = QUuid::createUuid();
        captured.sessions.back().captures.push_back(capture);

        const auto file = exported(captured, dir.path());
        if (c.keepsOrder) {
            EXPECT_EQ(file.at("patient id"), "A-1");
            EXPECT_EQ(file.at("patient name"), "Alfa^Ann");
            EXPECT_EQ(file.at("study uid"), orderStudyUid);
            EXPECT_EQ(file.at("referring"), "Ref^Anna");
        } else {
            // Only the last name was retyped, so the first name Ann remains and gives Beta^Ann.
            // With the order's study UID gone, the file carries the one made from the exam id.
            EXPECT_EQ(file.at("patient id"), "B-2");
            EXPECT_EQ(file.at("patient name"), "Beta^Ann");
            EXPECT_EQ(file.at("study uid"), file::DicomWriter::uidOf(exam.examID()));
            EXPECT_EQ(file.at("referring"), "");
        }
        // The accession number is expected in both cases: a changed patient id removes only those
        // worklist values that the patient form does not edit.
        EXPECT_EQ(file.at("accession"), "ACC-A");
        storage.drain();
    }
}

} // namespace
} // namespace qov::dicom
