#pragma once

// A client of the cloud service over HTTPS, speaking a small JSON protocol of our own:
//   POST <api>/series/<series id>/check  {"exam": id}            -> [S3 info, ...] or 404
//   POST <api>/series/<series id>        {"exam", "application", "probeModel", "cines",
//                                         "raws", "share"}        -> [S3 info, ...]
// Ids are written without braces. The bearer token goes only into the request header.

#include "gui/cloud/ICloud.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace qov::cloudclient {

class CloudClient : public cloud::ICloud {
public:
    /// Every call that moves no data for `inactivityMs` is aborted and completes with the
    /// time-out type. Completions come on the client's own thread.
    CloudClient(const QUrl& api, const QString& token, int inactivityMs = 30000);
    ~CloudClient() override;
    CloudClient(const CloudClient&) = delete;
    CloudClient& operator=(const CloudClient&) = delete;

    void uploadExam(const std::shared_ptr<const exam::Series>& series,
                    const std::vector<exam::CineRef>& cines,
                    const std::vector<std::shared_ptr<const patient::LoadedImages>>& images,
                    const std::shared_ptr<const exam::Share>& share,
                    UploadCallback completion) override;
    void checkUpload(const exam::Series& series, UploadCallback completion) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::cloudclient
