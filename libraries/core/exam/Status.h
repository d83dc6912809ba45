#pragma once

// What the exam store keeps of finished exams: the cloud status of an exam or a stored
// cine, the status towards each DICOM destination, the export status, and the stored
// cines.

#include "core/exam/Equality.h"

#include <boost/optional/optional.hpp>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace qov::exam {

/// Cloud status codes: 0 in progress, 1 complete and not queued, 2 queued for upload,
/// 3 uploaded, 4 listed as a failed upload.
struct StatusEntry {
    std::int32_t status = -1;
    QDateTime dateTime;
    boost::optional<QString> reason;

    auto tied() const { return std::tie(status, dateTime, reason); }
};
QOV_TIED_EQUALITY(StatusEntry)

/// `status` is an upload::Status value.
struct ExportStatusEntry {
    std::int32_t status = -1;
    QDateTime dateTime;
    boost::optional<QString> reason;

    auto tied() const { return std::tie(status, dateTime, reason); }
};
QOV_TIED_EQUALITY(ExportStatusEntry)

/// A cine as the exam store lists it.
struct CineStatus {
    QUuid id;
    QDateTime dateTime;
    boost::optional<StatusEntry> status;

    auto tied() const { return std::tie(id, dateTime, status); }
};
QOV_TIED_EQUALITY(CineStatus)

} // namespace qov::exam

namespace qov::dicom {

/// The status of an exam towards one destination, known by AE title and address together;
/// `status` is an upload::Status value.
struct StatusEntry {
    QString appEntityTitle;
    QString ipAddress;
    std::int32_t status = -1;
    QDateTime dateTime;
    boost::optional<QString> reason;

    auto tied() const { return std::tie(appEntityTitle, ipAddress, status, dateTime, reason); }
};
QOV_TIED_EQUALITY(StatusEntry)

} // namespace qov::dicom
