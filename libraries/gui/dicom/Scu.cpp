/*
 * Carries out echo, worklist query and storage on DCMTK in one pattern: build an Association,
 * offer presentation contexts, open it, then send requests. Offers must come before the opening,
 * since that is when the peer accepts or refuses them. The Association passes its socket through
 * an Abort, by which another thread can end the call, and its destructor chooses between a release
 * and an abort. Bad toolkit conditions become exceptions, which the query and the storage let out
 * and the echo turns into false.
 */
#include "gui/dicom/Scu.h"

#include "core/log/Log.h"
#include "gui/dicom/Abort.h"
#include "gui/dicom/WorklistFields.h"
#include "gui/dicommodels/AeTitle.h"

#include <algorithm>
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>

namespace qov::dicom {

namespace {

void quietToolkit() {
    // The toolkit's own log goes to the console; our failures are thrown and logged by us.
    static std::once_flag once;
    // Both workers come here with each association, so the configuration is done once, and the
    // second to arrive waits until it is complete.
    std::call_once(once, [] { OFLog::configure(OFLogger::OFF_LOG_LEVEL); });
}

[[noreturn]] void fail(const std::string& what, const OFCondition& condition) {
    throw std::runtime_error(what + ": " + condition.text());
}

// For use outside an association, or after goOn has ruled out an abort. Inside Association the
// member of the same name hides this one.
void check(const std::string& what, const OFCondition& condition) {
    if (condition.bad()) {
        fail(what, condition);
    }
}

OFList<OFString> defaultSyntaxes() {
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    return syntaxes;
}

/// The toolkit's SCU, whose C-FIND responses are handed one by one to `onFind` instead of
/// being gathered without bound.
class Scu : public DcmSCU {
public:
    using FindHandler = std::function<void(T_ASC_PresentationContextID, QRResponse&, OFBool&)>;
    // Called within sendFINDRequest, on the calling thread. The handler set by queryWorklist
    // refers to that function's local variables, so it must not be called after they are gone.
    FindHandler onFind;

    /// Connections are made by `layer`, which must outlive the network.
    OFCondition useTransport(DcmTransportLayer& layer) { return useSecureConnection(&layer); }

    OFCondition handleFINDResponse(const T_ASC_PresentationContextID presID, QRResponse* response,
                                   OFBool& waitForNextResponse) override {
        // The base class goes first, because it sets waitForNextResponse; the handler then sees
        // that value and may overrule it to end the query early.
        const OFCondition handled =
            DcmSCU::handleFINDResponse(presID, response, waitForNextResponse);
        if (handled.good() && response && onFind) {
            onFind(presID, *response, waitForNextResponse);
        }
        return handled;
    }
};

/// A C-STORE answered with a warning stored the instance all the same.
bool isWarning(Uint16 status) {
    // The mask keeps the top four bits: 0xB007 gives 0xB000 and is a warning, 0xA700 gives 0xA000
    // and is not. 0x0001 lies outside that range and is compared by itself.
    return status == 0x0001 || (status & 0xF000) == 0xB000;
}

/// A status as DICOM writes it, "0xB000".
std::string statusText(Uint16 status) {
    // Six characters and the terminator need 7 bytes; a 16-bit status has at most four hex digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(status));
    return text;
}

/// A plain TCP connection whose socket and writes go through the call's Abort.
class AbortableConnection : public DcmTCPConnection {
public:
    AbortableConnection(DcmNativeSocketType socket, Abort& abort)
        : DcmTCPConnection(socket), abort_(abort) {
        // From here until the detach, the Abort knows the socket; it must therefore outlive this
        // connection.
        abort_.attach(socket);
    }
    // Closes while abort_ can still be reached, so that the Abort is detached before the base
    // class goes.
    ~AbortableConnection() override { AbortableConnection::closeTransportConnection(); }
    AbortableConnection(const AbortableConnection&) = delete;
    AbortableConnection& operator=(const AbortableConnection&) = delete;

