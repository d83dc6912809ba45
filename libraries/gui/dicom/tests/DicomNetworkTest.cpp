/*
 * Exercises the DICOM client code against real peers: dcmtk's storescp and wlmscpfs run as child
 * processes, and findscu serves as a reference for the answers. The base fixture prepares a
 * worklist of two contrasting entries and starts both servers. A derived fixture puts a throttled
 * relay in front of the storage server, so that a test can hold a send midway, act, and look at
 * what the other work did. Signals and callbacks arrive through the event loop, so the tests pump
 * it with processUntil before they check. The last tests need no peer and cover decoding and
 * address checks alone.
 */
#include "DicomPeers.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/SlowRelay.h"
#include "gui/dicom/EnsureWorklists.h"
#include "gui/dicom/Network.h"
#include "gui/dicom/Scu.h"
#include "gui/dicom/WorklistFields.h"
#include "gui/dicom/tests/RelayWatch.h"
#include "gui/dicommodels/DicomServers.h"
#include "gui/dicommodels/tests/AeTitleCases.h"
#include "gui/dicommodels/tests/DicomSources.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/socket.h>

#include <algorithm>
#include <sstream>

namespace qov::exam {
// Readable failures: every map, key by key.
void PrintTo(const FieldInfo& info, std::ostream* out) {
    // GoogleTest finds this function by argument-dependent lookup, which is why it sits in the
    // namespace of FieldInfo and not among the helpers below.
    for (const auto& [k, v] : info.texts) {
        *out << k << "=" << v.toStdString() << "; ";
    }
    for (const auto& [k, v] : info.dates) {
        *out << k << "=" << v.toString(Qt::ISODate).toStdString() << "; ";
    }
    for (const auto& [k, v] : info.dateTimes) {
        *out << k << "=" << v.toString(Qt::ISODate).toStdString() << "; ";
    }
}
} // namespace qov::exam

namespace qov::dicom {
namespace {

using test::errorOf;

// Bounds a hang; no exchange with a healthy peer comes near it, however loaded the machine.
constexpr Timeout bounded{30};

Peer local(std::uint16_t port, const char* called) {
    return {QStringLiteral("127.0.0.1"), port, QString::fromLatin1(called),
            QStringLiteral("TESTSCU")};
}

// Birth date and time are raw DICOM text, so that an entry can carry a malformed or shortened
// value. The scheduled date is a real date because the tests compute it from today.
struct WorklistEntry {
    const char* name;
    const char* id;
    const char* birth;
    const char* modality;
    QDate date;
    const char* time;
};

void writeWorklistFile(const QString& path, const WorklistEntry& entry) {
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    data->putAndInsertString(DCM_PatientName, entry.name);
    data->putAndInsertString(DCM_PatientID, entry.id);
    data->putAndInsertString(DCM_PatientBirthDate, entry.birth);
    // From here to the study UID the values are the same for each entry; tests tell entries apart
    // by patient ID.
    data->putAndInsertString(DCM_PatientSex, "F");
    data->putAndInsertString(DCM_AccessionNumber, "ACC1");
    data->putAndInsertString(DCM_RequestedProcedureID, "RP1");
    data->putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.1");
    DcmItem* step = nullptr;
    data->findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step);
    step->putAndInsertString(DCM_Modality, entry.modality);
    step->putAndInsertString(DCM_ScheduledStationAETitle, "TESTSCU");
    step->putAndInsertString(DCM_ScheduledProcedureStepStartDate,
                             entry.date.toString("yyyyMMdd").toLatin1().constData());
    step->putAndInsertString(DCM_ScheduledProcedureStepStartTime, entry.time);
    step->putAndInsertString(DCM_ScheduledProcedureStepID, "SPS1");
    step->putAndInsertString(DCM_ScheduledProcedureStepDescription, "Abdomen");
    // EWM_dataset writes the bare data set without a file meta header. A failed ASSERT leaves only
    // this helper, not the calling SetUp, and requires it to return void.
    ASSERT_TRUE(file.saveFile(path.toStdString().c_str(), EXS_LittleEndianExplicit,
                              EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0, 0, EWM_dataset)
                    .good());
}

/// An ultrasound image of `side` by `side` pixels, greys in turn.
QString writeImage(const QString& path, Uint16 side = 2) {
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    // One buffer serves all three UIDs, because each is copied into the data set before the next
    // is generated. Fresh UIDs also make each image a distinct object, so two sends leave two
    // files on the server.
    char uid[100];
    data->putAndInsertString(DCM_SOPClassUID, UID_UltrasoundImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    data->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid));
    data->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid));
    data->putAndInsertString(DCM_Modality, "US");
    data->putAndInsertString(DCM_PatientName, "Doe^Jane");
    data->putAndInsertUint16(DCM_Rows, side);
    data->putAndInsertUint16(DCM_Columns, side);
    data->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    // One sample of 8 bits per pixel makes the byte count equal to side times side, the size of
    // the array below. The high bit is one less than the bits stored.
    data->putAndInsertUint16(DCM_BitsAllocated, 8);
    data->putAndInsertUint16(DCM_BitsStored, 8);
    data->putAndInsertUint16(DCM_HighBit, 7);
    data->putAndInsertUint16(DCM_PixelRepresentation, 0);
    std::vector<Uint8> pixels(std::size_t(side) * side);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The cast wraps at 256: a 2 by 2 image holds 0, 85, 170 and 255, and the fifth pixel of a
        // larger one is 340 - 256 = 84.
        pixels[i] = static_cast<Uint8>(i * 85);
    }
    data->putAndInsertUint8Array(DCM_PixelData, pixels.data(), pixels.size());
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(file.saveFile(path.toStdString().c_str(), EXS_LittleEndianExplicit).good());
    return path;
}

