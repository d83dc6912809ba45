#pragma once

// A storage peer inside the test's process, listening on a free port and dialled at
// 127.0.0.1: it takes each image, keeps its instance UID, and answers with the status it is
// given, after the delay it is given (a PACS that stores the whole object before it answers).

#include "gui/dicom/tests/DicomPeers.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scp.h>
#include <dcmtk/oflog/oflog.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::test {

class AnsweringPeer {
public:
    explicit AnsweringPeer(std::uint16_t status = STATUS_Success,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : port_(freePort()), scp_(*this) {
        OFLog::configure(OFLogger::OFF_LOG_LEVEL);
        status_ = status;
        delay_ = delay;
        scp_.setAETitle("STORESCP");
        scp_.setPort(port_);
        scp_.setHostLookupEnabled(OFFalse);
        // Wakes up every second to see whether the peer is going.
        scp_.setConnectionBlockingMode(DUL_NOBLOCK);
        scp_.setConnectionTimeout(1);
        OFList<OFString> syntaxes;
        syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
        syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
        for (const char* sopClass :
             {UID_UltrasoundImageStorage, UID_UltrasoundMultiframeImageStorage}) {
            scp_.addPresentationContext(sopClass, syntaxes);
        }
        // Listening before the constructor returns: a send may dial at once.
        started_ = port_ != 0 && scp_.openListenPort().good();
        if (started_) {
            thread_ = std::thread([this] { scp_.acceptAssociations(); });
        }
    }
    ~AnsweringPeer() {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    AnsweringPeer(const AnsweringPeer&) = delete;
    AnsweringPeer& operator=(const AnsweringPeer&) = delete;

    bool started() const { return started_; }
    std::uint16_t port() const { return port_; }
    void answer(std::uint16_t status) { status_ = status; }

    /// The instance UIDs received, in order.
    std::vector<std::string> received() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    class Scp : public DcmSCP {
    public:
        explicit Scp(AnsweringPeer& peer) : peer_(peer) {}

    protected:
        OFCondition handleIncomingCommand(T_DIMSE_Message* message,
                                          const DcmPresentationContextInfo& info) override {
            if (message->CommandField != DIMSE_C_STORE_RQ) {
                return DcmSCP::handleIncomingCommand(message, info);
            }
            T_DIMSE_C_StoreRQ& request = message->msg.CStoreRQ;
            DcmDataset* data = nullptr;
            const OFCondition received =
                receiveSTORERequest(request, info.presentationContextID, data);
            const std::unique_ptr<DcmDataset> owned(data);
            if (received.bad()) {
                return received;
            }
            {
                const std::lock_guard<std::mutex> lock(peer_.mutex_);
                peer_.received_.push_back(request.AffectedSOPInstanceUID);
            }
            std::this_thread::sleep_for(peer_.delay_.load());
            return sendSTOREResponse(info.presentationContextID, request, peer_.status_.load());
        }
        OFBool stopAfterConnectionTimeout() override { return peer_.stopping_.load(); }
        OFBool stopAfterCurrentAssociation() override { return peer_.stopping_.load(); }

    private:
        AnsweringPeer& peer_;
    };

    std::uint16_t port_;
    std::atomic<std::uint16_t> status_{STATUS_Success};
    std::atomic<std::chrono::milliseconds> delay_{std::chrono::milliseconds(0)};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    Scp scp_;
    bool started_ = false;
    std::thread thread_;
};

} // namespace qov::test
