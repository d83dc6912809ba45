/*
 * Keeps a small payload in a file split into two equal slots, each framed by a header and a SHA-1
 * digest. Writers pick the slot from the sequence's parity, and the reader checks both slots and
 * returns the intact one with the higher sequence. Creating replaces the whole file and fixes its
 * size; rewriting then overwrites one slot within that size. Callers must raise the sequence by
 * one per rewrite, since reusing a parity overwrites the newest slot.
 */
#include "tools/examstore/MarksFile.h"

#include "tools/examstore/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov::examstore {

namespace {

constexpr quint32 slotMark = 0x514d5331; // "QMS1"
constexpr qint64 page = 4096;
// Mark, sequence and payload length, as slotBytes streams them; the payload starts at byte 16.
constexpr qint64 headerSize = 4 + 8 + 4;
constexpr int hashSize = 20;
// A file larger than this is no marks file.
constexpr qint64 largest = qint64(1) << 20;

QByteArray digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

/// The slot's bytes, `slotSize` long, or empty when the payload does not fit.
QByteArray slotBytes(std::uint64_t sequence, const QByteArray& payload, qint64 slotSize) {
    // A 4096-byte slot takes at most 4096 - 16 - 20 = 4060 payload bytes.
    if (headerSize + payload.size() + hashSize > slotSize) {
        return QByteArray();
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << slotMark << static_cast<quint64>(sequence) << static_cast<quint32>(payload.size());
    bytes.append(payload);
    // The digest covers the header too, so a half-written sequence or length is caught as well as
    // a damaged payload.
    bytes.append(digest(bytes));
    bytes.append(QByteArray(static_cast<int>(slotSize - bytes.size()), '\0'));
    return bytes;
}

boost::optional<StoredMarks> readSlot(const QByteArray& slot) {
    QDataStream in(slot);
    quint32 mark = 0;
    quint64 sequence = 0;
    quint32 size = 0;
    in >> mark >> sequence >> size;
    // The length is widened to 64 bits and checked against the slot before it is used, so a
    // garbage value cannot overflow or reach past the slot.
    if (in.status() != QDataStream::Ok || mark != slotMark ||
        headerSize + static_cast<qint64>(size) + hashSize > slot.size()) {
        return boost::none;
    }
    const int length = static_cast<int>(headerSize + size);
    if (digest(slot.left(length)) != slot.mid(length, hashSize)) {
        return boost::none;
    }
    return StoredMarks{sequence, slot.mid(static_cast<int>(headerSize), static_cast<int>(size))};
}

// Each half must be whole pages: 8192 passes, 12288 does not.
bool slotsLayout(qint64 size) {
    return size >= 2 * page && size <= largest && size % (2 * page) == 0;
}

QString systemError(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

boost::optional<StoredMarks> readMarks(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !slotsLayout(file.size())) {
        return boost::none;
    }
    const QByteArray bytes = file.readAll();
    if (!slotsLayout(bytes.size())) {
        return boost::none;
    }
    const int slot = bytes.size() / 2;
    boost::optional<StoredMarks> newest;
    for (const int at : {0, slot}) {
        boost::optional<StoredMarks> read = readSlot(bytes.mid(at, slot));
        // A slot counts only where its sequence puts it.
        if (read && static_cast<int>(read->sequence % 2) * slot == at &&
            (!newest || read->sequence > newest->sequence)) {
            newest = std::move(read);
        }
    }
    return newest;
}

WriteError rewriteMarks(const QString& path, std::uint64_t sequence, const QByteArray& payload) {
    // Without O_CREAT a missing file is an error, and without O_TRUNC the other slot survives the
    // open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return systemError("Could not open the marks");
    }
    WriteError error;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = systemError("Could not read the marks' size");
    } else if (!slotsLayout(info.st_size)) {
        error = QStringLiteral("Not a marks file");
    } else {
        const qint64 slotSize = info.st_size / 2;
        const QByteArray bytes = slotBytes(sequence, payload, slotSize);
        if (bytes.isEmpty()) {
            error = QStringLiteral("The marks do not fit their file");
        }
        off_t at = static_cast<off_t>(sequence % 2) * static_cast<off_t>(slotSize);
        const char* data = bytes.constData();
        qint64 left = bytes.size();
        while (!error && left > 0) {
            // pwrite may take only part of the bytes, so the loop goes on from where it stopped.
            const ssize_t written = ::pwrite(fd, data, static_cast<std::size_t>(left), at);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                error = systemError("Could not write the marks");
                break;
            }
            data += written;
            at += written;
            left -= written;
        }
        // Success is reported only after the data is flushed.
        if (!error && ::fdatasync(fd) != 0) {
            error = systemError("Could not write the marks");
        }
    }
    ::close(fd);
    return error;
}

WriteError createMarks(const QString& path, std::uint64_t sequence, const QByteArray& payload) {
    // Room for the payload twice over, in whole pages.
    const qint64 needed = 2 * (headerSize + payload.size() + hashSize);
    // A 3000-byte payload needs 6072 bytes, rounded up to an 8192-byte slot; a 100-byte one gets
    // the one-page minimum.
    const qint64 slotSize = std::max(page, (needed + page - 1) / page * page);
    if (2 * slotSize > largest) {
        return QStringLiteral("The marks do not fit a marks file");
    }
    // The slot left as zeros lacks the mark, so readSlot rejects it.
    QByteArray bytes(static_cast<int>(2 * slotSize), '\0');
    const QByteArray slot = slotBytes(sequence, payload, slotSize);
    bytes.replace(static_cast<int>(sequence % 2) * static_cast<int>(slotSize), slot.size(), slot);
    return savePrivate(path, bytes.constData(), bytes.size());
}

} // namespace qov::examstore