    ssize_t write(void* buf, size_t nbyte) override { return abort_.write(buf, nbyte); }
    void closeTransportConnection() override {
        // Detached before the close: the system may give a closed socket's number to another
        // connection, and a late abort must not reach that one.
        abort_.detach();
        DcmTCPConnection::closeTransportConnection();
    }

private:
    Abort& abort_;
};

/// Makes the connections of one association, plain TCP whatever the toolkit asks.
class AbortableLayer : public DcmTransportLayer {
public:
    explicit AbortableLayer(Abort& abort) : abort_(abort) {}
    DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool) override {
        // The toolkit takes ownership of the connection and deletes it.
        return new AbortableConnection(socket, abort_);
    }

private:
    Abort& abort_;
};

const std::string abortedText = "The association was aborted";

/// An association with the peer, released (or aborted) when it goes. Each message waits
/// `messageTimeout` for its answer. `abort`, when given, ends it from another thread.
class Association {
public:
    Association(const Peer& peer, Timeout timeout, Abort* abort)
        : Association(peer, timeout, timeout, abort) {}
    Association(const Peer& peer, Timeout timeout, Timeout messageTimeout, Abort* abort)
        : abort_(abort ? *abort : own_), layer_(abort_) {
        quietToolkit();
        const auto seconds = static_cast<Uint32>(timeout.count());
        scu_.setAETitle(peer.callingTitle.toStdString().c_str());
        scu_.setPeerHostName(peer.host.toStdString().c_str());
        scu_.setPeerPort(peer.port);
        scu_.setPeerAETitle(peer.calledTitle.toStdString().c_str());
        scu_.setConnectionTimeout(static_cast<Sint32>(seconds));
        scu_.setACSETimeout(seconds);
        // The message timeout below takes effect only in non-blocking mode; in blocking mode the
        // toolkit would wait for an answer without limit.
        scu_.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
        scu_.setDIMSETimeout(static_cast<Uint32>(messageTimeout.count()));
    }
    ~Association() {
        // Nothing to end when the opening failed or was never reached.
        if (!scu_.isConnected()) {
            return;
        }
        // After a failure the peer may be stuck: abort rather than wait for its release.
        if (std::uncaught_exceptions() > uncaught_ || abort_.aborted()) {
            // The count is compared with the one at construction. An exception thrown by the user
            // of the association raises it, say from 0 to 1, while one already under way at
            // construction is in both numbers and does not force an abort.
            scu_.abortAssociation();
        } else {
            scu_.releaseAssociation();
        }
    }
    Association(const Association&) = delete;
    Association& operator=(const Association&) = delete;

    void offer(const char* sopClass, const OFList<OFString>& syntaxes = defaultSyntaxes()) {
        check("Cannot offer a presentation context",
              scu_.addPresentationContext(sopClass, syntaxes));
    }

    void open() {
        {
            // Starting the toolkit's network fills its global state table anew each time:
            // two workers starting at once would write it together.
            static std::mutex starting;
            // Held for the start alone; the dialling happens in negotiateAssociation, so a slow
            // peer does not hold up the other worker.
            const std::lock_guard<std::mutex> lock(starting);
            check("Cannot start the network", scu_.initNetwork());
        }
        check("Cannot use the connection", scu_.useTransport(layer_));
        // An abort that came before there was a socket to shut is noticed here, and the peer is
        // not dialled.
        goOn();
        check("Association failed", scu_.negotiateAssociation());
    }

    /// Throws when aborted.
    void goOn() const {
        if (abort_.aborted()) {
            throw std::runtime_error(abortedText);
        }
    }

    /// Throws for a failure, as the abort when it caused it.
    void check(const std::string& what, const OFCondition& condition) const {
        // An abort shows up in the toolkit as some network failure. goOn throws first in that
        // case, so the caller reads of the abort and not of its side effect.
        if (condition.bad()) {
            goOn();
            fail(what, condition);
        }
    }

    // Valid after open. Context ids are odd numbers from 1, so 0 means that the peer accepted none
    // for this class.
    T_ASC_PresentationContextID contextFor(const char* sopClass) {
        const T_ASC_PresentationContextID id = scu_.findAnyPresentationContextID(sopClass, "");
        if (id == 0) {
            throw std::runtime_error(std::string("The peer accepts no presentation context for ") +
                                     sopClass);
        }
        return id;
    }

    Scu& scu() { return scu_; }

private:
    Abort own_;
    Abort& abort_;
    // Before the toolkit's objects, which use them until they go.
    AbortableLayer layer_;
    Scu scu_;
    // Recorded at construction, for the destructor to compare with.
    int uncaught_ = std::uncaught_exceptions();
};

} // namespace

