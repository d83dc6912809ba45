/*
 * Plays the cloud for an exam's upload by scripting two peers: `api_` answers the sign-in, the
 * series checks and the creations, and `store_` receives the files. `expectUpload` notes the
 * series and the upload slot of each cine, then sets the answers. Later checks are worked out from
 * the requests `store_` has received, so a check and the transfers cannot disagree. The counting
 * methods read the same request lists afterwards. `acceptChecks` builds on what `expectUpload`
 * noted, so it has to come after it for the same exam.
 */
#include "tools/approot/RoadPeers.h"

#include "tools/cloudclient/CloudClient.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace qov::approot {

namespace {

// Where a sign-in at the API peer's host addresses the API, and so every client here.
const QString apiPath = QStringLiteral("/api/v2/");

// The check's path is the creation's path plus "/check"; `requeues` recognises checks by that
// ending. `QUuid::toString` puts braces around the id unless told otherwise.
QByteArray checkPath(const QUuid& series) {
    return "/api/v2/series/" + series.toString(QUuid::WithoutBraces).toUtf8() + "/check";
}

QByteArray createPath(const QUuid& series) {
    return "/api/v2/series/" + series.toString(QUuid::WithoutBraces).toUtf8();
}

// `saveUploads` cuts the four characters of "/s3/" off again to get the file name, so the two
// change together.
QByteArray objectPath(const QUuid& item) {
    return "/s3/" + item.toString(QUuid::WithoutBraces).toUtf8();
}

/// Complete transfers of the item that the object store received with a matching digest.
std::size_t arrivalsAt(const cloudpeer::CloudPeer& store, const QUuid& item) {
    std::size_t n = 0;
    for (const auto& request : store.requests()) {
        // A request without a digest result counts as not arrived. Each whole transfer adds one,
        // so 2 means that the item was delivered twice.
        n += request.path == objectPath(item) && request.md5Matches.value_or(false) ? 1 : 0;
    }
    return n;
}

} // namespace

RoadPeers::RoadPeers(const QString& dicomFolder)
    : dicom_(dicomFolder), api_(std::make_unique<cloudpeer::CloudPeer>()),
      store_(std::make_unique<cloudpeer::CloudPeer>()) {
    api_->trustAuthority();
    store_->trustAuthority();
}

// The API peer's answers read the object store: its thread ends first.
RoadPeers::~RoadPeers() {
    // Members are destroyed in the reverse of their declaration, which would end `store_` first
    // and leave the responders of `answerChecksByArrivals` with a dangling pointer to it.
    api_.reset();
}

std::shared_ptr<cloud::ICloud> RoadPeers::cloudClient(const QString& token) const {
    return std::make_shared<cloudclient::CloudClient>(QUrl(api_->url(apiPath)), token);
}

QUrl RoadPeers::apiHost() const {
    return QUrl(api_->url(QStringLiteral("/")));
}

void RoadPeers::answerSignIn(int id, const QString& name, const QString& token,
                             const std::vector<cloud::DicomServer>& servers,
                             std::shared_ptr<const cloudpeer::Hold> hold) {
    const QJsonObject user{{"id", id}, {"email", name}, {"first_name", name}};
    cloudpeer::Answer answer = cloudpeer::Answer::json(
        200, QJsonDocument(QJsonObject{{"token", token}, {"user", user}, {"probes", QJsonArray()}})
                 .toJson(QJsonDocument::Compact));
    answer.hold = std::move(hold);
    // The sign-in's answer is queued for one request, while the answers below are defaults that
    // serve repeated refreshes. The hold sits on the sign-in alone, so the lists are in place even
    // while it is held.
    api_->enqueueFor("/api/v2/auth/signin", answer);
    api_->setDefaultFor("/api/v2/auth/signout", cloudpeer::Answer::json(200, "{}"));
    QJsonArray list;
    for (const cloud::DicomServer& server : servers) {
        list.append(QJsonObject{{"id", server.id},
                                {"institution", server.institution},
                                {"ip_address", server.ip_address},
                                {"port", server.port},
                                {"application_entity", server.application_entity},
                                {"server_type", server.server_type}});
    }
    api_->setDefaultFor("/api/v2/dicomservers",
                        cloudpeer::Answer::json(200, QJsonDocument(list).toJson()));
    api_->setDefaultFor("/api/v2/reviewers",
                        cloudpeer::Answer::json(200, R"({"reviewers": [], "pictures": []})"));
    api_->setDefaultFor("/api/v2/annotationbundles", cloudpeer::Answer::json(200, "[]"));
    api_->setDefaultFor("/api/v2/protocols", cloudpeer::Answer::json(200, "[]"));
}

std::size_t RoadPeers::signInsReceived() const {
    const auto requests = api_->requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(),
                      [](const auto& request) { return request.path == "/api/v2/auth/signin"; }));
}

// Only the checks are set here: the creation's answer and the slots stay as `expectUpload` left
// them, even if it ran while checks were refused. Clearing the flag also lets exams expected later
// start with a normal first check.
void RoadPeers::acceptChecks(const exam::Exam& exam) {
    refusing_ = false;
    for (const exam::Session& session : exam.sessions) {
        api_->enqueueFor(checkPath(session.id), cloudpeer::Answer::json(404, "Not found"));
        answerChecksByArrivals(session.id);
    }
}

