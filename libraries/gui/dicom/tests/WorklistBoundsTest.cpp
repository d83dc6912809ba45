// A worklist query is bounded whatever the peer does: it keeps at most a fixed number of
// items, and it ends by its deadline when the peer never sends a final status.

#include "DicomPeers.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/LogRecords.h"
#include "gui/dicom/Scu.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scp.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace qov::dicom {
namespace {

using test::errorOf;

Peer local(std::uint16_t port, const char* called) {
    return {QStringLiteral("127.0.0.1"), port, QString::fromLatin1(called),
            QStringLiteral("TESTSCU")};
}

/// A worklist peer that answers a query with one pending item after another, paced, and no
/// final status. It gives up after `giveUp`, which only bounds a test that hangs.
class EndlessPeer : public DcmSCP {
public:
    EndlessPeer(std::chrono::milliseconds pace, std::chrono::seconds giveUp)
        : port_(test::freePort()), pace_(pace), giveUp_(giveUp) {
        setPort(port_);
        setAETitle("ENDLESS");
        OFList<OFString> syntaxes;
        syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
        syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
        addPresentationContext(UID_FINDModalityWorklistInformationModel, syntaxes);
        // Without blocking, the listen loop looks at the stop flag every second.
        setConnectionBlockingMode(DUL_NOBLOCK);
        setConnectionTimeout(1);
        // Listening before the constructor returns: no query can come too early.
        listening_ = openListenPort().good();
        if (listening_) {
            accepting_ = std::thread([this] { acceptAssociations(); });
        }
    }
    ~EndlessPeer() override {
        stop_ = true;
        if (accepting_.joinable()) {
            accepting_.join();
        }
    }

    bool listening() const { return listening_; }
    std::uint16_t port() const { return port_; }

protected:
    OFCondition handleIncomingCommand(T_DIMSE_Message* message,
                                      const DcmPresentationContextInfo& info) override {
        if (message->CommandField != DIMSE_C_FIND_RQ) {
            return DcmSCP::handleIncomingCommand(message, info);
        }
        T_DIMSE_C_FindRQ& request = message->msg.CFindRQ;
        DcmDataset* keys = nullptr;
        OFCondition condition = receiveFINDRequest(request, info.presentationContextID, keys);
        delete keys;
        if (condition.bad()) {
            return condition;
        }
        DcmDataset item;
        item.putAndInsertString(DCM_PatientID, "P1");
        const auto end = std::chrono::steady_clock::now() + giveUp_;
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            condition = sendFINDResponse(info.presentationContextID, request.MessageID,
                                         request.AffectedSOPClassUID, &item, STATUS_Pending);
            if (condition.bad()) {
                return condition; // the querier went away
            }
            std::this_thread::sleep_for(pace_);
        }
        return EC_Normal;
    }
    OFBool stopAfterConnectionTimeout() override { return stop_; }
    OFBool stopAfterCurrentAssociation() override { return stop_; }

private:
    std::uint16_t port_;
    std::chrono::milliseconds pace_;
    std::chrono::seconds giveUp_;
    std::atomic<bool> stop_{false};
    bool listening_ = false;
    std::thread accepting_;
};

TEST(WorklistBounds, aPeerThatNeverEndsItsAnswerCannotHoldTheQuery) {
    // Each item comes well within the one-second message time-out, so only the deadline of
    // ten time-outs can end the query.
    EndlessPeer peer(std::chrono::milliseconds(50), std::chrono::seconds(40));
    ASSERT_TRUE(peer.listening());
    EXPECT_EQ(errorOf([&] { findWorklist(local(peer.port(), "ENDLESS"), {}, Timeout(1)); }),
              "Worklist query exceeded its deadline of 10 s");
}

void writeItem(const QString& path, int number) {
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    const std::string id = "P" + std::to_string(number);
    data->putAndInsertString(DCM_PatientName, "Doe^Jane");
    data->putAndInsertString(DCM_PatientID, id.c_str());
    DcmItem* step = nullptr;
    data->findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step);
    step->putAndInsertString(DCM_Modality, "US");
    step->putAndInsertString(DCM_ScheduledStationAETitle, "TESTSCU");
    step->putAndInsertString(DCM_ScheduledProcedureStepStartDate, "20260301");
    ASSERT_TRUE(file.saveFile(path.toStdString().c_str(), EXS_LittleEndianExplicit,
                              EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0, 0, EWM_dataset)
                    .good());
}

TEST(WorklistBounds, itemsBeyondTheBoundAreDroppedAndTheAnswerMarkedIncomplete) {
    if (!test::haveTool("wlmscpfs")) {
        QOV_SKIP_UNLESS_REQUIRED("the dcmtk tools are not installed");
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    root.mkpath("WLSCP");
    QFile lock(root.filePath("WLSCP/lockfile"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    for (int i = 0; i <= static_cast<int>(maxWorklistItems); ++i) {
        writeItem(root.filePath(QStringLiteral("WLSCP/%1.wl").arg(i)), i);
    }
    test::ToolPeer worklist("wlmscpfs", QStringList{"-dfr", "-dfp", dir.path()});
    ASSERT_TRUE(worklist.started());

    test::LogRecords warnings(log::Level::warn);
    const Peer peer = local(worklist.port(), "WLSCP");
    EXPECT_EQ(findWorklist(peer, {}, Timeout(10)).size(), maxWorklistItems);
    const WorklistAnswer answer = queryWorklist(peer, {}, Timeout(10));
    EXPECT_EQ(answer.items.size(), maxWorklistItems);
    EXPECT_FALSE(answer.complete);
    const std::string warning = "Worklist query of 127.0.0.1:" + std::to_string(worklist.port()) +
                                " has more than 1000 items; the rest are dropped";
    EXPECT_EQ(warnings.texts(), (std::vector<std::string>{warning, warning}));

    // At the bound nothing is dropped.
    QFile::remove(root.filePath("WLSCP/0.wl"));
    const WorklistAnswer whole = queryWorklist(peer, {}, Timeout(10));
    EXPECT_EQ(whole.items.size(), maxWorklistItems);
    EXPECT_TRUE(whole.complete);
}

} // namespace
} // namespace qov::dicom