Peer peerOf(const cloud::DicomServer& server, const QString& defaultCallingTitle) {
    bool ok = false;
    // The port is configured as text: " 104 " gives 104, while "abc", "0" and "70000" are refused.
    // The range check also makes the later cast to 16 bits lossless.
    const int port = server.port.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        throw std::runtime_error("Invalid port '" + server.port.toStdString() +
                                 "' of DICOM server " + std::to_string(server.id));
    }
    Peer peer{server.ip_address.trimmed(), static_cast<std::uint16_t>(port),
              server.application_entity,
              server.application_entity_scu && !server.application_entity_scu->isEmpty()
                  ? *server.application_entity_scu
                  : defaultCallingTitle};
    // Checks the titles after the fallback has been chosen, so an invalid default calling title is
    // refused as well.
    for (const QString& title : {peer.calledTitle, peer.callingTitle}) {
        if (!validTitle(title)) {
            throw std::runtime_error("Invalid AE title '" + title.toStdString() +
                                     "' of DICOM server " + std::to_string(server.id));
        }
    }
    return peer;
}

bool echo(const Peer& peer, Timeout timeout, Abort* abort) {
    try {
        Association association(peer, timeout, abort);
        association.offer(UID_VerificationSOPClass);
        association.open();
        const auto id = association.contextFor(UID_VerificationSOPClass);
        // True when the exchange itself succeeded; the status in the peer's answer is not looked
        // at separately.
        return association.scu().sendECHORequest(id).good();
    } catch (const std::runtime_error&) {
        // A refused connection, a refused context, a timeout and an abort all mean the same to the
        // caller: no answer.
        return false;
    }
}

WorklistAnswer queryWorklist(const Peer& peer, const WorklistQuery& query, Timeout timeout,
                             Abort* abort) {
    using Clock = std::chrono::steady_clock;
    // The message timeout alone would not bound the query, since a peer sending one item every few
    // seconds would never exceed it. With the default of 5 s the whole query gets 50 s, counted
    // from before the dialling.
    const Timeout limit = timeout * 10;
    const Clock::time_point deadline = Clock::now() + limit;
    const auto pastDeadline = [&] { return Clock::now() >= deadline; };

    Association association(peer, timeout, abort);
    association.offer(UID_FINDModalityWorklistInformationModel);
    association.open();
    const auto id = association.contextFor(UID_FINDModalityWorklistInformationModel);
    DcmDataset keys;
    fillWorklistQuery(keys, query.date, query.modality);

    WorklistAnswer answer;
    // Neither success nor a cancel, so a request that ends without any response fails the status
    // check below.
    Uint16 finalStatus = 0xFFFF;
    bool late = false;
    Scu& scu = association.scu();
    // Runs for each response: notes its status, keeps or drops its item, then shortens the wait
    // for the next one.
    scu.onFind = [&](T_ASC_PresentationContextID presID, QRResponse& response, OFBool& next) {
        finalStatus = response.m_status;
        if (response.m_dataset && DICOM_PENDING_STATUS(response.m_status)) {
            // Items 1 to 1000 are kept. Item 1001 clears `complete`, logs and sends the cancel;
            // later ones match neither branch, so the cancel goes out once.
            if (answer.items.size() < maxWorklistItems) {
                answer.items.push_back(worklistFields(*response.m_dataset));
            } else if (answer.complete) {
                answer.complete = false;
                QOV_LOG(warn) << "Worklist query of " << peer.host.toStdString() << ":" << peer.port
                              << " has more than " << maxWorklistItems
                              << " items; the rest are dropped";
                // The peer may stop early; what it still sends is read and dropped.
                scu.sendCANCELRequest(presID);
            }
        }
        // That was the final response. With nothing left to wait for, the answer is not rejected
        // as late, even if this response arrived just past the deadline.
        if (!next) {
            return;
        }
        // Rounded up to whole seconds, so that a remaining 0.3 s counts as 1 and not as 0, which
        // would be taken for late.
        const auto left = std::chrono::ceil<Timeout>(deadline - Clock::now());
        if (left <= Timeout::zero()) {
            // Clearing `next` ends the toolkit's wait, after which the request may still return a
            // good condition; `late` keeps the real reason for the check below.
            late = true;
            next = OFFalse;
            return;
        }
        // The next response may take no longer than what is left of the deadline.
        scu.setDIMSETimeout(static_cast<Uint32>(std::min(left, timeout).count()));
    };
    const OFCondition sent = scu.sendFINDRequest(id, &keys, nullptr);
    // Asked before the deadline, so that an aborted query is reported as aborted even when its
    // time had also run out.
    association.goOn();
    // Covers both ways of running out: the handler stopped between two responses, or a wait for a
    // response failed once the deadline had passed.
    if (late || (sent.bad() && pastDeadline())) {
        throw std::runtime_error("Worklist query exceeded its deadline of " +
                                 std::to_string(limit.count()) + " s");
    }
    check("Worklist query failed", sent);
    // The cancel status is accepted only after our own cancel. A peer that ends its answer with it
    // unasked has given an unknown part of the items, and the query fails.
    const bool cancelled =
        !answer.complete && finalStatus == STATUS_FIND_Cancel_MatchingTerminatedDueToCancelRequest;
    if (finalStatus != STATUS_Success && !cancelled) {
        throw std::runtime_error("Worklist query ended with status " + std::to_string(finalStatus));
    }
    return answer;
}

