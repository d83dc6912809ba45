#pragma once

#include "core/enums/Declare.h"

namespace qov::exam {

// clang-format off

/// The fields of an exam known by name. The names are the tags of workflow descriptions and
/// the keys of an exam's stored fields, so they are kept byte for byte.
QOV_ENUM(KnownFields,
    ((patientId, "patient id"))
    ((lastName, "last name"))
    ((firstName, "first name"))
    ((middleName, "middle name"))
    ((gender, "gender"))
    ((referringPhysician, "referring physician"))
    ((dateOfBirth, "date of birth"))
    ((lmp, "lmp"))
    ((edd, "edd"))
    ((dateInputType, "date input type"))
    ((accessionNumber, "accession number"))
    ((studyId, "study id"))
    ((stationName, "station name"))
    ((requestedProcedureId, "requested procedure id"))
    ((requestedProcedureDescription, "requested procedure description"))
    ((studyInstanceUid, "study instance uid"))
    ((studyDate, "study date"))
    ((studyTime, "study time"))
    ((requestedProcedurePriority, "requested procedure priority"))
    ((patientTransportArrangements, "patient transport arrangements"))
    ((requestingPhysician, "requesting physician"))
    ((admissionId, "admission id"))
    ((currentPatientLocation, "current patient location"))
    ((patientWeight, "patient weight"))
    ((patientSize, "patient size"))
    ((confidentialityConstraint, "confidentiality constraint"))
    ((patientState, "patient state"))
    ((pregnancyStatus, "pregnancy status"))
    ((medicalAlerts, "medical alerts"))
    ((allergies, "allergies"))
    ((specialNeeds, "special needs"))
    ((specificCharacterSet, "specific character set"))
    ((timezoneOffsetFromUtc, "timezone offset from utc"))
    ((scheduledStationAeTitle, "scheduled station ae title"))
    ((scheduledProcedureStepStartDate, "scheduled procedure step start date"))
    ((scheduledProcedureStepStartTime, "scheduled procedure step start time"))
    ((modality, "modality"))
    ((scheduledPerformingPhysicianName, "scheduled performing physician name"))
    ((scheduledProcedureStepDescription, "scheduled procedure step description"))
    ((scheduledStationName, "scheduled station name"))
    ((scheduledProcedureStepLocation, "scheduled procedure step location"))
    ((premedication, "premedication"))
    ((scheduledProcedureStepId, "scheduled procedure step id"))
    ((institutionName, "institution name"))
    ((institutionAddress, "institution address"))
    ((requestedContrastAgent, "requested contrast agent"))
    ((scheduledProcedureStepStatus, "scheduled procedure step status"))
    ((animalName, "animal name"))
    ((operatorLastName, "operator last name"))
    ((operatorFirstName, "operator first name"))
    ((operatorMiddleName, "operator middle name"))
    ((operatorId, "operator id")))

// clang-format on

} // namespace qov::exam
