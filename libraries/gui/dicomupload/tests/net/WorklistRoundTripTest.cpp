/*
 * Runs one order through the whole chain against two real DICOM peers and compares the stored file
 * with the order. The worklist peer answers the query, the delivered item becomes the patient of a
 * hand-built exam, and the uploader sends its single capture to the storage peer. The network
 * object serves both the query and the upload. Both peers work in subfolders of one temporary
 * directory.
 */
#include "core/testsupport/EventLoop.h"
#include "gui/dicom/Network.h"
#include "gui/dicom/tests/DicomPeers.h"
#include "gui/dicommodels/tests/DicomSources.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/dicomupload/tests/net/WorklistPeer.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/file/tests/ExportStore.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace qov::dicom {
namespace {

// Both server entries and the worklist query use this id.
constexpr std::int32_t institution = 7;
// The stored file must carry this UID, which shows that the image joined the order's study.
const char* const studyUid = "1.2.826.0.1.3680043.2.1125.42";

/// One scheduled ultrasound order for today, in Latin-1 as many RIS send it.
void writeOrder(const QString& path) {
    // The byte FC is the letter ü in ISO_IR 100, which is Latin-1. The hex escape ends before the
    // letter l, since that is no hex digit.
    test::writeOrder(path, {{DCM_SpecificCharacterSet, "ISO_IR 100"},
                            {DCM_PatientName, "M\xFCller^Anna^Beate"},
                            {DCM_PatientID, "P-77"},
                            {DCM_PatientBirthDate, "19750607"},
                            {DCM_PatientSex, "F"},
                            {DCM_AccessionNumber, "ACC-2024-1"},
                            {DCM_ReferringPhysicianName, "Smith^John"},
                            {DCM_RequestedProcedureID, "RP7"},
                            {DCM_StudyInstanceUID, studyUid}});
}

// An order scheduled on the worklist server reaches the images the storage server keeps:
// worklist query, the exam's fields, the DICOM file, the upload.
TEST(WorklistToStorage, theOrdersAttributesReachTheStoredImages) {
    // The test needs both peers, so one missing tool is enough to skip it.
    if (!test::haveTool("storescp") || !test::haveTool("wlmscpfs")) {
        QOV_SKIP_UNLESS_REQUIRED("the dcmtk tools are not installed");
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_NO_FATAL_FAILURE(test::makeWorklistFolder(root));
    // The storage peer is given this folder as its output directory, so it is made before the peer
    // starts.
    root.mkpath("stored");
    writeOrder(test::orderPath(root));
    const auto worklistPeer = test::worklistPeer(root);
    test::ToolPeer storagePeer(
        "storescp",
        QStringList{"--aetitle", "STORESCP", "--output-directory", root.filePath("stored")});
    ASSERT_TRUE(worklistPeer->started());
    ASSERT_TRUE(storagePeer.started());
    const cloud::DicomServer worklistServer =
        test::localServer(4, institution, "worklist", worklistPeer->port(), "WLSCP");
    const cloud::DicomServer storageServer =
        test::localServer(5, institution, "storage", storagePeer.port(), "STORESCP");
    test::DicomSources sources;
    sources.cloud.set(test::servers({worklistServer, storageServer}));
    Network network(sources.cloud, nullptr, {QStringLiteral("TESTSCU"), Timeout{5}});

    // The query, as the worklist list receives it.
    QSignalSpy delivered(&network, &Network::worklistItemsDownloaded);
    network.downloadWorklists(institution, true, true);
    ASSERT_TRUE(test::processUntil([&] { return delivered.count() == 1; }));
    // The items are the third argument of the signal.
    const auto items = delivered[0][2].value<exam::FieldInfoListPtr>();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);

    // The chosen item becomes the exam's patient (as the current exam takes it); the
    // study id is typed into the form.
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    exam->patient = items->front();
    // The order has no study id, so S-5 in the stored file can only come from this field.
    exam->patient.texts["study id"] = "S-5";
    exam::Session session;
    session.id = QUuid::createUuid();
    session.application = "abdomen";
    // The study date and time are expected from this start: 5 March 2024, 09:41:07 becomes
    // 20240305 and 094107.
    session.start = QDateTime(QDate(2024, 3, 5), QTime(9, 41, 7));
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    session.captures = {capture};
    exam->sessions = {session};

    // The store and the renderer are declared before the uploader that uses them, so they are
    // destroyed after it.
    file::testing::ExportStore store;
    file::testing::StubRender render;
    UploaderOptions options;
    options.render = render.function();
    Uploader uploader(
        network, sources.cloud, &store,
        [](const exam::Series&, const patient::LoadedImagesPtr&, const process::HeaderDemographics&,
           const QUuid& id) { return *file::testing::stubImages(id, {0}); },
        options);
    QSignalSpy succeeded(&uploader, &Uploader::succeeded);
    QSignalSpy failed(&uploader, &Uploader::failed);
    uploader.dicomUpload(exam, storageServer);
    // Waiting for either outcome lets a failed upload end the wait at once; the next check then
    // tells which one it was.
    ASSERT_TRUE(test::processUntil([&] { return succeeded.count() + failed.count() > 0; }));
    ASSERT_EQ(failed.count(), 0);

    const QStringList stored = QDir(root.filePath("stored")).entryList(QDir::Files);
    // One capture with one frame must give exactly one stored file.
    ASSERT_EQ(stored.size(), 1);
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(root.filePath("stored/" + stored[0]).toStdString().c_str()).good());
    DcmDataset& data = *file.getDataset();
    // The text changes its encoding on the way: the order's single byte FC arrives as the two
    // bytes C3 BC, and the character set as ISO_IR 192, which is UTF-8. The other patient and
    // order values must arrive unchanged.
    const std::vector<std::pair<DcmTagKey, std::string>> expected = {
        {DCM_SpecificCharacterSet, "ISO_IR 192"},
        {DCM_PatientName, "M\xC3\xBCller^Anna^Beate"},
        {DCM_PatientID, "P-77"},
        {DCM_PatientBirthDate, "19750607"},
        {DCM_PatientSex, "F"},
        {DCM_AccessionNumber, "ACC-2024-1"},
        {DCM_ReferringPhysicianName, "Smith^John"},
        {DCM_StudyID, "S-5"},
        {DCM_StudyInstanceUID, studyUid},
        {DCM_StudyDate, "20240305"},
        {DCM_StudyTime, "094107"},
        {DCM_Modality, "US"},
    };
    // A mismatch does not stop the loop, so one run reports each differing attribute with its tag.
    for (const auto& [tag, value] : expected) {
        EXPECT_EQ(test::attributeText(data, tag), value) << tag.toString().c_str();
    }
}

} // namespace
} // namespace qov::dicom
