#pragma once

// Fetches the pictures of users and the logos of institutions that the cloud records link
// to, and hands each finished batch on, one entry per link, in link order.

#include "gui/cloud/records/UserInfo.h"
#include "gui/cloud/records/UserPicture.h"
#include "gui/cloud/records/UserPictureLink.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace qov {

class UserPictureDownloader : public QObject {
    Q_OBJECT

public:
    /// Bodies larger than this are dropped.
    static constexpr qint64 maximumBytes = 10 * 1024 * 1024;

    /// A request that moves no data for `transferTimeoutMs` fails, so every batch ends.
    explicit UserPictureDownloader(QObject* parent = nullptr, int transferTimeoutMs = 30000);
    ~UserPictureDownloader() override;

signals:
    void gotUsers(cloud::UserPicturesPtr pictures);
    void gotInstitutions(cloud::UserPicturesPtr pictures);

public slots:
    /// Links without a URL are skipped; nothing is fetched or emitted when none is left.
    void downloadLinks(cloud::UserPictureLinksPtr links);
    /// The logos of the user's institutions that have both an id and a logo.
    void onSettingsRefresh(cloud::UserPtr userInfo);

private:
    struct Job;
    using Batch = std::shared_ptr<std::vector<Job>>;
    using Completion = std::function<void(const cloud::UserPicturesPtr&)>;

    void startBatch(const Batch& batch, const Completion& completion);
    static void finishJob(const Batch& batch, std::size_t index, const Completion& completion);

    int transferTimeoutMs_;
    QNetworkAccessManager network_;
};

} // namespace qov