// Prints the data set only. The file meta header is left out, as it is written anew by whoever
// stores the file and may differ between the sent and the received copy.
std::string datasetText(const QString& path) {
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(path.toStdString().c_str()).good()) << path.toStdString();
    std::ostringstream out;
    file.getDataset()->print(out);
    return out.str();
}

// Sorts its own copy by patient ID, so that results compare equal whatever order the peer answered
// in. In this fixture index 0 is then P1 and index 1 is P2.
std::vector<exam::FieldInfo> byPatient(std::vector<exam::FieldInfo> items) {
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.text("patient id") < b.text("patient id");
    });
    return items;
}

class DicomNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before anything is started, so a machine without the tools does not fail on a
        // missing program.
        if (!test::haveTool("storescp") || !test::haveTool("wlmscpfs") ||
            !test::haveTool("findscu")) {
            QOV_SKIP_UNLESS_REQUIRED("the dcmtk tools are not installed");
        }
        ASSERT_TRUE(dir.isValid());
        const QDir root(dir.path());
        // wlmscpfs looks for its entries in a subdirectory named after the title it is called by,
        // hence WLSCP here and in the tests' peers.
        root.mkpath("worklists/WLSCP");
        root.mkpath("stored");
        // wlmscpfs expects a file of this name in the title's directory and locks it while
        // reading; it may be empty.
        QFile lock(root.filePath("worklists/WLSCP/lockfile"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // The two entries differ in each respect a test filters on: P1 is ultrasound today, P2 is
        // CT tomorrow. P2 also has a birth date that does not parse and a time without seconds.
        writeWorklistFile(root.filePath("worklists/WLSCP/a.wl"),
                          {"Doe^Jane^Q", "P1", "19800102", "US", today, "143000"});
        writeWorklistFile(root.filePath("worklists/WLSCP/b.wl"),
                          {"Roe^John", "P2", "not a date", "CT", today.addDays(1), "0915"});
        storage = std::make_unique<test::ToolPeer>(
            "storescp",
            QStringList{"--aetitle", "STORESCP", "--output-directory", root.filePath("stored")});
        // The first option stops the server from rejecting entries it finds incomplete, as these
        // short ones may be. The second names the parent of the title directories.
        worklist = std::make_unique<test::ToolPeer>(
            "wlmscpfs", QStringList{"-dfr", "-dfp", root.filePath("worklists")});
        ASSERT_TRUE(storage->started());
        ASSERT_TRUE(worklist->started());
    }

    // Read once per test, so that the files written and the values expected refer to the same day.
    const QDate today = QDate::currentDate();
    // Declared before the peers and therefore destroyed after them, so the directory outlasts the
    // objects that work in it.
    QTemporaryDir dir;
    std::unique_ptr<test::ToolPeer> storage;
    std::unique_ptr<test::ToolPeer> worklist;
};

TEST_F(DicomNetwork, echoAnswersOnlyForLivePeers) {
    EXPECT_TRUE(echo(local(storage->port(), "STORESCP"), bounded));
    EXPECT_TRUE(echo(local(worklist->port(), "WLSCP"), bounded));
    // Nobody listens on this port, so the connection itself fails. The next case gets past that
    // stage and fails later.
    EXPECT_FALSE(echo(local(test::freePort(), "NOBODY"), bounded));
    // A listener that accepts the connection and never answers.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    // Only the time limit can end this call, so it is one second here; with the usual bound the
    // test would take thirty.
    EXPECT_FALSE(echo(local(mute.serverPort(), "MUTE"), Timeout(1)));
}

