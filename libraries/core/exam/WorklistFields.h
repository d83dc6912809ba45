#pragma once

// The patient fields that a worklist item fills, and those of them that the patient form
// edits. What a pick keeps of the typed fields, and what a retyped patient loses of the
// picked order, follow from them.

#include "core/enums/types/ExamEnums.h"

namespace qov::exam {

/// Every field that a worklist item can fill: the item's own attributes (its patient name as
/// three fields) and those of its first scheduled procedure step.
inline constexpr KnownFields worklistFields[] = {
    KnownFields::lastName,
    KnownFields::firstName,
    KnownFields::middleName,
    KnownFields::patientId,
    KnownFields::dateOfBirth,
    KnownFields::gender,
    KnownFields::accessionNumber,
    KnownFields::referringPhysician,
    KnownFields::requestingPhysician,
    KnownFields::requestedProcedureId,
    KnownFields::requestedProcedureDescription,
    KnownFields::studyInstanceUid,
    KnownFields::requestedProcedurePriority,
    KnownFields::patientTransportArrangements,
    KnownFields::admissionId,
    KnownFields::currentPatientLocation,
    KnownFields::patientWeight,
    KnownFields::patientSize,
    KnownFields::confidentialityConstraint,
    KnownFields::patientState,
    KnownFields::pregnancyStatus,
    KnownFields::medicalAlerts,
    KnownFields::allergies,
    KnownFields::specialNeeds,
    KnownFields::specificCharacterSet,
    KnownFields::institutionName,
    KnownFields::institutionAddress,
    KnownFields::scheduledStationAeTitle,
    KnownFields::scheduledProcedureStepStartDate,
    KnownFields::scheduledProcedureStepStartTime,
    KnownFields::modality,
    KnownFields::scheduledPerformingPhysicianName,
    KnownFields::scheduledProcedureStepDescription,
    KnownFields::scheduledStationName,
    KnownFields::scheduledProcedureStepLocation,
    KnownFields::premedication,
    KnownFields::scheduledProcedureStepId,
    KnownFields::requestedContrastAgent,
    KnownFields::scheduledProcedureStepStatus,
};

/// The worklist fields that the patient form edits: who the patient is, and the order's
/// accession number. Every other worklist field only a worklist gives.
inline constexpr KnownFields formWorklistFields[] = {
    KnownFields::lastName,        KnownFields::firstName,   KnownFields::middleName,
    KnownFields::patientId,       KnownFields::dateOfBirth, KnownFields::gender,
    KnownFields::accessionNumber,
};

} // namespace qov::exam
