#pragma once

// The file that keeps an exam's marks (its status and DICOM statuses) where a full disk
// cannot refuse them: two fixed-size slots, written in turn in place, so that a new mark
// takes no new space and a write cut short leaves the other slot, the mark before, whole.
// The newest whole slot is the marks.

#include "core/qt/WholeFile.h"

#include <boost/optional/optional.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qov::examstore {

struct StoredMarks {
    std::uint64_t sequence = 0;
    QByteArray payload;
};

/// The newest whole slot of the marks file at `path`; none when there is no file, or no
/// whole slot in it.
boost::optional<StoredMarks> readMarks(const QString& path);

/// Writes `payload` into the slot that `sequence` picks, in place, and waits until it is on
/// the disk. Fails when there is no marks file at `path` or the payload does not fit its
/// slots; the other slot is never touched.
WriteError rewriteMarks(const QString& path, std::uint64_t sequence, const QByteArray& payload);

/// Replaces the file at `path` with a marks file, owner-only, whose slots hold `payload`
/// and room to spare; `sequence` names its slot.
WriteError createMarks(const QString& path, std::uint64_t sequence, const QByteArray& payload);

} // namespace qov::examstore