// What saving a server takes, an association takes: the table of the saving test.
TEST_F(DicomNetwork, titlesAreJudgedAsSavingJudgesThem) {
    for (const auto& c : test::aeTitleCases()) {
        // Each title is tried in both roles, because the table may allow it in one and refuse it
        // in the other.
        for (const bool own : {false, true}) {
            SCOPED_TRACE((own ? "own title '" : "server title '") + c.title.toStdString() + "'");
            auto server = test::server(3, 1);
            server.ip_address = QStringLiteral("127.0.0.1");
            server.port = QString::number(storage->port());
            // Only one side carries the title under test. The other is known to be good or left
            // empty, so a refusal can be blamed on the title.
            server.application_entity = own ? QStringLiteral("STORESCP") : c.title;
            server.application_entity_scu = own ? c.title : QString();
            if (own ? c.asOwn : c.asServer) {
                // The storage server answers under whatever title it is called by, so the echo
                // succeeds for each title that peerOf lets through.
                EXPECT_TRUE(echo(peerOf(server, "TESTSCU"), bounded));
            } else {
                // peerOf is called alone: the refusal has to come before any association is
                // attempted.
                EXPECT_EQ(errorOf([&] { peerOf(server, "TESTSCU"); }),
                          "Invalid AE title '" + c.title.toStdString() + "' of DICOM server 3");
            }
        }
    }
}

TEST_F(DicomNetwork, worklistItemsComeBackAsTheToolSeesThem) {
    // An empty query matches both entries, and sorting puts P1 first.
    const auto items = byPatient(findWorklist(local(worklist->port(), "WLSCP"), {}, bounded));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text("last name"), "Doe");
    EXPECT_EQ(items[0].text("middle name"), "Q");
    EXPECT_EQ(items[0].date("date of birth"), QDate(1980, 1, 2));
    // "143000" alone is a time; the day comes from the step's start date. For the second entry
    // "0915" lands on tomorrow in the same way.
    EXPECT_EQ(items[0].dateTime("scheduled procedure step start time"),
              QDateTime(today, QTime(14, 30)));
    EXPECT_EQ(items[1].text("modality"), "CT");
    EXPECT_EQ(items[1].dates.count("date of birth"), 0u); // unparsable: absent
    EXPECT_EQ(items[1].dateTime("scheduled procedure step start time"),
              QDateTime(today.addDays(1), QTime(9, 15)));

    // The reference tool's answers, mapped the same way.
    const QString out = dir.filePath("findscu");
    QDir().mkpath(out);
    QProcess findscu;
    // -W selects the worklist model, and -X writes each response to a file in the directory given
    // by -od, where the loop below picks them up.
    QStringList arguments{"-W", "-aet", "TESTSCU", "-aec", "WLSCP", "-X", "-od", out};
    // The tool receives only what it asks for, and whole field maps are compared below. An
    // attribute added to writeWorklistFile that the mapping reads therefore needs a key here as
    // well.
    for (const char* key :
         {"PatientName", "PatientID", "PatientBirthDate", "PatientSex", "PregnancyStatus",
          "AccessionNumber", "StudyInstanceUID", "RequestedProcedureID"}) {
        arguments << "-k" << key;
    }
    for (const char* key : {"Modality", "ScheduledStationAETitle",
                            "ScheduledProcedureStepStartDate", "ScheduledProcedureStepStartTime",
                            "ScheduledProcedureStepID", "ScheduledProcedureStepDescription"}) {
        // The prefix addresses the attribute inside the first item of the sequence, where the
        // mapping looks for it.
        arguments << "-k" << QStringLiteral("ScheduledProcedureStepSequence[0].") + key;
    }
    arguments << "127.0.0.1" << QString::number(worklist->port());
    findscu.start("findscu", arguments);
    ASSERT_TRUE(findscu.waitForFinished(30000));
    std::vector<exam::FieldInfo> seen;
    for (const QString& name : QDir(out).entryList({"rsp*.dcm"}, QDir::Files, QDir::Name)) {
        seen.push_back(worklistFieldsOfFile(QDir(out).filePath(name)));
    }
    // Compares every text, date and date-time at once, so a value that only one side returns fails
    // as much as a differing one.
    EXPECT_EQ(byPatient(seen), items);

    // Matching keys: today's items, ultrasound only.
    const auto todays = findWorklist(local(worklist->port(), "WLSCP"), {today, {}}, bounded);
    ASSERT_EQ(todays.size(), 1u);
    EXPECT_EQ(todays[0].text("patient id"), "P1");
    // No date is given, because the CT entry is scheduled for tomorrow and today's date would
    // exclude it.
    const auto ct = findWorklist(local(worklist->port(), "WLSCP"), {{}, "CT"}, bounded);
    ASSERT_EQ(ct.size(), 1u);
    EXPECT_EQ(ct[0].text("patient id"), "P2");
}

