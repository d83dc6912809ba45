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
    /// A transfer of the upload `uploadID`, which `cancelTransfers` stops; one of a null id
    /// only the queue's end stops.
    void queueCineUpload(QUuid cineID, patient::LoadedImagesPtr images, cloud::S3InfoPtr s3InfoPtr,
                         cloud::CallbackProgress progress, cloud::Callback callback,
                         QUuid uploadID = QUuid());
    void queueRawUpload(QString filename, cloud::S3InfoPtr s3InfoPtr,
                        cloud::CallbackProgress progress, cloud::Callback callback,
                        QUuid uploadID = QUuid());
    /// Stops the upload's transfers queued before: those waiting are dropped unsent, those
    /// moving aborted, and their callbacks called with an error.
    void cancelTransfers(QUuid uploadID);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::upload
