/*
 * Turns requests made on the object's thread into jobs on two worker lanes and brings their
 * results back as signals or callbacks. A request copies what its job needs, so the job does not
 * touch the object's members; results return through Impl::back, which discards them once the
 * network is closed. Sends are also listed by id until they report or are cancelled, and a report
 * whose id is no longer listed is discarded.
 */
#include "gui/dicom/Network.h"

#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/dicom/Abort.h"
#include "gui/dicom/EnsureWorklists.h"
#include "gui/dicom/Lane.h"
#include "gui/dicommodels/DicomServers.h"
#include "gui/dicommodels/DicomWorklist.h"

#include <QDate>

#include <map>

namespace qov::dicom {

struct Network::Impl {
    NetworkOptions options;
    // Owned here alone by shared_ptr; the posts made by back are given a weak_ptr, so a job does
    // not keep the queue alive.
    std::shared_ptr<FunctionQueue> queue;
    /// On the network's thread: after the close nothing comes back.
    bool closed = false;
    /// On the network's thread: the sends that have neither reported nor been cancelled.
    std::map<SendID, std::weak_ptr<Abort>> unreported;
    // Last: closed first, while the queue still exists. Two workers, so that an echo or a
    // worklist query never waits behind a send over a slow link; sends keep one of their
    // own, one at a time and in order.
    Lane echoesAndWorklists;
    Lane sends;

