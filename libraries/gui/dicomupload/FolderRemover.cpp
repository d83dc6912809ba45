/*
 * Deletes folders one after another on a single pool thread, so that remove returns at once.
 */
#include "gui/dicomupload/FolderRemover.h"

#include "core/log/Log.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QDir>

#include <exception>

namespace qov::dicom {

FolderRemover::FolderRemover(Removed removed) : removed_(std::move(removed)) {}

FolderRemover::~FolderRemover() = default;

void FolderRemover::remove(const QString& folder) {
    boost::asio::post(pool_.context(), [this, folder] {
        try {
            // A false result means something was left behind; it is logged, and the callback runs
            // all the same.
            if (!QDir(folder).removeRecursively()) {
                QOV_LOG(warn) << "Could not remove all of " << folder.toStdString();
            }
            if (removed_) {
                removed_(folder);
            }
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Removing " << folder.toStdString() << " failed: " << e.what();
        }
    });
}

} // namespace qov::dicom
