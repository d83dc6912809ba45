/*
 * Keeps each secret as a file and reports failures as exceptions that carry the path and the
 * system's error text. Every access first checks the name and builds the path from it. A write
 * prepares the folder, fills and syncs a temporary file beside the target, then renames it into
 * place, so a failure before the rename leaves the earlier secret as it was.
 */
#include "gui/secrets/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov::secrets {

namespace {

// Takes the error number as an argument because cleanup calls made before it may overwrite errno.
[[noreturn]] void fail(const std::string& what, const QString& path, int error) {
    throw std::runtime_error(what + " '" + path.toStdString() + "': " + std::strerror(error));
}

/// Creates the folder (its parents as usual) when missing and makes it owner-only.
void prepareFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // Passing the mode to mkdir means the folder is never open to others, not even briefly.
    if (::mkdir(path.constData(), 0700) != 0) {
        if (errno == ENOENT) {
            QDir().mkpath(QFileInfo(folder).absolutePath());
            // The result of mkpath is not needed: if the parents are still missing, this second
            // attempt fails and reports it. EEXIST means the folder has appeared in the meantime.
            if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
                fail("Cannot create the secret folder", folder, errno);
            }
        } else if (errno != EEXIST) {
            fail("Cannot create the secret folder", folder, errno);
        }
    }
    struct stat info {};
    // lstat describes a link itself, where stat would describe its target.
    if (::lstat(path.constData(), &info) != 0) {
        fail("Cannot inspect the secret folder", folder, errno);
    }
    // A link could lead the secrets elsewhere.
    if (!S_ISDIR(info.st_mode)) {
        fail("The secret folder is not a directory:", folder, ENOTDIR);
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        fail("Cannot restrict the secret folder", folder, errno);
    }
}

// A single write may take only part of the bytes: if 4 of 10 go out, the loop continues with the
// remaining 6. On failure errno is left for the caller.
bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

FileStore::FileStore(QString folder) : folder_(std::move(folder)) {}

QString FileStore::pathOf(const QString& name) const {
    checkName(name);
    return folder_ + QLatin1Char('/') + name;
}

boost::optional<QByteArray> FileStore::read(const QString& name) const {
    const QString path = pathOf(name);
    // With O_NOFOLLOW a link in place of the file is an error and is not followed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Also covers a folder that does not exist yet.
        if (errno == ENOENT) {
            return boost::none;
        }
        fail("Cannot read the secret", path, errno);
    }
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            fail("Cannot read the secret", path, error);
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<int>(got));
    }
    ::close(fd);
    // An empty file gives an empty secret, which differs from none.
    return bytes;
}

void FileStore::write(const QString& name, const QByteArray& secret) {
    const QString path = pathOf(name);
    prepareFolder(folder_);
    // mkstemp creates the file with mode 0600.
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    // Fills in the X characters within the buffer, which then holds the real file name. The dot
    // keeps it apart from valid secret names.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        fail("Cannot create a temporary file for the secret", path, errno);
    }
    // Syncing before the rename keeps the name from pointing at content that has not reached the
    // disk.
    const bool written = writeAll(fd, secret) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        fail("Cannot write the secret", path, error);
    }
    // Replaces the target in one step, so a reader finds either the old secret or the new one.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        fail("Cannot replace the secret", path, error);
    }
}

void FileStore::remove(const QString& name) {
    const QString path = pathOf(name);
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        fail("Cannot remove the secret", path, errno);
    }
}

} // namespace qov::secrets
