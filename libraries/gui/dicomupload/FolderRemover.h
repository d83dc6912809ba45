#pragma once

// Removes folders on a thread of its own, so that gigabytes of staged files never stall the
// thread that lets them go.

#include "core/thread/ThreadPool.h"

#include <QString>

#include <functional>

namespace qov::dicom {

class FolderRemover {
public:
    using Removed = std::function<void(const QString& folder)>;

    /// `removed` runs on the remover's thread after each folder is gone.
    explicit FolderRemover(Removed removed = {});
    /// Waits until every folder handed over is gone. Must not run on the remover's thread.
    ~FolderRemover();
    FolderRemover(const FolderRemover&) = delete;
    FolderRemover& operator=(const FolderRemover&) = delete;

    /// Removes the folder with everything in it, soon, on the remover's thread.
    void remove(const QString& folder);

private:
    Removed removed_;
    // Last: joined while the rest still exists.
    ThreadPool pool_{1};
};

} // namespace qov::dicom
