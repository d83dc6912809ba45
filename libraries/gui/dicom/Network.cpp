#include "gui/dicom/Network.h"

#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/ThreadPool.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/dicom/EnsureWorklists.h"
#include "gui/dicommodels/DicomServers.h"
#include "gui/dicommodels/DicomWorklist.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QDate>

namespace qov::dicom {

struct Network::Impl {
    NetworkOptions options;
    std::shared_ptr<FunctionQueue> queue;
    // Last: drained and joined first, while the queue still exists. Two workers, so that an
    // echo or a worklist query never waits behind a send over a slow link; sends keep one
    // of their own, one at a time and in order.
    ThreadPool queries{1};
    ThreadPool stores{1};

    void postQuery(std::function<void()> job) {
        boost::asio::post(queries.context(), std::move(job));
    }
    void postStore(std::function<void()> job) {
        boost::asio::post(stores.context(), std::move(job));
    }

    /// Runs `f(network, args...)` on the network's thread while it exists.
    template <class F>
    auto back(Network* network, F f) const {
        return WeakFunctionPost<Network, F>(std::weak_ptr<const FunctionQueue>(queue), network,
                                            std::move(f));
    }
};

Network::Network(PropertyQt<cloud::DicomServersPtr>& servers, QObject* parent,
                 NetworkOptions options)
    : QObject(parent), impl_(std::make_unique<Impl>()), servers_(servers.get()) {
    cloud::registerCloudTypes();
    model::registerWorklistTypes();
    impl_->options = std::move(options);
    impl_->queue = FunctionQueue::create(this);
    servers.connectByName(this, "setDicomServers");
}

Network::~Network() = default;

void Network::setDicomServers(cloud::DicomServersPtr dicomServers) {
    servers_ = std::move(dicomServers);
}

void Network::echoRequest(cloud::DicomServer server) {
    const auto done = impl_->back(this, [](Network* n, const cloud::DicomServer& s, bool ok) {
        emit n->echoFinished(s, ok);
    });
    impl_->postQuery([options = impl_->options, server, done] {
        bool ok = false;
        try {
            ok = echo(peerOf(server, options.callingTitle), options.timeout);
        } catch (const std::exception& e) {
            QOV_LOG(error) << "DICOM echo not sent: " << e.what();
        }
        done(server, ok);
    });
}

void Network::downloadWorklists(std::int32_t institutionID, bool todayOnly, bool usModalityOnly) {
    std::vector<cloud::DicomServer> targets;
    if (servers_) {
        for (const auto& server : *servers_) {
            if (server.institution == institutionID && server.server_type == "worklist") {
                targets.push_back(server);
            }
        }
    }
    emit queryingChanged(true);
    const auto deliver = impl_->back(this, [](Network* n, std::int32_t serverID, std::int32_t id,
                                              const exam::FieldInfoListPtr& items) {
        emit n->worklistItemsDownloaded(serverID, id, items);
    });
    const auto finish = impl_->back(this, [=](Network* n, bool succeeded) {
        if (succeeded) {
            emit n->downloadSucceeded(institutionID, todayOnly, usModalityOnly);
        }
        emit n->queryingChanged(false);
    });
    WorklistQuery query;
    if (todayOnly) {
        query.date = QDate::currentDate();
    }
    if (usModalityOnly) {
        query.modality = QStringLiteral("US");
    }
    impl_->postQuery([options = impl_->options, targets, query, institutionID, deliver, finish] {
        bool succeeded = !targets.empty();
        for (const auto& server : targets) {
            try {
                // An answer cut at the item bound still counts: asking again would not
                // make it whole (the cut is logged by the query).
                WorklistAnswer answer =
                    queryWorklist(peerOf(server, options.callingTitle), query, options.timeout);
                deliver(server.id, institutionID,
                        exam::FieldInfoListPtr(std::make_shared<const std::vector<exam::FieldInfo>>(
                            std::move(answer.items))));
            } catch (const std::exception& e) {
                succeeded = false;
                QOV_LOG(error) << "Worklist query of DICOM server " << server.id
                               << " failed: " << e.what();
            }
        }
        finish(succeeded);
    });
}

void Network::store(const cloud::DicomServer& server, QStringList files, StoreDone done) {
    const auto back = impl_->back(
        this, [done = std::move(done)](Network*, const boost::optional<QString>& error) {
            if (done) {
                done(error);
            }
        });
    impl_->postStore([options = impl_->options, server, files = std::move(files), back] {
        try {
            storeFiles(peerOf(server, options.callingTitle), files, options.timeout,
                       options.storeTimeout);
            back(boost::optional<QString>());
        } catch (const std::exception& e) {
            back(boost::optional<QString>(QString::fromUtf8(e.what())));
        }
    });
}

void connectNetwork(Network& network, model::DicomServers& servers, model::DicomWorklist& worklist,
                    EnsureWorklists& machine) {
    QObject::connect(&servers, &model::DicomServers::echoRequest, &network, &Network::echoRequest);
    QObject::connect(&network, &Network::echoFinished, &servers,
                     &model::DicomServers::updateEchoStatus);
    QObject::connect(&machine, &EnsureWorklists::downloadWorklists, &network,
                     &Network::downloadWorklists);
    QObject::connect(&network, &Network::worklistItemsDownloaded, &worklist,
                     &model::DicomWorklist::onWorklistItemsDownloaded);
    QObject::connect(&network, &Network::queryingChanged, &machine, &EnsureWorklists::setQuerying);
    QObject::connect(&network, &Network::downloadSucceeded, &machine,
                     &EnsureWorklists::onDownloadSucceeded);
}

} // namespace qov::dicom

#include "moc_Network.cpp"
