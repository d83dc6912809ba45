#pragma once

// Lookups over the cloud records that several models share: a probe's institution and
// name, an exam's institution, an institution's name for the user, the server kinds.

#include "core/exam/Exam.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/UserInfo.h"

#include <QString>

namespace qov::cloud {

/// The institution of the first probe whose device serial equals `serial`.
MaybeID probeInstitution(const ProbesPtr& probes, const QString& serial);
/// The probe serial of the exam's last session; empty without one.
QString lastProbeSerial(const ExamPtr& exam);
/// The first session's institution that is set, else that of the last session's probe.
MaybeID examInstitution(const ProbesPtr& probes, const ExamPtr& exam);
QString userInstitutionName(const UserPtr& user, const MaybeID& institutionID);
/// The probe's cloud name (else its serial without hyphens) without backslashes and
/// carets, at most 16 characters; empty without a list or a serial.
QString probeName(const ProbesPtr& probes, const QString& serial);

QString storageServerType();
QString worklistServerType();
bool isStorageServer(const DicomServer& server);
bool isWorklistServer(const DicomServer& server);

} // namespace qov::cloud
