/*
 * Measures and empties one folder in the background: each call queues a task on a one-thread pool,
 * which does the work and then runs the callback on that same thread. Tasks carry their own copy
 * of the folder path.
 */
#include "gui/demo/Storage.h"

#include "core/thread/ThreadPool.h"
#include "core/util/DirectorySize.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QDir>
#include <QFileInfo>

namespace qov::demo {
namespace {

void removeContent(const QString& folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a directory would count as one; testing isSymLink()
        // first removes the link and leaves its target's files alone.
        if (entry.isSymLink() || !entry.isDir()) {
            QFile::remove(entry.absoluteFilePath());
        } else {
            // QDir::removeRecursively removes links without following them.
            QDir(entry.absoluteFilePath()).removeRecursively();
        }
    }
}

} // namespace

struct Storage::Impl {
    QString folder;
    // One thread keeps calls in order: spaceUsed() queued after clear() measures the emptied
    // folder.
    ThreadPool worker{1};
};

Storage::Storage(QString folder) : impl_(std::make_unique<Impl>()) {
    impl_->folder = std::move(folder);
}

Storage::~Storage() = default;

void Storage::spaceUsed(SizeDone done) const {
    boost::asio::post(impl_->worker.context(), [folder = impl_->folder, done = std::move(done)] {
        done(directorySize(QDir(folder)));
    });
}

void Storage::clear(Done done) const {
    boost::asio::post(impl_->worker.context(), [folder = impl_->folder, done = std::move(done)] {
        removeContent(folder);
        done();
    });
}

} // namespace qov::demo