TEST_F(DicomNetwork, storedFileArrivesWithTheSameDataset) {
    const QString image = writeImage(dir.filePath("image.dcm"));
    storeFiles(local(storage->port(), "STORESCP"), {image}, bounded);
    const QStringList stored = QDir(dir.filePath("stored")).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    // The server chooses the file name, so the copy is found by listing the directory, which must
    // hold exactly one file.
    EXPECT_EQ(datasetText(dir.filePath("stored/" + stored[0])), datasetText(image));

    // The worklist server stores nothing; the failure is thrown, not a crash or a hang.
    const std::string error =
        errorOf([&] { storeFiles(local(worklist->port(), "WLSCP"), {image}, bounded); });
    EXPECT_NE(error, "no error");
    // rfind with position 0 tests for a prefix; what follows in the message is the toolkit's own
    // wording. No peer is at fault here, the file cannot be opened.
    EXPECT_EQ(errorOf([&] {
                  storeFiles(local(storage->port(), "STORESCP"), {"/nonexistent"});
              }).rfind("Cannot read /nonexistent", 0),
              0u);
}

TEST_F(DicomNetwork, downloadDeliversPerServerAndSucceedsOnlyWhenAllAnswer) {
    test::DicomSources sources;
    auto server = test::server(5, 7, "worklist");
    server.ip_address = "127.0.0.1";
    server.port = QString::number(worklist->port());
    server.application_entity = "WLSCP";
    // Same server under another ID, but with a port that peerOf refuses, so it fails without
    // waiting for a timeout.
    auto broken = server;
    broken.id = 6;
    broken.port = "0";
    sources.cloud.set(test::servers({server, broken}));
    Network network(sources.cloud, nullptr, {QStringLiteral("TESTSCU"), bounded});
    QSignalSpy delivered(&network, &Network::worklistItemsDownloaded);
    QSignalSpy querying(&network, &Network::queryingChanged);
    QSignalSpy succeeded(&network, &Network::downloadSucceeded);

    network.downloadWorklists(7, false, true);
    // The signal comes once with true and once with false, so two of them mean that the round is
    // over. Only then does the absence of a success signal prove anything.
    ASSERT_TRUE(test::processUntil([&] { return querying.count() == 2; }));
    EXPECT_EQ(querying[0][0], true);
    EXPECT_EQ(querying[1][0], false);
    ASSERT_EQ(delivered.count(), 1); // the broken server delivers nothing
    EXPECT_EQ(delivered[0][0], 5);
    const auto items = delivered[0][2].value<exam::FieldInfoListPtr>();
    ASSERT_EQ(items->size(), 1u); // "US" only
    EXPECT_EQ(items->at(0).text("patient id"), "P1");
    EXPECT_EQ(succeeded.count(), 0);

    sources.cloud.set(test::servers({server}));
    network.downloadWorklists(7, false, false);
    // The spies keep counting across rounds: signals three and four belong to this one, and its
    // delivery is at index 1.
    ASSERT_TRUE(test::processUntil([&] { return querying.count() == 4; }));
    ASSERT_EQ(succeeded.count(), 1);
    // The success signal repeats the arguments of the request.
    EXPECT_EQ(succeeded[0], (QList<QVariant>{7, false, false}));
    EXPECT_EQ(delivered[1][2].value<exam::FieldInfoListPtr>()->size(), 2u);

    QSignalSpy echoed(&network, &Network::echoFinished);
    network.echoRequest(server);
    network.echoRequest(broken);
    ASSERT_TRUE(test::processUntil([&] { return echoed.count() == 2; }));
    // Results come in the order of the requests. The bad port is reported as a failed echo, not
    // thrown at the caller.
    EXPECT_EQ(echoed[0][1], true);
    EXPECT_EQ(echoed[1][1], false);

    boost::optional<QString> storeError;
    // A separate flag is needed because an empty `storeError` would mean both success and no
    // answer yet. The send goes to the worklist server, which takes no images, so an error is due.
    bool stored = false;
    network.store(server, {writeImage(dir.filePath("x.dcm"))}, [&](boost::optional<QString> e) {
        storeError = e;
        stored = true;
    });
    ASSERT_TRUE(test::processUntil([&] { return stored; }));
    EXPECT_TRUE(storeError);
}

