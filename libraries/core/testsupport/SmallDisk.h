#pragma once

// A small filesystem of the test's own, for the tests of writers on a full disk: a tmpfs
// mounted over a folder while the object lives, which the test fills to the last byte.
// Mounting needs the right to (root); where it is missing the test skips, or fails under CI
// (see Required.h).
// Header-only: include it without linking the area.

#include "core/testsupport/Required.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace qov::test {

class SmallDisk {
public:
    /// Mounts a tmpfs of `bytes` over `folder`, which is made when missing.
    explicit SmallDisk(const QString& folder, std::size_t bytes = 1u << 20)
        : folder_(QDir(folder).absolutePath()) {
        if (!QDir().mkpath(folder_)) {
            why_ = "cannot make " + folder_.toStdString();
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            why_ = "cannot mount a small filesystem over " + folder_.toStdString() + ": " +
                   std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const noexcept { return mounted_; }
    /// Why it is not mounted.
    const std::string& why() const noexcept { return why_; }
    const QString& folder() const noexcept { return folder_; }

    /// Takes every free byte into a filler file, so that the next write that needs space
    /// fails as on a full disk; then gives `leave` bytes back (whole pages on a tmpfs), for a
    /// write that runs out part way. False when the disk would not fill.
    bool fill(off_t leave = 0) {
        const QByteArray path = QFile::encodeName(QDir(folder_).filePath(".filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        bool full = false;
        // Large steps first, then single bytes into the last partial page.
        for (const std::size_t step : {std::size_t(1) << 16, std::size_t(1)}) {
            const std::vector<char> bytes(step, 'f');
            for (;;) {
                const ssize_t written = ::write(fd, bytes.data(), step);
                if (written < 0 && errno == EINTR) {
                    continue;
                }
                if (written < 0) {
                    full = errno == ENOSPC;
                    break;
                }
            }
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (full && leave > 0) {
            full = size >= leave && ::ftruncate(fd, size - leave) == 0;
        }
        ::close(fd);
        return full;
    }
    /// Gives the filler's space back.
    void release() { QFile::remove(QDir(folder_).filePath(".filler")); }

private:
    QString folder_;
    std::string why_;
    bool mounted_ = false;
};

} // namespace qov::test

/// Skips the running test (or fails it under CI) when `disk` could not be mounted.
#define QOV_REQUIRE_SMALL_DISK(disk)                                                               \
    if (!(disk).mounted()) {                                                                       \
        QOV_SKIP_UNLESS_REQUIRED("no small filesystem: " + (disk).why());                          \
    }
