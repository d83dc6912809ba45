#pragma once

// The folder of the demo scanners' stored data: its size and its clearing, both on a
// worker thread of its own.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace qov::demo {

class Storage {
public:
    using SizeDone = std::function<void(qint64 bytes)>;
    using Done = std::function<void()>;

    explicit Storage(QString folder);
    /// Lets queued work finish.
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    /// The bytes of every file below the folder, hidden ones included.
    void spaceUsed(SizeDone done) const;
    /// Removes the folder's content (links themselves, never what they point to).
    void clear(Done done) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::demo
