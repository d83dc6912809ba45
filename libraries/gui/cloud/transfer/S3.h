#pragma once

// The form upload of files and image bundles to the object store, on a thread of its own.

#include "gui/cloud/link/CloudReply.h"
#include "gui/cloud/transfer/ImageDevice.h"
#include "gui/cloud/transfer/S3Info.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUuid>

#include <memory>
#include <utility>

namespace qov::cloud {

using ProgressPtr = std::shared_ptr<const CallbackProgress>;

/// Progress and results are called on the uploader's thread, never the caller's.
class S3 {
public:
    virtual ~S3() = default;
    /// A post in no group: only the uploader's end stops it.
    void postFile(const QString& path, S3InfoPtr info, ProgressPtr progress, ResultPtr result) {
        postFile(path, std::move(info), std::move(progress), std::move(result), QUuid());
    }
    void postImages(const QUuid& id, patient::LoadedImagesPtr images, S3InfoPtr info,
                    ProgressPtr progress, ResultPtr result) {
        postImages(id, std::move(images), std::move(info), std::move(progress), std::move(result),
                   QUuid());
    }
    /// A post of `group`, which `cancel` stops with the group's others.
    virtual void postFile(const QString& path, S3InfoPtr info, ProgressPtr progress,
                          ResultPtr result, const QUuid& group) = 0;
    virtual void postImages(const QUuid& id, patient::LoadedImagesPtr images, S3InfoPtr info,
                            ProgressPtr progress, ResultPtr result, const QUuid& group) = 0;
    /// Stops every post of the group asked before it: a waiting one is dropped unsent, a
    /// moving one aborted; each result completes with `ExceptionOccurred` "Upload cancelled".
    /// A null group names no post.
    virtual void cancel(const QUuid& group) = 0;
};

/// A running uploader. At most as many posts to one host move at once as Qt Network keeps
/// connections to it, each on a connection of its own, so a connection given up fails only
/// its own post; the others wait their turn in the order asked, untimed. A connection comes
/// back once its reply ends, however it ends. A moving transfer without progress for
/// `inactivityMs` is aborted with a time-out error. Its end drops what waits and aborts
/// what moves, completing no result.
std::unique_ptr<S3> createS3(int inactivityMs = 60000);

/// "boundary_.oOo._" and a new random id, 51 characters.
QByteArray makeBoundary();

/// Writes the whole form body for the device into the file at the path; throws
/// std::runtime_error on failure. The info's url is not used.
void writeHttpBody(const QString& path, QIODevice* device, const QByteArray& boundary,
                   const S3Info& info);

} // namespace qov::cloud
