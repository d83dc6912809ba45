#pragma once

// Hands the single S3 transfers of cloud uploads, in arrival order, to the uploader it
// owns, off the caller's thread.

#include "core/patient/LoadedImages.h"
#include "gui/cloud/link/CloudReply.h"
#include "gui/cloud/transfer/S3Info.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

namespace qov::cloud {
class S3;
}

namespace qov::upload {

class CloudQueue : public QObject {
    Q_OBJECT
public:
    /// With the uploader of `cloud::createS3` and its inactivity limit.
    explicit CloudQueue(QObject* parent = nullptr, int inactivityMs = 60000);
    /// With a given uploader.
    CloudQueue(std::unique_ptr<cloud::S3> uploader, QObject* parent);
    /// Every request already queued reaches the uploader before the uploader goes.
    ~CloudQueue() override;

public Q_SLOTS:
    void queueCineUpload(QUuid cineID, patient::LoadedImagesPtr images, cloud::S3InfoPtr s3InfoPtr,
                         cloud::CallbackProgress progress, cloud::Callback callback);
    void queueRawUpload(QString filename, cloud::S3InfoPtr s3InfoPtr,
                        cloud::CallbackProgress progress, cloud::Callback callback);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::upload