// The cines are gathered now, not when a check comes, so a cine added to the series later needs
// another call.
void RoadPeers::answerChecksByArrivals(const QUuid& series) {
    std::vector<std::pair<QUuid, QJsonObject>> cines;
    for (const auto& [cine, of] : seriesOf_) {
        if (of == series) {
            cines.emplace_back(cine, offers_.at(cine));
        }
    }
    // Runs for each check on the API peer's thread, so it works on its own copy of the offers and
    // leaves the maps alone. With cines A and B of which A has arrived, the answer lists B's slot;
    // once both have, it is an empty list.
    api_->setResponderFor(checkPath(series), [store = store_.get(), cines] {
        QJsonArray missing;
        for (const auto& [cine, offer] : cines) {
            if (arrivalsAt(*store, cine) == 0) {
                missing.append(offer);
            }
        }
        return cloudpeer::Answer::json(200, QJsonDocument(missing).toJson(QJsonDocument::Compact));
    });
}

// Gives one entry for each matching request, in the order of the peer's list, so a token that
// changed between two requests of the upload shows.
std::vector<QByteArray> RoadPeers::seriesAuthorisations(const exam::Exam& exam) const {
    std::vector<QByteArray> found;
    for (const auto& request : api_->requests()) {
        for (const exam::Session& session : exam.sessions) {
            if (request.path == checkPath(session.id) || request.path == createPath(session.id)) {
                found.push_back(request.header("Authorization"));
            }
        }
    }
    return found;
}

void RoadPeers::expectUpload(const exam::Exam& exam) {
    for (const exam::Session& session : exam.sessions) {
        // Several contexts can name the same cine; the set offers it once per series.
        std::set<QUuid> cines;
        for (const exam::Capture& capture : session.captures) {
            for (const exam::Context& context : capture.contexts) {
                cines.insert(context.cine.id);
            }
        }
        QJsonArray offers;
        for (const QUuid& cine : cines) {
            // Keeps `items_` free of duplicates across calls, so expecting the same exam again
            // does not raise the number of items to deliver.
            if (std::find(items_.begin(), items_.end(), cine) == items_.end()) {
                items_.push_back(cine);
            }
            seriesOf_[cine] = session.id;
            offers_[cine] =
                cloudpeer::uploadSlot(cine, store_->url(QString::fromUtf8(objectPath(cine))));
            offers.append(offers_[cine]);
        }
        // A new series: the first check finds nothing, the creation hands out the slots,
        // and later checks list its cines that have not arrived whole.
        if (refusing_) {
            // A default rather than a queued answer, because the upload may ask many times before
            // `acceptChecks` replaces it.
            api_->setDefaultFor(checkPath(session.id), cloudpeer::Answer::json(503, "Busy"));
        } else {
            api_->enqueueFor(checkPath(session.id), cloudpeer::Answer::json(404, "Not found"));
            answerChecksByArrivals(session.id);
        }
        api_->setDefaultFor(
            createPath(session.id),
            cloudpeer::Answer::json(200, QJsonDocument(offers).toJson(QJsonDocument::Compact)));
    }
}

void RoadPeers::stallOnce(const QUuid& cine) {
    // Queued for a single transfer, so the repeat of the same cine is not stalled by it.
    cloudpeer::Answer stall;
    stall.mode = cloudpeer::Answer::Mode::stopReading;
    // The checks after the first list it as missing, by the arrivals, with any other cine of
    // the series still on its way.
    store_->enqueueFor(objectPath(cine), stall);
}

std::size_t RoadPeers::arrivals(const QUuid& item) const {
    return arrivalsAt(*store_, item);
}

bool RoadPeers::saveUploads(const QString& folder) const {
    QDir().mkpath(folder);
    for (const auto& request : store_->requests()) {
        if (!request.md5Matches.value_or(false) || request.parts.empty()) {
            continue;
        }
        // The path "/s3/abc" gives the file "abc". An item transferred twice is written twice, and
        // the later transfer's bytes stay.
        QFile file(QDir(folder).filePath(QString::fromUtf8(request.path.mid(4))));
        // A short write counts as a failure too. Files written before the failure remain in the
        // folder.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(request.parts.back().body) != request.parts.back().body.size()) {
            return false;
        }
    }
    return true;
}

std::size_t RoadPeers::transfers() const {
    return store_->startedCount();
}

std::size_t RoadPeers::requeues() const {
    std::map<QByteArray, std::size_t> checks;
    for (const auto& request : api_->requests()) {
        if (request.path.endsWith("/check")) {
            ++checks[request.path];
        }
    }
    // Two series checked three times and once give 2 + 0 = 2. A path is in the map only after one
    // check, so the subtraction cannot go below zero. The answer a check got plays no part.
    std::size_t n = 0;
    for (const auto& [path, count] : checks) {
        n += count - 1;
    }
    return n;
}

} // namespace qov::approot
