#pragma once

#include <Qt>

namespace qov::dicom {

/// The roles of the worklist model and its filters.
enum class WorklistRoles : int {
    patientName = Qt::UserRole + 1,
    patientID,
    modality,
    schedDateTime,
    scheduledDate,
    accessionNumber,
    itemID,
    institutionID,
    serverID,
};

} // namespace qov::dicom