    /// Runs `f(network, args...)` on the network's thread while it exists and is open.
    template <class F>
    auto back(Network* network, F f) const {
        // The flag is read when the result runs, not when it is posted, so a result already queued
        // at the time of the close is discarded too.
        auto open = [f = std::move(f)](Network* n, const auto&... args) {
            if (!n->impl_->closed) {
                f(n, args...);
            }
        };
        return WeakFunctionPost<Network, decltype(open)>(std::weak_ptr<const FunctionQueue>(queue),
                                                         network, std::move(open));
    }
};

// Takes the present server list at once and subscribes to later ones by the slot's name, so
// setDicomServers must keep its name.
Network::Network(PropertyQt<cloud::DicomServersPtr>& servers, QObject* parent,
                 NetworkOptions options)
    : QObject(parent), impl_(std::make_unique<Impl>()), servers_(servers.get()) {
    cloud::registerCloudTypes();
    model::registerWorklistTypes();
    impl_->options = std::move(options);
    impl_->queue = FunctionQueue::create(this);
    servers.connectByName(this, "setDicomServers");
}

Network::~Network() {
    close();
}

// May run twice, by hand and again from the destructor: the second time the lanes have no jobs and
// no thread left. The flag goes up first, so that nothing finishing during the stops is delivered
// afterwards.
void Network::close() {
    impl_->closed = true;
    // Both workers' associations end before either is waited for.
    impl_->sends.stop();
    impl_->echoesAndWorklists.stop();
    impl_->sends.close();
    impl_->echoesAndWorklists.close();
}

// A download already posted keeps the servers it copied; the new list counts from the next
// request.
void Network::setDicomServers(cloud::DicomServersPtr dicomServers) {
    servers_ = std::move(dicomServers);
}

void Network::echoRequest(cloud::DicomServer server) {
    const auto done = impl_->back(this, [](Network* n, const cloud::DicomServer& s, bool ok) {
        emit n->echoFinished(s, ok);
    });
    impl_->echoesAndWorklists.post(
        [options = impl_->options, server, done](Abort& abort) {
            // Stays false when peerOf throws. Its call is an argument of echo, so a bad port or
            // title is thrown before echo's own catch is entered and ends in the one here; either
            // way the requester gets an answer.
            bool ok = false;
            try {
                ok = echo(peerOf(server, options.callingTitle), options.timeout, &abort);
            } catch (const std::exception& e) {
                QOV_LOG(error) << "DICOM echo not sent: " << e.what();
            }
            done(server, ok);
        },
        std::make_shared<Abort>());
}

void Network::downloadWorklists(std::int32_t institutionID, bool todayOnly, bool usModalityOnly) {
    // Leaves before queryingChanged(true): the lane would drop the job, and no
    // queryingChanged(false) would follow.
    if (impl_->closed) {
        return;
    }
    // Copied on this thread, because servers_ can be replaced while the worker goes through the
    // list.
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
    // Success is emitted before the query state falls, so a listener to both signals learns the
    // outcome while the query still counts as under way.
    const auto finish = impl_->back(this, [=](Network* n, bool succeeded) {
        if (succeeded) {
            emit n->downloadSucceeded(institutionID, todayOnly, usModalityOnly);
        }
        emit n->queryingChanged(false);
    });
    // The date stays invalid and the modality empty unless asked for, which leaves the query
    // unrestricted in that respect.
    WorklistQuery query;
    if (todayOnly) {
        query.date = QDate::currentDate();
    }
    if (usModalityOnly) {
        query.modality = QStringLiteral("US");
    }
    impl_->echoesAndWorklists.post(
        [options = impl_->options, targets, query, institutionID, deliver, finish](Abort& abort) {
            // With no matching server the query does not count as a success: the loop is skipped
            // and finish(false) just ends the querying state.
            bool succeeded = !targets.empty();
            for (const auto& server : targets) {
                // The job's id is not kept, so only a close aborts it; finish would be discarded
                // then, and leaving without it loses nothing.
                if (abort.aborted()) {
                    return;
                }
                try {
                    // An answer cut at the item bound still counts: asking again would not
                    // make it whole (the cut is logged by the query).
                    WorklistAnswer answer = queryWorklist(peerOf(server, options.callingTitle),
                                                          query, options.timeout, &abort);
                    deliver(
                        server.id, institutionID,
                        exam::FieldInfoListPtr(std::make_shared<const std::vector<exam::FieldInfo>>(
                            std::move(answer.items))));
                } catch (const std::exception& e) {
                    // One failure spoils the success but not the other answers: if the first of
                    // two servers fails, the second is still asked and its items delivered, then
                    // finish(false) follows.
                    succeeded = false;
                    QOV_LOG(error) << "Worklist query of DICOM server " << server.id
                                   << " failed: " << e.what();
                }
            }
            finish(succeeded);
        },
        std::make_shared<Abort>());
}

Network::SendID Network::store(const cloud::DicomServer& server, QStringList files,
                               StoreDone done) {
    auto abort = std::make_shared<Abort>();
    // Shared with the report, because the id is known only after the post, when the report has
    // already been built. The report reads it on the network's thread, which is still inside this
    // function until the id and its unreported entry are in place, so even a send that fails at
    // once finds both.
    const auto id = std::make_shared<SendID>(0);
    const auto back = impl_->back(
        this, [id, done = std::move(done)](Network* n, const boost::optional<QString>& error) {
            // A send cancelled after it ended, while its report was on its way, reports nothing.
            if (n->impl_->unreported.erase(*id) != 0 && done) {
                done(error);
            }
        });
    // Taken before the pointer moves into the lane. It stays weak so that the lane alone decides
    // how long the Abort lives; once the job is gone, lock() yields null.
    std::weak_ptr<Abort> cancel = abort;
    *id = impl_->sends.post(
        [options = impl_->options, server, files = std::move(files), back](Abort& abort) {
            try {
                storeFiles(peerOf(server, options.callingTitle), files, options.timeout,
                           options.storeTimeout, &abort);
                back(boost::optional<QString>());
            } catch (const std::exception& e) {
                // An aborted send was cancelled or closed, and neither wants a report; its error
                // text would only name the abort.
                if (!abort.aborted()) {
                    back(boost::optional<QString>(QString::fromUtf8(e.what())));
                }
            }
        },
        std::move(abort));
    // A refused post gives 0 and must leave no entry, as no report would ever come to remove it.
    if (*id != 0) {
        impl_->unreported.emplace(*id, std::move(cancel));
    }
    return *id;
}

// Must run on the network's thread, like the reports, since unreported has no lock. Erasing the
// entry is what silences a report already queued; the lane then drops the job if it is waiting or
// aborts it if it is running.
void Network::cancelStore(SendID id) {
    const auto found = impl_->unreported.find(id);
    if (found == impl_->unreported.end()) {
        return; // reported, cancelled already, or never asked
    }
    if (const auto abort = found->second.lock()) {
        abort->abort();
    }
    impl_->unreported.erase(found);
    impl_->sends.cancel(id);
}

// Echoes go round between the servers model and the network. Downloads start at the machine, their
// items go to the worklist, and the query state and success return to the machine, which needs
// both to know how its request ended.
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
