// Worklist answers that a peer may send but no tool peer does: an item without the
// scheduled step, values in a VR other than the dictionary's, and texts in ISO 2022 with
// escape sequences. Each is read over a real association from a scripted peer.

#include "DicomPeers.h"
#include "gui/dicom/Scu.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrlo.h>
#include <dcmtk/dcmdata/dcvrus.h>
#include <dcmtk/dcmnet/scp.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qov::dicom {
namespace {

/// A worklist peer that answers every query with the given items, then success.
class ScriptedPeer : public DcmSCP {
public:
    explicit ScriptedPeer(std::vector<std::shared_ptr<DcmDataset>> items)
        : port_(test::freePort()), items_(std::move(items)) {
        setPort(port_);
        setAETitle("SCRIPTED");
        OFList<OFString> syntaxes;
        syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
        syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
        addPresentationContext(UID_FINDModalityWorklistInformationModel, syntaxes);
        setConnectionBlockingMode(DUL_NOBLOCK);
        setConnectionTimeout(1);
        listening_ = openListenPort().good();
        if (listening_) {
            accepting_ = std::thread([this] { acceptAssociations(); });
        }
    }
    ~ScriptedPeer() override {
        stop_ = true;
        if (accepting_.joinable()) {
            accepting_.join();
        }
    }

    bool listening() const { return listening_; }
    Peer peer() const {
        return {QStringLiteral("127.0.0.1"), port_, QStringLiteral("SCRIPTED"),
                QStringLiteral("TESTSCU")};
    }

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
        for (const auto& item : items_) {
            if (condition.bad()) {
                return condition;
            }
            condition = sendFINDResponse(info.presentationContextID, request.MessageID,
                                         request.AffectedSOPClassUID, item.get(), STATUS_Pending);
        }
        if (condition.bad()) {
            return condition;
        }
        return sendFINDResponse(info.presentationContextID, request.MessageID,
                                request.AffectedSOPClassUID, nullptr, STATUS_Success);
    }
    OFBool stopAfterConnectionTimeout() override { return stop_; }
    OFBool stopAfterCurrentAssociation() override { return stop_; }

private:
    std::uint16_t port_;
    std::vector<std::shared_ptr<DcmDataset>> items_;
    std::atomic<bool> stop_{false};
    bool listening_ = false;
    std::thread accepting_;
};

struct Row {
    const char* name;
    std::function<void(DcmDataset&)> fill;
    std::map<std::string, QString> texts; ///< expected texts, all others absent
    bool stepDate = false;                ///< the step's start date is read
    /// Texts that are read right or not at all: a toolkit without a converter for the
    /// item's character set leaves them out.
    std::map<std::string, QString> rightOrAbsent = {};
};

// The standard's example of a Japanese name in ISO 2022 IR 87: romaji, kanji, hiragana.
const char* const japaneseName = "Yamada^Tarou=\033$B;3ED\033(B^\033$BB@O:\033(B="
                                 "\033$B$d$^$@\033(B^\033$B$?$m$&\033(B";

TEST(WorklistAnswers, damagedAndEscapedItemsReadWhatTheyHold) {
    const std::vector<Row> rows{
        {"an item without the scheduled step",
         [](DcmDataset& item) {
             item.putAndInsertString(DCM_PatientName, "Roe^Richard");
             item.putAndInsertString(DCM_PatientID, "P2");
         },
         {{"last name", "Roe"}, {"first name", "Richard"}, {"patient id", "P2"}}},
        {"values in VRs the dictionary does not give them",
         [](DcmDataset& item) {
             item.putAndInsertString(DCM_PatientID, "P3");
             auto* birth = new DcmUnsignedShort(DcmTag(DCM_PatientBirthDate, EVR_US));
             birth->putUint16(1980);
             item.insert(birth);
             auto* step = new DcmLongString(DcmTag(DCM_ScheduledProcedureStepSequence, EVR_LO));
             step->putString("US");
             item.insert(step);
         },
         {{"patient id", "P3"}}},
        {"texts in ISO 2022 with escape sequences",
         [](DcmDataset& item) {
             item.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
             item.putAndInsertString(DCM_PatientName, japaneseName);
             item.putAndInsertString(DCM_RequestedProcedureDescription, "\033$B;3ED\033(B CT");
             DcmItem* step = nullptr;
             item.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step);
             step->putAndInsertString(DCM_ScheduledProcedureStepStartDate, "20260301");
         },
         // Plain ASCII texts, the alphabetic name among them, read the same in any set.
         {{"last name", "Yamada"},
          {"first name", "Tarou"},
          {"specific character set", "\\ISO 2022 IR 87"}},
         true,
         {{"requested procedure description", QString::fromUtf8("\xe5\xb1\xb1\xe7\x94\xb0 CT")}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = std::make_shared<DcmDataset>();
        row.fill(*item);
        ScriptedPeer peer({item});
        ASSERT_TRUE(peer.listening());
        const std::vector<exam::FieldInfo> answer = findWorklist(peer.peer(), {}, Timeout(5));
        ASSERT_EQ(answer.size(), 1u);
        std::map<std::string, QString> texts = answer[0].texts;
        for (const auto& [key, text] : row.rightOrAbsent) {
            const auto found = texts.find(key);
            if (found != texts.end()) {
                EXPECT_EQ(found->second, text) << key;
                texts.erase(found);
            }
        }
        EXPECT_EQ(texts, row.texts);
        EXPECT_TRUE(answer[0].dates.empty());
        EXPECT_EQ(answer[0].dateTimes.size(), row.stepDate ? 1u : 0u);
    }
}

} // namespace
} // namespace qov::dicom