// The whole road: the machine asks, the network queries, the worklist fills, the machine
// rests until its refresh; echo requests of the server list come back as states.
TEST_F(DicomNetwork, modelsWiredToTheNetwork) {
    test::DicomSources sources;
    auto server = test::server(5, 7, "worklist");
    server.ip_address = "127.0.0.1";
    server.port = QString::number(worklist->port());
    server.application_entity = "WLSCP";
    sources.cloud.set(test::servers({server}));
    // The servers, the current institution and the user's list of institutions all name 7; the
    // models and the machine depend on that agreement.
    sources.institution.set(7);
    sources.user.set(test::userOf({7}));
    Network network(sources.cloud, nullptr, {QStringLiteral("TESTSCU"), bounded});
    model::DicomServers servers(sources.user, sources.cloud);
    // Hides the fixture's server of the same name from here on; its port had to be read above.
    model::DicomWorklist worklist;
    EnsureWorklists machine(sources.cloud, sources.institution, nullptr, {600000, 600000});
    connectNetwork(network, servers, worklist, machine);

    // Waits for both conditions, since the rows may be in place before the machine has noticed the
    // end of the download.
    ASSERT_TRUE(test::processUntil(
        [&] { return worklist.rowCount() == 2 && !machine.isDownloading().get(); }));
    servers.echoAll();
    // Must hold as soon as echoAll returns, before the event loop runs; otherwise the wait below
    // could end at once without an answer.
    EXPECT_TRUE(servers.isEchoing());
    ASSERT_TRUE(test::processUntil([&] { return !servers.isEchoing(); }));
    EXPECT_EQ(servers.index(0).data(int(model::DicomServersRoles::serverStatus)),
              int(cecho::StatusQt::Success));
}

// A storage server behind a slow uplink, the worklist server and the storage server dialled
// directly. The relay crawls at a few kilobytes per second, so that a send of an image
// lasts seconds; it is paused while the tests look, so that the send cannot end meanwhile.
class DicomNetworkSlowLink : public DicomNetwork {
protected:
    static constexpr std::size_t rate = 32 * 1024;
    static constexpr Uint16 side = 224; // 49 KiB of pixels: a second and a half at the rate

    void SetUp() override {
        DicomNetwork::SetUp();
        // A skip or a failed assertion in the base SetUp returns only from that function. Without
        // this check the code below would go on with peers that may not exist.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // One process per association: the server answers an echo while it receives a send.
        storage = std::make_unique<test::ToolPeer>(
            "storescp", QStringList{"--fork", "--aetitle", "STORESCP", "--output-directory",
                                    dir.filePath("stored")});
        ASSERT_TRUE(storage->started());
        relay = std::make_unique<test::SlowRelay>("127.0.0.1", storage->port(),
                                                  test::SlowRelay::Options{rate, 0});
        // `slow` and `direct` reach the same storage server, once through the relay and once
        // straight, so images sent by either way land in the same directory.
        slow = at(1, relay->port(), "STORESCP", "storage");
        direct = at(2, storage->port(), "STORESCP", "storage");
        list = at(3, worklist->port(), "WLSCP", "worklist");
        sources.cloud.set(test::servers({slow, direct, list}));
    }

    static cloud::DicomServer at(std::int32_t id, std::uint16_t port, const char* title,
                                 const char* type) {
        auto server = test::server(id, 7, type);
        server.ip_address = QStringLiteral("127.0.0.1");
        server.port = QString::number(port);
        server.application_entity = QString::fromLatin1(title);
        return server;
    }

    /// Waits until the send has moved some of its data set, then holds the link.
    bool pauseWhileMoving(std::uint64_t total) {
        // 8 KiB takes about a quarter of a second at this rate and leaves some 41 of the 49 KiB of
        // pixels to go, so there is time to hold the link before the send ends.
        const bool moving = test::processUntil([&] { return relay->upBytes() > 8 * 1024; });
        // Pauses even when the wait ran out, so callers resume the relay in either case. `total`
        // is the amount the whole send would move; reaching it means that the hold came too late.
        relay->pause();
        return moving && relay->upBytes() < total;
    }

    QStringList stored() const {
        return QDir(dir.filePath("stored")).entryList(QDir::Files, QDir::Name);
    }

    test::DicomSources sources;
    std::unique_ptr<test::SlowRelay> relay;
    cloud::DicomServer slow, direct, list;
};

