#pragma once

// The DICOM network work of the application on worker threads of its own: storage of files
// on one, one send at a time in the order asked; echoes of configured servers and the
// worklist download of an institution on another, so that they answer within their own
// limits while a long send goes on. Results come back on the object's thread as signals
// shaped for the models' slots. A send can be cancelled, and closing ends all the work at
// once rather than waiting for it.

#include "core/exam/Capture.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/dicom/Scu.h"
#include "gui/dicommodels/DicomWorklist.h"

#include <boost/optional/optional.hpp>

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace qov::model {
class DicomServers;
class DicomWorklist;
} // namespace qov::model

namespace qov::dicom {

class EnsureWorklists;

struct NetworkOptions {
    /// Our AE title towards servers that name none of their own.
    QString callingTitle = QStringLiteral("ANY-SCU");
    Timeout timeout = defaultTimeout;
    /// How long each message of a send waits for its answer.
    Timeout storeTimeout = defaultStoreTimeout;
};

class Network : public QObject {
    Q_OBJECT
public:
    explicit Network(PropertyQt<cloud::DicomServersPtr>& servers, QObject* parent = nullptr,
                     NetworkOptions options = {});
    /// Closes.
    ~Network() override;

    using StoreDone = std::function<void(boost::optional<QString> error)>;
    using SendID = std::uint64_t;
    /// Sends the files to the server after the sends asked before; `done` runs on this
    /// object's thread unless the send is cancelled or the network closed first. The id is
    /// the send's, for `cancelStore`; 0 once closed, when nothing is sent.
    SendID store(const cloud::DicomServer& server, QStringList files, StoreDone done);
    /// Ends the send at once: dropped unsent while it waits, its association aborted while
    /// it runs; its `done` does not run. A send that ended, or 0, changes nothing.
    void cancelStore(SendID id);
    /// Aborts the associations under way on both workers and drops the work waiting, then
    /// waits for both workers, so that it returns within a connection's time-out whatever is
    /// being sent. No result of any of it comes back, and later requests are dropped.
    void close();

signals:
    void echoFinished(cloud::DicomServer server, bool isPinged);
    void worklistItemsDownloaded(std::int32_t serverID, std::int32_t institutionID,
                                 exam::FieldInfoListPtr items);
    void queryingChanged(bool querying);
    /// Every worklist server of the institution answered the query made with these settings.
    void downloadSucceeded(std::int32_t institutionID, bool todayOnly, bool usModalityOnly);

public slots:
    void echoRequest(cloud::DicomServer server);
    void downloadWorklists(std::int32_t institutionID, bool todayOnly, bool usModalityOnly);
    void setDicomServers(cloud::DicomServersPtr dicomServers);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    cloud::DicomServersPtr servers_;
};

/// Connects the network layer to the models it serves: echo requests and results, worklist
/// deliveries, query state and successes.
void connectNetwork(Network& network, model::DicomServers& servers, model::DicomWorklist& worklist,
                    EnsureWorklists& machine);

} // namespace qov::dicom
