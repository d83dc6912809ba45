/*
 * Fetches batches of picture links over https and hands each finished batch on as one list. The
 * two slots collect the usable links into a shared vector of jobs, and startBatch sends one
 * request per acceptable link. Each reply's handler fills its own job and calls finishJob, which
 * delivers the list once all jobs are done. Failed or refused links stay in that list with empty
 * bytes, so one bad link does not hold up the rest.
 */
#include "gui/userpicturedownloader/UserPictureDownloader.h"

#include "core/log/Log.h"
#include "core/thread/WeakFunctionDirect.h"
#include "gui/cloud/records/DicomServer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace qov {

// One link of a batch. The done flag means that the attempt has ended, well or badly; data stays
// empty unless a picture arrived.
struct UserPictureDownloader::Job {
    std::int32_t id = 0;
    QString url;
    QByteArray data;
    bool done = false;
};

namespace {

/// The URL without its query, which may hold a signature, also inside the reason.
void logFailure(const QUrl& url, QString reason) {
    if (!log::isEnabled(log::Level::warn)) {
        return;
    }
    const QString shown = url.toString(QUrl::RemoveQuery);
    // The reason may quote the URL in readable or in fully encoded form, so both spellings are
    // replaced by the shortened one.
    for (const QString& full : {url.toString(), url.toString(QUrl::FullyEncoded)}) {
        reason.replace(full, shown);
    }
    QOV_LOG(warn) << "Cannot download user picture: '" << shown.toStdString()
                  << "' reply: " << reason.toStdString();
}

} // namespace

UserPictureDownloader::UserPictureDownloader(QObject* parent, int transferTimeoutMs)
    : QObject(parent), transferTimeoutMs_(transferTimeoutMs) {
    cloud::registerCloudTypes();
}

UserPictureDownloader::~UserPictureDownloader() {
    // Replies that the manager aborts on its way out must not reach a half-destroyed owner.
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) {
        reply->disconnect();
    }
}

void UserPictureDownloader::downloadLinks(cloud::UserPictureLinksPtr links) {
    if (!links) {
        return;
    }
    // Shared, because the reply handlers still use the batch after this slot has returned.
    auto batch = std::make_shared<std::vector<Job>>();
    for (const cloud::UserPictureLink& link : *links) {
        if (link.url) {
            batch->push_back(Job{link.id, *link.url, {}, false});
        }
    }
    // When no entry has a link, nothing is started and no list is delivered.
    if (!batch->empty()) {
        startBatch(batch, WeakFunctionDirect(this, &UserPictureDownloader::gotUsers));
    }
}

void UserPictureDownloader::onSettingsRefresh(cloud::UserPtr userInfo) {
    if (!userInfo) {
        return;
    }
    auto batch = std::make_shared<std::vector<Job>>();
    for (const cloud::InstitutionInfo& institution : userInfo->institutionroles) {
        // Both values are optional, and a logo without an id could not be matched to an
        // institution.
        if (institution.id && institution.logo) {
            batch->push_back(Job{*institution.id, *institution.logo, {}, false});
        }
    }
    if (!batch->empty()) {
        startBatch(batch, WeakFunctionDirect(this, &UserPictureDownloader::gotInstitutions));
    }
}

void UserPictureDownloader::startBatch(const Batch& batch, const Completion& completion) {
    bool refused = false;
    // Handlers find their job by index, so the vector must keep its size and order once the
    // requests are started.
    for (std::size_t index = 0; index < batch->size(); ++index) {
        Job& job = (*batch)[index];
        const QUrl url(job.url, QUrl::TolerantMode);
        // Only https: a picture link from the cloud must not read local files or travel in
        // the clear.
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
            logFailure(url, QStringLiteral("Only https links are fetched"));
            // The job ends here without a call to finishJob. A later reply, or the queued call
            // below, finds it done.
            job.done = true;
            refused = true;
            continue;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(transferTimeoutMs_);
        // Redirects are followed, except from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = network_.get(request);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > maximumBytes) {
                // Stops an oversized body while it is still arriving. An abort also emits
                // finished, so the job ends through the handler below, as an error.
                reply->abort();
            }
        });
        connect(
            reply, &QNetworkReply::finished, reply,
            [batch, index, reply, completion] {
                // The reply is emitting this signal and is still read below, so it may only be
                // deleted later.
                reply->deleteLater();
                Job& finished = (*batch)[index];
                if (reply->error() == QNetworkReply::NoError) {
                    finished.data = reply->readAll();
                    // Checks the complete body as well; a picture of exactly maximumBytes is kept.
                    if (finished.data.size() > maximumBytes) {
                        finished.data.clear();
                        logFailure(reply->url(), QStringLiteral("The picture is too large"));
                    }
                } else {
                    logFailure(reply->url(), reply->errorString());
                }
                finishJob(batch, index, completion);
            },
            Qt::DirectConnection);
    }
    // True only if each link was refused. With two of three refused, the third one's reply ends
    // the batch instead.
    if (refused && std::all_of(batch->begin(), batch->end(), [](const Job& j) { return j.done; })) {
        // Nothing was requested: the batch still ends in a later turn, as a download would.
        QMetaObject::invokeMethod(
            this, [batch, completion] { finishJob(batch, batch->size(), completion); },
            Qt::QueuedConnection);
    }
}

void UserPictureDownloader::finishJob(const Batch& batch, std::size_t index,
                                      const Completion& completion) {
    // The queued call for a fully refused batch passes the batch size as index: there is no job to
    // mark, only the list to deliver.
    if (index < batch->size()) {
        (*batch)[index].done = true;
    }
    // Each reply but the last returns here, so the list is delivered by whichever download ends
    // last.
    if (!std::all_of(batch->begin(), batch->end(), [](const Job& j) { return j.done; })) {
        return;
    }
    auto pictures = std::make_shared<std::vector<cloud::UserPicture>>();
    // The list follows the order of the links, not the order in which the downloads ended.
    for (const Job& job : *batch) {
        pictures->emplace_back(job.id, job.data);
    }
    completion(std::move(pictures));
}

} // namespace qov

#include "moc_UserPictureDownloader.cpp"
