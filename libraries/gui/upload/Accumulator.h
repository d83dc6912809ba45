#pragma once

// Per-item transfer reports summed into one progress figure and one outcome per upload.
// An upload is forgotten once it succeeded, or once its reports are over.

#include "core/thread/FunctionQueue.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <vector>

namespace qov::upload {

/// The bookkeeping runs on a worker thread of its own; the signals are emitted on the
/// thread of the function queue given at construction.
class Accumulator : public QObject {
    Q_OBJECT
public:
    struct Item {
        QUuid itemID;
        qint64 bytesSent = 0;
        qint64 totalBytes = 0; ///< 0: not known yet
        /// Confirmed by its transfer. All bytes sent is not enough: the peer may still
        /// refuse them.
        bool succeeded = false;
        bool failed = false; ///< until it reports again
    };
    /// One upload of one exam; both ids name it.
    struct Entry {
        QUuid uploadID;
        QUuid examID;
        std::vector<Item> items; ///< in order of first report
    };

    Accumulator(const std::shared_ptr<const FunctionQueue>& queue, QObject* parent = nullptr);
    ~Accumulator() override;

public Q_SLOTS:
    void itemProgress(QUuid uploadID, QUuid examID, QUuid itemID, qlonglong bytesSent,
                      qlonglong totalBytes);
    void itemSucceeded(QUuid uploadID, QUuid examID, QUuid itemID);
    /// Resets the item to 0 of 0 bytes, then reports the upload failed. The upload is kept:
    /// its other items may still report, and a retry under the same id completes it. Once
    /// no item is left running, the failure is reported again, so that the later progress
    /// of the others does not stand as the outcome.
    void itemFailed(QUuid uploadID, QUuid examID, QUuid itemID);
    /// Forgets the upload, once no item of it reports any more (its run ended or was
    /// cancelled); a later report starts it afresh.
    void removeUpload(QUuid uploadID, QUuid examID);

Q_SIGNALS:
    void uploadProgress(QUuid uploadID, int percent);
    void uploadSucceeded(QUuid uploadID);
    void uploadFailed(QUuid uploadID);
    void completedProgress(QUuid examID);
    void completedSucceeded(QUuid examID);
    void completedFailed(QUuid examID);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::upload
