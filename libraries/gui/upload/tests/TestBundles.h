#pragma once

// What the upload tests, unit and end to end, store as a cine's images, read back from the
// transfer list, and how they connect the delegator to the transfer queue and accumulator.

#include "core/image/DataBlock.h"
#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "core/patient/LoadedImages.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/CloudQueue.h"
#include "gui/upload/UploadModel.h"

#include <QByteArray>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <string>

namespace qov::test {}

namespace qov::upload::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

/// `images` images of `bytesEach` bytes of `fill`, each told apart by its first byte.
inline patient::LoadedImagesPtr bundle(int images, int bytesEach, char fill) {
    auto loaded = std::make_shared<patient::LoadedImages>();
    for (int i = 0; i < images; ++i) {
        QByteArray bytes(bytesEach, fill);
        bytes[0] = static_cast<char>(i);
        loaded->images.emplace_back(
            bytes.size(), std::make_shared<FrameTag>(), 0, InfoMap::make({{0, ImageInfo()}}),
            [bytes](const ImageInfo&, std::uint32_t, std::uint64_t) {
                return std::make_shared<const DataBlock>(static_cast<std::size_t>(bytes.size()),
                                                         bytes.constData());
            });
    }
    return loaded;
}

/// The words the transfer list's row shows for the status.
inline std::string statusText(Status status) {
    switch (status) {
    case Status::none:
        return "queued";
    case Status::inProgress:
        return "in progress";
    case Status::failed:
        return "failed";
    case Status::succeeded:
        return "succeeded";
    }
    return "unknown";
}

/// The status the transfer list shows for the upload, or "no row".
inline std::string rowStatus(const UploadModel& list, const QUuid& upload) {
    for (int row = 0; row < list.rowCount(); ++row) {
        const QModelIndex index = list.index(row);
        if (list.data(index, static_cast<int>(UploadRoles::uploadID)).value<QUuid>() == upload) {
            return statusText(static_cast<Status>(
                list.data(index, static_cast<int>(UploadRoles::status)).toInt()));
        }
    }
    return "no row";
}

/// The delegator's transfers to the queue and its items' outcomes to the accumulator, as the
/// application connects them.
inline void connectChain(CloudDelegator& delegator, CloudQueue& transfers,
                         Accumulator& accumulator) {
    QObject::connect(&delegator, &CloudDelegator::queueCineUpload, &transfers,
                     &CloudQueue::queueCineUpload);
    QObject::connect(&delegator, &CloudDelegator::queueRawUpload, &transfers,
                     &CloudQueue::queueRawUpload);
    QObject::connect(&delegator, &CloudDelegator::progress, &accumulator,
                     &Accumulator::itemProgress);
    QObject::connect(&delegator, &CloudDelegator::succeeded, &accumulator,
                     &Accumulator::itemSucceeded);
    QObject::connect(&delegator, &CloudDelegator::failed, &accumulator, &Accumulator::itemFailed);
}

} // namespace qov::upload::test