TEST_F(DicomNetworkSlowLink, echoAndWorklistAnswerWhileASendCrawls) {
    const QString image = writeImage(dir.filePath("image.dcm"), side);
    const auto total = static_cast<std::uint64_t>(QFileInfo(image).size());
    Network network(sources.cloud, nullptr, {QStringLiteral("TESTSCU"), bounded, bounded});
    QSignalSpy echoed(&network, &Network::echoFinished);
    QSignalSpy delivered(&network, &Network::worklistItemsDownloaded);
    QSignalSpy querying(&network, &Network::queryingChanged);
    // The outer optional tells whether the callback has run, the inner one carries its error. So
    // bool(sent) means ended, and an empty *sent means success.
    boost::optional<boost::optional<QString>> sent;
    network.store(slow, {image}, [&](boost::optional<QString> error) { sent = error; });

    const bool held = pauseWhileMoving(total);
    network.echoRequest(direct);
    network.downloadWorklists(7, false, false);
    // The link is held during this wait, so answers can arrive only if the send does not block the
    // other work.
    const bool answered =
        test::processUntil([&] { return echoed.count() == 1 && querying.count() == 2; });
    // The state is captured first and judged after the resume. An assertion that returned earlier
    // would tear the network down with the link still held.
    const std::uint64_t crossed = relay->upBytes();
    const bool sentMeanwhile = bool(sent);
    relay->resume();

    ASSERT_TRUE(held);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(sentMeanwhile);
    // Fewer bytes than the file's size have crossed, so the send was still under way when the
    // answers came.
    EXPECT_LT(crossed, total);
    EXPECT_EQ(echoed[0][1], true);
    ASSERT_EQ(delivered.count(), 1);
    EXPECT_EQ(delivered[0][2].value<exam::FieldInfoListPtr>()->size(), 2u);

    ASSERT_TRUE(test::processUntil([&] { return bool(sent); }));
    EXPECT_FALSE(*sent) << sent->value_or(QString()).toStdString();
    // After the resume the same send must finish, with its data unharmed by the pause.
    EXPECT_GE(relay->upBytes(), total);
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(datasetText(dir.filePath("stored/" + stored()[0])), datasetText(image));
}

TEST_F(DicomNetworkSlowLink, sendsRunOneAtATimeInTheOrderAsked) {
    const QStringList images{writeImage(dir.filePath("first.dcm"), side),
                             writeImage(dir.filePath("second.dcm"), side)};
    Network network(sources.cloud, nullptr, {QStringLiteral("TESTSCU"), bounded, bounded});
    QSignalSpy echoed(&network, &Network::echoFinished);
    std::vector<std::string> sent; // "<send> <error or ok>", as they end
    for (int i = 0; i < images.size(); ++i) {
        // The index is captured by value, because the callback runs after the loop has moved on.
        network.store(slow, {images[i]}, [&, i](boost::optional<QString> error) {
            sent.push_back(std::to_string(i) + " " + error.value_or("ok").toStdString());
        });
    }

    // The limit is twice the size of one image, as bytes are counted over all connections and two
    // images are queued.
    const bool held = pauseWhileMoving(2 * static_cast<std::uint64_t>(QFileInfo(images[0]).size()));
    // A round on the other worker: a second send running beside the first has dialled by
    // the time it ends.
    network.echoRequest(direct);
    const bool answered = test::processUntil([&] { return echoed.count() == 1; });
    const std::size_t dialled = relay->connections();
    relay->resume();

    ASSERT_TRUE(held);
    ASSERT_TRUE(answered);
    // One connection at the relay while two sends are pending: the second has not dialled. Once
    // the first ends it opens its own, which makes two in the end.
    EXPECT_EQ(dialled, 1u);
    ASSERT_TRUE(test::processUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent, (std::vector<std::string>{"0 ok", "1 ok"}));
    EXPECT_EQ(relay->connections(), 2u);
    EXPECT_EQ(stored().size(), 2);
}