std::vector<exam::FieldInfo> findWorklist(const Peer& peer, const WorklistQuery& query,
                                          Timeout timeout) {
    return queryWorklist(peer, query, timeout).items;
}

void storeFiles(const Peer& peer, const QStringList& files, Timeout timeout, Timeout storeTimeout,
                Abort* abort) {
    struct Entry {
        std::string path;
        OFString sopClass;
        OFString syntax;
    };
    // All files are read before the peer is dialled, both to know which contexts to offer and so
    // that an unreadable file fails the call before anything is sent.
    std::vector<Entry> entries;
    std::set<std::pair<OFString, OFString>> offered;
    for (const QString& file : files) {
        DcmFileFormat format;
        Entry entry{file.toStdString(), {}, {}};
        // The meta header names both; the data set, a whole clip, stays on disk.
        check("Cannot read " + entry.path,
              format.loadFile(entry.path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength,
                              ERM_metaOnly));
        format.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, entry.sopClass);
        format.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, entry.syntax);
        // Without a class there is no context to offer. A missing transfer syntax is tolerated:
        // the default syntaxes are then offered alone.
        if (entry.sopClass.empty()) {
            throw std::runtime_error("No SOP class in " + entry.path);
        }
        entries.push_back(entry);
    }
    Association association(peer, timeout, storeTimeout, abort);
    for (const Entry& entry : entries) {
        // Ten clips of the same class and syntax need one context; insert reports false for the
        // nine repeats. The same class in another syntax gets a context of its own.
        if (offered.insert({entry.sopClass, entry.syntax}).second) {
            OFList<OFString> syntaxes;
            if (!entry.syntax.empty()) {
                syntaxes.push_back(entry.syntax);
            }
            // The file's own syntax comes first and the defaults follow without repeating it: a
            // JPEG file offers three syntaxes, an explicit little endian one offers two.
            for (const OFString& s : defaultSyntaxes()) {
                if (s != entry.syntax) {
                    syntaxes.push_back(s);
                }
            }
            association.offer(entry.sopClass.c_str(), syntaxes);
        }
    }
    association.open();
    for (const Entry& entry : entries) {
        // Stops between files too, when an abort arrives after one answer and before the next
        // request.
        association.goOn();
        const T_ASC_PresentationContextID id =
            association.scu().findAnyPresentationContextID(entry.sopClass, entry.syntax);
        if (id == 0) {
            throw std::runtime_error("The peer accepts no presentation context for " + entry.path);
        }
        // Two results to examine: the returned condition tells whether the exchange worked, the
        // status whether the peer kept the file.
        Uint16 status = 0;
        association.check("Cannot store " + entry.path,
                          association.scu().sendSTORERequest(id, OFFilename(entry.path.c_str()),
                                                             nullptr, status));
        if (isWarning(status)) {
            QOV_LOG(warn) << "The peer stored " << entry.path << " with the warning status "
                          << statusText(status);
        } else if (status != STATUS_Success) {
            // Ends the whole send: files before this one stay stored at the peer, those after it
            // are not sent, and unwinding aborts the association.
            throw std::runtime_error("The peer did not store " + entry.path + " (status " +
                                     std::to_string(status) + ")");
        }
    }
}

} // namespace qov::dicom