// Closing ends the send that the held link keeps from moving on one worker and the echo
// of a mute listener on the other, then joins both, and gives neither result back.
TEST_F(DicomNetworkSlowLink, closingEndsTheWorkOfBothWorkersThenJoinsThem) {
    const QString image = writeImage(dir.filePath("image.dcm"), side);
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    bool called = false;
    bool closedWhileHeld = false;
    bool held = false;
    {
        // Limits beyond the watch's: only an abort ends either call while it holds.
        auto network = std::make_unique<Network>(
            sources.cloud, nullptr,
            NetworkOptions{QStringLiteral("TESTSCU"), Timeout(40), Timeout(300)});
        // Both callbacks set the same flag, since neither the echo nor the send may report after
        // the close.
        QObject::connect(network.get(), &Network::echoFinished, [&] { called = true; });
        network->store(slow, {image}, [&](boost::optional<QString>) { called = true; });
        network->echoRequest(at(4, mute.serverPort(), "MUTE", "storage"));
        // The event loop that ran during the wait may already have accepted the echo's connection,
        // and waiting for a new one would then run out. So the pending ones are checked first.
        held = pauseWhileMoving(static_cast<std::uint64_t>(QFileInfo(image).size())) &&
               (mute.hasPendingConnections() || mute.waitForNewConnection(30000));
        test::RelayWatch watch(*relay);
        // Destroys the network while the link is held. The watch is created just before and asked
        // just after, so it covers the whole of the close.
        network.reset();
        closedWhileHeld = watch.endedWhileHeld();
    }
    ASSERT_TRUE(held);
    EXPECT_TRUE(closedWhileHeld);
    // The aborted send was not tried again through the relay.
    EXPECT_EQ(relay->connections(), 1u);
    // The echo aborted its association, with an A-ABORT after its request, and hung up
    // before the close returned.
    QTcpSocket* const peer = mute.nextPendingConnection();
    ASSERT_TRUE(peer);
    std::string heard = peer->readAll().toStdString(); // what Qt has read already
    char buffer[4096];
    ssize_t got = 0;
    // Reads past Qt's buffer straight from the socket without blocking. A result of 0 means that
    // the peer closed its end, while -1 would mean an open connection with nothing to read.
    while ((got = ::recv(int(peer->socketDescriptor()), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        heard.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(got, 0) << "the echo's connection is still open";
    ASSERT_GE(heard.size(), 10u);
    EXPECT_EQ(heard[0], '\x01'); // A-ASSOCIATE-RQ
    // An A-ABORT is 10 bytes long: type 7, a reserved byte, a four-byte length of 4, then four
    // bytes that are not compared here. The explicit length of 6 keeps the zeros from ending the
    // string.
    EXPECT_EQ(heard.substr(heard.size() - 10, 6), std::string("\x07\0\0\0\0\x04", 6));
    // Results already queued for this thread would be delivered now, so the flag is checked only
    // afterwards.
    test::drainEvents();
    EXPECT_FALSE(called);
}

// A cancelled send ends at once: one waiting is dropped undialled, one under way has its
// association aborted while the held link keeps it from moving, and neither reports. The
// send asked after them goes on meanwhile.
TEST_F(DicomNetworkSlowLink, aCancelledSendEndsAtOnceAndTheNextGoesOn) {
    const QStringList images{writeImage(dir.filePath("first.dcm"), side),
                             writeImage(dir.filePath("second.dcm"), side),
                             writeImage(dir.filePath("third.dcm"), side)};
    const auto each = static_cast<std::uint64_t>(QFileInfo(images[0]).size());
    Network network(sources.cloud, nullptr,
                    {QStringLiteral("TESTSCU"), Timeout(300), Timeout(300)});
    std::vector<std::string> ended; // "<send> <error or ok>", as they end
    const auto report = [&](const char* name) {
        return [&ended, name](boost::optional<QString> error) {
            ended.push_back(std::string(name) + " " + error.value_or("ok").toStdString());
        };
    };
    // The first send takes two images and occupies the relay, the second waits for it. The third
    // goes to the direct server, so it neither needs the held link nor counts among the relay's
    // connections.
    const Network::SendID running = network.store(slow, images.mid(0, 2), report("running"));
    const Network::SendID waiting = network.store(slow, images.mid(2), report("waiting"));
    network.store(direct, images.mid(2), report("next"));

    const bool held = pauseWhileMoving(2 * each);
    // The waiting send is cancelled first. The other way round, ending the running one could let
    // it start and dial.
    network.cancelStore(waiting);
    network.cancelStore(running);
    const bool nextEnded = test::processUntil([&] { return !ended.empty(); }, 30000);
    const std::size_t dialled = relay->connections();
    relay->resume();

    ASSERT_TRUE(held);
    EXPECT_NE(running, waiting);
    ASSERT_TRUE(nextEnded);
    // One entry proves two things: the third send went through while the link was held, and the
    // cancelled ones reported nothing.
    EXPECT_EQ(ended, std::vector<std::string>{"next ok"});
    EXPECT_EQ(dialled, 1u);
    // Cancelling again, or a send that ended, changes nothing.
    network.cancelStore(running);
    // 0 is what store returns when it takes no send, as the closed network below shows, so it
    // names none here.
    network.cancelStore(0);
    QSignalSpy echoed(&network, &Network::echoFinished);
    // A full round through the network gives a late report from a cancelled send the time to show
    // up before the list is checked again.
    network.echoRequest(direct);
    ASSERT_TRUE(test::processUntil([&] { return echoed.count() == 1; }));
    EXPECT_EQ(ended, std::vector<std::string>{"next ok"});
    EXPECT_EQ(relay->connections(), 1u);

    // Nothing is asked of a closed network.
    network.close();
    // A refused send returns 0 and its callback is not called, so the caller has to look at the
    // ID.
    EXPECT_EQ(network.store(direct, images, report("closed")), 0u);
    network.echoRequest(direct);
    test::drainEvents();
    EXPECT_EQ(ended, std::vector<std::string>{"next ok"});
    EXPECT_EQ(echoed.count(), 1);
}

TEST(WorklistAnswer, textsInTheAnswersCharacterSetAreReadAsThat) {
    QTemporaryDir dir;
    const QString path = dir.filePath("latin1.dcm");
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    data->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    // Raw Latin-1 bytes: FC, F6 and E9 are the accented letters expected below. A hex escape runs
    // on over following hex digits, so the next letter must not be one, as "l" and "r" are not.
    data->putAndInsertString(DCM_PatientName, "M\xFCller^J\xF6rg");
    data->putAndInsertString(DCM_PatientID, "P\xE9");
    ASSERT_TRUE(file.saveFile(path.toStdString().c_str(), EXS_LittleEndianExplicit).good());
    const exam::FieldInfo fields = worklistFieldsOfFile(path);
    EXPECT_EQ(fields.text("last name"), QString::fromUtf8("M\u00fcller"));
    EXPECT_EQ(fields.text("first name"), QString::fromUtf8("J\u00f6rg"));
    EXPECT_EQ(fields.text("patient id"), QString::fromUtf8("P\u00e9"));
    // The name of the original set survives, although the texts themselves have been converted to
    // UTF-8.
    EXPECT_EQ(fields.text("specific character set"), "ISO_IR 100");
}

// The gender field holds the words of its choices; a code left as it came would be lost
// on the way to the DICOM file.
TEST(WorklistAnswer, patientSexBecomesTheGenderWord) {
    // A null word means that the field must be absent. Lower case and padding are accepted, while
    // an unlisted code, an empty value or a whole word is not.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"M", "male"},     {"F", "female"}, {"O", "other"}, {"f", "female"},
        {" F ", "female"}, {"U", nullptr},  {"", nullptr},  {"FEMALE", nullptr}};
    for (const auto& [code, word] : cases) {
        SCOPED_TRACE(code);
        // A dataset is itself an item, so the mapping can be tested without writing a file.
        DcmDataset item;
        item.putAndInsertString(DCM_PatientID, "P1");
        item.putAndInsertString(DCM_PatientSex, code);
        const exam::FieldInfo fields = worklistFields(item);
        if (word) {
            EXPECT_EQ(fields.text("gender"), word);
        } else {
            // The key itself must be missing; an empty text stored under it would fail.
            EXPECT_EQ(fields.texts.count("gender"), 0u);
        }
    }
}

TEST(DicomPeer, badAddressesFailBeforeDialling) {
    auto server = test::server(3, 1);
    // Each case changes one property of a good server, so the error can come from that property
    // only. The values 65536 and 17 letters lie just past the limits checked below. The accented
    // title has 14 letters but 17 bytes in UTF-8, so counting letters alone would let it pass. The
    // backslash separates values in DICOM and cannot be part of a title.
    const std::vector<std::pair<std::function<void(cloud::DicomServer&)>, std::string>> cases = {
        {[](auto& s) { s.port = "0"; }, "Invalid port '0' of DICOM server 3"},
        {[](auto& s) { s.port = "65536"; }, "Invalid port '65536' of DICOM server 3"},
        {[](auto& s) { s.port = "abc"; }, "Invalid port 'abc' of DICOM server 3"},
        {[](auto& s) { s.application_entity = "ABCDEFGHIJKLMNOPQ"; },
         "Invalid AE title 'ABCDEFGHIJKLMNOPQ' of DICOM server 3"},
        {[](auto& s) { s.application_entity_scu = QString(17, 'X'); },
         "Invalid AE title 'XXXXXXXXXXXXXXXXX' of DICOM server 3"},
        {[](auto& s) { s.application_entity = QString::fromUtf8("\u00c4RZTE\u00c4RZTE\u00c4RZT"); },
         "Invalid AE title '\u00c4RZTE\u00c4RZTE\u00c4RZT' of DICOM server 3"},
        {[](auto& s) { s.application_entity = "A\\B"; },
         "Invalid AE title 'A\\B' of DICOM server 3"},
    };
    for (const auto& [change, error] : cases) {
        // Works on a copy, so that the changes do not add up from case to case.
        auto bad = server;
        change(bad);
        EXPECT_EQ(errorOf([&] { peerOf(bad, "ME"); }), error);
    }
    // The largest values that are still accepted: port 65535 and a title of 16 characters.
    server.port = "65535";
    server.application_entity = QString(16, 'A');
    EXPECT_EQ(peerOf(server, "ME").port, 65535);
    // The server names no calling title of its own here, so the one passed as second argument is
    // used.
    EXPECT_EQ(peerOf(server, "ME").callingTitle, "ME");
}

} // namespace
} // namespace qov::dicom
